// Every editor of the kit leaves alone a value of a type it does not edit:
// one it was never bound to, and one whose type changed from elsewhere while
// it was bound. Whatever the user then does in the editor writes nothing.
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/UnitTypes.h"
#include "ui_kit/editors/BytesEditor.h"
#include "ui_kit/editors/PrettyBoolEditors.h"
#include "ui_kit/editors/RelativeTimeEditor.h"
#include "ui_kit/editors/StringEditors.h"
#include "ui_kit/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using core::Ref;
using editor_testing::flush;
using namespace trelm;

namespace
{
// Gives a text field both of its usual reasons to commit, return and loss of focus, so a write by
// either route would show in the value. JUCE posts these events, so the caller must flush before
// checking the result.
void typeReturnAndLeave (juce::TextEditor& field, const juce::String& text)
{
    field.selectAll();
    field.insertTextAtCaret (text);
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    field.focusLost (juce::Component::focusChangedDirectly);
}

template <typename T>
Ref<Value> typedValue (const Type& type, T v)
{
    ValuePayload p;
    p.set<T> (v);
    return Ref<Value> (new Value (type, p));
}

Ref<Value> stringOf (const StringType& type, const juce::String& text)
{
    ValuePayload p;
    // The payload carries the string by pointer, so it is made on the heap to outlive this
    // function.
    p.setPointer (new juce::String (text));
    return Ref<Value> (new Value (type, p));
}

// Puts both kinds of notification into one count, as the tests here expect a total of zero.
struct ValueChangeCount : ValueListener
{
    void valueTypeChanged (Value*) override { ++count; }
    void valueChanged (Value*) override { ++count; }
    int count = 0;
};

// One editor to try. make returns an unbound editor that the caller must delete, ownValue makes a
// value that this editor accepts, and userEdits casts to the class that make built, so the two
// have to be changed together.
struct Case
{
    const char* name;
    std::function<ValueEditor*()> make;
    std::function<Ref<Value>()> ownValue;
    std::function<void (ValueEditor&)> userEdits;
    bool logic = false; // logic editors take any truth value, so "foreign" means a text
};

// The cast is to a reference, so an editor of the wrong class throws std::bad_cast instead of
// silently skipping the edit. "12" differs from the held "s" and from both foreign values, so a
// write could not go unnoticed.
template <typename EditorClass>
std::function<void (ValueEditor&)> typing()
{
    return [] (ValueEditor& e) { typeReturnAndLeave (dynamic_cast<EditorClass&> (e), "12"); };
}

std::vector<Case> cases()
{
    return {
        { "bytes", [] { return new BytesEditor (BytesType::instance()); },
          [] { return typedValue<int64_t> (BytesType::instance(), 2048); },
          [] (ValueEditor& e) {
              // Tries three routes to a write in turn: the amount field, the unit box and a direct
              // commit.
              auto& b = dynamic_cast<BytesEditor&> (e);
              typeReturnAndLeave (b.getAmountField(), "9");
              b.getUnitBox().setSelectedId (4, juce::sendNotificationSync);
              b.commit();
          } },
        { "duration", [] { return new RelativeTimeEditor (RelativeTimeType::instance(), &RelativeTimeMsecType::instance()); },
          [] { return typedValue<double> (RelativeTimeMsecType::instance(), 61.5); },
          [] (ValueEditor& e) {
              auto& r = dynamic_cast<RelativeTimeEditor&> (e);
              typeReturnAndLeave (r.getHoursField(), "3");
              // Commits directly as well, without waiting for the messages the field has posted.
              r.commitFields();
          } },
        { "truth selector", [] { return new PrettyBoolSelectorEditor (PrettyBoolSelectorType::instance()); },
          [] { return typedValue<bool> (PrettyBoolSelectorType::instance(), false); },
          [] (ValueEditor& e) {
              auto& c = dynamic_cast<PrettyBoolSelectorEditor&> (e);
              // Choosing both ids makes at least one of them a real change whatever was selected
              // before; JUCE's combo box sends nothing when the selection stays the same.
              c.setSelectedId (2, juce::sendNotificationSync);
              c.setSelectedId (1, juce::sendNotificationSync);
          } },
        { "pretty truth", [] { return new PrettyBoolEditor (PrettyBoolType::instance()); },
          [] { return typedValue<bool> (PrettyBoolType::instance(), false); },
          [] (ValueEditor& e) {
              auto& t = dynamic_cast<PrettyBoolEditor&> (e);
              // Inverts the present state, because a JUCE button reports no click or change when
              // set to the state it already has.
              t.setToggleState (! t.getToggleState(), juce::sendNotificationSync);
          } },
        { "truth", [] { return new LogicValueEditor(); }, [] { return Ref<Value> (new Value (false)); },
          [] (ValueEditor& e) {
              auto& t = dynamic_cast<LogicValueEditor&> (e);
              t.setToggleState (! t.getToggleState(), juce::sendNotificationSync);
          },
          true },
        { "string", [] { return new StringType::Editor(); }, [] { return stringOf (StringType::instance(), "s"); },
          typing<StringType::Editor>() },
        { "case-insensitive", [] { return new CaseInsensitiveStringType::Editor(); },
          [] { return stringOf (CaseInsensitiveStringType::instance(), "s"); }, typing<CaseInsensitiveStringType::Editor>() },
        { "limited insensitive", [] { return new LimitedInsensitiveStringType::Editor(); },
          [] { return stringOf (LimitedInsensitiveStringType::instance(), "s"); },
          typing<LimitedInsensitiveStringType::Editor>() },
        { "text", [] { return new TextType::Editor(); }, [] { return stringOf (TextType::instance(), "s"); },
          typing<TextType::Editor>() },
        { "limited text", [] { return new LimitedTextType::Editor(); },
          [] { return stringOf (LimitedTextType::instance(), "s"); }, typing<LimitedTextType::Editor>() },
    };
}

Ref<Value> foreignValue (bool logic) { return Ref<Value> (logic ? new Value ("text") : new Value ((int32_t) 5)); }

// Checks the type before reading the content, so a value that was retyped counts as touched. The 5
// and "text" here must match foreignValue.
bool isUntouchedForeign (const Value& v, bool logic)
{
    return logic ? (v.isString() && v.getString() == "text") : (v.isInt32() && v.getInt32() == 5);
}
} // namespace

