/*
 * Sets values on the module and compares the entry-point calls that reach a fake device library,
 * each recorded as one line of text. The parameterised cases connect a device first, run one
 * lambda and collect what was sent up to a marker request queued behind it, which is also how a
 * case proves that nothing went out. The other tests look mainly at the caches behind the setters:
 * their initial values, the locator numbers they accept, and the order in which resendAll sends
 * them.
 */
#include "remote/plov/tests/PlovTestSupport.h"

#include <functional>

namespace plov_testing
{
using Calls = std::vector<std::string>;

struct RequestCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores.
    const char* name;
    std::function<void (plov::RemoteDeviceModule&)> act;
    Calls sent;
};

// Each case gets a module of its own from SetUp, so no cached value carries over from one case to
// the next.
class PlovRequestTest : public PlovModuleTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P (PlovRequestTest, ReachesTheDeviceThroughItsEntryPoint)
{
    NoteTaker listener;
    connectDevice (listener);
    GetParam().act (*module);
    // The marker is a bpm of 7 on deck 0, so no case may send that itself: the wait could end on
    // it too early.
    EXPECT_EQ (sentBeforeMarker(), GetParam().sent);
    module->removeListener (&listener);
}

juce::MidiBuffer noteAndClock()
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // A clock is one byte long, and the case using this buffer expects it to be left out, as
    // sendMidiMessage takes three bytes.
    buffer.addEvent (juce::MidiMessage::midiClock(), 1);
    buffer.addEvent (juce::MidiMessage::controllerEvent (2, 7, 42), 2);
    return buffer;
}

