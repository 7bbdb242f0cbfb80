/*
 * Checks the channel layout and the condition words read through it: the 12-bit limit, the place
 * of each field, and the text and XML forms. The layout is shared by the whole process, so the
 * fixture clears it after each test, and each test sets the channels it needs before it touches a
 * word. Expected words are written as numbers, which pins the bit positions as well as the round
 * trip.
 */
#include "control/modifiers/ModifierCondition.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
/** Sets a layout for one test and puts every channel back to None afterwards. */
class ModifierConditionTest : public ::testing::Test
{
protected:
    void TearDown() override { clearLayout(); }

    static void clearLayout()
    {
        // Turning channels to `None` can only shrink the total width, so these calls are not
        // refused in any order.
        for (int n = 1; n <= 10; ++n)
            setModifierChannelType (n, ModifierChannelType::None);
    }

    static void useSessionLayout()
    {
        // Gives channel 1 bit 0 and channel 2 bits 1 to 3. A failing ASSERT here leaves only this
        // helper, not the test that called it.
        clearLayout();
        ASSERT_TRUE (setModifierChannelType (1, ModifierChannelType::Logic));
        ASSERT_TRUE (setModifierChannelType (2, ModifierChannelType::Selector));
    }
};
} // namespace

TEST_F (ModifierConditionTest, LayoutIsRefusedBeyondTwelveBits)
{
    // Four logic channels and two selectors need 4 + 3 + 3 = 10 bits; a third selector would make
    // 13 and is refused, leaving its channel at `None`.
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE (setModifierChannelType (n, ModifierChannelType::Logic));
    EXPECT_TRUE (setModifierChannelType (5, ModifierChannelType::Selector));
    EXPECT_TRUE (setModifierChannelType (6, ModifierChannelType::Selector));
    EXPECT_FALSE (setModifierChannelType (7, ModifierChannelType::Selector));
    EXPECT_EQ (getModifierChannelType (7), ModifierChannelType::None);

    clearLayout();
    // Four selectors fill the 12 bits exactly, so even a single further bit is refused. Channels 0
    // and 11 fail for their number, whatever the width.
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE (setModifierChannelType (n, ModifierChannelType::Selector));
    EXPECT_FALSE (setModifierChannelType (5, ModifierChannelType::Logic));
    EXPECT_FALSE (setModifierChannelType (0, ModifierChannelType::Logic));
    EXPECT_FALSE (setModifierChannelType (11, ModifierChannelType::Logic));
}

TEST_F (ModifierConditionTest, FieldsFollowTheLayout)
{
    useSessionLayout();
    EXPECT_EQ (ModifierCondition::getOffset (2), 1);

    ModifierCondition condition;
    EXPECT_TRUE (condition.setSelector (2, 3));
    // Selector value 3 shifted past the logic bit gives 6; turning channel 1 on adds bit 0 and
    // makes 7.
    EXPECT_EQ (condition.getWord(), 6u);
    EXPECT_TRUE (condition.setLogic (1, true));
    EXPECT_EQ (condition.getWord(), 7u);
    EXPECT_TRUE (condition.getLogic (1));
    EXPECT_EQ (condition.getSelector (2), 3);
    EXPECT_TRUE (condition.setLogic (1, false));
    EXPECT_EQ (condition.getWord(), 6u);

    // Covers each reason for refusal: the wrong type in both directions, a value too big for three
    // bits, and a channel that is `None`. The last check shows that none of them touched the word.
    EXPECT_FALSE (condition.setLogic (2, true));
    EXPECT_FALSE (condition.setSelector (1, 1));
    EXPECT_FALSE (condition.setSelector (2, 8));
    EXPECT_FALSE (condition.setLogic (3, true));
    EXPECT_EQ (condition.getWord(), 6u);
}

TEST_F (ModifierConditionTest, NoneChannelsTakeNoBitsSoFieldsStayInTwelveBits)
{
    clearLayout();
    // Channel 10 is set before channel 9 to show that offsets follow the channel number, not the
    // order of the calls. Channels 1 to 8 take no bits, so channel 9 gets bit 0 and channel 10
    // starts at bit 1.
    ASSERT_TRUE (setModifierChannelType (10, ModifierChannelType::Selector));
    ASSERT_TRUE (setModifierChannelType (9, ModifierChannelType::Logic));
    EXPECT_EQ (ModifierCondition::getOffset (10), 1);

    ModifierCondition condition;
    ASSERT_TRUE (condition.setSelector (10, 7));
    ASSERT_TRUE (condition.setLogic (9, true));
    EXPECT_EQ (condition.getSelector (10), 7);
    EXPECT_EQ (condition.toString(), juce::String ("ML9, MS10=7"));
}

