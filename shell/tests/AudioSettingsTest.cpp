/*
 * Drives the audio page of a running program against a fake device type and, where installed, a
 * JACK test server. A choice in one of the page's combo boxes goes to the device manager, whose
 * change message makes the page store the manager's state as XML in the sound card setting;
 * writing that setting takes the opposite way. Change messages arrive through the message loop, so
 * the tests pump it before looking at the result. The fixture brings things up in the order
 * server, program, page and takes them down in reverse.
 */
#include "shell/AudioSettings.h"

#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "testing/JackDummyServer.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using quelbrane_engine::AudioSettingsComponent;
using quelbrane_engine::VantorAudioIO;
namespace keys = quelbrane_engine::engine_settings;

/** The program on the fake device type and, when asked, JUCE's JACK type beside it (on the
    test's own JACK server), in the order given: the first type opens at start. */
class ProgramWithDeviceTypes final : public shell_testing::TestedProgram
{
public:
    // The order matters as much as the selection, because it decides which type is tried at the
    // start: a refusing fake has to come first to make the opening fail.
    enum class Types
    {
        fakeOnly,
        jackThenFake,
        fakeThenJack
    };

    ProgramWithDeviceTypes (const juce::File& folder, Types deviceTypes) : TestedProgram (folder), types (deviceTypes) {}

protected:
    void configureAudioHost (quelbrane_engine::AudioHostEnvironment& environment) override
    {
        TestedProgram::configureAudioHost (environment);
        // The function keeps its own copies of the rules pointer and the order, so it does not
        // depend on this object when the host calls it. The devices share the rules with the test,
        // which can therefore steer them and read back what they recorded.
        environment.deviceTypes = [deviceRules = rules, order = types] (juce::OwnedArray<juce::AudioIODeviceType>& list) {
            if (order == Types::jackThenFake)
                device_test::JackDummyServer::addJackType (list);
            list.add (new device_test::FakeAudioDeviceType (deviceRules));
            if (order == Types::fakeThenJack)
                device_test::JackDummyServer::addJackType (list);
        };
    }

private:
    Types types;
};

// Searches depth first, testing each child before its descendants, and returns the first match or
// null. The root itself is not tested, and hidden boxes are found too, which the test of the
// advanced settings needs.
juce::ComboBox* findCombo (juce::Component& root, const std::function<bool (juce::ComboBox&)>& matches)
{
    for (auto* child : root.getChildren())
    {
        if (auto* combo = dynamic_cast<juce::ComboBox*> (child); combo != nullptr && matches (*combo))
            return combo;
        if (auto* found = findCombo (*child, matches))
            return found;
    }
    return nullptr;
}

// The same search for a button. The text must match exactly, so callers pass it through the
// translation that the button's own text went through.
juce::TextButton* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

/** The items of a combo box that name something (JUCE gives "none" entries negative ids). */
juce::StringArray itemsOf (const juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemId (i) > 0)
            items.add (combo.getItemText (i));
    return items;
}

// Acts like a user's choice: it takes the first real entry that fits and reports false for a
// missing box or no match, so a failed search ends in a failed assertion instead of a null access.
bool choose (juce::ComboBox* combo, const std::function<bool (const juce::String&)>& wanted)
{
    if (combo == nullptr)
        return false;
    for (int i = 0; i < combo->getNumItems(); ++i)
        if (combo->getItemId (i) > 0 && wanted (combo->getItemText (i)))
        {
            // The synchronous notification runs the box's listeners before this returns, so the
            // device manager has been given the choice by then; only its change message is still
            // to come.
            combo->setSelectedId (combo->getItemId (i), juce::sendNotificationSync);
            return true;
        }
    return false;
}

juce::ComboBox* typeCombo (juce::Component& page)
{
    // The box is recognised by its content, since it has no name to go by. Both types must be
    // listed, so this finds nothing in a program started with the fake type alone.
    return findCombo (page, [] (juce::ComboBox& c) { return itemsOf (c).contains ("Fake") && itemsOf (c).contains ("JACK"); });
}

juce::ComboBox* bufferCombo (juce::Component& page)
{
    // Goes by the wording of the first entry, such as "256 samples (5.3 ms)" at 48000 Hz. The
    // count is checked first because an empty box has no entry to read.
    return findCombo (page, [] (juce::ComboBox& c) { return c.getNumItems() > 0 && c.getItemText (0).contains (" samples ("); });
}

