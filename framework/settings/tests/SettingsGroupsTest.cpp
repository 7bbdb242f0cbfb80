/*
 * Exercises the settings groups that save and restore key mappings, the chosen audio device and
 * the list of recently opened files. State goes through a juce::PropertySet: saveTo writes it,
 * loadFrom puts it into a fresh object, and the two are compared. A CountingManager counts the
 * changes a group reports, which shows that loading stays silent while a later edit doesn't. Key
 * mappings and device managers send their change messages asynchronously, so a count means
 * something only after settle has delivered them or the message loop has been pumped.
 */
#include "SettingsTestProviders.h"
#include "framework/settings/SettingsGroups.h"
#include "framework/settings/SettingsManager.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace settings;
using settings_testing::CountingManager;

namespace
{
/** Two commands with default keys, so the mapping set has defaults to differ from. */
struct Commands : juce::ApplicationCommandTarget
{
    Commands()
    {
        // Registration calls back into getAllCommands and getCommandInfo and then gives the
        // mapping set its default keys. This works inside the constructor because manager, though
        // declared last, is already built when the body runs.
        manager.registerAllCommandsForTarget (this);
    }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({ 1, 2 }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // An id other than 1 is described as Stop, which is enough because getAllCommands hands
        // out just 1 and 2.
        info.setInfo (id == 1 ? "Play" : "Stop", {}, "Transport", 0);
        info.addDefaultKeypress (id == 1 ? 'p' : 's', juce::ModifierKeys::noModifiers);
    }
    bool perform (const InvocationInfo&) override { return true; }

    // The mapping set belongs to manager, so the reference is valid only while this object lives.
    // The tests declare their group after the Commands, so the group is destroyed first.
    juce::KeyPressMappingSet& mappings() { return *manager.getKeyMappings(); }

    juce::ApplicationCommandManager manager;
};

/** Delivers the change messages a set or device manager still has pending. */
void settle (juce::ChangeBroadcaster& broadcaster)
{
    // Delivers synchronously, without running the message loop. Without it, a check that nothing
    // was reported could pass just because the message was still on its way.
    broadcaster.dispatchPendingMessages();
}
} // namespace

TEST (SettingsGroups, FrameworkGroupsAreNamedAndHaveNoPageOfTheirOwn)
{
    KeyboardSettings keyboard;
    MidiSettings midi;
    EXPECT_EQ (keyboard.getName(), "Keyboard");
    EXPECT_EQ (midi.getName(), "Midi");
    EXPECT_EQ (keyboard.createComponent(), nullptr);
    EXPECT_EQ (midi.createComponent(), nullptr);
    EXPECT_TRUE (keyboard.isShown());

    // One unrelated property goes in, and the three calls may neither add a second one nor clear
    // the first, so the size has to stay 1.
    juce::PropertySet set;
    set.setValue ("x", 1);
    keyboard.saveTo (set);
    keyboard.writeDefaultsTo (set);
    keyboard.loadFrom (set);
    EXPECT_EQ (set.getAllProperties().size(), 1);
}

TEST (DefaultKeyboardSettings, StoresOnlyTheDifferencesAndReadsThemBack)
{
    Commands commands;
    CountingManager manager;
    DefaultKeyboardSettings group (commands.mappings(), manager);
    EXPECT_EQ (group.getName(), "Keyboard");

    // q is added beside the default p and doesn't replace it. The differences therefore come to
    // one element, the added q; command 2 still has its default s and contributes nothing.
    commands.mappings().addKeyPress (1, juce::KeyPress ('q'));
    juce::PropertySet set;
    group.saveTo (set);
    auto xml = set.getXmlValue ("keyMappings");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 1);

    // A second target with its own untouched defaults receives the stored text. It must gain q
    // from the set and keep s, which the stored differences don't mention.
    Commands other;
    CountingManager otherManager;
    DefaultKeyboardSettings loaded (other.mappings(), otherManager);
    loaded.loadFrom (set);
    EXPECT_TRUE (other.mappings().containsMapping (1, juce::KeyPress ('q')));
    EXPECT_TRUE (other.mappings().containsMapping (2, juce::KeyPress ('s')));

    juce::PropertySet again;
    loaded.saveTo (again);
    EXPECT_EQ (again.getValue ("keyMappings"), set.getValue ("keyMappings"));
}

