/*
 * Builds the rows of the mapping editor and the buttons in them. A row's constructor reads the
 * mapping set once, makes one change button per entry plus the choose, remove and add buttons,
 * sets their visibility and hands them to addButtons; resized then lays them out from the right
 * and paint gives the label what is left. Clicks go back through the editor: change, choose and
 * add call learn with an entry index or -1, while remove calls the mapping set directly. Buttons
 * hold an entry's index, not the entry, so they are valid only for the mapping the row was built
 * from.
 */
#include "mapping/editors/EventMappingRows.h"

#include "control/centre/ControlCenter.h"

#include <limits>

namespace control
{
namespace event_mapping_rows
{
// Stands in for an entry that cannot be read, both on the entry buttons and in the menu of
// chooseEntry.
const juce::String corruptedText ("corrupted mapping");

/** The change buttons' width: the text in a font of 0.6 of the height plus 6,
    kept between 4 and 8 heights. */
int changeButtonWidth (const juce::String& text, int height)
{
    // MappingRow::resized passes its height less 2, which is negative until the row has a size;
    // the limits below would then be the wrong way round for jlimit, which needs the lower one
    // first.
    if (height <= 0)
        return 0;
    const juce::Font font ((float) height * 0.6f);
    // The 6 matches the 3 pixels that paintChangeButton leaves free on each side of the text. At
    // height 20 the limits are 80 and 160: a text 50 wide gives 56 and is raised to 80, one of 100
    // gives 106, one of 200 is cut to 160.
    return juce::jlimit (4 * height, 8 * height, font.getStringWidth (text) + 6);
}

// Down is tested first because a pressed button is normally under the mouse as well, and the press
// must win.
float iconAlpha (bool highlighted, bool down)
{
    return down ? 0.7f : (highlighted ? 0.5f : 0.3f);
}

// Even-odd filling turns whatever lies inside both the square and one bar into a hole. The bars
// must not overlap each other: an area covered by the square and two bars counts three times and
// would be filled again. The size of 100 is only a drawing unit, since paintIcon scales the path
// to the button.
juce::Path squareWithHole (std::initializer_list<juce::Rectangle<float>> bars)
{
    juce::Path symbol;
    symbol.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
    for (const auto& bar : bars)
        symbol.addRectangle (bar);
    symbol.setUsingNonZeroWinding (false);
    return symbol;
}

juce::Path plusSymbol()
{
    // The upright is split into a piece above and a piece below the crossbar, touching it at y 43
    // and 57. One upright from 22 to 78 would cross the bar and fill the middle of the plus.
    return squareWithHole ({ { 22.0f, 43.0f, 56.0f, 14.0f }, { 43.0f, 22.0f, 14.0f, 21.0f }, { 43.0f, 57.0f, 14.0f, 21.0f } });
}

juce::Path minusSymbol()
{
    return squareWithHole ({ { 22.0f, 43.0f, 56.0f, 14.0f } });
}

// A triangle pointing down, cut out of the square by the same even-odd rule as in squareWithHole,
// which takes rectangles only.
juce::Path chooseSymbol()
{
    juce::Path symbol;
    symbol.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
    symbol.addTriangle (22.0f, 29.0f, 78.0f, 29.0f, 50.0f, 78.0f);
    symbol.setUsingNonZeroWinding (false);
    return symbol;
}

/** Two ring pieces side by side: a group of controls. */
juce::Path groupSymbol()
{
    juce::Path symbol;
    // Angles run clockwise from the top, so each piece is the right half of a ring, carried on by
    // 0.2 radians at both ends (3.3416 is pi plus 0.2). The second is shifted by 30 units to show
    // beside the first.
    for (const float x : { 0.0f, 30.0f })
        symbol.addPieSegment (x, 0.0f, 100.0f, 100.0f, -0.2f, 3.3416f, 0.75f);
    return symbol;
}

/** The text of a control's entry: its name, else its event's short text; an
    entry that does not hold exactly one event cannot be shown. */
juce::String simpleEntryText (EventMappingSet& set, const EventMapping& mapping, int entry)
{
    EventMapping found;
    // The check for exactly one event also guards the getEvent call below, which is used without a
    // null test.
    if (! set.getEventMapping (mapping, entry, found) || found.getNumEvents() != 1)
        return corruptedText;
    auto text = set.getEventName (mapping, entry);
    // The fallback is not stored in the mapping: it only fills the text of this button, and the
    // entry stays unnamed.
    if (text.isEmpty())
        found.getEvent()->getShortText (text, true);
    return text;
}

/** The entry buttons' face: a shaded, bevelled box when enabled, a thin frame
    when not, with the text centred over it. */
void paintChangeButton (juce::Graphics& g, juce::Button& button, const EventMappingEditor::Colours& colours,
                        const juce::String& text, bool highlighted, bool down)
{
    // The font must stay the one changeButtonWidth measures with, 0.6 of the height, or the width
    // worked out there no longer suits the text drawn here.
    const auto bounds = button.getLocalBounds();
    const auto textColour = colours[EventMappingEditor::textColour];
    if (button.isEnabled())
    {
        g.setColour (textColour.withMultipliedAlpha (down ? 0.4f : (highlighted ? 0.2f : 0.1f)));
        g.fillRect (bounds);
        juce::LookAndFeel_V2::drawBevel (g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 2,
                                         juce::Colours::white.withAlpha (0.4f), juce::Colours::black.withAlpha (0.4f), true);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.drawRect (bounds, 1);
    }
    g.setColour (textColour);
    g.setFont (juce::Font ((float) bounds.getHeight() * 0.6f));
    // A text wider than the button less 3 pixels a side ends in an ellipsis. This happens when
    // changeButtonWidth has hit its upper limit, or when the text drawn is not the one measured.
    g.drawText (text, 3, 0, bounds.getWidth() - 6, bounds.getHeight(), juce::Justification::centred, true);
}
} // namespace event_mapping_rows

// Rows and buttons of a group both resolve their control here, so they agree on which control
// carries the group's mappings. It depends on the order in which the centre lists the family: the
// front one is taken.
ControlAddress firstControlOfGroup (ControlCenter& centre, const juce::String& group, uint8_t instance)
{
    const auto controls = centre.getFamilyControls (group, ControlInstance (instance));
    if (controls.empty())
        return {};
    auto first = controls.front();
    // Only addresses in the Control space get the instance written into them; an address of
    // another space is returned just as the centre gave it.
    if (first.getSpace() == ControlAddress::Control)
        first.setInstance (ControlInstance (instance));
    return first;
}

//==============================================================================
EventMappingEditor::MappingRow::MappingRow (EventMappingEditor& owner) : editor (owner)
{
    // The row lets clicks through to what lies behind it, while its child buttons still receive
    // theirs.
    setInterceptsMouseClicks (false, true);
}

// The order of adding matters twice: resized walks the list backwards to place buttons from the
// right edge, and paint takes the first visible child as the leftmost one. The three icon buttons
// must not be null, as each is dereferenced below.
void EventMappingEditor::MappingRow::addButtons (std::vector<std::unique_ptr<MappingButton>> changeButtons,
                                                 std::unique_ptr<MappingButton> chooseButton,
                                                 std::unique_ptr<MappingButton> removeButton,
                                                 std::unique_ptr<MappingButton> addButton)
{
    for (auto& button : changeButtons)
    {
        // The plain pointer is taken before the move. It stays valid when the vector grows,
        // because only the owning pointers move and not the buttons.
        entryButtons.push_back (button.get());
        buttons.push_back (std::move (button));
    }
    choose = chooseButton.get();
    buttons.push_back (std::move (chooseButton));
    buttons.push_back (std::move (removeButton));
    buttons.push_back (std::move (addButton));
    auto* set = editor.getMappingSet();
    for (auto& button : buttons)
    {
        // addChildComponent keeps the visible flag that the row's constructor has set;
        // addAndMakeVisible would show the buttons hidden for an empty or read-only mapping.
        addChildComponent (*button);
        if (set != nullptr)
            set->decorateMappingButton (*button);
    }
}

void EventMappingEditor::MappingRow::paint (juce::Graphics& g)
{
    // Without a visible button the label may use the whole width. Otherwise it ends just before
    // the first visible one: with that button at x 157 the text is 152 wide from x 4, so it stops
    // at 156.
    int textWidth = getWidth();
    for (auto* child : getChildren())
        if (child->isVisible())
        {
            textWidth = juce::jmax (minimumLabelWidth, child->getX() - 5);
            break;
        }
    g.setColour (editor.getColours()[EventMappingEditor::textColour]);
    g.setFont (juce::Font ((float) getHeight() * 0.7f));
    g.drawText (getLabel(), 4, 0, textWidth, getHeight(), juce::Justification::centredLeft, true);
}

void EventMappingEditor::MappingRow::resized()
{
    const int h = getHeight();
    // The font has to be the same as in paint, as this is the room the label needs; the 4 is the
    // offset at which paint starts the text.
    const int textEnd = juce::jmax (minimumLabelWidth, juce::Font ((float) h * 0.7f).getStringWidth (getLabel())) + 4;
    int right = getWidth();
    bool overflow = false;
    // Example with a row 300 wide and 22 high, a label end of 104 and entry buttons 80 wide. The
    // icons, 20 wide each, go to 280, 259 and 238, which leaves right at 237. The last entry goes
    // to 157 and right becomes 156, so it fits. The one before goes to 76 and right becomes 75,
    // less than 104, so it is hidden and overflow is set.
    for (auto child = buttons.rbegin(); child != buttons.rend(); ++child)
    {
        auto& button = **child;
        // Off until the loop has found out whether an entry is hidden; the state from the previous
        // layout must not survive.
        if (&button == choose)
            button.setEnabled (false);
        // Hidden choose and remove buttons report a width of 0 and take no room. The create
        // buttons report theirs even when hidden, so a read-only row keeps that space at its right
        // end.
        const int width = button.getWidthForHeight (h - 2);
        button.setBounds (right - width, 1, width, h - 2);
        // The gap of 1 pixel is only added after a button that has a width, so one of width 0 does
        // not shift its neighbours.
        if (width >= 1)
            right -= width + 1;
        if (std::find (entryButtons.begin(), entryButtons.end(), &button) != entryButtons.end())
        {
            // As right never grows during the loop, every entry before the first misfit is hidden
            // too, which leaves the later entries showing without holes. Visibility is set both
            // ways, so entries return when the row gets wider.
            const bool fits = textEnd <= right;
            button.setVisible (fits);
            overflow = overflow || ! fits;
        }
    }
    if (choose != nullptr)
        choose->setEnabled (overflow);
}

//==============================================================================
EventMappingEditor::SimpleMappingRow::SimpleMappingRow (EventMappingEditor& owner, const ControlAddress& control)
    : MappingRow (owner), address (control)
{
    // Without a mapping set the count is 0, so the loop that dereferences the set does not run and
    // only the add button can be shown.
    auto* set = editor.getMappingSet();
    const auto mapping = set != nullptr ? set->getMappingFor (address) : EventMapping();
    const int count = set != nullptr ? set->getNumEvents (mapping) : 0;
    // Called from a constructor, this runs the version known to this class; an override in a class
    // derived from it would not be reached yet.
    const bool readOnly = isReadOnly();

    std::vector<std::unique_ptr<MappingButton>> changeButtons;
    for (int i = 0; i < count; ++i)
    {
        const auto text = event_mapping_rows::simpleEntryText (*set, mapping, i);
        auto button = std::make_unique<SimpleMappingChangeButton> (editor, address, text, i);
        button->setEnabled (! readOnly);
        button->setVisible (true);
        changeButtons.push_back (std::move (button));
    }
    auto chooseButton = std::make_unique<SimpleMappingEditButton> (editor, address);
    auto removeButton = std::make_unique<SimpleMappingRemoveButton> (editor, address);
    auto addButton = std::make_unique<SimpleMappingCreateButton> (editor, address);
    // Visibility has to be settled before the first layout, because the widths of the choose and
    // remove buttons depend on it.
    chooseButton->setVisible (count >= 1 && ! readOnly);
    removeButton->setVisible (count >= 1 && ! readOnly);
    // The upper bound keeps the number of entries within an int, the type used for counts and
    // indices here.
    addButton->setVisible (! readOnly && count < std::numeric_limits<int>::max());
    addButtons (std::move (changeButtons), std::move (chooseButton), std::move (removeButton), std::move (addButton));
}

// Looked up on each call, so the text follows the control centre, whereas a group's row keeps the
// label it was built with.
juce::String EventMappingEditor::SimpleMappingRow::getLabel() const
{
    auto* set = editor.getMappingSet();
    return set != nullptr ? set->getControlCenter().getControlText (address) : juce::String();
}

//==============================================================================
EventMappingEditor::ComplexMappingRow::ComplexMappingRow (EventMappingEditor& owner, const juce::String& group, uint8_t controlInstance)
    : MappingRow (owner), groupName (group), instance (controlInstance)
{
    // When there is no set, or the group has no control at this instance, first stays invalid, the
    // label empty and the count 0, so no entry, choose or remove button appears.
    auto* set = editor.getMappingSet();
    const bool readOnly = isReadOnly();
    int count = 0;
    std::vector<std::unique_ptr<MappingButton>> changeButtons;
    ControlAddress first;
    if (set != nullptr)
    {
        auto& centre = set->getControlCenter();
        first = firstControlOfGroup (centre, groupName, instance);
        if (first.isValid())
        {
            label = centre.getControlText (first);
            const auto mapping = set->getMappingFor (first);
            count = set->getNumEvents (mapping);
            for (int i = 0; i < count; ++i)
            {
                auto text = set->getEventName (mapping, i);
                // An unnamed entry shows the group's name instead of its event's text, which is
                // what a single control's row falls back to.
                if (text.isEmpty())
                    text = groupName;
                auto button = std::make_unique<ComplexMappingChangeButton> (editor, first, instance, i, groupName, text);
                button->setEnabled (! readOnly);
                button->setVisible (true);
                changeButtons.push_back (std::move (button));
            }
        }
    }
    auto chooseButton = std::make_unique<ComplexMappingEditButton> (editor, first, instance, groupName);
    auto removeButton = std::make_unique<ComplexMappingRemoveButton> (editor, first);
    auto addButton = std::make_unique<ComplexMappingCreateButton> (editor, first);
    chooseButton->setVisible (! readOnly && count != 0);
    removeButton->setVisible (! readOnly && count != 0);
    addButton->setVisible (! readOnly && count < std::numeric_limits<int>::max());
    addButtons (std::move (changeButtons), std::move (chooseButton), std::move (removeButton), std::move (addButton));
}

//==============================================================================
EventMappingEditor::MappingButton::MappingButton (EventMappingEditor& owner, const ControlAddress& control, const juce::String& name)
    : juce::Button (name), editor (owner), address (control)
{
    setWantsKeyboardFocus (false);
    // Refusing the focus is not enough by itself: a click on such a component can still pass the
    // focus to a parent. This call stops that too.
    setMouseClickGrabsKeyboardFocus (false);
}

// Shared by the choose and remove buttons. The mapping is fetched at the time of the click, so the
// count is the current one and not that of the row's construction.
int EventMappingEditor::MappingButton::chooseEntry (const ControlAddress& control)
{
    auto* set = editor.getMappingSet();
    if (set == nullptr)
        return -1;
    const auto mapping = set->getMappingFor (control);
    const int count = set->getNumEvents (mapping);
    if (count == 1)
        return 0;
    if (count < 1)
        return -1;

    // Entries of such a mapping are listed by their bare index, starting at 0; for the others the
    // menu shows the event's text, or the corrupted text when there is none.
    const bool grouped = mapping.isResolved (set->getControlCenter());
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    for (int i = 0; i < count; ++i)
    {
        juce::String text;
        EventMapping entry;
        if (grouped)
            text = juce::String (i);
        else if (set->getEventMapping (mapping, i, entry) && entry.getEvent() != nullptr)
            entry.getEvent()->getText (text, true);
        // Item ids start at 1 because a popup menu returns 0 when it is dismissed.
        menu.addItem (i + 1, text.isNotEmpty() ? text : event_mapping_rows::corruptedText);
    }
    const int chosen = editor.getDialogs().showMenu (menu, *this);
    // Turns the id back into an index: with three entries, picking the last gives 3 and returns 2,
    // while a dismissed menu gives 0 and returns -1.
    return chosen >= 1 && chosen <= count ? chosen - 1 : -1;
}

void EventMappingEditor::MappingButton::paintIcon (juce::Graphics& g, const juce::Path& symbol, juce::Colour colour, bool grouped,
                                                   bool highlighted, bool down, bool dimmed)
{
    const auto area = getLocalBounds().reduced (2).toFloat();
    const auto alpha = dimmed ? 0.1f : event_mapping_rows::iconAlpha (highlighted, down);
    const auto shade = colour.withMultipliedAlpha (alpha);
    // The group symbol goes first so that the icon lies on top where they meet. Its alpha is
    // multiplied once more: under the mouse the icon has 0.5 of the colour's alpha and the group
    // 0.35.
    if (grouped)
    {
        auto group = event_mapping_rows::groupSymbol();
        group.applyTransform (group.getTransformToScaleToFit (area, true, juce::Justification::centredRight));
        g.setColour (shade.withMultipliedAlpha (0.7f));
        g.fillPath (group);
    }
    // Works on a copy, since the transform changes the path and the symbol is passed as const.
    auto icon = symbol;
    icon.applyTransform (icon.getTransformToScaleToFit (area, true, juce::Justification::centredLeft));
    g.setColour (shade);
    g.fillPath (icon);
}

//==============================================================================
EventMappingEditor::SimpleMappingChangeButton::SimpleMappingChangeButton (EventMappingEditor& owner, const ControlAddress& control,
                                                                          const juce::String& text, int entry)
    : MappingButton (owner, control, text), entryIndex (entry)
{
    setButtonText (text);
    setTriggeredOnMouseDown (true);
    // Sets the first tooltip. A button starts enabled, and setEnabled reports changes only, so a
    // row that is not read-only would otherwise leave it without one.
    enablementChanged();
}

int EventMappingEditor::SimpleMappingChangeButton::getWidthForHeight (int height) const
{
    return event_mapping_rows::changeButtonWidth (getButtonText(), height);
}

void EventMappingEditor::SimpleMappingChangeButton::clicked()
{
    // Learning rebuilds the tree, which deletes this button.
    editor.learn (address, entryIndex);
}

void EventMappingEditor::SimpleMappingChangeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The text is translated only for drawing; the button keeps it as it was given.
    event_mapping_rows::paintChangeButton (g, *this, editor.getColours(), juce::translate (getButtonText()), highlighted, down);
}

