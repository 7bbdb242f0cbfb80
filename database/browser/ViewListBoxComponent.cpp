/*
 * Shows the rows of a view as live skin components built from a cell template, under a header with
 * search, sort and filter controls. Setting a template builds one component that is never shown:
 * it supplies the style, the click handlers and the names of the values a row needs. The list then
 * asks for a component per visible row, which is built or reused, given its values and laid out.
 * Header changes and clicks go on to the subclass through virtual hooks or to the script engine.
 * The subclass attaches the model and releases the rows itself, as those hooks work only while it
 * exists.
 */
#include "database/browser/ViewListBoxComponent.h"

#include "database/browser/RowScript.h"
#include "foundation/core/GuardedXml.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"

#include <map>

namespace samples
{
// Each row keeps here the generation of the template it was built from, which is how
// `asCurrentRow` tells an outdated row from a usable one.
const juce::Identifier ViewListBoxComponent::templateGenerationProperty { "templateGeneration" };

ViewListBoxComponent::ViewListBoxComponent (int sortWidth, int filterWidth)
    : sortChoiceWidth (sortWidth), filterChoiceWidth (filterWidth)
{
    addAndMakeVisible (list);
    addAndMakeVisible (searchField);
    addAndMakeVisible (clearButton);
    addAndMakeVisible (sortChoice);
    addAndMakeVisible (userFilterChoice);

    searchField.setTextToShowWhenEmpty (TRANS ("Search"), juce::Colour (0xffd3d3d3));
    setUpColours();

    searchField.addListener (this);
    clearButton.addListener (this);
    sortChoice.addListener (this);
    userFilterChoice.addListener (this);
}

// Covers a subclass that has not released its rows. After a subclass has done so, this second call
// finds the timer stopped and the model already cleared.
ViewListBoxComponent::~ViewListBoxComponent() { releaseRows(); }

// Kept out of the constructor because setting a model makes the list ask for the row count at
// once, and the subclass override that answers is not in place until the subclass's own
// constructor runs.
void ViewListBoxComponent::attachModel() { list.setModel (this); }

void ViewListBoxComponent::releaseRows()
{
    // Timer and update are stopped first, so neither can call a hook or refresh the list while it
    // is being taken apart.
    stopTimer();
    cancelPendingUpdate();
    templateComponent.reset();
    // The rows go while the view they read is still reachable.
    list.setModel (nullptr);
}

void ViewListBoxComponent::setUpColours()
{
    const juce::Colour grey (darkGrey);
    // Both outline shades derive from the one base grey, so a change of that colour carries over
    // to them.
    const auto outline = grey.brighter (0.1f);
    const auto focusedOutline = grey.brighter (0.2f);
    const auto white = juce::Colour (0xffffffff);

    searchField.setColour (juce::TextEditor::backgroundColourId, grey);
    searchField.setColour (juce::TextEditor::textColourId, white);
    searchField.setColour (juce::CaretComponent::caretColourId, white);
    searchField.setColour (juce::TextEditor::highlightedTextColourId, white);
    searchField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff146fe1));
    searchField.setColour (juce::TextEditor::outlineColourId, outline);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, focusedOutline);

    for (auto* choice : { &sortChoice, &userFilterChoice })
    {
        choice->setColour (juce::ComboBox::backgroundColourId, grey);
        choice->setColour (juce::ComboBox::textColourId, white);
        choice->setColour (juce::ComboBox::arrowColourId, white);
        choice->setColour (juce::ComboBox::outlineColourId, outline);
        choice->setColour (juce::ComboBox::buttonColourId, outline);
    }
}

//==============================================================================
void ViewListBoxComponent::setCellTemplate (const juce::String& templateText)
{
    JUCE_ASSERT_MESSAGE_THREAD
    cellTemplate = templateText;
    // Rows built from the template replaced are built again at the list's update.
    ++templateGeneration;
    // Everything derived from the old template goes before the new one is read, so a template that
    // cannot be built leaves no old names or handlers behind.
    templateComponent.reset();
    templateXml.reset();
    templateArguments.clear();
    columnArguments.clear();
    functionArguments.clear();

    // The added root lets a template with several top-level elements, or with text around them, be
    // parsed as one document. If no XML comes back, no template component is built and rows stay
    // empty.
    auto read = core::GuardedXml::parse ("<block>" + templateText + "</block>");
    templateXml = std::move (read.root);
    buildTemplateComponent();
    triggerAsyncUpdate();
}