TEST (ForeignValues, AnEditorNeverBoundToAValueOfAnotherTypeWritesNothingIntoIt)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<ValueEditor> editor (c.make());
        auto foreign = foreignValue (c.logic);
        ValueChangeCount changes;
        // Listens before edit is called, so a write made while refusing the value would be counted
        // too.
        foreign->addValueListener (&changes);
        EXPECT_FALSE (editor->edit (foreign));
        EXPECT_FALSE (editor->getValue());
        c.userEdits (*editor);
        // Without this the events from the text fields would still be queued, and the checks below
        // would pass before a commit had its chance to run.
        flush();
        EXPECT_TRUE (isUntouchedForeign (*foreign, c.logic));
        EXPECT_EQ (changes.count, 0);
        foreign->removeValueListener (&changes);
    }
}

TEST (ForeignValues, AValueRetypedElsewhereWhileBoundIsLetGoAndLeftAsItIs)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<ValueEditor> editor (c.make());
        auto value = c.ownValue();
        ASSERT_TRUE (editor->edit (value));
        // Delivers what binding posted, so that the type change below meets an editor at rest.
        flush();

        if (c.logic)
            value->set (juce::String ("text"));
        else
            value->set ((int32_t) 5);
        EXPECT_FALSE (editor->getValue()); // the editor let it go

        ValueChangeCount changes;
        // Added after the type change, which would otherwise be counted itself; from here on a
        // notification could come just from the editor.
        value->addValueListener (&changes);
        c.userEdits (*editor);
        flush();
        EXPECT_TRUE (isUntouchedForeign (*value, c.logic));
        EXPECT_EQ (changes.count, 0);
        value->removeValueListener (&changes);
    }
}