void EventMappingEditor::SimpleMappingChangeButton::enablementChanged()
{
    setTooltip (isEnabled() ? "Change mapping..." : "");
    // The base version refreshes the button's state and repaints it, which the change of face
    // between enabled and disabled relies on.
    MappingButton::enablementChanged();
}

EventMappingEditor::SimpleMappingEditButton::SimpleMappingEditButton (EventMappingEditor& owner, const ControlAddress& control)
    : MappingButton (owner, control, {})
{
    setTooltip ("Change mapping...");
}

void EventMappingEditor::SimpleMappingEditButton::clicked()
{
    // -1 covers a missing set, no entries and a dismissed menu alike, and in each case nothing is
    // learned. It must not reach learn, where -1 asks for a new entry.
    const int entry = chooseEntry (address);
    if (entry >= 0)
        editor.learn (address, entry);
}

void EventMappingEditor::SimpleMappingEditButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, event_mapping_rows::chooseSymbol(), editor.getColours()[EventMappingEditor::chooseColour], false, highlighted, down,
               ! isEnabled());
}

EventMappingEditor::SimpleMappingRemoveButton::SimpleMappingRemoveButton (EventMappingEditor& owner, const ControlAddress& control)
    : MappingButton (owner, control, {})
{
    setTooltip ("Remove mapping...");
}