TEST (DefaultKeyboardSettings, DefaultsHoldNoDifference)
{
    Commands commands;
    CountingManager manager;
    DefaultKeyboardSettings group (commands.mappings(), manager);
    commands.mappings().addKeyPress (1, juce::KeyPress ('q'));

    // The mappings in use differ from the defaults by q, yet the XML written has to be present and
    // without children. The last check guards against writing defaults by resetting the live
    // mappings.
    juce::PropertySet set;
    group.writeDefaultsTo (set);
    auto xml = set.getXmlValue ("keyMappings");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_TRUE (commands.mappings().containsMapping (1, juce::KeyPress ('q')));
}

TEST (DefaultKeyboardSettings, LoadingIsNoChangeButLaterEditsAreReported)
{
    Commands source;
    source.mappings().addKeyPress (2, juce::KeyPress ('x'));
    juce::PropertySet stored;
    // Passing true stores differences only, here the extra x on command 2. The temporary XML
    // object lives until the end of this statement, so the raw pointer is valid for the call.
    stored.setValue ("keyMappings", source.mappings().createXml (true).get());
    juce::PropertySet empty, notXml;
    notXml.setValue ("keyMappings", "not xml");

    // Three inputs share one expectation about silence: a usable set, one without the key, and one
    // whose text can't be parsed. Everything else is rebuilt per round, so counts and mappings
    // don't carry over.
    for (auto* set : { &stored, &empty, &notXml })
    {
        Commands commands;
        settle (commands.mappings()); // the default keys of the commands
        CountingManager manager;
        // The group comes after the first settle because a message still pending would also reach
        // a listener added later, and the default keys could then count as a modification.
        DefaultKeyboardSettings group (commands.mappings(), manager);
        group.loadFrom (*set);
        // Flushes whatever loading has triggered, so the zero below means the group did not report
        // it.
        settle (commands.mappings());
        EXPECT_EQ (manager.modifications, 0);
        // x may appear just for the usable set, while p has to survive in all three rounds:
        // missing or unreadable text leaves the defaults in force.
        EXPECT_EQ (commands.mappings().containsMapping (2, juce::KeyPress ('x')), set == &stored);
        EXPECT_TRUE (commands.mappings().containsMapping (1, juce::KeyPress ('p')));

        commands.mappings().addKeyPress (1, juce::KeyPress ('z'));
        // Waits on the real message loop instead of calling settle, so the normal asynchronous
        // route is covered. Starting from 0, one added key has to give exactly 1.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return manager.modifications == 1; }));
    }
}

TEST (DefaultKeyboardSettings, PageHoldsTheKeyMappingEditorInsideAMargin)
{
    Commands commands;
    CountingManager manager;
    DefaultKeyboardSettings group (commands.mappings(), manager);
    // The raw pointer from createComponent is owned by the caller, hence the unique_ptr.
    std::unique_ptr<juce::Component> page (group.createComponent());
    auto* content = dynamic_cast<KeyMappingContentComponent*> (page.get());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (&content->getEditor().getMappings(), &commands.mappings());

    // The margin is 15 on each side: 400 - 30 = 370 wide and 300 - 30 = 270 high.
    page->setSize (400, 300);
    EXPECT_EQ (content->getEditor().getBounds(), juce::Rectangle<int> (15, 15, 370, 270));
    // Here 20 - 30 and 10 - 30 would be negative, so the size has to stop at 0 while the position
    // stays at 15, 15.
    page->setSize (20, 10);
    EXPECT_EQ (content->getEditor().getBounds(), juce::Rectangle<int> (15, 15, 0, 0));
}

