/*
 * Checks which values the editor kinds accept and how their components stay in step with the
 * stored property value. Most tests build a component on a value, act on its controls and then
 * read the value, or change the value and read the controls. Clicks and colour changes are
 * delivered through the message queue, so those tests pump messages until the result shows,
 * whereas a change made on the value is visible in the component at once. The two list editors
 * keep their items as XML text and use the word "reload" to ask for the default list.
 */
#include "framework/settings/CameraPropertyEditor.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/CorrespondanceListEditor.h"
#include "framework/settings/FilterMaskListEditor.h"
#include "framework/settings/ColourAndEnumerationEditors.h"
#include "ui_kit/layout/Frame.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace settings;

TEST (EditorKinds, KindsHeightsAndEditableValues)
{
    // One value for each column of the edits table, in the same order as the values array below.
    // The string array stands for a custom type that no editor here is made for.
    const PropertyValue none, i (1), s ("x"), colour { ColourPropertyValue() }, pair { StringArrayPropertyValue() };
    struct Case
    {
        std::unique_ptr<PropertyEditor> editor;
        int fixedHeight; // 0: none
        std::array<bool, 5> edits; // none, int, string, colour, other custom
    };
    // The camera and list editors accept even an empty value, while the others depend on the type
    // held. The enumeration editor takes both integers and strings, since it can store an index or
    // a label.
    Case cases[] = {
        { std::make_unique<CameraPropertyEditor>(), 320, { true, true, true, true, true } },
        { std::make_unique<FilterMaskListPropertyEditor>(), 380, { true, true, true, true, true } },
        { std::make_unique<CorrespondanceListPropertyEditor>(), 380, { true, true, true, true, true } },
        { std::make_unique<ColourPropertyEditor> (true), 0, { false, false, false, true, false } },
        { std::make_unique<EnumerablePropertyEditor> (juce::StringArray ("a"), juce::StringArray(), false), 0,
          { false, true, true, false, false } },
        { std::make_unique<StringPropertyEditor>(), 0, { false, false, true, false, false } },
    };
    const PropertyValue* values[] = { &none, &i, &s, &colour, &pair };
    for (auto& c : cases)
    {
        // The checks run on the clone, so a copy that lost its height or its choice of values
        // would fail here.
        std::unique_ptr<PropertyEditor> clone (c.editor->clone());
        EXPECT_EQ (clone->hasFixedHeight(), c.fixedHeight != 0);
        EXPECT_EQ (clone->getFixedHeight(), c.fixedHeight);
        for (size_t k = 0; k < 5; ++k)
            EXPECT_EQ (clone->canEdit (*values[k]), c.edits[k]) << k;
    }
}

//==============================================================================
TEST (ColourPropertyValue, TextFormIsTheArgbWordInLowerCaseHex)
{
    struct Case
    {
        juce::uint32 argb;
        const char* text;
    };
    // Leading zeros are not written, so a colour with zero alpha gives a shorter text: 0x0000abcd
    // becomes "abcd", and zero is a single "0".
    const Case cases[] = {
        { 0xff000000, "ff000000" },
        { 0x00000000, "0" },
        { 0x0000abcd, "abcd" },
        { 0x80ff7f00, "80ff7f00" },
        { 0xffffffff, "ffffffff" },
    };
    for (auto& c : cases)
    {
        ColourPropertyValue value { juce::Colour (c.argb) };
        EXPECT_EQ (value.toText(), c.text);
        ColourPropertyValue read;
        read.fromText (c.text);
        EXPECT_EQ (read.getColour().getARGB(), c.argb) << c.text;
    }

    ColourPropertyValue lenient;
    // Characters that are not hex digits are passed over and upper case is accepted, so "#FF10-20
    // 30" reads as ff102030.
    lenient.fromText ("#FF10-20 30");
    EXPECT_EQ (lenient.getColour().getARGB(), 0xff102030u);
    // A colour value made without arguments is opaque black, not transparent.
    EXPECT_EQ (ColourPropertyValue().getColour(), juce::Colour (0xff000000));
    EXPECT_EQ (ColourPropertyValue().getTypeName(), "Colour");
    EXPECT_EQ (PropertyValue (ColourPropertyValue (juce::Colours::red)).toText(), "ffff0000");
}