void EventMappingEditor::SimpleMappingRemoveButton::clicked()
{
    const int entry = chooseEntry (address);
    // Removing comes last because the change rebuilds the tree and deletes this button, so no
    // member may be used after it.
    if (auto* set = editor.getMappingSet(); set != nullptr && entry >= 0)
        set->removeEventFor (address, entry);
}

void EventMappingEditor::SimpleMappingRemoveButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, event_mapping_rows::minusSymbol(), editor.getColours()[EventMappingEditor::removeColour], false, highlighted, down,
               false);
}

EventMappingEditor::SimpleMappingCreateButton::SimpleMappingCreateButton (EventMappingEditor& owner, const ControlAddress& control)
    : MappingButton (owner, control, {})
{
    setTooltip ("Add mapping...");
}

void EventMappingEditor::SimpleMappingCreateButton::clicked()
{
    // The index -1 stands for no existing entry, so what is learned is added rather than replacing
    // one.
    editor.learn (address, -1);
}

void EventMappingEditor::SimpleMappingCreateButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, event_mapping_rows::plusSymbol(), editor.getColours()[EventMappingEditor::addColour], false, highlighted, down,
               false);
}

//==============================================================================
EventMappingEditor::ComplexMappingChangeButton::ComplexMappingChangeButton (EventMappingEditor& owner, const ControlAddress& control,
                                                                            uint8_t controlInstance, int entry,
                                                                            const juce::String& group, const juce::String& text)
    : MappingButton (owner, control, "ComplexMappingChangeButton"),
      instance (controlInstance),
      entryIndex (entry),
      groupName (group),
      entryText (text)
{
    setTriggeredOnMouseDown (true);
    enablementChanged();
}