/** Hears the device manager's change messages after the page does (a broadcaster tells
    every listener in one go), so once it has heard one the page has too. */
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class AudioPage : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The page goes first, as it is bound to the program's settings and the device manager.
        // The application is stopped before it and the program it refers to are destroyed, and the
        // server comes last so that a JACK device closes while its server still runs.
        page.reset();
        // A skipped test, or one whose server did not start, gets here without an application.
        if (application != nullptr)
        {
            EXPECT_EQ (application->stop(), 0);
        }
        application.reset();
        program.reset();
        server.reset();
    }

    /** Starts the test's JACK server; false, with the reason as a failure, when it does not come up. */
    bool startJack()
    {
        server = std::make_unique<device_test::JackDummyServer> (48000, 512);
        if (server->start())
            return true;
        ADD_FAILURE() << server->getError().toStdString();
        return false;
    }

    bool startProgram (ProgramWithDeviceTypes::Types types, bool deviceOpens)
    {
        program = std::make_unique<ProgramWithDeviceTypes> (temp.folder, types);
        // Set before the start, because that is when the first device is opened; later it would be
        // too late to make that opening fail.
        program->rules->refuseAll = ! deviceOpens;
        application = std::make_unique<program_testing::InProcessApplication> (*program);
        return application->start();
    }

    AudioSettingsComponent* openPage()
    {
        // The fixture owns the page, and the caller gets a plain pointer to it. The result is null
        // both when the group does not exist and when its page is of another class.
        page.reset (program->getSettings()->createGroupComponent ("Audio"));
        if (page == nullptr)
            return nullptr;
        // A component starts with no size, so it must be given one before its layout or pixels
        // mean anything.
        page->setSize (600, 500);
        return dynamic_cast<AudioSettingsComponent*> (page.get());
    }

    // The instance exists only while the program runs, so this may be called only after a
    // successful startProgram.
    VantorAudioIO& host() { return *VantorAudioIO::getInstanceWithoutCreating(); }
    juce::String stored() const { return program->getSettings()->getValue (keys::soundcardConfiguration).getString(); }

    juce::String storedAttribute (const juce::String& name) const
    {
        const auto xml = juce::parseXML (stored());
        // A distinct text for an unreadable document, since a missing attribute already gives the
        // empty text and the two should look different in a failure.
        return xml != nullptr ? xml->getStringAttribute (name) : juce::String ("(no XML)");
    }

    /** The text the device manager's state gives now: the one the page must have stored. */
    juce::String deviceManagerState()
    {
        // The manager gives no document as long as it has no explicit set-up; this is turned into
        // the empty text, which is what the page stores in that case.
        const auto xml = host().getDeviceManager().createStateXml();
        return xml != nullptr ? xml->toString() : juce::String();
    }

    quelbrane_testing::TempFolder temp;
    std::unique_ptr<device_test::JackDummyServer> server;
    std::unique_ptr<ProgramWithDeviceTypes> program;
    std::unique_ptr<program_testing::InProcessApplication> application;
    std::unique_ptr<juce::Component> page;
};

