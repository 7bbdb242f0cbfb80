/*
 * Checks that property editors build components which show a PropertyValue, write the user's
 * changes back in the value's own kind and follow changes made elsewhere. An editor is a
 * description that answers canEdit and can be cloned; createComponent binds a new component to one
 * value, and that component listens to the value until it is destroyed. The value therefore has to
 * outlive its components. Slider and list changes are sent synchronously and checked at once,
 * while button clicks and key presses go through the message loop and need pumpUntil.
 */
#include "framework/settings/CustomValues.h"
#include "framework/settings/PropertyEditors.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace settings;

namespace
{
// Creates the component and takes ownership of it as the expected type. On a different type it
// records a failure, deletes the component so that it does not leak, and returns null. Callers
// often pass a temporary editor, so the component must not depend on the editor after
// createComponent returns.
template <typename ComponentType>
std::unique_ptr<ComponentType> create (const PropertyEditor& editor, PropertyValue& value)
{
    auto* component = editor.createComponent (value);
    auto* typed = dynamic_cast<ComponentType*> (component);
    EXPECT_NE (typed, nullptr);
    if (typed == nullptr)
        delete component;
    return std::unique_ptr<ComponentType> (typed);
}

/** Types into the field as a user would: the editor's own insertion, which marks it edited. */
void type (juce::TextEditor& editor, const juce::String& text)
{
    // With everything selected, the insertion replaces the old text instead of adding to it.
    editor.selectAll();
    editor.insertTextAtCaret (text);
}
} // namespace

TEST (PropertyEditors, CanEditMatchesTheValueKinds)
{
    // One value of each kind, in the order of the `expected` columns; `values` below has to keep
    // the same order.
    const PropertyValue none, b (true), i (1), d (1.0), s ("x"), c { IntPairPropertyValue() };
    struct Case
    {
        std::unique_ptr<PropertyEditor> editor;
        std::array<bool, 6> expected; // none, bool, int, double, string, custom
    };
    // Numeric editors take both number kinds but no bool or text. The list takes an index or a
    // text, so it refuses a double, and the file editor takes only a string.
    Case cases[] = {
        { std::make_unique<DefaultPropertyEditor>(), { false, true, true, true, true, true } },
        { std::make_unique<BoolPropertyEditor> ("", false, false), { false, true, true, true, true, true } },
        { std::make_unique<IntPropertyEditor> (0, 10), { false, false, true, true, false, false } },
        { std::make_unique<DoublePropertyEditor> (0.0, 1.0, 0.1, 2, 0), { false, false, true, true, false, false } },
        { std::make_unique<ListPropertyEditor> (juce::StringArray ("a")), { false, false, true, false, true, false } },
        { std::make_unique<FilePropertyEditor> (true, "...", "Pick", "*"), { false, false, false, false, true, false } },
    };
    const PropertyValue* values[] = { &none, &b, &i, &d, &s, &c };
    for (auto& c : cases)
    {
        // The clone has to give the same answers as the editor it was copied from.
        std::unique_ptr<PropertyEditor> clone (c.editor->clone());
        for (size_t k = 0; k < 6; ++k)
        {
            EXPECT_EQ (c.editor->canEdit (*values[k]), c.expected[k]) << k;
            EXPECT_EQ (clone->canEdit (*values[k]), c.expected[k]) << k;
        }
        EXPECT_FALSE (c.editor->hasFixedHeight());
        EXPECT_EQ (c.editor->getFixedHeight(), 0);
    }
}

TEST (PropertyEditors, TextFieldShowsTheTextFormAndFollowsChanges)
{
    PropertyValue value (12);
    auto field = create<StringPropertyEditorComponent> (DefaultPropertyEditor(), value);
    EXPECT_EQ (field->getTextEditor().getText(), "12");
    value.setInt (30);
    EXPECT_EQ (field->getTextEditor().getText(), "30");
    field->setBounds (0, 0, 120, 20);
    EXPECT_EQ (field->getTextEditor().getBounds(), juce::Rectangle<int> (0, 0, 120, 20));
}