void ViewListBoxComponent::buildTemplateComponent()
{
    templateComponent.reset (buildFromTemplate (true));
    if (templateComponent == nullptr)
        return;

    // A copy is kept because `applyRowStyle` rewrites parts of it for each row.
    templateStyle = templateComponent->describedStyle;
    templateComponent->collectTemplateArgumentNames (templateArguments);
    // The click handlers' names are gathered along with those shown in the cell, since a script
    // may use a column that the row does not display.
    templateArguments.addArray (templateComponent->onClick.getArgumentNames());
    templateArguments.addArray (sorvane::TemplatedText (templateComponent->onDblClick).getArgumentNames());
    templateArguments = withNestedNames (templateArguments);
    // Each name is either a function of the view or a column, and `getRowValues` looks the two
    // groups up in different ways.
    for (const auto& name : templateArguments)
        (isViewAppFunction (name) ? functionArguments : columnArguments).add (name);
}

juce::StringArray ViewListBoxComponent::withNestedNames (const juce::StringArray& names)
{
    // A formatting function around a column, "{{APP_friendlyNumber:{{bpm}}}}", is collected
    // as the one name "APP_friendlyNumber:{{bpm": the row needs the function's key (which
    // makes it available) and the column inside it.
    juce::StringArray all;
    for (const auto& name : names)
    {
        if (! name.contains ("{{"))
        {
            all.addIfNotAlreadyThere (name);
            continue;
        }
        // Splitting at each single "{" turns "APP_friendlyNumber:{{bpm" into
        // "APP_friendlyNumber:", an empty piece and "bpm"; the empty piece is dropped.
        for (const auto& piece : juce::StringArray::fromTokens (name, "{", {}))
            if (piece.isNotEmpty())
                all.addIfNotAlreadyThere (piece);
    }
    return all;
}

// The caller owns the component returned. The result is null when there is no template or when
// none of its elements gives a component.
sorvane::LayoutComponent* ViewListBoxComponent::buildFromTemplate (bool index) const
{
    if (templateXml == nullptr)
        return nullptr;

    auto& manager = sorvane::LayoutManager::getInstance();
    // Built without a parent, the manager hands back only the first component built: each
    // element is built on its own until one gives a component, so none is left unowned.
    for (const auto* child : templateXml->getChildIterator())
    {
        if (child->isTextElement())
            continue;
        juce::XmlElement single ("block");
        // The new parent element deletes its children, so it gets a copy; the original must stay
        // in the template for the next row.
        single.addChildElement (new juce::XmlElement (*child));
        std::map<juce::String, juce::String> variables;
        if (auto* built = manager.readChildElements (single, nullptr, variables, true, -1, index))
            return built;
    }
    return nullptr;
}

sorvane::LayoutComponent* ViewListBoxComponent::makeRowComponent()
{
    auto* row = buildFromTemplate (false);
    if (row == nullptr)
        return nullptr;
    // The list takes the clicks: it selects the row and runs the template's scripts with the
    // row's values as literals, where the row's own handlers would run them unescaped.
    row->setInterceptsMouseClicks (false, false);
    // The list sizes a row only after it has been handed over; listening lets
    // `componentMovedOrResized` fit the style to that size.
    row->addComponentListener (this);
    row->getProperties().set (templateGenerationProperty, templateGeneration);
    return row;
}

// Each item is "label:column", or one text that serves as both. "Title:name" as the first item
// gives the entries "name ASC" with id 1 and "name DESC" with id 2, so an entry's index is always
// its id less one. `comboBoxChanged` relies on that.
void ViewListBoxComponent::setSortColumns (const juce::StringArray& items)
{
    sortEntries.clear();
    sortChoice.clear (juce::dontSendNotification);

    int itemId = 1;
    for (const auto& item : items)
    {
        const auto tokens = juce::StringArray::fromTokens (item, ":", "\"");
        // An empty item uses up no id, which keeps ids and entries in step.
        if (tokens.isEmpty())
            continue;
        const auto label = tokens[0];
        const auto column = tokens.size() > 1 ? tokens[1] : tokens[0];
        sortEntries.add (column + " ASC");
        sortChoice.addItem (label + " ASC", itemId);
        sortEntries.add (column + " DESC");
        sortChoice.addItem (label + " DESC", itemId + 1);
        itemId += 2;
    }
    // The asynchronous notification reaches `comboBoxChanged`, so the first column's ascending
    // order is applied to the view without a choice by the user.
    sortChoice.setSelectedId (1, juce::sendNotificationAsync);
}

void ViewListBoxComponent::setUserFilterableColumns (const juce::StringArray& items)
{
    userFilterEntries.clear();
    userFilterChoice.clear (juce::dontSendNotification);

    int itemId = 1;
    for (const auto& item : items)
    {
        const auto tokens = juce::StringArray::fromTokens (item, ":", "\"");
        if (tokens.isEmpty())
            continue;
        // An item without a second part stores an empty text, which later reaches
        // `applyUserFilter` as an empty list. One entry per item keeps the index at the id less
        // one here too.
        userFilterEntries.add (tokens.size() > 1 ? tokens[1] : juce::String());
        userFilterChoice.addItem (tokens[0], itemId++);
    }
    userFilterChoice.setSelectedId (1, juce::sendNotificationAsync);
    userFilterChoice.setVisible (userFilterChoice.getNumItems() > 0);
    // Showing or hiding the choice changes the width left for the search field, and a change of
    // visibility alone does not lay out the header again.
    resized();
}