TEST_F (AudioPage, ListsTheDevicesAndADeviceChoiceTakesEffectAtOnceAndIsStored)
{
    if (! device_test::JackDummyServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed (Debian's jackd2, listed in scripts/setup): the page's JACK cases need its dummy driver";
    ASSERT_TRUE (startJack());
    ASSERT_TRUE (startProgram (ProgramWithDeviceTypes::Types::jackThenFake, true));
    ASSERT_NE (host().getCurrentDevice(), nullptr) << host().getLastError();
    ASSERT_EQ (host().getCurrentDevice()->getTypeName(), "JACK");
    // Opening the default device at the start stores nothing, so whatever is found in the setting
    // later comes from the choices made below.
    ASSERT_TRUE (stored().isEmpty());

    auto* audioPage = openPage();
    ASSERT_NE (audioPage, nullptr);
    ASSERT_NE (audioPage->getSelector(), nullptr);
    auto* types = typeCombo (*audioPage);
    ASSERT_NE (types, nullptr);
    EXPECT_EQ (itemsOf (*types), (juce::StringArray { "JACK", "Fake" }));
    auto* outputs = findCombo (*audioPage, [] (juce::ComboBox& c) { return itemsOf (c).contains ("system"); });
    ASSERT_NE (outputs, nullptr) << "the JACK server's device is listed";
    EXPECT_EQ (itemsOf (*outputs), host().getDeviceManager().getCurrentDeviceTypeObject()->getDeviceNames (false));

    // Another device type: the device changes and its set-up is stored at once.
    ASSERT_TRUE (choose (types, [] (const juce::String& item) { return item == "Fake"; }));
    // The device has switched already, but the page stores the state only when the change message
    // reaches it, so the stored text is awaited.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return storedAttribute ("deviceType") == "Fake"; })) << stored();
    ASSERT_NE (host().getCurrentDevice(), nullptr);
    EXPECT_EQ (host().getCurrentDevice()->getTypeName(), "Fake");
    EXPECT_EQ (host().getCurrentDevice()->getName(), "Fake Device");
    EXPECT_EQ (stored(), deviceManagerState());
    EXPECT_TRUE (stored().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << stored();

    // The buffer size sits behind the advanced button.
    auto* buffers = bufferCombo (*audioPage);
    ASSERT_NE (buffers, nullptr);
    // The box exists from the beginning and is merely hidden, which is why the search above finds
    // it.
    EXPECT_FALSE (buffers->isVisible());
    auto* advanced = findButton (*audioPage, TRANS ("Show advanced settings..."));
    ASSERT_NE (advanced, nullptr);
    advanced->triggerClick();
    // The box is looked up anew at each step, because the selector may rebuild its controls after
    // a change and an older pointer would then be stale.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return bufferCombo (*audioPage)->isVisible(); }));
    ASSERT_TRUE (choose (bufferCombo (*audioPage), [] (const juce::String& item) { return item.startsWith ("256 samples"); }));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return storedAttribute ("audioDeviceBufferSize") == "256"; })) << stored();
    ASSERT_NE (host().getCurrentDevice(), nullptr);
    EXPECT_EQ (host().getCurrentDevice()->getCurrentBufferSizeSamples(), 256);
    // This is the fake device's own record, so the size has reached the device and not just the
    // stored text.
    EXPECT_EQ (program->rules->lastBufferSize.load(), 256);
    EXPECT_EQ (stored(), deviceManagerState());

    // And back to the JACK server.
    ASSERT_TRUE (choose (typeCombo (*audioPage), [] (const juce::String& item) { return item == "JACK"; }));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return storedAttribute ("deviceType") == "JACK"; })) << stored();
    ASSERT_NE (host().getCurrentDevice(), nullptr);
    EXPECT_EQ (host().getCurrentDevice()->getTypeName(), "JACK");
    EXPECT_EQ (storedAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (stored(), deviceManagerState());
    EXPECT_TRUE (host().getLastError().isEmpty()) << host().getLastError();
}

TEST_F (AudioPage, AfterAFailedOpeningADeviceChoiceIsNotStored)
{
    if (! device_test::JackDummyServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed (Debian's jackd2, listed in scripts/setup): the page's JACK cases need its dummy driver";
    ASSERT_TRUE (startJack());
    // The fake type comes first and refuses, so the program starts with an error on record; JACK
    // is there as the type that can still be chosen.
    ASSERT_TRUE (startProgram (ProgramWithDeviceTypes::Types::fakeThenJack, false));
    ASSERT_FALSE (host().getLastError().isEmpty()) << "the fake device refuses to open";
    const auto before = stored();

    auto* audioPage = openPage();
    ASSERT_NE (audioPage, nullptr);
    // Nothing being stored leaves no event to wait for. The counter supplies one: once it has
    // heard the change, the page has had its chance to store, and an unchanged setting means that
    // it declined.
    ChangeCounter counter;
    host().getDeviceManager().addChangeListener (&counter);
    ASSERT_TRUE (choose (typeCombo (*audioPage), [] (const juce::String& item) { return item == "JACK"; }));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.changes > 0; }));
    // The counter is local to the test while the device manager lives on, so it has to be taken
    // off the list.
    host().getDeviceManager().removeChangeListener (&counter);

    ASSERT_NE (host().getCurrentDevice(), nullptr) << "the choice reached the device manager";
    EXPECT_EQ (host().getCurrentDevice()->getTypeName(), "JACK");
    EXPECT_EQ (stored(), before);
}