TEST (ColourPropertyEditor, ShowsTheValueAndStoresTheChosenColour)
{
    PropertyValue value { ColourPropertyValue (juce::Colours::red) };
    ColourPropertyEditor editor (false);
    std::unique_ptr<juce::Component> component (editor.createComponent (value));
    auto& colourEditor = dynamic_cast<ColourPropertyEditorComponent&> (*component);
    EXPECT_EQ (colourEditor.getSelector().getColour(), juce::Colours::red);

    component->setSize (100, 30);
    // The selector keeps a border of 4 pixels on every side: 100 - 8 is 92 and 30 - 8 is 22.
    EXPECT_EQ (colourEditor.getSelector().getBounds(), juce::Rectangle<int> (4, 4, 92, 22));

    // This editor was made with false, so the alpha of 0x80 must reach the value unchanged.
    const auto translucent = juce::Colours::blue.withAlpha ((juce::uint8) 0x80);
    colourEditor.getSelector().setColour (translucent, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil (
        [&] { return dynamic_cast<const ColourPropertyValue&> (*value.getCustom()).getColour() == translucent; }));

    // The other direction needs no pumping: the selector already has the new colour when setCustom
    // returns.
    value.setCustom (ColourPropertyValue (juce::Colours::green));
    EXPECT_EQ (colourEditor.getSelector().getColour(), juce::Colours::green);
}

TEST (ColourPropertyEditor, OpaqueEditorStoresOpaqueColours)
{
    PropertyValue value { ColourPropertyValue (juce::Colours::red) };
    ColourPropertyEditorComponent component (value, true);
    // The component was made with true, so the quarter alpha is dropped and plain opaque blue is
    // stored.
    component.getSelector().setColour (juce::Colours::blue.withAlpha (0.25f), true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil (
        [&] { return dynamic_cast<const ColourPropertyValue&> (*value.getCustom()).getColour() == juce::Colours::blue; }));
}

//==============================================================================
namespace
{
// Returns the on or off state of all buttons in order, so that one comparison shows both which
// button is on and that the rest are off.
std::vector<bool> states (const EnumerablePropertyEditorComponent& c)
{
    std::vector<bool> result;
    for (int i = 0; i < c.getNumButtons(); ++i)
        result.push_back (c.getButton (i).getToggleState());
    return result;
}

// In integer mode the value is an index into this list, 0 to 2. In string mode it is the label
// itself.
const juce::StringArray options { "Low", "Medium", "High" };
} // namespace

TEST (EnumerablePropertyEditor, IntOutsideTheListSelectsAndStoresTheFirst)
{
    // A stored index is corrected as soon as the component is made. The 3 is the edge case, one
    // past the last valid index.
    for (int stored : { 7, -1, 3 })
    {
        PropertyValue value (stored);
        EnumerablePropertyEditorComponent component (value, options, {}, false);
        EXPECT_EQ (states (component), (std::vector<bool> { true, false, false })) << stored;
        EXPECT_EQ (value.getInt(), 0);
    }

    PropertyValue value (1);
    EnumerablePropertyEditorComponent component (value, options, {}, false);
    EXPECT_EQ (states (component), (std::vector<bool> { false, true, false }));
    value.setInt (0);
    value.setInt (9); // the first button is already on, and still the value becomes 0
    EXPECT_EQ (value.getInt(), 0);
    EXPECT_EQ (states (component), (std::vector<bool> { true, false, false }));
}

TEST (EnumerablePropertyEditor, ClickStoresTheClickedOption)
{
    PropertyValue value (0);
    EnumerablePropertyEditorComponent component (value, options, {}, true);
    EXPECT_FALSE (component.isStringMode());
    // The repeated 1 clicks a button that is already on, which must not switch it off or leave the
    // group with nothing chosen.
    for (int pick : { 2, 1, 1, 0, 2 })
    {
        component.getButton (pick).triggerClick();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return value.getInt() == pick; })) << pick;
        std::vector<bool> expected (3, false);
        expected[(size_t) pick] = true;
        EXPECT_EQ (states (component), expected);
    }
}