TEST (PropertyEditors, TextFieldCommitsEditedTextParsedByKind)
{
    PropertyValue value (0);
    auto field = create<StringPropertyEditorComponent> (DefaultPropertyEditor(), value);
    type (field->getTextEditor(), "12abc");
    juce::TextEditor::Listener& asListener = *field;
    // Calling the listener method directly stands in for a real loss of focus, which would need a
    // window. The value holds an integer, so "12abc" is read as 12, and the field is then
    // rewritten to show what was stored.
    asListener.textEditorFocusLost (field->getTextEditor());
    EXPECT_EQ (value.getInt(), 12);
    EXPECT_EQ (field->getTextEditor().getText(), "12");
}

TEST (PropertyEditors, TextFieldReturnCommitsAndEscapeRestores)
{
    PropertyValue value ("before");
    StringPropertyEditorComponent field (value, false);

    type (field.getTextEditor(), "typed");
    field.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The text editor reports Escape and Return through posted messages, so nothing has changed
    // yet when keyPressed returns.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return field.getTextEditor().getText() == "before"; }));
    EXPECT_EQ (value.getString(), "before");

    type (field.getTextEditor(), "after");
    field.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return value.getString() == "after"; }));
}

TEST (PropertyEditors, UneditedDoubleFieldNeverRewritesItsValue)
{
    struct Counter : PropertyValueListener
    {
        void propertyValueChanged (const PropertyValue&, int) override { ++changes; }
        int changes = 0;
    };

    // Has more digits than a short display would keep. Shown as 0.123457 and read back, it would
    // come out as a different double.
    const double precise = 0.1234567890123456789;
    PropertyValue value (precise);
    auto field = create<StringPropertyEditorComponent> (DefaultPropertyEditor(), value);
    Counter counter;
    value.addListener (&counter);

    juce::TextEditor::Listener& asListener = *field;
    // Neither losing focus nor Return may write while the field is unedited, or merely visiting a
    // field could alter its value and notify listeners.
    asListener.textEditorFocusLost (field->getTextEditor());
    asListener.textEditorReturnKeyPressed (field->getTextEditor());
    EXPECT_EQ (value.getDouble(), precise);
    EXPECT_EQ (counter.changes, 0);

    // What the field shows reads back to the very same double.
    type (field->getTextEditor(), field->getTextEditor().getText());
    asListener.textEditorReturnKeyPressed (field->getTextEditor());
    EXPECT_EQ (value.getDouble(), precise);
    EXPECT_EQ (counter.changes, 0);
    // The counter is destroyed before the value, so it has to be taken off the value's list first.
    value.removeListener (&counter);
}

TEST (PropertyEditors, InvertedCheckBoxShowsAndStoresTheOpposite)
{
    PropertyValue value (true);
    // The second argument chooses between a tick box and a push button, and the third inverts what
    // is shown. The tick box has a fixed size of 30 by 30 and asks for that width.
    auto box = create<BoolPropertyEditorComponent> (BoolPropertyEditor ("", false, true), value);
    EXPECT_FALSE (box->getButton().getToggleState());
    EXPECT_EQ (box->getWidth(), 30);
    EXPECT_EQ (box->getHeight(), 30);
    EXPECT_EQ (box->getPreferredWidth(), 30);
    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (&box->getButton()), nullptr);

    box->getButton().triggerClick();
    // triggerClick only posts the click. Ticking the inverted box stores false.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return box->getButton().getToggleState(); }));
    EXPECT_FALSE (value.getBool());

    value.setBool (false);
    EXPECT_TRUE (box->getButton().getToggleState());
}

TEST (PropertyEditors, PushButtonWithTextKeepsItsSize)
{
    PropertyValue value (false);
    auto box = create<BoolPropertyEditorComponent> (BoolPropertyEditor ("Enable", true, false), value);
    EXPECT_NE (dynamic_cast<juce::TextButton*> (&box->getButton()), nullptr);
    EXPECT_EQ (box->getButton().getButtonText(), "Enable");
    // A push button reports a preferred width of 0, where the tick box reports 30.
    EXPECT_EQ (box->getPreferredWidth(), 0);
    box->getButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return value.getBool(); }));
}

