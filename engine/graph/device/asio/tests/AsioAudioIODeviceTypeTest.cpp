/*
 * Tries the ASIO device type against a scripted fake host, against the host layer of the machine
 * running the tests, and inside a JUCE AudioDeviceManager. With the fake host, the type gets its
 * driver names from the host, and opening a device loads a fake driver whose own thread then calls
 * back into it. A type used directly has to be scanned before its names are read, while a device
 * manager does that scan itself.
 */
#include "engine/graph/device/asio/AsioAudioIODevice.h"
#include "engine/graph/device/asio/AsioAudioIODeviceType.h"
#include "engine/graph/device/asio/tests/FakeAsioDriver.h"

#include <gtest/gtest.h>

namespace
{
asio_test::FakeDriverSetup asioTypeTestDriver (const std::string& name)
{
    asio_test::FakeDriverSetup setup;
    setup.name = name;
    return setup;
}
} // namespace

TEST (AsioDeviceType, ListsTheHostsDriversAsOneSidedDevices)
{
    // "Card \xE4" is not valid UTF-8, so its name has to pass through the host's code page
    // conversion. The fake turns byte 0xE4 into U+00E4, which the expected list spells as the
    // UTF-8 bytes C3 A4.
    auto host = std::make_shared<asio_test::FakeAsioHost> (
        std::vector<asio_test::FakeDriverSetup> { asioTypeTestDriver ("Card A"), asioTypeTestDriver ("Card \xE4"),
                                                  asioTypeTestDriver ("Card C") });
    pace::AsioAudioIODeviceType type (host);
    type.scanForDevices();

    const juce::StringArray expected (juce::String ("Card A"), juce::String (juce::CharPointer_UTF8 ("Card \xc3\xa4")), juce::String ("Card C"));
    EXPECT_EQ (type.getTypeName(), "ASIO");
    EXPECT_EQ (type.getDeviceNames (false), expected);
    EXPECT_EQ (type.getDeviceNames (true), expected);
    EXPECT_EQ (type.getDefaultDeviceIndex (false), 0);
    EXPECT_EQ (type.getDefaultDeviceName(), "Card A");
    EXPECT_FALSE (type.hasSeparateInputsAndOutputs());

    // createDevice returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Card C", "Card C"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Card C");
    EXPECT_EQ (device->getTypeName(), "ASIO");
    // The index follows the order of the scanned list, so the third name gives 2, and a null
    // device gives -1.
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 2);
    EXPECT_EQ (type.getIndexOfDevice (nullptr, false), -1);

    // JUCE's device manager asks for one side alone when it compares sample rates.
    std::unique_ptr<juce::AudioIODevice> inputSide (type.createDevice ("", "Card A"));
    ASSERT_NE (inputSide, nullptr);
    EXPECT_EQ (inputSide->getName(), "Card A");

    EXPECT_EQ (type.createDevice ("No Such Card", "No Such Card"), nullptr);
    EXPECT_EQ (type.createDevice ("", ""), nullptr);
}

TEST (AsioDeviceType, ThisMachinesHostLayerListsNoDrivers)
{
    const auto type = pace::createAsioAudioIODeviceType();
    ASSERT_NE (type, nullptr);
    type->scanForDevices();

    EXPECT_EQ (type->getTypeName(), "ASIO");
    EXPECT_TRUE (type->getDeviceNames().isEmpty());
    // getDefaultDeviceName belongs to the concrete type. The reference cast throws, and so fails
    // the test, if the factory makes some other type.
    EXPECT_EQ (dynamic_cast<pace::AsioAudioIODeviceType&> (*type).getDefaultDeviceName(), "");
    EXPECT_EQ (type->createDevice ("ASIO4ALL v2", "ASIO4ALL v2"), nullptr);

    auto host = pace::getSystemAsioDriverHost();
    pace::AsioDriverNameList names {};
    EXPECT_EQ (host->getDriverNames (names), 0);
    EXPECT_EQ (host->loadDriver ("Any Driver"), nullptr);

    // Made by name anyway, a device of this host cannot load its driver.
    pace::AsioAudioIODevice device ("Any Driver", host);
    EXPECT_EQ (device.getLastError(), "Can't load ASIO driver.");
    // BigInteger (3) has bits 0 and 1 set, which asks for the first two channels on each side.
    // Opening must report the same text that the constructor left in getLastError.
    EXPECT_EQ (device.open (juce::BigInteger (3), juce::BigInteger (3), 48000.0, 256), "Can't load ASIO driver.");
    EXPECT_FALSE (device.isOpen());
}