TEST (EnumerablePropertyEditor, StringModeStoresTheUntranslatedLabel)
{
    // The translation is in force just while the component is built. LocalisedStrings takes
    // ownership of the mappings, and setting nullptr afterwards deletes them, so that later tests
    // see untranslated text.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"High\" = \"Haut\"\n", false));
    PropertyValue value ("Medium");
    EnumerablePropertyEditorComponent component (value, options, { "l", "m", "h" }, false);
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    EXPECT_TRUE (component.isStringMode());
    EXPECT_EQ (states (component), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (component.getButton (2).getButtonText(), "Haut");
    EXPECT_EQ (component.getButton (2).getTooltip(), "h");

    // The button reads "Haut", but what is stored is "High", so a settings file keeps its meaning
    // when the language changes.
    component.getButton (2).triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return value.getString() == "High"; }));
    EXPECT_EQ (states (component), (std::vector<bool> { false, false, true }));

    // Unlike an integer outside the list, an unknown string does not move the selection to the
    // first button; the last choice stays on.
    value.setString ("Unknown");
    EXPECT_EQ (states (component), (std::vector<bool> { false, false, true }));
}

TEST (EnumerablePropertyEditor, ButtonsShareTheSpace)
{
    PropertyValue value (0);
    EnumerablePropertyEditorComponent across (value, options, { "only one tooltip" }, false);
    // The last argument picks the direction: false puts the three buttons side by side, 300 / 3 =
    // 100 wide each, and true stacks them, 90 / 3 = 30 high each.
    across.setSize (300, 20);
    EXPECT_EQ (across.getButton (1).getBounds(), juce::Rectangle<int> (100, 0, 100, 20));
    // A tooltip list shorter than the option list is allowed, and the buttons past its end get an
    // empty tooltip.
    EXPECT_EQ (across.getButton (1).getTooltip(), "");
    EnumerablePropertyEditorComponent down (value, options, {}, true);
    down.setSize (100, 90);
    EXPECT_EQ (down.getButton (2).getBounds(), juce::Rectangle<int> (0, 60, 100, 30));
    EXPECT_EQ (down.getButton (0).getRadioGroupId(), 1);
}

TEST (StringPropertyEditor, EditsTheStringItself)
{
    PropertyValue value ("a \"quoted\" text");
    StringPropertyEditor editor;
    std::unique_ptr<juce::Component> component (editor.createComponent (value));
    auto& field = dynamic_cast<StringPropertyEditorComponent&> (*component);
    // The field shows the string as it is, with no quoting or escaping added around the inner
    // quotes.
    EXPECT_EQ (field.getTextEditor().getText(), "a \"quoted\" text");
}

//==============================================================================
namespace
{
// Builds the stored text of a transition list from pairs of name and selected attribute. The
// second part is a string rather than a bool, so that a test can also store forms other than 0 and
// 1.
juce::String transitions (std::initializer_list<std::pair<const char*, const char*>> items)
{
    juce::XmlElement root ("transitions");
    for (auto& [name, selected] : items)
    {
        auto* child = root.createNewChildElement ("transition");
        child->setAttribute ("friendlyName", name);
        child->setAttribute ("uri", juce::String ("uri:") + name);
        child->setAttribute ("selected", selected);
        child->setAttribute ("icon", juce::String (name) + ".png");
    }
    return root.toString();
}

// Returns the selection of all items in order, so that a test also notices a change to an item it
// did not click.
std::vector<bool> selection (const CheckedListModel& model)
{
    std::vector<bool> result;
    for (int i = 0; i < model.getNumItems(); ++i)
        result.push_back (model.isSelected (i));
    return result;
}
} // namespace

TEST (FilterMaskList, ReadsAndWritesTheTransitions)
{
    PropertyValue value (transitions ({ { "Fade", "1" }, { "Wipe", "true" }, { "Cut", "0" } }));
    FilterMaskListComponent list (value);
    auto& model = list.getModel();
    ASSERT_EQ (model.getNumItems(), 3);
    EXPECT_EQ (selection (model), (std::vector<bool> { true, false, false })); // "true" is not 1
    EXPECT_EQ (model.getItem (1).getValue ("uri"), "uri:Wipe");
    EXPECT_EQ (model.getButton (0).getButtonText(), "Fade");
    EXPECT_TRUE (model.getButton (0).getToggleState());

    auto written = juce::parseXML (model.toText());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "transitions");
    auto* wipe = written->getChildElement (1);
    ASSERT_NE (wipe, nullptr);
    EXPECT_EQ (wipe->getTagName(), "transition");
    // The attributes are written back in the order they had in the stored text, including those
    // the list itself does not show.
    const char* order[] = { "friendlyName", "uri", "selected", "icon" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (wipe->getAttributeName (i), order[i]);
    // Wipe was stored as "true" and read as not selected, so writing it turns the attribute into
    // "0".
    EXPECT_EQ (wipe->getStringAttribute ("selected"), "0");
    EXPECT_EQ (wipe->getStringAttribute ("icon"), "Wipe.png");

    // This word is not XML, so it leaves the three items in place until a real list is stored.
    value.setString ("reload");
    EXPECT_EQ (model.getNumItems(), 3);
    // The names of the root and child elements are not checked, so this text replaces the list.
    // The missing selected attribute counts as not selected, and loading does not force a
    // selection even though no item is then on.
    value.setString ("<other><a friendlyName=\"Only\"/></other>");
    ASSERT_EQ (model.getNumItems(), 1);
    EXPECT_EQ (model.getItem (0).getValue ("friendlyName"), "Only");
    EXPECT_FALSE (model.isSelected (0));
}

