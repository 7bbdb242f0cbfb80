#include "foundation/trelm/BuiltinTypes.h"
#include "ui_kit/editors/RelativeTimeEditor.h"
#include "ui_kit/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using core::Ref;
using editor_testing::flush;
using editor_testing::typeInto;
using trelm::Value;
using trelm::ValuePayload;

namespace
{
// Stand in for the duration types, which hand themselves to the editor.
struct Seconds : trelm::BuiltinType<double>
{
    static const Seconds& instance() { static const Seconds t; return t; }
};
struct Milliseconds : trelm::BuiltinType<double>
{
    static const Milliseconds& instance() { static const Milliseconds t; return t; }
};

Ref<Value> duration (const trelm::Type& type, double seconds)
{
    ValuePayload p;
    p.set<double> (seconds);
    return Ref<Value> (new Value (type, p));
}

juce::StringArray fieldsOf (trelm::RelativeTimeEditor& e)
{
    return { e.getHoursField().getText(), e.getMinutesField().getText(), e.getSecondsField().getText() };
}
} // namespace

TEST (RelativeTimeEditor, ShowsHoursMinutesAndSecondsOfEitherVariant)
{
    // 3725 is 1 * 3600 + 2 * 60 + 5. Hours do not wrap into days: 90061 is 25 * 3600 + 60 + 1. A
    // negative duration puts the sign on each of its parts, and 61.5 drops its half second from
    // the display.
    const struct { const trelm::Type* type; double seconds; juce::StringArray shown; } cases[] = {
        { &Seconds::instance(), 3725.0, { "1", "2", "5" } },
        { &Seconds::instance(), 90061.0, { "25", "1", "1" } },
        { &Seconds::instance(), -3725.0, { "-1", "-2", "-5" } },
        { &Milliseconds::instance(), 61.5, { "0", "1", "1" } },
    };
    for (const auto& c : cases)
    {
        trelm::RelativeTimeEditor editor (Seconds::instance(), &Milliseconds::instance());
        ASSERT_TRUE (editor.edit (duration (*c.type, c.seconds)));
        EXPECT_EQ (fieldsOf (editor), c.shown) << c.seconds;
    }
}

TEST (RelativeTimeEditor, EditedFieldsCommitTheTotalKeepingTheValuesType)
{
    auto value = duration (Milliseconds::instance(), 3725.25);
    trelm::RelativeTimeEditor editor (Seconds::instance(), &Milliseconds::instance());
    editor.edit (value);
    typeInto (editor.getHoursField(), "0");
    typeInto (editor.getMinutesField(), "90");
    editor.getMinutesField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    flush();
    EXPECT_EQ (value->getType(), &Milliseconds::instance());
    // 0 hours, 90 minutes and 5 seconds make 5405, and the value's own 0.25 is added. The
    // refreshed fields then carry the 90 minutes over into 1 hour and 30 minutes.
    EXPECT_EQ (value->getPayload().getDouble(), 5405.25);
    EXPECT_EQ (fieldsOf (editor), juce::StringArray ({ "1", "30", "5" }));

    // 600000 * 3600 is 2160000000, above the 2147483647 that a signed 32-bit integer can hold, so
    // the sum must be done in a wider type.
    typeInto (editor.getHoursField(), "600000"); // beyond 32 bits once in seconds
    editor.getHoursField().focusLost (juce::Component::focusChangedDirectly);
    flush();
    EXPECT_EQ (value->getPayload().getDouble(), 600000.0 * 3600 + 30 * 60 + 5.25);
}

TEST (RelativeTimeEditor, EditingAnyFieldKeepsTheFractionOfASecond)
{
    enum Field { hours, minutes, seconds };
    // With 61.5 the fields show 0, 1 and 1. Typing 3 minutes gives 180 + 1 whole seconds, and the
    // kept 0.5 makes 181.5. For -61.5, typing -2 seconds gives -60 - 2, and the fraction goes the
    // same way to -62.5.
    const struct { double start; Field field; const char* typed; double committed; } cases[] = {
        { 61.5, seconds, "2", 62.5 },
        { 61.5, minutes, "3", 181.5 },
        { 61.5, hours, "1", 3661.5 },
        { 12.345, minutes, "1", 72.345 },
        { -61.5, seconds, "-2", -62.5 },
        { 1.5, seconds, "-5", -5.5 },   // the fraction follows the new sign
        { -0.25, hours, "0", -0.25 },   // no whole seconds either way: the value stays
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " with " + c.typed);
        auto value = duration (Seconds::instance(), c.start);
        trelm::RelativeTimeEditor editor (Seconds::instance(), &Milliseconds::instance());
        ASSERT_TRUE (editor.edit (value));
        auto& field = c.field == hours ? editor.getHoursField()
                                       : c.field == minutes ? editor.getMinutesField() : editor.getSecondsField();
        typeInto (field, c.typed);
        field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        flush();
        // Allows for rounding, since fractions such as 0.345 have no exact binary form.
        EXPECT_DOUBLE_EQ (value->getPayload().getDouble(), c.committed);
    }
}

TEST (RelativeTimeEditor, ShowingNeverCommitsAndOtherTypesAreLeftAlone)
{
    auto value = duration (Milliseconds::instance(), 12.345);
    {
        trelm::RelativeTimeEditor editor (Seconds::instance(), &Milliseconds::instance());
        editor.edit (value);
        // Return and focus loss without an edit. The field shows 12, so a commit made from the
        // fields alone would lose the 0.345. The block also ends the editor's life before the
        // value is read, which covers a write on destruction.
        editor.getSecondsField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        editor.getSecondsField().focusLost (juce::Component::focusChangedDirectly);
        flush();
    }
    EXPECT_EQ (value->getPayload().getDouble(), 12.345);

    Ref<Value> other (new Value ((int32_t) 7));
    // Without a variant the editor refuses the millisecond value that it accepted above.
    trelm::RelativeTimeEditor editor (Seconds::instance(), nullptr);
    EXPECT_FALSE (editor.edit (other));
    EXPECT_FALSE (editor.edit (value)); // no millisecond variant given
    typeInto (editor.getSecondsField(), "9");
    editor.getSecondsField().focusLost (juce::Component::focusChangedDirectly);
    flush();
    EXPECT_TRUE (other->isInt32());
    EXPECT_EQ (other->getInt32(), 7);
    EXPECT_EQ (fieldsOf (editor), juce::StringArray ({ "", "", "9" })); // never bound, never refreshed
}
