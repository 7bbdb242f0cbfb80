/*
 * Shows a list of named transitions with check boxes and keeps the choice as XML text in a
 * PropertyValue. The show method has the model parse the text into items and matching toggle
 * buttons, which the list box displays through reusable row holders. A click updates the items and
 * then calls updateFilter, which writes the XML back to the value. The items hold the true state
 * and the boxes only mirror it, so code that alters the items must also store them and refresh the
 * list.
 */
#include "framework/settings/FilterMaskListEditor.h"

#include "foundation/core/GuardedXml.h"

#include "ui_kit/layout/Frame.h"

namespace settings
{
namespace
{
/** A list-box row that shows a check box it does not own. */
class ButtonHolder : public juce::Component
{
public:
    // List-box rows are reused, so a box may arrive here from another holder; adding it takes it
    // away from its former parent. Removing the old child does not delete it, because the model
    // owns the boxes.
    void hold (juce::Component& button)
    {
        if (button.getParentComponent() != this)
        {
            removeAllChildren();
            addAndMakeVisible (button);
        }
        // Called directly because the holder's own size may be unchanged, in which case no resize
        // callback would place the new box.
        resized();
    }

    void resized() override
    {
        if (auto* button = getChildComponent (0))
            button->setBounds (getLocalBounds());
    }
};
} // namespace

void CheckListLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // A button 30 high gets a 15-point font and a 16.5 tick box, placed 4 pixels from the right
    // edge and 6.75 from the top.
    const float fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const float tickWidth = fontSize * 1.1f;