//==============================================================================
namespace
{
/** A device that plays nothing: it opens and starts without any hardware. */
class SilentDevice : public juce::AudioIODevice
{
public:
    SilentDevice (const juce::String& name) : juce::AudioIODevice (name, "Silent") {}

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return { "In" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int buffer) override
    {
        inputs = ins;
        outputs = outs;
        // A rate or buffer size of zero or less means no preference and gets the default. A
        // request for 48000 with buffer 0 opens at 48000 with 512 samples.
        sampleRate = rate > 0 ? rate : 44100.0;
        bufferSize = buffer > 0 ? buffer : 512;
        opened = true;
        // An empty string is how JUCE reports success; other text would be taken as an error
        // message.
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        // The callback is told about the start but not kept, so it is never asked for an audio
        // block.
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        playing = true;
    }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // The initial values equal the fallbacks in open, so the getters give usable numbers even
    // before the device is opened.
    juce::BigInteger inputs, outputs;
    double sampleRate = 44100.0;
    int bufferSize = 512;
    bool opened = false, playing = false;
};

// Offers two fixed names, so a test can pick the second one, ask for a name that isn't there, or
// get the default at index 0. Input and output share one device, which is why setups name the same
// device for both.
class SilentDeviceType : public juce::AudioIODeviceType
{
public:
    SilentDeviceType() : juce::AudioIODeviceType ("Silent") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Silent One", "Silent Two" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? getDeviceNames (false).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        // The output name takes precedence and the input name counts only if the output is empty.
        // A name outside the list gives nullptr, which is how a missing device looks to the device
        // manager.
        const auto name = output.isNotEmpty() ? output : input;
        return getDeviceNames (false).contains (name) ? new SilentDevice (name) : nullptr;
    }
};

/** A device manager that knows only the silent devices, so no test touches a sound card. */
struct SilentDeviceManager : juce::AudioDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The array takes ownership. The base version isn't called, as it would add the platform's
        // own device types.
        types.add (new SilentDeviceType());
    }
};

// Builds the XML from which juce::AudioDeviceManager restores a device. The rate is 48000 because
// SilentDevice falls back to 44100, so a test can tell a restored rate from a default one.
juce::String deviceState (const juce::String& device)
{
    return "<DEVICESETUP deviceType=\"Silent\" audioOutputDeviceName=\"" + device + "\" audioInputDeviceName=\"" + device
           + "\" audioDeviceRate=\"48000.0\"/>";
}
} // namespace

TEST (SoundcardSettings, NothingIsStoredBeforeADeviceWasChosen)
{
    SilentDeviceManager devices;
    CountingManager manager;
    SoundcardSettings group (devices, manager, 1, 2);
    EXPECT_EQ (group.getName(), "Soundcard");
    EXPECT_EQ (group.createComponent(), nullptr);

    juce::PropertySet set;
    group.saveTo (set);
    // The key has to be absent altogether, not present with empty text, since the device manager
    // has no state to give before an explicit choice.
    EXPECT_FALSE (set.containsKey ("audioDeviceManager"));
}

TEST (SoundcardSettings, StoredDeviceStateReadsBackToTheSameText)
{
    juce::PropertySet set;
    set.setValue ("audioDeviceManager", deviceState ("Silent Two"));

    juce::String first;
    // Round 0 loads the handwritten text and round 1 loads what round 0 saved. The two saved texts
    // are compared with each other and not with the handwritten one, which needn't spell out the
    // same attributes.
    for (int round = 0; round < 2; ++round)
    {
        SilentDeviceManager devices;
        CountingManager manager;
        SoundcardSettings group (devices, manager, 1, 2);
        group.loadFrom (set);
        settle (devices);
        EXPECT_EQ (manager.modifications, 0);
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Silent Two");
        EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);

        juce::PropertySet saved;
        group.saveTo (saved);
        ASSERT_TRUE (saved.containsKey ("audioDeviceManager"));
        if (round == 0)
            first = saved.getValue ("audioDeviceManager");
        else
            EXPECT_EQ (saved.getValue ("audioDeviceManager"), first);
        set.setValue ("audioDeviceManager", saved.getValue ("audioDeviceManager"));
    }
}