// The stored text comes from the settings file: a text that would crash the
// parser or inject items through a declared entity is not read.
TEST (FilterMaskList, AHostileStoredTextLeavesTheItemsAsTheyWere)
{
    PropertyValue value (transitions ({ { "Fade", "1" }, { "Wipe", "0" } }));
    FilterMaskListComponent list (value);
    auto& model = list.getModel();
    ASSERT_EQ (model.getNumItems(), 2);

    // Reading this text would leave at most one item, so a count of two shows that the old list
    // was kept whole.
    value.setString ("<!DOCTYPE t [<!ENTITY x \"<transition friendlyName='Injected'/>\">]><transitions>&x;</transitions>");
    EXPECT_EQ (model.getNumItems(), 2);

    // The text is well formed and its elements are closed in matching number; what sets it apart
    // is the nesting of 400000 levels, too deep for a parser that calls itself once per level.
    std::string nesting;
    for (int i = 0; i < 400000; ++i)
        nesting += "<n>";
    for (int i = 0; i < 400000; ++i)
        nesting += "</n>";
    value.setString ("<transitions>" + juce::String (nesting) + "</transitions>");
    // If the text had been read, the outermost <n> would now be the single item.
    ASSERT_EQ (model.getNumItems(), 2);
    EXPECT_EQ (model.getItem (0).getValue ("friendlyName"), "Fade");
}

TEST (FilterMaskList, SelectNoneLeavesTheFirstAndSelectAllTakesEvery)
{
    PropertyValue value (transitions ({ { "Fade", "0" }, { "Wipe", "1" }, { "Cut", "1" } }));
    FilterMaskListComponent list (value);
    // At least one transition has to stay active, so this button also switches on the first item,
    // which starts off here, and clears the others.
    list.getSelectNoneButton().triggerClick();
    // The first item changes from off to on, which makes it a sure sign that the click has been
    // handled.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return list.getModel().isSelected (0); }));
    EXPECT_EQ (selection (list.getModel()), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (juce::parseXML (value.getString())->getChildElement (1)->getStringAttribute ("selected"), "0");

    // The last item was cleared by the step before, so waiting for it to come on cannot succeed
    // too early.
    list.getSelectAllButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return list.getModel().isSelected (2); }));
    EXPECT_EQ (selection (list.getModel()), (std::vector<bool> { true, true, true }));
    EXPECT_EQ (juce::parseXML (value.getString())->getChildElement (2)->getStringAttribute ("selected"), "1");

    list.getResetButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return value.getString() == "reload"; }));
}

TEST (FilterMaskList, TheLastSelectedTransitionCannotBeCleared)
{
    PropertyValue value (transitions ({ { "Fade", "0" }, { "Wipe", "1" }, { "Cut", "1" } }));
    FilterMaskListComponent list (value);
    auto& model = list.getModel();

    // Cut is still selected, so Wipe may be cleared.
    model.getButton (1).triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! model.isSelected (1); }));
    EXPECT_EQ (selection (model), (std::vector<bool> { false, false, true }));

    // Cut is now the only selected item, and its click must have no lasting effect.
    model.getButton (2).triggerClick();
    int clicks = 0;
    // A refused click changes nothing that could be waited for, so a counter tells when it has
    // been handled. Setting the handler after triggerClick is early enough, because the click is
    // posted as a message and runs during the pumping.
    model.getButton (2).onClick = [&] { ++clicks; };
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return clicks > 0; }));
    EXPECT_TRUE (model.getButton (2).getToggleState());
    EXPECT_EQ (selection (model), (std::vector<bool> { false, false, true }));

    // The refusal must not block later changes: selecting another item still works and is written
    // to the value.
    model.getButton (0).triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return model.isSelected (0); }));
    EXPECT_EQ (selection (model), (std::vector<bool> { true, false, true }));
    EXPECT_EQ (juce::parseXML (value.getString())->getChildElement (0)->getStringAttribute ("selected"), "1");
}