// Times go in as milliseconds and out as seconds: 90500 is sent as 90.5. A title is joined as
// artist, line break, track, colon and mix, but three empty parts give an empty text without
// separators. A name list starts with an empty name carrying the number of entries; then an
// enabled name gets the next number from 1 and a disabled one gets 0, so Echo, Crush and Flanger
// go out as 1, 0 and 2.
INSTANTIATE_TEST_SUITE_P (
    Kinds, PlovRequestTest,
    ::testing::Values (
        RequestCase { "Title", [] (auto& m) { m.setTitle ("Artist", "Track", "Mix", 2); }, { "sendMidiSysexTitle 'Artist \\n Track : Mix' 2" } },
        RequestCase { "EmptyTitle", [] (auto& m) { m.setTitle ("", "", "", 0); }, { "sendMidiSysexTitle '' 0" } },
        RequestCase { "PartlyEmptyTitle", [] (auto& m) { m.setTitle ("", "B", "", 1); }, { "sendMidiSysexTitle ' \\n B : ' 1" } },
        RequestCase { "Bpm", [] (auto& m) { m.setBpm (120.5f, 1); }, { "sendMidiSysexBpm 120.5 1" } },
        RequestCase { "TotalTimeInSeconds", [] (auto& m) { m.setTotalTime (90500.0f, 0); }, { "sendMidiSysexTotalTime 90.5 0" } },
        RequestCase { "Pitch", [] (auto& m) { m.setPitch (1.25f, 1); }, { "sendMidiSysexPitch 1.25 1" } },
        RequestCase { "ElapsedTimeInSeconds", [] (auto& m) { m.setElapsedTime (1500.0f, 0); }, { "sendMidiSysexElapsedTime 1.5 0" } },
        RequestCase { "LocatorTime", [] (auto& m) { m.setLocatorTime (2500.0f, 3, 1, true); }, { "sendMidiSysexLocatorTime 2.5 3 1" } },
        RequestCase { "HighLocatorTimesStayTimes",
                      [] (auto& m) {
                          m.setLocatorTime (6000.0f, 6, 0, true);
                          m.setLocatorTime (8000.0f, 8, 0, true);
                      },
                      { "sendMidiSysexLocatorTime 6 6 0", "sendMidiSysexLocatorTime 8 8 0" } },
        RequestCase { "InvalidLocatorTime", [] (auto& m) { m.setLocatorTime (2500.0f, 2, 0, false); }, { "sendMidiSysexLocatorTime -666 2 0" } },
        RequestCase { "LocatorTimeOutOfRange",
                      [] (auto& m) {
                          // -1 and 9 lie just outside the accepted locators, and 2 is one past the
                          // last deck that has a tempo.
                          m.setLocatorTime (1000.0f, -1, 0, true);
                          m.setLocatorTime (1000.0f, 9, 0, true);
                          m.setBpm (1.0f, 2);
                      },
                      {} },
        RequestCase { "LocatorLengthsAsNumberLessOne",
                      [] (auto& m) {
                          // Lengths are numbered from 1 here but sent less one: locator 1 goes out
                          // as 0 and locator 8 as 7.
                          m.setLocatorLength (4000.0f, 1, 1);
                          m.setLocatorLength (500.0f, 8, 0);
                      },
                      { "sendMidiSysexLocatorLength 4 0 1", "sendMidiSysexLocatorLength 0.5 7 0" } },
        RequestCase { "LocatorLengthOutOfRange",
                      [] (auto& m) {
                          m.setLocatorLength (4000.0f, 0, 0);
                          m.setLocatorLength (4000.0f, 9, 0);
                      },
                      {} },
        RequestCase { "IndicatorOn", [] (auto& m) { m.setIndicator (true); }, { "sendMidiMessage 92.12.7f" } },
        RequestCase { "IndicatorOff", [] (auto& m) { m.setIndicator (false); }, { "sendMidiMessage 92.12.00" } },
        RequestCase { "ThreeByteMidiOnly", [] (auto& m) { m.sendMidiBuffer (noteAndClock()); }, { "sendMidiMessage 90.3c.64", "sendMidiMessage b1.07.2a" } },
        RequestCase { "Peaks",
                      [] (auto& m) {
                          const juce::uint8 bytes[] = { 1, 2, 3 };
                          m.setPeaks (bytes, 3, 1);
                      },
                      { "sendMidiSysexPeaks 01.02.03 3 1" } },
        RequestCase { "PeaksEmptied", [] (auto& m) { m.setPeaks (nullptr, 0, 0); }, { "sendMidiSysexPeaks none 0 0" } },
        RequestCase { "SmallerPeaksReuseTheBlockAndItsSize",
                      [] (auto& m) {
                          // Four bytes set up the block; two then overwrite only its start, so the
                          // old 3 and 4 are sent again with size 4; five no longer fit and give
                          // size 5.
                          const juce::uint8 first[] = { 1, 2, 3, 4 }, second[] = { 9, 8 }, longer[] = { 5, 5, 5, 5, 5 };
                          m.setPeaks (first, 4, 0);
                          m.setPeaks (second, 2, 0);
                          m.setPeaks (longer, 5, 0);
                      },
                      { "sendMidiSysexPeaks 01.02.03.04 4 0", "sendMidiSysexPeaks 09.08.03.04 4 0", "sendMidiSysexPeaks 05.05.05.05.05 5 0" } },
        RequestCase { "NameListNumbersTheEnabledOnes",
                      [] (auto& m) { m.setNameList ({ { "Echo", true }, { "Crush", false }, { "Flanger", true } }, 1); },
                      { "sendMidiSysexFx '' 3 1", "sendMidiSysexFx 'Echo' 1 1", "sendMidiSysexFx 'Crush' 0 1", "sendMidiSysexFx 'Flanger' 2 1" } },
        RequestCase { "KeptNameListIsNotSent", [] (auto& m) { m.setKeptNameList ({ { "Echo", true } }, 0); }, {} }),
    [] (const ::testing::TestParamInfo<RequestCase>& info) { return std::string (info.param.name); });

TEST_F (PlovModuleTest, AMidiBufferWithANoteAndAClockQueuesOneRequest)
{
    NoteTaker listener;
    connectDevice (listener);
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    buffer.addEvent (juce::MidiMessage::midiClock(), 0);
    module->sendMidiBuffer (buffer);
    EXPECT_EQ (sentBeforeMarker(), (Calls { "sendMidiMessage 90.3c.64" }));
    module->removeListener (&listener);
}

TEST_F (PlovModuleTest, TheCachesStartAtTheirInitialValues)
{
    const auto& caches = impl().caches;
    EXPECT_FALSE (caches.indicator);
    for (int deck = 0; deck < 2; ++deck)
    {
        EXPECT_EQ (caches.tempo[(size_t) deck], 0.0f);
        EXPECT_EQ (caches.totalTime[(size_t) deck], 0.0f);
        EXPECT_EQ (caches.pitch[(size_t) deck], 1.0f);
        EXPECT_EQ (caches.elapsedTime[(size_t) deck], 0.0f);
        // -1 stands for peaks never set, for which resendAll sends nothing; emptied peaks are sent
        // with size 0.
        EXPECT_EQ (caches.peaksSize[(size_t) deck], -1);
        EXPECT_EQ (caches.peaks[(size_t) deck], nullptr);
        EXPECT_TRUE (caches.sentNames[(size_t) deck].empty());
        // Locator n sits at index n + 2, which makes eleven slots for -2 to 8.
        EXPECT_EQ (caches.locatorTime[(size_t) deck].size(), 11u) << "locators -2 to 8";
        for (float time : caches.locatorTime[(size_t) deck])
            EXPECT_EQ (time, -666.0f);
        EXPECT_EQ (caches.locatorLength[(size_t) deck].size(), 10u) << "locators -2 to 7";
        for (float length : caches.locatorLength[(size_t) deck])
            EXPECT_EQ (length, 0.0f);
    }
    for (const auto& title : caches.titles)
        EXPECT_TRUE (title.isEmpty());
}

