/*
 * Pins down the text form, ordering and part access of control addresses, and the token kinds
 * beneath them. Most tests run a table of texts through fromString and compare the result with
 * toString, a part kind or a flag. Two helpers build the addresses: one reads a text and reports a
 * failure, the other takes four raw numbers. The last test reads from several threads at once,
 * which all share the one locked scanner.
 */
#include "control/addresses/ControlAddress.h"
#include "control/addresses/ControlScanner.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace control
{
namespace
{
// A failed read is reported with its text but does not stop the test; the address is then returned
// as fromString left it.
ControlAddress readAddress (const juce::String& text)
{
    ControlAddress address;
    EXPECT_TRUE (address.fromString (text)) << text;
    return address;
}

const ControlAddress addressOf (uint8_t family, uint8_t instance, uint8_t subIndex, uint16_t number)
{
    return ControlAddress (ControlFamily (family), ControlInstance (instance), ControlSubIndex (subIndex), ControlNumber (number));
}
} // namespace

TEST (IdParts, ReservedConstantsSitAtTheTopOfEachRange)
{
    // The reserved values count down from the maximum: for a 16-bit number Any is 0xFFFF, Current
    // 0xFFFE, and Last, the highest concrete value, 0xFFFD.
    EXPECT_EQ (ControlNumber::Any.getValue(), 0xFFFF);
    EXPECT_EQ (ControlNumber::Current.getValue(), 0xFFFE);
    EXPECT_EQ (ControlNumber::Last.getValue(), 0xFFFD);
    EXPECT_EQ (ApplicationCommandId::Any.getValue(), 0x0FFFFFFFu);
    EXPECT_EQ (Channel<Mod>::Current.getValue(), 0xE);
    EXPECT_EQ (ControlInstance (AnyTag{}), ControlInstance::Any);
    EXPECT_EQ (ControlInstance (CurrentTag{}), ControlInstance::Current);

    // None is specific and reserved at once: isSpecific rules out only the two wildcards, while
    // isReserved also takes in 0.
    EXPECT_TRUE (ControlFamily::None.isSpecific());
    EXPECT_TRUE (ControlFamily::None.isReserved());
    EXPECT_FALSE (ControlFamily::Last.isReserved());
    EXPECT_TRUE (ControlFamily::Current.isWildcard());
    EXPECT_FALSE (ControlFamily::First.isWildcard());
    // The part stores what it is given, so the caller cuts 0x1ff down to 0xff before the
    // constructor sees it.
    EXPECT_EQ (ControlFamily (0x1ff & 0xff).getValue(), 0xFF);
}

TEST (ControlAddress, WritesTheCanonicalTextOfEverySpace)
{
    // Reserved values are written as signs and the rest in lower-case hexadecimal. For a 4-bit
    // channel 14 is the maximum less one, hence "@", and 15 is the maximum, hence "*". An unset
    // part gives empty brackets, and 0xFD is still a plain number.
    const struct { ControlAddress address; const char* text; } cases[] = {
        { ControlAddress(), "@nil" },
        { ControlAddress (ApplicationCommandId (0x12)), "@app[0x12]" },
        { ControlAddress (CommandFirstPart (1), CommandSecondPart (2)), "@cmd[0x1][0x2]" },
        { ControlAddress (Channel<Mod> (3)), "@mod[0x3]" },
        { ControlAddress (Channel<Mod> (14)), "@mod[@]" },
        { ControlAddress (Channel<Reg> (15)), "@reg[*]" },
        { addressOf (3, 1, 0, 0x12), "@ctl[0x3][0x1][][0x12]" },
        { addressOf (1, 0xFF, 0xFF, 0xFFFF), "@ctl[0x1][*][*][*]" },
        { addressOf (2, 0xFE, 0, 5), "@ctl[0x2][@][][0x5]" },
        { addressOf (0xAB, 0xFD, 0, 0xFFFD), "@ctl[0xab][0xfd][][0xfffd]" },
        { ControlAddress (ControlFamily (3), ControlInstance (1), ControlNumber (7)), "@ctl[0x3][0x1][][0x7]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.address.toString(), juce::String (c.text));
}

TEST (ControlAddress, EveryWrittenTextReadsBackAsTheSameAddress)
{
    std::vector<ControlAddress> addresses = { ControlAddress(), ControlAddress (ApplicationCommandId::None),
                                              ControlAddress (ApplicationCommandId::Last), ControlAddress (ApplicationCommandId::Any),
                                              ControlAddress (CommandFirstPart::Current, CommandSecondPart::First) };
    // All sixteen channels of both banks are tried, so the two wildcards 14 and 15 and the unset 0
    // are covered too.
    for (uint8_t channel = 0; channel <= 15; ++channel)
    {
        addresses.emplace_back (Channel<Mod> (channel));
        addresses.emplace_back (Channel<Reg> (channel));
    }
    // Family and instance run in opposite directions, so a swap of the two would show. For 0x7f
    // the instance is 0xff - 0x7f = 0x80 and the number 0x7f * 0x101 = 0x7f7f; for 0xff the number
    // becomes 0xffff, a wildcard.
    for (uint32_t part : { 0u, 1u, 0x7fu, 0xfdu, 0xfeu, 0xffu })
        addresses.push_back (addressOf ((uint8_t) part, (uint8_t) (0xff - part), (uint8_t) part, (uint16_t) (part * 0x101)));
    for (uint16_t number : { 0, 1, 0xfffd, 0xfffe, 0xffff })
        addresses.push_back (addressOf (1, 2, 3, number));

    for (const auto& address : addresses)
    {
        // Starts as an unrelated valid address, so a read that reports success without writing
        // anything fails the comparison.
        ControlAddress back (ApplicationCommandId (99));
        ASSERT_TRUE (back.fromString (address.toString())) << address.toString();
        EXPECT_EQ (back, address) << address.toString();
        EXPECT_EQ (back.toString(), address.toString());
    }
}

TEST (ControlAddress, ReadsComponentFormsAndClampsNumbers)
{
    // Numbers outside a part's range are clamped, not wrapped: 0x1ff in an 8-bit part becomes 0xff
    // and so reads as Any, and -3 becomes 0, an unset part. Digits too long for any integer clamp
    // the same way. A text of four bare components is taken as a control address, blanks between
    // tokens are skipped, and words after the last bracket are ignored.
    const struct { const char* text; const char* writtenBack; } cases[] = {
        { "@ctl[][0][0x0][]", "@ctl[][][][]" },
        { "@ctl[0x1ff][0x1][][0x12]", "@ctl[*][0x1][][0x12]" },
        { "@ctl[0x1][0x1][][0xfffe]", "@ctl[0x1][0x1][][@]" },
        { "@ctl[-3][0x1][][0x1]", "@ctl[][0x1][][0x1]" },
        { "@ctl[0xAB][0x1][][0x1]", "@ctl[0xab][0x1][][0x1]" },
        { "@ctl[0x1][0x1][][99999999999999999999999]", "@ctl[0x1][0x1][][*]" },
        { "@ctl[0x1][0x1][][0xffffffffffffffffffffff]", "@ctl[0x1][0x1][][*]" },
        { "@ctl[0x1][0x1][][-99999999999999999999999]", "@ctl[0x1][0x1][][]" },
        { "@app[268435455]", "@app[*]" },
        { "@app[0xffffffff]", "@app[*]" },
        { "@mod[0x10]", "@mod[*]" },
        { "[0x3][0x1][][0x12]", "@ctl[0x3][0x1][][0x12]" },
        { "@ctl[0x3][0x1][][0x12] trailing words", "@ctl[0x3][0x1][][0x12]" },
        { "@ ctl [ 0x3 ] [0x1][][0x12]", "@ctl[0x3][0x1][][0x12]" },
        { "@nil", "@nil" },
        { "@reg[12]", "@reg[0xc]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readAddress (c.text).toString(), juce::String (c.writtenBack)) << c.text;
}

TEST (ControlAddress, MalformedTextFailsAndLeavesTheAddressUnchanged)
{
    // Each text breaks one rule: a missing "@" or bracket, too few components, leading zeros, an
    // upper-case "0X", an unknown space, a real number, round brackets, or a carriage return,
    // which is no blank to the scanner.
    for (const char* text : { "nil", "[0x3]", "@ctl[007][0x1][][0x1]", "@ctl[0X1][0x1][][0x1]", "@app", "@app[0x1",
                              "@cmd[0x1]", "", "@foo[0x1]", "@ctl[0x1][0x1][][0x1.5]", "@ctl[0x1][0x1][](0x1)", "@ctl[0x1][0x1][]\r[0x1]" })
    {
        // Four different parts other than zero make a partly written address visible after the
        // failed read.
        auto address = addressOf (9, 8, 7, 6);
        EXPECT_FALSE (address.fromString (text)) << text;
        EXPECT_EQ (address, addressOf (9, 8, 7, 6)) << text;
    }
}

TEST (ControlAddress, OrdersBySpaceThenByPayload)
{
    // Sorted by hand: the space decides first, then the parts from left to right. Family 1 with
    // all other parts at their maximum still comes before family 2 with none set.
    const std::vector<ControlAddress> ascending = {
        ControlAddress(),
        ControlAddress (ApplicationCommandId (1)),
        ControlAddress (ApplicationCommandId (0x12)),
        ControlAddress (CommandFirstPart (1), CommandSecondPart (0xff)),
        ControlAddress (CommandFirstPart (2), CommandSecondPart (1)),
        ControlAddress (Channel<Mod> (1)),
        ControlAddress (Channel<Reg> (1)),
        addressOf (0x1, 0x2, 0x3, 0x4),
        addressOf (0x1, 0xff, 0xff, 0xffff),
        addressOf (0x2, 0, 0, 0),
        addressOf (0x12, 0, 0, 0),
    };
    // Every pair is compared in both directions, the equal pair included, so the order is also
    // checked to be strict.
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j)
        {
            EXPECT_EQ (ascending[i] < ascending[j], i < j) << i << " " << j;
            EXPECT_EQ (ascending[i] == ascending[j], i == j) << i << " " << j;
        }

    // The same number in two spaces makes two addresses, and wildcards compare as plain values:
    // Any does not equal a Current or match it.
    EXPECT_NE (ControlAddress (ApplicationCommandId (0x12)), addressOf (0x12, 0, 0, 0));
    EXPECT_NE (addressOf (1, 0xff, 0, 1), addressOf (1, 0xfe, 0, 1));
}

TEST (ControlAddress, EqualityIgnoresFieldsOutsideTheSpace)
{
    ControlAddress a (Channel<Mod> (3));
    ControlAddress b (Channel<Mod> (3));
    // Writes the number of a modifier address, a field its space does not use; equality and order
    // must both overlook it.
    a.setNumber (ControlNumber (77));
    EXPECT_EQ (a, b);
    EXPECT_FALSE (a < b);
    EXPECT_FALSE (b < a);
}

TEST (ControlAddress, DeepestPartIsTheMostSpecificSetPart)
{
    // The expected numbers are AddressPart values. The last part that is set wins even when parts
    // before it are empty: "@ctl[0x3][][][0x5]" gives 9, the number, and an address with no part
    // set gives 0.
    const struct { const char* text; int part; } cases[] = {
        { "@nil", 0 }, { "@app[]", 0 }, { "@app[0x1]", 1 }, { "@cmd[0x1][]", 2 }, { "@cmd[][0x1]", 3 },
        { "@mod[0x1]", 4 }, { "@reg[0x1]", 5 }, { "@mod[]", 0 }, { "@ctl[0x3][][][]", 6 },
        { "@ctl[0x3][0x1][][]", 7 }, { "@ctl[][][0x1][]", 8 }, { "@ctl[0x3][][][0x5]", 9 }, { "@ctl[][][][]", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readAddress (c.text).getDeepestPart(), c.part) << c.text;
}

TEST (ControlAddress, OnlyControlAddressesHaveWildcards)
{
    // The sign alone is not enough: "@app[*]" and "@mod[@]" hold reserved values, yet count as
    // specific because they are outside the control space.
    const struct { const char* text; bool wildcard; } cases[] = {
        { "@ctl[0x3][@][][0x12]", true }, { "@ctl[*][0x1][][0x12]", true }, { "@ctl[0x3][0x1][@][0x12]", true },
        { "@ctl[0x3][0x1][][*]", true }, { "@ctl[0x3][0x1][][0x12]", false }, { "@app[*]", false }, { "@mod[@]", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (readAddress (c.text).hasWildcard(), c.wildcard) << c.text;
        EXPECT_EQ (readAddress (c.text).isSpecific(), ! c.wildcard) << c.text;
    }
}

TEST (ControlAddress, SetPartWritesTheFieldOfThePartKind)
{
    auto address = addressOf (1, 2, 3, 4);
    address.setPart (FamilyPart, 0x11);
    address.setPart (InstancePart, 0x22);
    address.setPart (SubIndexPart, 0x33);
    address.setPart (NumberPart, 0x4444);
    // No part has kind 42, so this call must change nothing; the comparison below would show a
    // stray write.
    address.setPart (42, 9);
    EXPECT_EQ (address, addressOf (0x11, 0x22, 0x33, 0x4444));

    ControlAddress command (CommandFirstPart (1), CommandSecondPart (2));
    command.setPart (CategoryPart, 5);
    command.setPart (CommandPart, 6);
    EXPECT_EQ (command, ControlAddress (CommandFirstPart (5), CommandSecondPart (6)));

    ControlAddress application (ApplicationCommandId (1));
    application.setPart (ApplicationPart, 0x1234);
    EXPECT_EQ (application.getApplicationCommandId().getValue(), 0x1234u);
    EXPECT_EQ (application.getSpace(), ControlAddress::Application);

    // Setting the kind NoPart makes the whole address invalid, whatever space it had before.
    application.setPart (NoPart, 0);
    EXPECT_FALSE (application.isValid());
}

TEST (ControlAddressComponent, FormatsReservedValuesAndHexadecimal)
{
    // The maximum decides which values are reserved: 0xe is Current under a maximum of 0xf, while
    // 0xfd under 0xff is still a plain number.
    const struct { uint32_t value, maximum; const char* text; } cases[] = {
        { 0, 0xff, "[]" }, { 0xfe, 0xff, "[@]" }, { 0xff, 0xff, "[*]" }, { 0xfd, 0xff, "[0xfd]" },
        { 0x1, 0xf, "[0x1]" }, { 0xe, 0xf, "[@]" }, { 0xabc, 0xffff, "[0xabc]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatAddressComponent (c.value, c.maximum), juce::String (c.text));
}

TEST (ControlScanner, TokenKindsFollowTheVocabulary)
{
    // The longest match wins: "ctlx" is an identifier although it begins with a keyword, ".{" is
    // one token, and a lone quote is a symbol while a closed quoted text is a single token.
    const struct { const char* text; int kind; } cases[] = {
        { ".", DotToken }, { "@", AtToken }, { "*", StarToken }, { "~", TildeToken }, { "\"", QuoteToken },
        { "(", OpenParenToken }, { ")", CloseParenToken }, { "[", OpenBracketToken }, { "]", CloseBracketToken },
        { "{", OpenBraceToken }, { "}", CloseBraceToken }, { ".{", DotBraceToken }, { ".[", DotBracketToken },
        { ".=", AssignToken }, { "==", EqualsToken }, { "nil", NilToken }, { "ctl", CtlToken }, { "th", ThToken },
        { "true", TrueToken }, { "false", FalseToken }, { "0", IntegerToken }, { "-12", IntegerToken },
        { "0x1F", HexadecimalToken }, { "1.", RealToken }, { "0.05", RealToken }, { "-0.5", RealToken },
        { "1.5e-07", RealToken }, { "ctlx", IdentifierToken }, { "a1", IdentifierToken }, { "\"a\\\"b\"", QuotedStringToken },
        { "", EndToken }, { "   ", EndToken }, { "#", ErrorToken }, { "\r", ErrorToken },
    };
    for (const auto& c : cases)
    {
        // Lives for one round of the loop only, since it holds the scanner's lock and the next
        // round needs that lock again.
        ControlTokens tokens (c.text);
        EXPECT_EQ (tokens.peek(), c.kind) << c.text;
        // End and error kinds are negative. For the others the text must be used up by a single
        // token, so the end has to follow.
        if (c.kind > 0)
        {
            tokens.next();
            EXPECT_EQ (tokens.peek(), EndToken) << c.text;
        }
    }
}

TEST (ControlAddress, ReadsOnSeveralThreadsAtOnce)
{
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int i = 0; i < 500; ++i)
            {
                // Each thread has its own family, so a mix-up between threads cannot pass as a
                // correct read. The instance wraps after 255, which makes 300 into 44 and also
                // covers the wildcards; the number reaches 499 * 7 = 3493 and fits.
                const auto expected = addressOf ((uint8_t) (t + 1), (uint8_t) i, 0, (uint16_t) (i * 7));
                ControlAddress address;
                if (! address.fromString (expected.toString()) || address != expected)
                    ++failures;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Threads only count their failures; the single check comes after all of them have been
    // joined.
    EXPECT_EQ (failures.load(), 0);
}
} // namespace control
