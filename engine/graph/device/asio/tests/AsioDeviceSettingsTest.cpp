/*
 * Checks the helpers around an ASIO device that need no running driver: the list of buffer sizes
 * made from a driver's limits, the texts for results and load failures, and the decoding of
 * fixed-size name fields. Tables of inputs and expected results drive much of it. Only the name
 * test needs a host, whose counter tells whether the code page fallback was used.
 */
#include "engine/graph/device/asio/AsioDeviceSettings.h"
#include "engine/graph/device/asio/AsioErrorTexts.h"
#include "engine/graph/device/asio/tests/FakeAsioDriver.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Fills a name field as a driver would. Short text leaves zeros behind it, text as long as the
// field leaves no terminator, and longer text is cut off.
pace::AsioName asioNameOf (const std::string& bytes)
{
    pace::AsioName name {};
    std::memcpy (name.data(), bytes.data(), std::min (bytes.size(), name.size()));
    return name;
}

std::vector<int> asioSizesOf (const juce::Array<int>& sizes)
{
    return std::vector<int> (sizes.begin(), sizes.end());
}
} // namespace

TEST (AsioBufferSizes, FollowTheDriversRangeAndGranularity)
{
    struct Case
    {
        std::int32_t minimum, maximum, granularity;
        std::vector<int> expected;
    };
    // In 100..300 by 64 the list starts at 128, since 64 is below the minimum, and ends at 256,
    // since 320 is over the maximum. In 8000..9000 by 100 it ends at 8100, because 8200 would pass
    // the ceiling of 8192. A range that holds no power of two, or whose minimum is above its
    // maximum, gives an empty list.
    const std::vector<Case> cases {
        // Granularity -1: the powers of two from 8 to 8192 inside the range.
        { 64, 2048, -1, { 64, 128, 256, 512, 1024, 2048 } },
        { 1, 100000, -1, { 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192 } },
        { 100, 300, -1, { 128, 256 } },
        { 256, 256, -1, { 256 } },
        { 300, 400, -1, {} },
        // Positive granularity: steps from max(minimum, granularity), rounded down to it.
        { 64, 256, 64, { 64, 128, 192, 256 } },
        { 32, 200, 64, { 64, 128, 192 } },
        { 100, 300, 64, { 128, 192, 256 } },
        { 8000, 9000, 100, { 8000, 8100 } },
        { 96, 96, 32, { 96 } },
        // Granularity 0 counts as 1.
        { 90, 95, 0, { 90, 91, 92, 93, 94, 95 } },
        { 500, 100, 32, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (asioSizesOf (pace::makeAsioBufferSizes (c.minimum, c.maximum, c.granularity)), c.expected)
            << c.minimum << ".." << c.maximum << " by " << c.granularity;
}

TEST (AsioBufferSizes, GranularityOneStopsAt8192)
{
    const auto sizes = pace::makeAsioBufferSizes (16, 20000, 1);
    // Both ends count, so 16 to 8192 makes 8177 sizes although the driver allows up to 20000.
    ASSERT_EQ (sizes.size(), 8192 - 16 + 1);
    EXPECT_EQ (sizes.getFirst(), 16);
    EXPECT_EQ (sizes.getLast(), 8192);
}

TEST (AsioErrorTexts, EachDriverResultHasItsText)
{
    // -1001 and -993 lie just outside the run of known codes from -1000 to -994. They and the
    // positive 1 must give an empty text, the same as success.
    const std::vector<std::pair<pace::AsioResult, juce::String>> cases {
        { -1000, "ASIO hardware unavailable." }, { -999, "ASIO hardware malfunction." },
        { -998, "Invalid input parameter." },    { -997, "Invalid hardware mode." },
        { -996, "Sample position not advancing." }, { -995, "No ASIO clock." },
        { -994, "Out of memory." },              { 0, "" },
        { -1001, "" },                           { -993, "" },
        { 1, "" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ (pace::getAsioErrorText (code), text) << code;
}

TEST (AsioErrorTexts, AFailureWithoutATextOfItsOwnIsNeverStoredAsEmpty)
{
    EXPECT_EQ (pace::getAsioFailureText (pace::asioResult::ok), "");
    EXPECT_EQ (pace::getAsioFailureText (pace::asioResult::noClock), "No ASIO clock.");
    // Callers take an empty text as success, so a failing code without its own text gets a general
    // one.
    EXPECT_EQ (pace::getAsioFailureText (-1001), "Can't setup ASIO driver.");
    EXPECT_EQ (pace::getAsioFailureText (7), "Can't setup ASIO driver.");
}

TEST (AsioErrorTexts, LoadFailurePassesOnOnlyPlainTextDriverMessages)
{
    // Only plain ASCII messages are passed on: the umlaut is dropped with its whole message both
    // as a lone byte and as valid UTF-8. The last case needs the explicit length of 6 to keep its
    // embedded zero. The text ends at that zero, so the 0xFF behind it does not spoil "Busy".
    const std::vector<std::pair<std::string, juce::String>> cases {
        { "No device connected", "Can't load ASIO driver.\n\nNo device connected" },
        { "Ger\xE4t fehlt", "Can't load ASIO driver." },
        { "Ger\xC3\xA4t fehlt", "Can't load ASIO driver." },
        { "", "Can't load ASIO driver." },
        { std::string ("Busy\0\xFF", 6), "Can't load ASIO driver.\n\nBusy" },
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ (pace::makeAsioLoadFailureText (message), text) << message;
}

TEST (AsioNames, AreUtf8WhenValidElseFromTheSystemCodePage)
{
    asio_test::FakeAsioHost host ({});

    EXPECT_EQ (pace::decodeAsioName (asioNameOf ("Line 1/2"), host), "Line 1/2");
    EXPECT_EQ (pace::decodeAsioName (asioNameOf ("Eingang \xC3\xA4"), host), juce::String (juce::CharPointer_UTF8 ("Eingang \xc3\xa4")));
    // Both names so far are valid UTF-8, so the host must not have been asked. The lone 0xE4 below
    // is not, and costs exactly one conversion.
    EXPECT_EQ (host.codePageConversions.load(), 0);

    EXPECT_EQ (pace::decodeAsioName (asioNameOf ("Eingang \xE4"), host), juce::String (juce::CharPointer_UTF8 ("Eingang \xc3\xa4")));
    EXPECT_EQ (host.codePageConversions.load(), 1);

    // A full field without a terminating zero is read to its end.
    const std::string full (32, 'x');
    EXPECT_EQ (pace::decodeAsioName (asioNameOf (full), host), juce::String (full));
}