int EventMappingEditor::ComplexMappingChangeButton::getWidthForHeight (int height) const
{
    // Gives all entries of one group the same width whatever their own names; a longer entry text
    // is shortened when painted.
    return event_mapping_rows::changeButtonWidth (groupName, height);
}

void EventMappingEditor::ComplexMappingChangeButton::clicked()
{
    auto* set = editor.getMappingSet();
    if (set == nullptr)
        return;
    // The group is resolved again at the click instead of using the stored address, and nothing
    // happens if it no longer has a control.
    const auto first = firstControlOfGroup (set->getControlCenter(), groupName, instance);
    if (first.isValid())
        editor.learn (first, entryIndex);
}

void EventMappingEditor::ComplexMappingChangeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    event_mapping_rows::paintChangeButton (g, *this, editor.getColours(), entryText, highlighted, down);
}

void EventMappingEditor::ComplexMappingChangeButton::enablementChanged()
{
    setTooltip (isEnabled() ? "Change complex mapping..." : "");
    MappingButton::enablementChanged();
}

EventMappingEditor::ComplexMappingEditButton::ComplexMappingEditButton (EventMappingEditor& owner, const ControlAddress& control,
                                                                        uint8_t controlInstance, const juce::String& group)
    : MappingButton (owner, control, "ComplexMappingEditButton"), instance (controlInstance), groupName (group)
{
    setTooltip ("Change complex mapping...");
}