TEST_F (AudioPage, AStateSetElsewhereIsStoredAsTheDeviceManagersAndNoStateAsTheEmptyText)
{
    ASSERT_TRUE (startProgram (ProgramWithDeviceTypes::Types::fakeOnly, true));
    ASSERT_TRUE (host().getLastError().isEmpty()) << host().getLastError();
    auto* audioPage = openPage();
    ASSERT_NE (audioPage, nullptr);

    // Opening from a stored state gives the device manager that state; the page stores it
    // as the device manager's own document.
    ASSERT_NE (host().getCurrentDevice(), nullptr);
    // Picks a rate the device is not running at, 48000 if it is at 44100 and 44100 otherwise, so
    // that applying the state makes a visible difference.
    const int otherRate = host().getCurrentDevice()->getCurrentSampleRate() == 44100.0 ? 48000 : 44100;
    // Deliberately shorter than the manager's own document, without even the XML header. The wait
    // below ends only when the page has replaced this text with the manager's version.
    const auto shortState = "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device\" "
                            "audioInputDeviceName=\"Fake Device\" audioDeviceRate=\""
                            + juce::String (otherRate) + "\"/>";
    program->getSettings()->setValue (keys::soundcardConfiguration, settings::PropertyValue (shortState));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return stored() != shortState; })) << stored();
    EXPECT_EQ (stored(), deviceManagerState());
    const auto xml = juce::parseXML (stored());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("audioDeviceRate"), (double) otherRate);
    ASSERT_NE (host().getCurrentDevice(), nullptr);
    EXPECT_EQ (host().getCurrentDevice()->getCurrentSampleRate(), (double) otherRate);

    // A device manager that has forgotten its state stores the empty text.
    auto& deviceManager = host().getDeviceManager();
    // Initialising with defaults drops the explicit set-up, so the manager has no state to give,
    // as the next line makes sure.
    deviceManager.initialiseWithDefaultDevices (2, 2);
    ASSERT_EQ (deviceManager.createStateXml(), nullptr);
    // Sent by hand, so the page is certain to look at the manager again now that the state is
    // gone.
    deviceManager.sendChangeMessage();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return stored().isEmpty(); })) << stored();
}

TEST_F (AudioPage, TheSelectorFillsThePageFourPixelsInOnThePreferencesGrey)
{
    ASSERT_TRUE (startProgram (ProgramWithDeviceTypes::Types::fakeOnly, true));
    auto* audioPage = openPage();
    ASSERT_NE (audioPage, nullptr);
    auto* selector = audioPage->getSelector();
    ASSERT_NE (selector, nullptr);
    EXPECT_TRUE (selector->isVisible());
    EXPECT_EQ (selector->getPosition(), juce::Point<int> (4, 4));
    // The page is 600 wide, and four pixels on either side leave 600 - 8 = 592.
    EXPECT_EQ (selector->getWidth(), 592);
    EXPECT_TRUE (audioPage->isOpaque());
    const auto snapshot = audioPage->createComponentSnapshot ({ 0, 0, 600, 500 });
    // Both samples lie in the margin: the selector starts at 4, 4 and ends at x = 596, so neither
    // 1, 1 nor 598, 498 is covered by it, whatever its height.
    EXPECT_EQ (snapshot.getPixelAt (1, 1), juce::Colour (237, 237, 237));
    EXPECT_EQ (snapshot.getPixelAt (598, 498), juce::Colour (237, 237, 237));

}

TEST (AudioPageWithoutAudioIO, IsEmptyAndLeavesTheStoredSetUpAlone)
{
    settings::SettingsManager settings;
    quelbrane_testing::TempFolder temp;
    quelbrane_engine::QuelbraneSettingsProvider provider (0, program::FeatureSwitches::standalone(), temp.folder);
    settings.addProvider (provider);
    // A text is stored first, so that a page overwriting it with an empty state would be caught.
    settings.setValue (keys::soundcardConfiguration, settings::PropertyValue (juce::String ("<DEVICESETUP/>")));
    AudioSettingsComponent page (nullptr, settings);
    EXPECT_EQ (page.getSelector(), nullptr);
    EXPECT_EQ (page.getNumChildComponents(), 0);
    // Called directly, since without an audio host there is no device manager to send the message.
    // The page must neither fail on this nor touch the setting.
    page.changeListenerCallback (nullptr);
    EXPECT_EQ (settings.getValue (keys::soundcardConfiguration).getString(), "<DEVICESETUP/>");
}

TEST (AudioPageGroups, ThePluginHasNoAudioGroup)
{
    for (const bool plugin : { false, true })
    {
        quelbrane_testing::TempFolder temp;
        shell_testing::TestedProgram program (temp.folder);
        // The switches are set before the application starts, because they decide which settings
        // groups the program offers.
        program.setFeatureSwitches (plugin ? program::FeatureSwitches::plugin() : program::FeatureSwitches::standalone());
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        std::unique_ptr<juce::Component> audioPage (program.getSettings()->createGroupComponent ("Audio"));
        EXPECT_EQ (program.getSettings()->hasGroup ("Audio"), ! plugin);
        EXPECT_EQ (audioPage != nullptr, ! plugin);
        EXPECT_EQ (dynamic_cast<AudioSettingsComponent*> (audioPage.get()) != nullptr, ! plugin);
        // Released before the application stops, for the same reason as in the fixture: the page
        // is bound to the program's settings.
        audioPage.reset();
        EXPECT_EQ (application.stop(), 0);
    }
}
} // namespace