TEST (AsioDeviceType, AJuceDeviceManagerWithOnlyThisTypeOpensNothingAndCopes)
{
    // As the audio host adds it, but alone, so no other type can answer.
    struct AsioOnlyDeviceManager final : juce::AudioDeviceManager
    {
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            // The OwnedArray deletes what it holds, so release() hands the pointer over and avoids
            // a double delete.
            types.add (pace::createAsioAudioIODeviceType().release());
        }
    };

    AsioOnlyDeviceManager manager;
    ASSERT_EQ (manager.getAvailableDeviceTypes().size(), 1);
    EXPECT_EQ (manager.getAvailableDeviceTypes()[0]->getTypeName(), "ASIO");
    EXPECT_TRUE (manager.getAvailableDeviceTypes()[0]->getDeviceNames().isEmpty());

    manager.initialise (2, 2, nullptr, false);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
}

TEST (AsioDeviceType, AJuceDeviceManagerOpensAndRunsADriverOfTheType)
{
    struct FakeAsioDeviceManager final : juce::AudioDeviceManager
    {
        // The manager asks for its types on first use and not in its constructor, so host is
        // already set when createAudioDeviceTypes reads it.
        explicit FakeAsioDeviceManager (std::shared_ptr<pace::AsioDriverHost> h) : host (std::move (h)) {}

        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            types.add (new pace::AsioAudioIODeviceType (host));
        }

        std::shared_ptr<pace::AsioDriverHost> host;
    };

    struct CountingCallback final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            // JUCE does not promise cleared output buffers, so a callback with nothing to play has
            // to write silence itself.
            for (int c = 0; c < numOutputs; ++c)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
            // Stored before calls goes up, so a test that sees a counted call also sees its
            // channel count.
            inputs.store (numInputs);
            ++calls;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        // Atomic because the driver's thread writes them while the test reads. The -1 tells "never
        // called" from "called with no inputs".
        std::atomic<int> calls { 0 }, inputs { -1 };
    };

    auto setup = asioTypeTestDriver ("Card A");
    // Four inputs against the two requested below, so an active count of 2 shows that a subset was
    // opened and not the whole card.
    setup.inputTypes.resize (4, pace::AsioSampleType::int24LSB);
    auto host = std::make_shared<asio_test::FakeAsioHost> (std::vector<asio_test::FakeDriverSetup> { setup });

    FakeAsioDeviceManager manager (host);
    CountingCallback callback;
    manager.addAudioCallback (&callback);
    EXPECT_EQ (manager.initialise (2, 2, nullptr, false), "");

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "ASIO");
    EXPECT_EQ (device->getName(), "Card A");
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);

    // The device owns this driver. The pointer is good only until the device is closed.
    auto* driver = host->getLoadedDriver ("Card A");
    ASSERT_NE (driver, nullptr);
    ASSERT_TRUE (driver->waitForMoreSwitches (20));
    // The bound is half of the 20 switches waited for, which leaves room for switches that do not
    // reach the callback.
    EXPECT_GE (callback.calls.load(), 10);
    EXPECT_EQ (callback.inputs.load(), 2);

    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();
    // A fake driver takes itself off the host's list in its destructor, so null here proves that
    // closing the device destroyed it.
    EXPECT_EQ (host->getLoadedDriver ("Card A"), nullptr);
}