void ViewListBoxComponent::setHeaderVisible (bool shouldBeVisible)
{
    headerVisible = shouldBeVisible;
    resized();
}

void ViewListBoxComponent::registerWithView()
{
    JUCE_ASSERT_MESSAGE_THREAD
    listenToView();
    // The template has to be set before this call for its height to be used. The height is the
    // template's own only until a first row is styled, because `applyRowStyle` then overwrites it
    // with that row's size.
    if (templateComponent != nullptr && templateStyle.height.isSet)
    {
        // At least one pixel, since the list divides by the row height to find how many rows fit.
        list.setRowHeight (juce::jmax (1, templateStyle.height.getValue()));
        list.resized();
    }
    list.scrollToEnsureRowIsOnscreen (0);
}

void ViewListBoxComponent::clearSelection() { list.deselectAllRows(); }

int ViewListBoxComponent::getSelectedRow() const { return list.getSelectedRow(); }

juce::String ViewListBoxComponent::getSelectedValue (const juce::String& columnName)
{
    // Without a selection the row passed on is -1, so the subclass's `getViewValue` has to cope
    // with it.
    return getViewValue (list.getSelectedRow(), columnName);
}

void ViewListBoxComponent::updateListContent() { list.updateContent(); }

//==============================================================================
juce::StringPairArray ViewListBoxComponent::getRowValues (int row)
{
    // Only the names found in the template are fetched, and they are read anew at each refresh and
    // each click, so a script gets the values the view holds at that moment.
    juce::StringPairArray values;
    for (const auto& name : columnArguments)
        values.set (name, getViewValue (row, name));
    // Only a function name resolves to a value.
    for (const auto& name : functionArguments)
        resolveViewAppFunction (name, values);
    return values;
}

int ViewListBoxComponent::getNumRows() { return getViewRowCount(); }

// Null for no component, for one that is not a skin component and for one built from an earlier
// template. The caller still has to delete a component that is refused here.
sorvane::LayoutComponent* ViewListBoxComponent::asCurrentRow (juce::Component* component) const
{
    auto* row = dynamic_cast<sorvane::LayoutComponent*> (component);
    if (row == nullptr || (int) row->getProperties()[templateGenerationProperty] != templateGeneration)
        return nullptr;
    return row;
}

// By the list box's contract, `existing` passes to this method, which must either return it or
// delete it. A current row is reused with new values, and an outdated one is replaced.
juce::Component* ViewListBoxComponent::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* rowComponent = asCurrentRow (existing);
    // The list also asks for rows below the last one to fill its height. They get a component but
    // no values, as the view has no such row to read.
    if (row >= getViewRowCount())
    {
        if (existing != nullptr && rowComponent != nullptr)
            return existing;
        delete existing;
        return makeRowComponent();
    }

    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = makeRowComponent();
        if (rowComponent == nullptr)
            return nullptr;
    }

    const auto values = getRowValues (row);
    // Arguments first: the restyle they cause puts back the template's relative size, which
    // laid out without a parent would make the row zero wide until the list sized it again
    // and a second layout followed.
    const bool valuesChanged = rowComponent->applyTemplateArguments (values);
    const bool styleChanged = applyRowStyle (*rowComponent);
    // Layout is the costly part, so a refresh that changes neither values nor style skips it.
    if (styleChanged || valuesChanged)
        layOutRow (*rowComponent);
    return rowComponent;
}

// Lends the shared template style to one row and answers whether that changed the row. Width and
// height become the row's present pixels, for example "300" and "24", so a layout keeps the size
// the list gave it.
bool ViewListBoxComponent::applyRowStyle (sorvane::LayoutComponent& row)
{
    templateStyle.width.setFromText (juce::String (row.getWidth()));
    templateStyle.height.setFromText (juce::String (row.getHeight()));
    // The row's own class list carries its template arguments already applied: compared
    // and copied with it in place of the template's, so the template is copied only into
    // a row it changes.
    auto templateClasses = std::move (templateStyle.classes);
    templateStyle.classes = row.describedStyle.classes;
    const bool changed = row.describedStyle != templateStyle;
    if (changed)
        row.describedStyle = templateStyle;
    // The template's class list was only set aside for the comparison and has to return, or the
    // next row would start from this row's classes.
    templateStyle.classes = std::move (templateClasses);
    return changed;
}