TEST (PropertyEditors, IntSliderScalesAndRoundsHalvesToEven)
{
    PropertyValue value (3);
    // The last argument is a scale: the slider shows the value times 2, so 3 appears as 6. The
    // double-click value 5 is in slider units and is not scaled.
    auto slider = create<IntPropertyEditorComponent> (IntPropertyEditor (0, 10, 5, 2.0), value);
    EXPECT_EQ (slider->getValue(), 6.0);
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
    EXPECT_EQ (slider->getDoubleClickReturnValue(), 5.0);

    struct Case
    {
        double sliderValue;
        int stored;
    };
    // The stored integer is the slider value divided by 2, with halves going to the even
    // neighbour: 3.5 becomes 4, but 2.5 becomes 2, 4.5 becomes 4 and 0.5 becomes 0. Rounding
    // halves up would give 3, 5 and 1 for the last three.
    for (auto c : { Case { 7, 4 }, Case { 5, 2 }, Case { 9, 4 }, Case { 10, 5 }, Case { 1, 0 } })
    {
        // The synchronous notification makes the slider store its value before setValue returns.
        slider->setValue (c.sliderValue, juce::sendNotificationSync);
        EXPECT_EQ (value.getInt(), c.stored) << c.sliderValue;
    }
}

TEST (PropertyEditors, IntSliderOnADoubleKeepsTheUnroundedQuotient)
{
    PropertyValue value (1.25);
    IntPropertyEditorComponent slider (value, 0, 100, 50, 4.0);
    EXPECT_EQ (slider.getValue(), 5.0);
    slider.setValue (7, juce::sendNotificationSync);
    // Rounding depends on the kind of the value and not on the editor: 7 / 4 stays 1.75 in a
    // double, where an integer would get 2.
    EXPECT_EQ (value.getDouble(), 1.75);

    PropertyValue plain (0);
    // Without a default there is nothing for a double click to return to, so that feature stays
    // off.
    auto twoParameter = create<IntPropertyEditorComponent> (IntPropertyEditor (0, 10), plain);
    EXPECT_FALSE (twoParameter->isDoubleClickReturnEnabled());
}

TEST (PropertyEditors, DoubleSliderReturnsToTheMiddleAndWritesTheKind)
{
    PropertyValue value (0.25);
    auto slider = create<DoublePropertyEditorComponent> (
        DoublePropertyEditor (0.0, 1.0, 0.0001, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), value);
    // The double-click value is derived from the range, (0.0 + 1.0) / 2, as this editor is given
    // no default.
    EXPECT_EQ (slider->getDoubleClickReturnValue(), 0.5);
    EXPECT_EQ (slider->getValue(), 0.25);
    EXPECT_EQ (slider->getWidth(), 100);
    slider->setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (value.getDouble(), 0.75);

    PropertyValue count (2);
    auto intSlider = create<DoublePropertyEditorComponent> (DoublePropertyEditor (0.0, 10.0, 0.5, 2, 0), count);
    // The step of 0.5 lets the slider stop on a half. On an integer value 2.5 is stored as 2,
    // which is also where it started, so the 3.5 that becomes 4 shows that writing takes place.
    intSlider->setValue (2.5, juce::sendNotificationSync);
    EXPECT_EQ (count.getInt(), 2);
    intSlider->setValue (3.5, juce::sendNotificationSync);
    EXPECT_EQ (count.getInt(), 4);
}

TEST (PropertyEditors, ListSelectsByIndexOrText)
{
    const ListPropertyEditor editor (juce::StringArray ("Low", "High"));

    PropertyValue index (1);
    auto list = create<ListPropertyEditorComponent> (editor, index);
    EXPECT_EQ (list->getComboBox().getName(), "ListPropertyEditorComponent:comboBox");
    // Combo-box ids start at 1, so index 1 has id 2. Id 0 means that nothing is selected, which is
    // what an index past the end gives.
    EXPECT_EQ (list->getComboBox().getSelectedId(), 2);
    index.setInt (5);
    EXPECT_EQ (list->getComboBox().getSelectedId(), 0);

    PropertyValue text ("High");
    auto byText = create<ListPropertyEditorComponent> (editor, text);
    EXPECT_EQ (byText->getComboBox().getSelectedId(), 2);
    text.setString ("Medium");
    // Unlike an index out of range, an unknown text leaves the previous selection standing, so the
    // box still shows "High" while the value holds "Medium".
    EXPECT_EQ (byText->getComboBox().getSelectedId(), 2);

    // What is written follows the value's kind: the entry's text for a string, its index from 0
    // for an integer.
    byText->getComboBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (text.getString(), "Low");
    list->getComboBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (index.getInt(), 0);
}

