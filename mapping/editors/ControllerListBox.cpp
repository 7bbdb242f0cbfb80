/*
 * Turns one controller list into filterable rows and reports which row is selected. The model
 * keeps a table from row to list index, rebuilt by setFilter, through which rows, list indexes and
 * controllers are matched up. Row components copy their texts out of the controller and paint its
 * icon themselves. A selection change travels from the model to the list box and on to the list
 * box's own listeners, each step an asynchronous change message. setFilter does not tell the list
 * box that the row count changed, so updateContent must follow it.
 */
#include "mapping/editors/ControllerListBox.h"

#include "control/controllers/ControllerDocument.h"

#include <algorithm>

namespace control
{
ControllerListBoxModel::ControllerListBoxModel (ControllerListBase& listToShow) : list (listToShow)
{
    setFilter ({});
}

ControllerListBoxModel::~ControllerListBoxModel() = default;

void ControllerListBoxModel::listBoxItemClicked (int, const juce::MouseEvent&)
{
    // ListBox selects the row before it reports the click, but the change message is asynchronous,
    // so the mapping editor already finds this flag set when it hears of the selection.
    clicked = true;
}

juce::Component* ControllerListBoxModel::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    if (row < 0 || row >= rowCount)
        return existing;
    auto* rowComponent = dynamic_cast<Row*> (existing);
    if (rowComponent == nullptr)
    {
        // ListBox hands over ownership of the old component, so one of another type is deleted
        // here; a null one makes the delete a no-op.
        delete existing;
        rowComponent = new Row();
    }
    rowComponent->setController (getControllerAt (row));
    rowComponent->setSelected (isSelected);
    return rowComponent;
}

void ControllerListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // Built-in controllers are part of the program: their info is not the user's to change.
    if (auto controller = getControllerAt (row); controller != nullptr && ! controller->isBuiltin())
        list.editInfo (controller, nullptr);
}

void ControllerListBoxModel::selectedRowsChanged (int)
{
    sendChangeMessage();
}

core::Ref<Controller> ControllerListBoxModel::getControllerAt (int row) const
{
    const int index = getListIndex (row);
    return index >= 0 ? list.getController (index) : core::Ref<Controller>();
}

int ControllerListBoxModel::getListIndex (int row) const
{
    // Entries past the row count belong to the list's hidden part and are never rows.
    return row >= 0 && row < rowCount ? visibleEntries[(size_t) row] : -1;
}

int ControllerListBoxModel::getRowOfListIndex (int index) const
{
    // With entries 0, 2, 4 and a row count of 2, index 2 gives row 1, while index 4, a match in
    // the hidden part, gives -1.
    for (int row = 0; row < rowCount; ++row)
        if (visibleEntries[(size_t) row] == index)
            return row;
    return -1;
}

void ControllerListBoxModel::setFilter (const juce::String& text)
{
    searchWords.clear();
    searchWords.addTokens (text, " \n\r\t", "\"");
    // JUCE keeps the quotes in a quoted token; no controller text holds them.
    for (auto& word : searchWords)
        word = word.unquoted();
    // Runs of blanks leave empty tokens; once they are gone, a text of blanks alone counts as no
    // filter.
    searchWords.removeEmptyStrings();

    visibleEntries.clear();
    rowCount = 0;
    const int mainCount = list.getCount (false);
    const int wholeCount = list.getCount (true);
    visibleEntries.reserve ((size_t) juce::jmax (0, wholeCount));
    for (int index = 0; index < wholeCount; ++index)
    {
        if (! matches (index))
            continue;
        visibleEntries.push_back (index);
        // Indexes rise, so matches in the visible part come first and the rows are a prefix of the
        // table: with 3 visible of 5 controllers and matches 0, 2, 4, the row count is 2.
        if (index < mainCount)
            ++rowCount;
    }
}

bool ControllerListBoxModel::matches (int listIndex) const
{
    if (searchWords.isEmpty())
        return true;
    const auto controller = list.getController (listIndex);
    if (controller == nullptr)
        return false;
    const auto& info = controller->getDocument().getInfo();
    // One text must hold every word: words spread over several texts do not match.
    for (int property = 0; property < ControllerInfo::shortPropertyCount; ++property)
    {
        const auto text = info.getProperty (property);
        const bool all = std::all_of (searchWords.begin(), searchWords.end(),
                                      [&] (const juce::String& word) { return text.containsIgnoreCase (word); });
        if (all)
            return true;
    }
    return false;
}

//==============================================================================
Row::Row()
{
    setInterceptsMouseClicks (false, false);
    for (auto* label : { &model, &manufacturer, &version })
    {
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
    manufacturer.setColour (juce::Label::textColourId, juce::Colour (0xFF555555));
    version.setColour (juce::Label::textColourId, juce::Colour (0xFF555555));
}

Row::~Row() = default;

void Row::setController (const core::Ref<Controller>& newController)
{
    // No early return for the same controller: its info may have been edited since the texts were
    // copied.
    controller = newController;
    const auto text = [this] (int property) {
        return controller != nullptr ? controller->getDocument().getInfo().getProperty (property) : juce::String();
    };
    model.setText (text (ControllerInfo::model), juce::dontSendNotification);
    manufacturer.setText (text (ControllerInfo::manufacturer), juce::dontSendNotification);
    version.setText (text (ControllerInfo::version), juce::dontSendNotification);
    repaint();
}

void Row::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void Row::paint (juce::Graphics& g)
{
    g.fillAll (selected ? selectedColour() : juce::Colours::transparentWhite);
    if (controller == nullptr)
        return;
    const int h = getHeight();
    controller->drawIcon (g, { 0, 0, h, h });
    // For a row height of 68, a is 31 and the badge starts at y 23, 35 pixels from the right edge.
    const int a = h * 11 / 24;
    controller->drawOverlay (g, { getWidth() - a - 4, h - (3 * a / 2) + 1, a, a });
}

void Row::resized()
{
    const int h = getHeight();
    // The 24 pixels are 8 above, 8 below and two gaps of 4. A height of 68 gives b = 15 and labels
    // at y 8, 27 and 46.
    const int b = juce::roundToInt ((h - 24) / 3.0);
    const int c = getWidth() - h - 12;
    model.setBounds (h + 8, 8, c, b);
    manufacturer.setBounds (h + 8, b + 12, c, b);
    version.setBounds (h + 8, 2 * b + 16, c, b);
}

//==============================================================================
ControllerListBox::ControllerListBox (ControllerListBase& listToShow, ControllerListBoxModel& modelToUse)
    : juce::ListBox ("Controllers", &modelToUse), list (listToShow), model (modelToUse)
{
    model.addChangeListener (this);
    list.addListener (this);
    setRowHeight (rowHeight);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
}

ControllerListBox::~ControllerListBox()
{
    list.removeListener (this);
    model.removeChangeListener (this);
    setModel (nullptr);
}

core::Ref<Controller> ControllerListBox::getSelectedController() const
{
    return model.getControllerAt (getSelectedRow());
}

void ControllerListBox::selectController (const core::Ref<Controller>& controller)
{
    // A controller that is hidden or filtered out has no row, which counts the same as no
    // controller.
    const int row = controller != nullptr ? model.getRowOfListIndex (list.indexOf (controller.get())) : -1;
    if (row >= 0)
        selectRow (row, false, true);
    else
        deselectAllRows();
}

void ControllerListBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

void ControllerListBox::controllerListChanged (ControllerListBase*)
{
    // The table holds list indexes, which a changed list makes stale: rebuild it before the box
    // reads the row count again.
    model.setFilter ({});
    updateContent();
}
} // namespace control