void EventMappingEditor::ComplexMappingEditButton::clicked()
{
    auto* set = editor.getMappingSet();
    if (set == nullptr)
        return;
    const auto first = firstControlOfGroup (set->getControlCenter(), groupName, instance);
    // The menu lists the entries of the control resolved just now, and learn below gets that same
    // address, so index and control belong together.
    const int entry = first.isValid() ? chooseEntry (first) : -1;
    if (entry >= 0)
        editor.learn (first, entry);
}

void EventMappingEditor::ComplexMappingEditButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, event_mapping_rows::chooseSymbol(), editor.getColours()[EventMappingEditor::chooseColour], true, highlighted, down,
               ! isEnabled());
}

EventMappingEditor::ComplexMappingRemoveButton::ComplexMappingRemoveButton (EventMappingEditor& owner, const ControlAddress& control)
    : MappingButton (owner, control, {})
{
    setTooltip ("Remove complex mapping...");
}

void EventMappingEditor::ComplexMappingRemoveButton::clicked()
{
    // Works on the address resolved when the row was built; the button holds no group name to
    // resolve again.
    const int entry = chooseEntry (address);
    if (auto* set = editor.getMappingSet(); set != nullptr && entry >= 0)
        set->removeEventFor (address, entry);
}

void EventMappingEditor::ComplexMappingRemoveButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, event_mapping_rows::minusSymbol(), editor.getColours()[EventMappingEditor::removeColour], true, highlighted, down,
               false);
}

EventMappingEditor::ComplexMappingCreateButton::ComplexMappingCreateButton (EventMappingEditor& owner, const ControlAddress& control)
    : MappingButton (owner, control, {})
{
    setTooltip ("Add complex mapping...");
}

void EventMappingEditor::ComplexMappingCreateButton::clicked()
{
    editor.learn (address, -1);
}

void EventMappingEditor::ComplexMappingCreateButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The grouped flag adds the ring symbol behind the plus. The buttons of a group are half as
    // wide again for it, 30 instead of 20 at height 20.
    paintIcon (g, event_mapping_rows::plusSymbol(), editor.getColours()[EventMappingEditor::addColour], true, highlighted, down,
               false);
}
} // namespace control