TEST (PropertyEditors, FileChooserShowsAndStoresPaths)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    PropertyValue value (folder.getFullPathName());
    auto chooser = create<FilePropertyEditorComponent> (FilePropertyEditor (true, "Browse", "Pick a folder", "*"), value);
    EXPECT_EQ (chooser->getChooser().getName(), "peakDirectory");
    EXPECT_EQ (chooser->getChooser().getCurrentFile(), folder);
    EXPECT_EQ (chooser->getCurrentFile(), folder);

    // The test does not create this path; the chooser stores the full path it is given.
    const auto other = folder.getChildFile ("other");
    chooser->getChooser().setCurrentFile (other, false, juce::sendNotificationSync);
    EXPECT_EQ (value.getString(), other.getFullPathName());

    chooser->setSize (200, 60);
    // The chooser is at most 25 pixels high and is centred: (60 - 25) / 2 is cut to 17. In a lower
    // component it takes the full height.
    EXPECT_EQ (chooser->getChooser().getBounds(), juce::Rectangle<int> (0, 17, 200, 25));
    chooser->setSize (200, 20);
    EXPECT_EQ (chooser->getChooser().getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
}

TEST (PropertyEditors, DisablingAValueGreysOutEveryBoundComponent)
{
    // The values outlive the components bound to them.
    PropertyValue number (1);
    PropertyValue path ("/tmp");
    std::vector<std::unique_ptr<juce::Component>> components;
    components.emplace_back (DefaultPropertyEditor().createComponent (number));
    components.emplace_back (BoolPropertyEditor ("x", false, false).createComponent (number));
    components.emplace_back (IntPropertyEditor (0, 5).createComponent (number));
    components.emplace_back (DoublePropertyEditor (0, 5, 1, 2, 0).createComponent (number));
    components.emplace_back (ListPropertyEditor (juce::StringArray ("a", "b")).createComponent (number));
    components.emplace_back (FilePropertyEditor (false, "...", "t", "*").createComponent (path));

    // Five components share `number`, so one call has to reach them all through their listeners.
    number.setEnabled (false);
    path.setEnabled (false);
    for (auto& component : components)
        EXPECT_FALSE (component->isEnabled());
    number.setEnabled (true);
    // The loop stops before the last component, which is bound to `path` and stays disabled.
    for (size_t i = 0; i + 1 < components.size(); ++i)
        EXPECT_TRUE (components[i]->isEnabled());

    PropertyValue disabled (1);
    disabled.setEnabled (false);
    // A component built on a value that is already disabled gets no change to react to, so it has
    // to take the state over when it is created.
    std::unique_ptr<juce::Component> late (IntPropertyEditor (0, 5).createComponent (disabled));
    EXPECT_FALSE (late->isEnabled());
}

TEST (PropertyEditors, DestroyedComponentsLeaveTheirValue)
{
    PropertyValue value (1);
    {
        std::unique_ptr<juce::Component> component (ListPropertyEditor (juce::StringArray ("a")).createComponent (value));
        EXPECT_EQ (value.getNumListeners(), 1);
    }
    EXPECT_EQ (value.getNumListeners(), 0);
    // With a listener left behind, this write would call into the deleted component.
    value.setInt (0);
}

TEST (PropertyEditors, ClickElsewhereWhileEditingCommitsLikeReturn)
{
    PropertyValue value (1.5);
    StringPropertyEditorComponent field (value, true);
    type (field.getTextEditor(), "2.25");
    // JUCE calls this when the user clicks outside a modal component. The commit happens within
    // the call, so no pumping is needed.
    field.inputAttemptWhenModal();
    EXPECT_EQ (value.getDouble(), 2.25);
}