    // The tick box is drawn by the surrounding look and feel once parentHierarchyChanged has
    // supplied it, so that it matches the other controls.
    auto& boxDrawer = fallback != nullptr ? *fallback : static_cast<juce::LookAndFeel&> (*this);
    boxDrawer.drawTickBox (g, button, (float) button.getWidth() - 4.0f - tickWidth,
                           ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                           button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);
    // The opacity applies to the current colour, so it has to follow setColour.
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    g.drawFittedText (button.getButtonText(), 4, 0, button.getWidth() - 6, button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

//==============================================================================
CheckedListModel::CheckedListModel (FilterUpdater& u) : updater (u) {}

CheckedListModel::~CheckedListModel()
{
    while (! buttons.empty())
        dropLastButton();
}

void CheckedListModel::dropLastButton()
{
    // The button must let go of the listener and the look and feel before it is destroyed, as a
    // JUCE look and feel may not be deleted while a component still uses it.
    buttons.back()->removeListener (this);
    buttons.back()->setLookAndFeel (nullptr);
    buttons.pop_back();
}

bool CheckedListModel::read (const juce::String& text)
{
    // Text that is not XML leaves items and boxes untouched, so after "reload" the former list
    // stays visible until real XML is read.
    auto root = core::GuardedXml::parse (text).root;
    if (root == nullptr)
        return false;

    items.clear();
    for (auto* child : root->getChildIterator())
    {
        auto item = std::make_unique<juce::PropertySet>();
        item->setValue ("friendlyName", child->getStringAttribute ("friendlyName"));
        item->setValue ("uri", child->getStringAttribute ("uri"));
        // Stored as a number in text form; a missing attribute counts as 0, not selected.
        item->setValue ("selected", juce::String (child->getIntAttribute ("selected", 0)));
        item->setValue ("icon", child->getStringAttribute ("icon"));
        items.push_back (std::move (item));
    }

    // Boxes are kept while the count stays, so a box that is being clicked
    // survives the rewrite its own click causes.
    while (buttons.size() > items.size())
        dropLastButton();
    while (buttons.size() < items.size())
    {
        auto button = std::make_unique<juce::ToggleButton>();
        button->setLookAndFeel (&lookAndFeel);
        button->addListener (this);
        buttons.push_back (std::move (button));
    }
    // Button i always belongs to item i. The state is set without notification, since
    // buttonClicked would otherwise store the list again while it is being read.
    for (size_t i = 0; i < items.size(); ++i)
    {
        buttons[i]->setButtonText (items[i]->getValue ("friendlyName"));
        buttons[i]->setToggleState (isSelected ((int) i), juce::dontSendNotification);
    }
    return true;
}

juce::String CheckedListModel::toText() const
{
    juce::XmlElement root ("transitions");
    for (auto& item : items)
    {
        auto* child = root.createNewChildElement ("transition");
        child->setAttribute ("friendlyName", item->getValue ("friendlyName"));
        child->setAttribute ("uri", item->getValue ("uri"));
        // Anything but 1 is written as "0", including the empty text that selectNone leaves.
        child->setAttribute ("selected", item->getIntValue ("selected") == 1 ? "1" : "0");
        child->setAttribute ("icon", item->getValue ("icon"));
    }
    return root.toString();
}

bool CheckedListModel::isSelected (int index) const
{
    return items.at ((size_t) index)->getValue ("selected").getIntValue() == 1;
}

int CheckedListModel::countSelected() const
{
    int count = 0;
    for (int i = 0; i < getNumItems(); ++i)
        count += isSelected (i) ? 1 : 0;
    return count;
}

void CheckedListModel::selectAll()
{
    for (auto& item : items)
        item->setValue ("selected", "1");
}

// The first item stays selected, in keeping with buttonClicked, which refuses to clear the last
// one. Three items end up as "1", "" and "". The caller has to store the result and refresh the
// rows.
void CheckedListModel::selectNone()
{
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setValue ("selected", i == 0 ? "1" : "");
}

juce::Component* CheckedListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The existing component is ours to delete or return. Deleting a holder does not delete the
    // box inside it.
    if (! juce::isPositiveAndBelow (row, getNumItems()))
    {
        delete existing;
        return nullptr;
    }

    auto* holder = dynamic_cast<ButtonHolder*> (existing);
    if (holder == nullptr)
    {
        delete existing;
        holder = new ButtonHolder();
    }
    auto& button = *buttons[(size_t) row];
    button.setButtonText (items[(size_t) row]->getValue ("friendlyName"));
    // This is where the boxes catch up after selectAll and selectNone, which change only the
    // items.
    button.setToggleState (isSelected (row), juce::dontSendNotification);
    holder->hold (button);
    return holder;
}

void CheckedListModel::buttonClicked (juce::Button* button)
{
    // The box has already switched, but the items still hold the state from before the click, so a
    // count of 1 means the last selection is being removed.
    if (! button->getToggleState() && countSelected() <= 1)
    {
        // The last selected transition stays: the box is ticked again, which
        // comes back here with the box on.
        button->setToggleState (true, juce::sendNotification);
        // The nested call has already stored the state and run updateFilter, so nothing is left to
        // do.
        return;
    }

    // Items are matched by name, so those sharing a friendlyName change together. Name and state
    // are taken first, and updateFilter runs only after the loop because the rewrite it causes
    // replaces the items.
    const auto name = button->getButtonText();
    const auto state = button->getToggleState() ? "1" : "0";
    for (auto& item : items)
        if (item->getValue ("friendlyName") == name)
            item->setValue ("selected", state);
    updater.updateFilter();
}

//==============================================================================
FilterMaskListComponent::FilterMaskListComponent (PropertyValue& v)
    : PropertyComponent (v),
      selectNone (juce::translate ("Select None")),
      selectAll (juce::translate ("Select All")),
      reset (juce::translate ("Reset Defaults"))
{
    listBox.setRowHeight (30);
    addAndMakeVisible (listBox);
    for (auto* button : { &selectNone, &selectAll, &reset })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
    setSize (540, 380);
    show();
}

FilterMaskListComponent::~FilterMaskListComponent()
{
    for (auto* button : { &selectNone, &selectAll, &reset })
        button->removeListener (this);
}

void FilterMaskListComponent::show()
{
    model.read (value.getString());
    listBox.updateContent();
    listBox.repaint();
}

void FilterMaskListComponent::updateFilter()
{
    value.setString (model.toText());
}

void FilterMaskListComponent::buttonClicked (juce::Button* button)
{
    if (button == &reset)
    {
        value.setString ("reload");
        // Going on to updateFilter would overwrite "reload" with the XML of the current list.
        return;
    }
    if (button == &selectAll)
        model.selectAll();
    else
        model.selectNone();
    updateFilter();
    listBox.updateContent();
    listBox.repaint();
}

void FilterMaskListComponent::resized()
{
    listBox.setBounds (0, 0, getWidth(), getHeight() - 20);
    // At 540 × 380, h is 270 and r is 135: the buttons start at x = 130, 270 and 410, each 130
    // wide, on the bottom 20 pixels.
    const int h = (int) (getWidth() * 0.5);
    const int r = (getWidth() - h) / 2;
    const int y = getHeight() - 20;
    selectNone.setBounds (r - 5, y, h / 2 - 5, 20);
    selectAll.setBounds (2 * r, y, h / 2 - 5, 20);
    reset.setBounds (2 * r + h / 2 + 5, y, h / 2 - 5, 20);
}

void FilterMaskListComponent::parentHierarchyChanged()
{
    // The inherited look and feel depends on the parents, so it is fetched again whenever they
    // change.
    model.getLookAndFeel().setFallback (&getLookAndFeel());
}

//==============================================================================
juce::Component* FilterMaskListPropertyEditor::createComponent (PropertyValue& value) const
{
    auto* frame = new kelt::Frame (new FilterMaskListComponent (value), juce::translate ("Active Transitions"),
                                   { 15, 20, 15, 20 });
    frame->setSize (540, 380);
    return frame;
}
} // namespace settings