void ViewListBoxComponent::layOutRow (sorvane::LayoutComponent& row)
{
    sorvane::LayoutManager::getInstance().getLayoutComputation().layoutComponent (juce::Time::getMillisecondCounter(),
                                                                                  row, false, nullptr, true, true);
}

void ViewListBoxComponent::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Scrolling moves rows without changing their size, and a move needs no new style.
    if (! wasResized)
        return;
    // If the layout itself resizes the row, this is called again; once the style matches the size,
    // `applyRowStyle` answers false and the cycle ends.
    if (auto* row = dynamic_cast<sorvane::LayoutComponent*> (&component))
        if (applyRowStyle (*row))
            layOutRow (*row);
}

void ViewListBoxComponent::listBoxItemClicked (int row, const juce::MouseEvent&) { runClickScript (row, false); }

void ViewListBoxComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { runClickScript (row, true); }

// The handler is taken from the hidden template component, and the values from the view by row
// number, so the script does not depend on which component currently shows the row. A double click
// arrives after ordinary clicks, so the click script has run before it.
void ViewListBoxComponent::runClickScript (int row, bool doubleClick)
{
    if (templateComponent == nullptr)
        return;
    const auto handler = doubleClick ? templateComponent->onDblClick : templateComponent->onClick.getText();
    if (handler.isEmpty())
        return;
    const auto script = buildRowScript (handler, getRowValues (row));
    sorvane::LayoutManager::getInstance().evaluateScript (script, getScriptSourceName(), 0);
}

void ViewListBoxComponent::selectedRowsChanged (int) { tellSelectionChanged(); }

juce::var ViewListBoxComponent::getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe)
{
    juce::Array<int> rows;
    // The set stores ranges, and indexing it counts through their members: a selection of 2 to 4
    // and 7 becomes 2, 3, 4, 7.
    for (int i = 0; i < rowsToDescribe.size(); ++i)
        rows.add (rowsToDescribe[i]);
    return describeRows (rows);
}

//==============================================================================
void ViewListBoxComponent::resized()
{
    if (! headerVisible)
    {
        list.setBounds (getLocalBounds());
        return;
    }

    // With a width of 500 and both choices 110 wide, the search field gets 280, the sort choice
    // starts at 280 and the filter choice at 390. A hidden choice leaves its width to the search
    // field.
    int searchWidth = getWidth();
    if (sortChoice.isVisible())
        searchWidth -= sortChoiceWidth;
    if (userFilterChoice.isVisible())
        searchWidth -= filterChoiceWidth;

    searchField.setBounds (0, 0, searchWidth, headerHeight);
    // The button lies inside the right end of the search field, at 255 to 275 in that example, and
    // stays on top because it was added later.
    clearButton.setBounds (searchWidth - 25, 5, 20, 20);
    int x = searchWidth;
    if (sortChoice.isVisible())
    {
        sortChoice.setBounds (x, 0, sortChoiceWidth, headerHeight);
        x += sortChoiceWidth;
    }
    if (userFilterChoice.isVisible())
        userFilterChoice.setBounds (x, 0, filterChoiceWidth, headerHeight);
    list.setBounds (0, headerHeight, getWidth(), getHeight() - headerHeight);
}

void ViewListBoxComponent::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
        searchField.setText ({}, true);
}

void ViewListBoxComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &searchField)
        return;
    // An emptied field is applied at once. Other text restarts the timer at each change, so the
    // search runs only when typing has paused for the whole delay.
    if (searchField.isEmpty())
        timerCallback();
    else
        startTimer (searchDelayMs);
}

void ViewListBoxComponent::timerCallback()
{
    // The timer would repeat by itself; stopping it here makes it fire once per pause, and also
    // drops a pending run when the field was emptied.
    stopTimer();
    applySearchText (searchField.getText());
}

void ViewListBoxComponent::comboBoxChanged (juce::ComboBox* box)
{
    // With nothing selected the id is 0 and the index -1, for which the string array gives an
    // empty text. Sorting then receives an empty column and a false `ascending`.
    const auto entryOf = [] (const juce::StringArray& entries, const juce::ComboBox& choice) {
        return juce::StringArray::fromTokens (entries[choice.getSelectedId() - 1], " ", "\"");
    };
    if (box == &sortChoice)
    {
        // "name DESC" splits into "name" and "DESC" and sorts descending. The split is at spaces,
        // so a column name holding one must be in double quotes to stay whole.
        const auto tokens = entryOf (sortEntries, sortChoice);
        applySort (tokens[0], tokens[1] == "ASC");
    }
    else if (box == &userFilterChoice)
    {
        applyUserFilter (entryOf (userFilterEntries, userFilterChoice));
    }
}

// Several triggers before the message loop gets here end in this one refresh.
void ViewListBoxComponent::handleAsyncUpdate() { updateListContent(); }
} // namespace samples