TEST (SoundcardSettings, MissingDeviceFallsBackToTheDefaultOne)
{
    juce::PropertySet set;
    // createDevice returns nullptr for this name, so the device at the default index, Silent One,
    // has to be opened instead.
    set.setValue ("audioDeviceManager", deviceState ("Unplugged"));
    SilentDeviceManager devices;
    CountingManager manager;
    SoundcardSettings group (devices, manager, 0, 2);
    group.loadFrom (set);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Silent One");
}

TEST (SoundcardSettings, BadOrMissingStateLeavesTheDeviceAlone)
{
    juce::PropertySet empty, notXml;
    notXml.setValue ("audioDeviceManager", "not xml");
    for (auto* set : { &empty, &notXml })
    {
        SilentDeviceManager devices;
        CountingManager manager;
        SoundcardSettings group (devices, manager, 1, 2);
        group.loadFrom (*set);
        // No device at all may be open: unusable state must not make loading open the default one.
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    }
}

TEST (SoundcardSettings, DeviceChangesAreReportedAndDefaultsRemoveTheKey)
{
    SilentDeviceManager devices;
    CountingManager manager;
    SoundcardSettings group (devices, manager, 1, 2);
    juce::PropertySet set;
    set.setValue ("audioDeviceManager", deviceState ("Silent One"));
    group.loadFrom (set);
    // Uses up the messages caused by opening Silent One, so the count further down can come only
    // from the switch to Silent Two.
    settle (devices);
    EXPECT_EQ (manager.modifications, 0);

    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Silent Two";
    // An empty result means the switch succeeded; true marks it as the user's choice, which makes
    // the device manager treat it as state worth saving.
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return manager.modifications > 0; }));

    // The set still holds the key put in above, so this proves that the key is removed and not
    // merely left unwritten.
    group.writeDefaultsTo (set);
    EXPECT_FALSE (set.containsKey ("audioDeviceManager"));
}

//==============================================================================
TEST (RecentlyOpenedSessionsSettings, AddingAListedFileMovesItToTheFront)
{
    CountingManager manager;
    // getRecentlyOpened gives nullptr until the list has been created, so this has to come before
    // the dereference.
    manager.createRecentlyOpened();
    auto& recent = *manager.getRecentlyOpened();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The files needn't exist, as only their paths are handled. New entries go to the front, so
    // the order is now s7 down to s0, with one reported modification per file.
    for (int i = 0; i < 8; ++i)
        recent.add (folder.getChildFile ("s" + juce::String (i)));
    EXPECT_EQ (manager.modifications, 8);

    // s3 moves from index 4 to 0 and the others close the gap: s3, s7, s6, s5, s4, s2, s1, s0. The
    // count stays 8 because a listed file is moved, not added twice.
    recent.add (folder.getChildFile ("s3"));
    EXPECT_EQ (recent.getList().getNumFiles(), 8);
    EXPECT_EQ (recent.getMostRecent(), folder.getChildFile ("s3"));
    EXPECT_EQ (recent.getFile (1), folder.getChildFile ("s7"));
    EXPECT_EQ (recent.getFile (7), folder.getChildFile ("s0"));

    // s8 is new and the list holds eight, so the last entry s0 drops out and s1 takes index 7.
    recent.add (folder.getChildFile ("s8"));
    EXPECT_EQ (recent.getFile (7), folder.getChildFile ("s1"));

    juce::PropertySet set;
    recent.saveTo (set);
    CountingManager other;
    other.createRecentlyOpened();
    other.getRecentlyOpened()->loadFrom (set);
    juce::PropertySet again;
    other.getRecentlyOpened()->saveTo (again);
    EXPECT_EQ (again.getValue ("recentCollections"), set.getValue ("recentCollections"));
    // Filling the list from a set is not a modification, unlike the calls to add above.
    EXPECT_EQ (other.modifications, 0);
}