TEST (FilterMaskList, RowsHostTheModelsBoxesAndButtonsSitUnderTheList)
{
    PropertyValue value (transitions ({ { "Fade", "1" }, { "Wipe", "0" } }));
    FilterMaskListComponent list (value);
    EXPECT_EQ (list.getListBox().getName(), "FilterMaskListBox");
    EXPECT_EQ (list.getListBox().getRowHeight(), 30);
    // The list has this size without any setSize call. Its 360 pixels and the 20 of the button row
    // add up to the editor's fixed height of 380.
    EXPECT_EQ (list.getListBox().getBounds(), juce::Rectangle<int> (0, 0, 540, 360));
    // The buttons are 130 wide with gaps of 10, lined up to the right edge: 410 + 130 = 540.
    EXPECT_EQ (list.getSelectNoneButton().getBounds(), juce::Rectangle<int> (130, 360, 130, 20));
    EXPECT_EQ (list.getSelectAllButton().getBounds(), juce::Rectangle<int> (270, 360, 130, 20));
    EXPECT_EQ (list.getResetButton().getBounds(), juce::Rectangle<int> (410, 360, 130, 20));

    auto* row = list.getListBox().getComponentForRowNumber (1);
    ASSERT_NE (row, nullptr);
    // The row shows the very button that the model keeps, not a copy, so clicking it and asking
    // the model for the state concern the same object.
    EXPECT_EQ (row->getChildComponent (0), &list.getModel().getButton (1));
    EXPECT_EQ (list.getModel().getButton (1).getWidth(), row->getWidth());
}

TEST (FilterMaskList, TickBoxIsDrawnOnTheRight)
{
    PropertyValue value (transitions ({ { "Fade", "1" } }));
    FilterMaskListComponent list (value);
    auto& button = list.getModel().getButton (0);
    button.setSize (200, 30);
    // A software image that starts fully transparent keeps the drawing independent of the
    // platform's own image type, and a pixel with some alpha must then come from the button.
    juce::Image image (juce::Image::ARGB, 200, 30, true, juce::SoftwareImageType());
    {
        // The graphics context ends with this block, so the drawing is finished before pixels are
        // read.
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
    }
    // Counts the drawn pixels in the columns from x0 up to but not including x1, over the full
    // height of 30.
    auto inked = [&] (int x0, int x1)
    {
        int count = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 30; ++y)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    };
    EXPECT_GT (inked (176, 196), 20); // the box: 4 pixels from the right, 15 × 1.1 wide
    EXPECT_GT (inked (4, 40), 10);    // the text starts at the left
    // The stretch between text and box stays blank, which rules out a box drawn right behind the
    // text.
    EXPECT_EQ (inked (120, 170), 0);
}

TEST (FilterMaskListEditor, ComponentIsTheListInATitledFrame)
{
    PropertyValue value (transitions ({ { "Fade", "1" } }));
    FilterMaskListPropertyEditor editor;
    // createComponent hands over a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<juce::Component> component (editor.createComponent (value));
    auto& frame = dynamic_cast<kelt::Frame&> (*component);
    EXPECT_EQ (frame.getTitle(), "Active Transitions");
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 0, 540, 380));
    // The frame is what the editor returns, and the list is its first child.
    ASSERT_NE (dynamic_cast<FilterMaskListComponent*> (frame.getChildComponent (0)), nullptr);
}

