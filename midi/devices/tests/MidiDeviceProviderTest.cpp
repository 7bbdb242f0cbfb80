/*
 * Checks which MIDI device provider is in force and how names are resolved to devices. A
 * ScopedProvider installs a provider for the length of a block and then gives back the one before
 * it. CombinedMidiDevices joins several providers in order; its tests plug devices into two fake
 * ones beneath it and look at which of them answers. The last test asks the JUCE provider for
 * names it does not list.
 */
#include "midi/devices/CombinedMidiDevices.h"
#include "midi/devices/JuceMidiDevices.h"
#include "midi/devices/SystemMidiDevices.h"
#include "midi/devices/tests/FakeMidiDevices.h"

#include <gtest/gtest.h>

namespace
{
// Opening an input requires a callback, but these tests play no messages, so it has nothing to do.
struct NoCallback final : midi::MidiInputDeviceCallback
{
    void handleIncomingMidiMessage (midi::MidiInputDevice*, const juce::MidiMessage&) override {}
    void handlePartialSysexMessage (midi::MidiInputDevice*, const juce::uint8*, int, double) override {}
};

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    // Name and identifier are joined because two providers can list the same name: "Pads=alsa" and
    // "Pads=jack" stay distinct.
    for (const auto& device : devices)
        names.add (device.name + "=" + device.identifier);
    return names;
}

TEST (MidiDeviceProvider, IsTheSystemsUnlessATestInstalledItsOwnAndScopesNest)
{
    EXPECT_NE (dynamic_cast<midi::SystemMidiDevices*> (&midi::MidiDeviceProvider::get()), nullptr);
    midi::testing::FakeMidiDevices outer, inner;
    {
        const midi::MidiDeviceProvider::ScopedProvider outerScope (outer);
        EXPECT_EQ (&midi::MidiDeviceProvider::get(), &outer);
        {
            const midi::MidiDeviceProvider::ScopedProvider innerScope (inner);
            EXPECT_EQ (&midi::MidiDeviceProvider::get(), &inner);
        }
        // The end of the inner scope brings back the outer fake, not the system's provider.
        EXPECT_EQ (&midi::MidiDeviceProvider::get(), &outer);
    }
    EXPECT_NE (dynamic_cast<midi::SystemMidiDevices*> (&midi::MidiDeviceProvider::get()), nullptr);
}

class CombinedMidiDevicesTest : public ::testing::Test
{
protected:
    CombinedMidiDevicesTest()
    {
        auto a = std::make_unique<midi::testing::FakeMidiDevices>();
        auto b = std::make_unique<midi::testing::FakeMidiDevices>();
        // The raw pointers are taken before the providers are moved away. From then on the
        // combined object owns the fakes, and the pointers are good only as long as it lives.
        first = a.get();
        second = b.get();
        std::vector<std::unique_ptr<midi::MidiDeviceProvider>> providers;
        providers.push_back (std::move (a));
        providers.push_back (std::move (b));
        combined = std::make_unique<midi::CombinedMidiDevices> (std::move (providers));
    }

    midi::testing::FakeMidiDevices* first = nullptr;
    midi::testing::FakeMidiDevices* second = nullptr;
    std::unique_ptr<midi::CombinedMidiDevices> combined;
    NoCallback callback;
};

TEST_F (CombinedMidiDevicesTest, ListsTheFirstProvidersDevicesThenTheSecondsAndOpensTheFirstOfAName)
{
    // The second provider is plugged first, so the expected order can only come from the order of
    // the providers, not from that of the plugging.
    second->plugInput ("Pads", "jack");
    first->plugInput ("Keys", "alsa-keys");
    first->plugInput ("Pads", "alsa");
    second->plugOutput ("Lights", "jack-lights");
    first->plugOutput ("Lights", "alsa-lights");
    EXPECT_EQ (namesOf (combined->getInputDevices()), juce::StringArray ({ "Keys=alsa-keys", "Pads=alsa", "Pads=jack" }));
    EXPECT_EQ (namesOf (combined->getOutputDevices()), juce::StringArray ({ "Lights=alsa-lights", "Lights=jack-lights" }));

    auto input = combined->openInput ("Pads", callback);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getDeviceInfo().identifier, "alsa");
    auto output = combined->openOutput ("Lights");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getDeviceInfo().identifier, "alsa-lights");
}

TEST_F (CombinedMidiDevicesTest, ANameOnlyTheSecondListsOpensThereAndARefusalIsFinal)
{
    second->plugInput ("Pads", "jack");
    auto input = combined->openInput ("Pads", callback);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getDeviceInfo().identifier, "jack");

    first->plugInput ("Keys");
    second->plugInput ("Keys");
    // Both providers list "Keys", but the first one refuses to open it. The result is null and the
    // second has no open input: a refusal does not fall through to the next provider.
    first->setRefusing ("Keys", true);
    EXPECT_EQ (combined->openInput ("Keys", callback), nullptr);
    EXPECT_EQ (second->openInputCount ("Keys"), 0);
    EXPECT_EQ (combined->openInput ("Knobs", callback), nullptr);
    EXPECT_EQ (combined->openOutput ("Knobs"), nullptr);
}

// These machines have no ALSA devices: JUCE lists none and opens nothing.
TEST (JuceMidiDevices, OpensNothingItDoesNotList)
{
    midi::JuceMidiDevices devices;
    NoCallback callback;
    // An unknown name must give null, not some default device in its place.
    EXPECT_EQ (devices.openInput ("Quelbrane test: no such device", callback), nullptr);
    EXPECT_EQ (devices.openOutput ("Quelbrane test: no such device"), nullptr);
}
} // namespace
