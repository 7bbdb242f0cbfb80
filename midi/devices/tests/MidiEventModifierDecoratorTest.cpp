/*
 * Checks which events count as presses and releases, and how the decorator stamps a MIDI event
 * with the current modifier word. A release takes the word its press was stamped with even when
 * the modifier has changed in between, so a press is held until its release arrives. The fixture
 * gives one channel of the process-wide layout a type, and its deliver() reduces each decoration
 * to one number for the tests to compare. The last test runs modifier changes and decoration on
 * two threads at once.
 */
#include "midi/devices/MidiEventModifierDecorator.h"

#include "control/events/KeyboardEvent.h"
#include "midi/devices/MidiEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace midi
{
namespace modifier_decorator_tests
{
struct MessageCase
{
    const char* name;
    juce::MidiMessage message;
    bool pressOrRelease;
    bool press;
    bool release;
};

class MessageKinds : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P (MessageKinds, NotesArePressesAndReleases)
{
    const MidiEventModifierDecorator decorator;
    const MidiEvent event (GetParam().message);
    EXPECT_EQ (decorator.isPressOrRelease (event), GetParam().pressOrRelease);
    EXPECT_EQ (decorator.isPress (event), GetParam().press);
    EXPECT_EQ (decorator.isRelease (event), GetParam().release);
}

// A note on with velocity 0 is a release, as MIDI uses it for a note off, so the status byte alone
// does not decide.
INSTANTIATE_TEST_SUITE_P (
    Messages, MessageKinds,
    ::testing::Values (MessageCase { "NoteOn", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), true, true, false },
                       MessageCase { "NoteOnWithVelocityZero", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), true, false, true },
                       MessageCase { "NoteOff", juce::MidiMessage::noteOff (2, 61, (juce::uint8) 64), true, false, true },
                       MessageCase { "Controller", juce::MidiMessage::controllerEvent (1, 7, 127), false, false, false },
                       MessageCase { "PitchWheel", juce::MidiMessage::pitchWheel (1, 100), false, false, false },
                       MessageCase { "ProgramChange", juce::MidiMessage::programChange (1, 3), false, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiEventModifierDecorator, EventsOfOtherControllersAreNeitherPressesNorReleases)
{
    const MidiEventModifierDecorator decorator;
    control::KeyboardEvent key (juce::KeyPress ('A'));
    EXPECT_FALSE (decorator.isPressOrRelease (key));
    EXPECT_FALSE (decorator.isPress (key));
    EXPECT_FALSE (decorator.isRelease (key));
}

class MidiEventModifierDecoratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The layout is process-wide, so all ten channels are cleared before one is set; a type
        // left by another test could otherwise add bits to the word.
        for (int n = 1; n <= 10; ++n)
            control::setModifierChannelType (n, control::ModifierChannelType::None);
        // Logic channel 1 sets the lowest bit, which is why a held shift reads as 0x1 in the
        // tests.
        ASSERT_TRUE (control::setModifierChannelType (1, control::ModifierChannelType::Logic));
    }

    void TearDown() override
    {
        for (int n = 1; n <= 10; ++n)
            control::setModifierChannelType (n, control::ModifierChannelType::None);
    }

    /** The modifier word the event got; -1 for none. */
    int64_t deliver (const juce::MidiMessage& message)
    {
        MidiEvent event (message);
        const auto decorated = decorator.decorate (event);
        // Widening to 64 bits keeps -1 apart from a 32-bit word with all its bits set.
        return decorated ? (int64_t) event.getModifierCondition().getWord() : -1;
    }

    MidiEventModifierDecorator decorator;
    const control::Channel<control::Mod> shift { 1 };
};

TEST_F (MidiEventModifierDecoratorTest, ANoteReleasedAfterTheModifierChangedKeepsTheStateOfItsPress)
{
    decorator.setLogicModifier (shift, true);
    EXPECT_EQ (deliver (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), 0x1);
    decorator.setLogicModifier (shift, false);
    EXPECT_EQ (deliver (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0)), 0x1) << "velocity 0 releases the note pressed under shift";
    EXPECT_EQ (decorator.getNumHeldPresses(), 0);

    // With shift off nothing is stamped, so there is no word for the release of note 62 to take
    // over.
    EXPECT_EQ (deliver (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100)), -1);
    decorator.setLogicModifier (shift, true);
    EXPECT_EQ (deliver (juce::MidiMessage::noteOff (1, 62)), 0x1) << "a press without modifier leaves its release to the state then";
    EXPECT_EQ (deliver (juce::MidiMessage::controllerEvent (1, 7, 1)), 0x1);
    EXPECT_EQ (decorator.getNumHeldPresses(), 0) << "neither a release nor a controller is remembered";
}

TEST_F (MidiEventModifierDecoratorTest, TheModifierThreadChangesTheStateWhileTheMidiThreadDecorates)
{
    std::atomic<bool> stop { false };
    std::thread modifierThread ([&] {
        for (int i = 0; i < 20000; ++i)
            decorator.setLogicModifier (shift, (i & 1) != 0);
        stop = true;
    });

    int pressesUnderShift = 0, releasesThatKeptIt = 0;
    while (! stop.load())
    {
        const auto press = deliver (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        const auto release = deliver (juce::MidiMessage::noteOff (1, 60));
        if (press == 0x1)
        {
            ++pressesUnderShift;
            // Only presses that caught shift count, since their release must give 0x1 whatever the
            // other thread did meanwhile. The release of an unstamped press takes the state of its
            // own moment, which may be either.
            releasesThatKeptIt += release == 0x1 ? 1 : 0;
        }
    }
    // Destroying a std::thread that is still joinable terminates the process, so it is joined
    // before the test ends.
    modifierThread.join();
    EXPECT_EQ (releasesThatKeptIt, pressesUnderShift);
    EXPECT_EQ (decorator.getNumHeldPresses(), 0);
}
} // namespace modifier_decorator_tests
} // namespace midi