//==============================================================================
namespace
{
// The first part pairs audio effects with video effects, and the second lists the video effects to
// choose from. Glow is in no pair, so choosing it is a visible change.
const juce::String effects ("<effects>"
                            "<associations>"
                            "<effect audio=\"Reverb\" video=\"Blur\" videoShaderUri=\"blur.fx\"/>"
                            "<effect audio=\"Delay\" video=\"Echo\" videoShaderUri=\"echo.fx\"/>"
                            "</associations>"
                            "<allVideoEffects>"
                            "<effect video=\"Blur\" videoShaderUri=\"blur.fx\"/>"
                            "<effect video=\"Echo\" videoShaderUri=\"echo.fx\"/>"
                            "<effect video=\"Glow\" videoShaderUri=\"glow.fx\"/>"
                            "</allVideoEffects>"
                            "</effects>");
} // namespace

TEST (CorrespondanceList, EmptyValueAsksForTheDefaultList)
{
    PropertyValue value ("");
    CorrespondanceListComponent list (value);
    // Building the component already writes to the value: an empty text is replaced by the request
    // for the default list.
    EXPECT_EQ (value.getString(), "reload");
    EXPECT_EQ (list.getModel().getNumAssociations(), 0);
}

TEST (CorrespondanceList, RowsShowEachAudioEffectWithItsVideoEffect)
{
    PropertyValue value (effects);
    CorrespondanceListComponent list (value);
    auto& model = list.getModel();
    ASSERT_EQ (model.getNumAssociations(), 2);
    EXPECT_EQ (model.getNumVideoEffects(), 3);
    EXPECT_EQ (list.getListBox().getRowHeight(), 43);
    EXPECT_EQ (list.getResetButton().getBounds(), juce::Rectangle<int> (410, 360, 130, 20));

    auto* row = dynamic_cast<ComboItem*> (list.getListBox().getComponentForRowNumber (1));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getLabel().getText(), "Delay:");
    EXPECT_EQ (row->getComboBox().getNumItems(), 3);
    EXPECT_EQ (row->getComboBox().getItemText (2), "Glow");
    // Combo box ids start at 1 because JUCE keeps 0 for no selection. Delay is paired with Echo,
    // the second video effect, so its id is 2.
    EXPECT_EQ (row->getComboBox().getSelectedId(), 2);
    EXPECT_EQ (row->getLabel().getHeight(), 20);
}

TEST (CorrespondanceList, ChoosingAVideoEffectRewritesTheAssociation)
{
    PropertyValue value (effects);
    CorrespondanceListComponent list (value);
    auto* row = dynamic_cast<ComboItem*> (list.getListBox().getComponentForRowNumber (0));
    ASSERT_NE (row, nullptr);
    // Id 3 is Glow. The synchronous notification means that the value has been rewritten when this
    // call returns, so no pumping is needed.
    row->getComboBox().setSelectedId (3, juce::sendNotificationSync);

    auto xml = juce::parseXML (value.getString());
    ASSERT_NE (xml, nullptr);
    auto* first = xml->getChildByName ("associations")->getChildElement (0);
    EXPECT_EQ (first->getStringAttribute ("audio"), "Reverb");
    EXPECT_EQ (first->getStringAttribute ("video"), "Glow");
    // The shader follows the chosen video effect; keeping blur.fx here would pair the new name
    // with the old shader.
    EXPECT_EQ (first->getStringAttribute ("videoShaderUri"), "glow.fx");
    // The list of choices is written back in full along with the pairs, so the next load can still
    // offer all three.
    EXPECT_EQ (xml->getChildByName ("allVideoEffects")->getNumChildElements(), 3);
    EXPECT_EQ (list.getModel().getAssociation (0).getValue ("video"), "Glow");

    list.getResetButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return value.getString() == "reload"; }));
    // Here "reload" empties both lists, while the transition list keeps its items on the same
    // text.
    EXPECT_EQ (list.getModel().getNumAssociations(), 0);
    EXPECT_EQ (list.getModel().getNumVideoEffects(), 0);
}

TEST (CorrespondanceListEditor, ComponentIsTheListInATitledFrame)
{
    PropertyValue value (effects);
    CorrespondanceListPropertyEditor editor;
    std::unique_ptr<juce::Component> component (editor.createComponent (value));
    // The cast to a reference throws if the editor returns another type, which fails the test
    // before the frame is used.
    auto& frame = dynamic_cast<kelt::Frame&> (*component);
    EXPECT_EQ (frame.getTitle(), "Associations");
    EXPECT_EQ (frame.getWidth(), 540);
    ASSERT_NE (dynamic_cast<CorrespondanceListComponent*> (frame.getChildComponent (0)), nullptr);
}