TEST_F (ModifierConditionTest, ReadsItemTexts)
{
    useSessionLayout();
    // Each row gives the text, whether reading succeeds, and the state of channels 1 and 2
    // afterwards. The failing "ML1, MS2=8" still leaves channel 1 on, because items read before
    // the bad one stay. The "MX" rows succeed because unknown item letters are skipped.
    const struct { const char* text; bool success; bool logic1; int selector2; } cases[] = {
        { "ML1, MS2=5", true, true, 5 },
        { "  ML1 ,MS2=5  ", true, true, 5 },
        { "MS2=5", true, false, 5 },
        { "", true, false, 0 },
        { "MX1", true, false, 0 },
        { "ML1, MX3", true, true, 0 },
        { "M1", false, false, 0 },
        { "ML11", false, false, 0 },
        { "ML0", false, false, 0 },
        { "MS2=8", false, false, 0 },
        { "ML1, MS2=8", false, true, 0 },
        { "ML2", false, false, 0 },     // channel 2 is a selector
        { "MS1=1", false, false, 0 },   // channel 1 is logic
        { "ML01", false, false, 0 },
        { "ML1x", false, false, 0 },
        { "MS2=55", false, false, 0 },
        { "MS2", false, false, 0 },
        { "XL1", false, false, 0 },
    };
    for (const auto& c : cases)
    {
        // Starting with all bits set makes leftovers visible: without the clearing in
        // `fromString`, even the empty text would show channel 1 on and channel 2 at 7.
        ModifierCondition condition (0xFFF);
        EXPECT_EQ (condition.fromString (c.text), c.success) << c.text;
        EXPECT_EQ (condition.getLogic (1), c.logic1) << c.text;
        EXPECT_EQ (condition.getSelector (2), c.selector2) << c.text;
    }
}

TEST_F (ModifierConditionTest, EveryConditionWordWrittenReadsBack)
{
    useSessionLayout();
    // With the session layout the widths are 1 + 3 + 1 + 3 + 3 + 1 = 12, so every bit belongs to a
    // field and all 4096 words can be written as text. An unused bit would be lost on the way.
    ASSERT_TRUE (setModifierChannelType (3, ModifierChannelType::Logic));
    ASSERT_TRUE (setModifierChannelType (4, ModifierChannelType::Selector));
    ASSERT_TRUE (setModifierChannelType (5, ModifierChannelType::Selector));
    ASSERT_TRUE (setModifierChannelType (6, ModifierChannelType::Logic));

    for (uint32_t word = 0; word <= ModifierCondition::mask; ++word)
    {
        const ModifierCondition condition (word);
        // The non-zero start matters for word 0, whose text is empty: reading it has to clear the
        // old bits.
        ModifierCondition back (0x5);
        ASSERT_TRUE (back.fromString (condition.toString())) << condition.toString();
        EXPECT_EQ (back.getWord(), word) << condition.toString();
    }
    ModifierCondition example;
    example.setLogic (1, true);
    example.setSelector (2, 5);
    EXPECT_EQ (example.toString(), juce::String ("ML1, MS2=5"));
}

TEST_F (ModifierConditionTest, XmlAttributeIsWrittenOnlyForAConditionAndReadBack)
{
    useSessionLayout();
    juce::XmlElement element ("mapping");
    ModifierCondition().writeXml (element);
    EXPECT_FALSE (element.hasAttribute ("modifiers"));

    // Word 3 means channel 1 on and channel 2 at 1, so reading an element without the attribute
    // must empty it.
    ModifierCondition withoutAttribute (3);
    EXPECT_TRUE (withoutAttribute.readXml (element));
    EXPECT_TRUE (withoutAttribute.isEmpty());

    ModifierCondition condition;
    condition.setLogic (1, true);
    condition.setSelector (2, 4);
    condition.writeXml (element);
    EXPECT_EQ (element.getStringAttribute ("modifiers"), juce::String ("ML1, MS2=4"));

    ModifierCondition back;
    EXPECT_TRUE (back.readXml (element));
    EXPECT_EQ (back, condition);

    // 9 is not a selector digit, so the reader refuses the item after it has already taken "ML1".
    element.setAttribute ("modifiers", "ML1, MS2=9");
    EXPECT_FALSE (back.readXml (element));
}
} // namespace control
