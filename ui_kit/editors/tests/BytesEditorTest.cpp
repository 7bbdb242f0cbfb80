/*
 * Checks how a byte-count editor splits a 64-bit count into an amount and a unit, and when it
 * writes a count back. The tests bind a value through edit, drive the amount field and the unit
 * box as a user would, then read the payload or the field texts. Field events may arrive as later
 * messages, so the tests that type or press keys call flush before they check.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "ui_kit/editors/BytesEditor.h"
#include "ui_kit/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using core::Ref;
using editor_testing::Counts;
using editor_testing::flush;
using editor_testing::typeInto;
using trelm::Value;
using trelm::ValuePayload;

namespace
{
// Stands in for the byte-count type, which hands itself to its editor.
struct TestBytesType : trelm::BuiltinType<int64_t>
{
    static const TestBytesType& instance() { static const TestBytesType t; return t; }
};

Ref<Value> bytes (int64_t n)
{
    ValuePayload p;
    p.set<int64_t> (n);
    return Ref<Value> (new Value (TestBytesType::instance(), p));
}
} // namespace

TEST (BytesEditor, ShowsTheWholeAmountOfTheLargestUnit)
{
    // The amount is rounded down in the largest unit that gives at least 1: 1536 is 1 KB and 512
    // bytes, shown as 1 KB. Zero stays in Bytes.
    const struct { int64_t count; const char* amount; const char* unit; } cases[] = {
        { 0, "0", "Bytes" },
        { 1, "1", "Bytes" },
        { 1536, "1", "KB" },
        { (int64_t) 3 << 20, "3", "MB" },
        { (int64_t) 5 << 30, "5", "GB" },
    };
    for (const auto& c : cases)
    {
        trelm::BytesEditor editor (TestBytesType::instance());
        ASSERT_TRUE (editor.edit (bytes (c.count)));
        EXPECT_EQ (editor.getAmountField().getText(), c.amount) << c.count;
        EXPECT_EQ (editor.getUnitBox().getText(), c.unit) << c.count;
    }
}

TEST (BytesEditor, ShowingAValueNeverChangesIt)
{
    // 1536 and 5 GB plus 7 bytes appear as 1 KB and 5 GB, so writing the shown text back would
    // lose 512 and 7 bytes.
    for (int64_t count : { (int64_t) 0, (int64_t) 1536, ((int64_t) 5 << 30) + 7 })
    {
        auto value = bytes (count);
        Counts changes;
        value->addValueListener (&changes);
        {
            trelm::BytesEditor editor (TestBytesType::instance());
            editor.setSize (200, 24);
            editor.edit (value);
            flush(); // any initial selection message has arrived
            editor.getAmountField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            editor.getAmountField().focusLost (juce::Component::focusChangedDirectly);
            flush();
            editor.commit();
        }
        EXPECT_EQ (value->getPayload().getInt64(), count);
        EXPECT_EQ (changes.changes, 0) << count;
        value->removeValueListener (&changes);
    }
}

TEST (BytesEditor, AnEditedAmountCommitsExactlyIn64Bits)
{
    // Unit ids run from 1 for Bytes to 4 for GB. The last row is the largest GB amount that fits:
    // 8589934591 is 2^33 - 1, and shifted left by 30 it gives 2^63 - 2^30, just under the int64_t
    // limit.
    const struct { const char* amount; int unitId; int64_t expected; } cases[] = {
        { "5", 4, (int64_t) 5 << 30 },
        { "1", 2, 1024 },
        { "0", 1, 0 },
        { "8589934591", 4, (int64_t) 8589934591 << 30 },
    };
    for (const auto& c : cases)
    {
        auto value = bytes (77);
        trelm::BytesEditor editor (TestBytesType::instance());
        editor.edit (value);
        // Set silently, because a notified unit change commits at once; here Return has to commit
        // amount and unit together.
        editor.getUnitBox().setSelectedId (c.unitId, juce::dontSendNotification);
        typeInto (editor.getAmountField(), c.amount);
        editor.getAmountField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        flush();
        EXPECT_EQ (value->getPayload().getInt64(), c.expected) << c.amount;
    }
}

TEST (BytesEditor, ACountThatDoesNotFitIsNotCommitted)
{
    auto value = bytes (2048);
    trelm::BytesEditor editor (TestBytesType::instance());
    editor.edit (value);
    editor.getUnitBox().setSelectedId (4, juce::dontSendNotification);
    // This many GB is about 9.7e21 bytes, above the int64_t limit of about 9.2e18. The refusal
    // also puts the fields back to 2 KB.
    typeInto (editor.getAmountField(), "9000000000000");
    editor.getAmountField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    flush();
    EXPECT_EQ (value->getPayload().getInt64(), 2048);
    EXPECT_EQ (editor.getAmountField().getText(), "2");
    EXPECT_EQ (editor.getUnitBox().getText(), "KB");
}

TEST (BytesEditor, ChoosingAnotherUnitCommitsAtOnceAndEscapeDropsTypedText)
{
    auto value = bytes (3);
    trelm::BytesEditor editor (TestBytesType::instance());
    editor.edit (value);
    // The amount stays 3 while the unit changes, so 3 bytes become 3145728.
    editor.getUnitBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (value->getPayload().getInt64(), (int64_t) 3 << 20);

    typeInto (editor.getAmountField(), "12");
    editor.getAmountField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    flush();
    EXPECT_EQ (editor.getAmountField().getText(), "3");
    EXPECT_EQ (value->getPayload().getInt64(), (int64_t) 3 << 20);
}

TEST (BytesEditor, AValueOfAnotherTypeIsRefusedAndLeftUntouched)
{
    Ref<Value> other (new Value (2.5));
    Counts changes;
    other->addValueListener (&changes);
    trelm::BytesEditor editor (TestBytesType::instance());
    EXPECT_FALSE (editor.edit (other));
    // With no value bound, typed text has nowhere to go, even when focus loss would commit it.
    typeInto (editor.getAmountField(), "9");
    editor.getAmountField().focusLost (juce::Component::focusChangedDirectly);
    flush();
    EXPECT_TRUE (other->isDouble());
    EXPECT_EQ (other->getDouble(), 2.5);
    EXPECT_EQ (changes.changes + changes.typeChanges, 0);
    other->removeValueListener (&changes);
}