TEST_F (PlovModuleTest, LocatorNumbersOutsideTheirRangesChangeNoCache)
{
    const auto before = impl().caches.locatorLength;
    const auto timesBefore = impl().caches.locatorTime;
    module->setLocatorLength (1000.0f, 0, 0);
    module->setLocatorLength (1000.0f, 9, 1);
    module->setLocatorTime (1000.0f, 9, 0, true);
    module->setLocatorTime (1000.0f, -1, 1, true);
    EXPECT_EQ (impl().caches.locatorLength, before);
    EXPECT_EQ (impl().caches.locatorTime, timesBefore);

    module->setLocatorTime (8000.0f, 8, 1, true);
    EXPECT_EQ (impl().caches.locatorTime[1].back(), 8.0f) << "locator 8 has its own slot";
    // Index 2 is locator 0; an invalid time is held as -666, whatever milliseconds come with it.
    module->setLocatorTime (8000.0f, 0, 1, false);
    EXPECT_EQ (impl().caches.locatorTime[1][2], -666.0f);
}

TEST_F (PlovModuleTest, ValuesSetWithoutADeviceGoOutWithResendAllInOrder)
{
    module->setIndicator (true);
    module->setNameList ({ { "Echo", true }, { "Crush", false } }, 0);
    module->setTitle ("A", "B", "C", 1);
    module->setBpm (128.0f, 1);
    module->setTotalTime (60000.0f, 0);
    module->setPitch (0.5f, 1);
    module->setElapsedTime (2000.0f, 0);
    module->setLocatorTime (3000.0f, 1, 0, true);
    module->setLocatorTime (8500.0f, 8, 1, true);
    module->setLocatorLength (250.0f, 2, 1);
    const juce::uint8 peaks[] = { 0xAB, 0xCD };
    module->setPeaks (peaks, 2, 1);

    NoteTaker listener;
    connectDevice (listener);
    EXPECT_TRUE (takeCalls().empty()) << "only stored while no device was ready";

    // Unset values go out too, with their initial ones, for both decks and all three titles. Deck
    // 1 has no name list, so not even its leading count is sent.
    Calls expected { "sendMidiMessage 92.12.7f", "sendMidiSysexFx '' 2 0", "sendMidiSysexFx 'Echo' 1 0", "sendMidiSysexFx 'Crush' 0 0",
                     "sendMidiSysexTitle '' 0", "sendMidiSysexTitle 'A \\n B : C' 1", "sendMidiSysexTitle '' 2",
                     "sendMidiSysexBpm 0 0", "sendMidiSysexBpm 128 1", "sendMidiSysexTotalTime 60 0", "sendMidiSysexTotalTime 0 1",
                     "sendMidiSysexPitch 1 0", "sendMidiSysexPitch 0.5 1", "sendMidiSysexElapsedTime 2 0",
                     "sendMidiSysexElapsedTime 0 1" };
    for (int deck = 0; deck < 2; ++deck)
    {
        // Runs over every slot, including those below 0 that were never set here; time and length
        // alternate for each number up to 7.
        for (int n = -2; n <= 8; ++n)
        {
            const bool set = (deck == 0 && n == 1) || (deck == 1 && n == 8);
            const std::string time = ! set ? "-666" : deck == 0 ? "3" : "8.5";
            expected.push_back ("sendMidiSysexLocatorTime " + time + " " + std::to_string (n) + " " + std::to_string (deck));
            // Lengths end at 7, and the 250 ms set for locator 2 come out as 0.25 under number 1.
            if (n <= 7)
                expected.push_back ("sendMidiSysexLocatorLength " + std::string (deck == 1 && n == 1 ? "0.25" : "0") + " "
                                    + std::to_string (n) + " " + std::to_string (deck));
        }
    }
    // Only deck 1 was given peaks. Being last, this line also tells the wait below when everything
    // has arrived.
    expected.push_back ("sendMidiSysexPeaks ab.cd 2 1");

    module->resendAll();
    EXPECT_EQ (takeSentUpTo (expected.back()), expected);
    module->removeListener (&listener);
}
} // namespace plov_testing
