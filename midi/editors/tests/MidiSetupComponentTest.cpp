/*
 * Tests the set-up panel without a window: which tabs it shows, which one is current, when the
 * remove button and the link appear, and how a tab flashes while its controller sends. Controllers
 * are changed through the set-up or by unplugging and polling, then the panel's tabs are read
 * back. A manual clock drives the flash, so its length is tested to the millisecond without
 * waiting. Events from another thread reach the tabs only when a test pumps messages, which lets
 * the tests look at the state before and after.
 */
#include "midi/editors/MidiSetupComponent.h"

#include "foundation/core/TimerSource.h"
#include "midi/devices/tests/ControllerRowsTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace midi_mapping_testing
{
namespace setup_component_tests
{
using midi::MidiSetupComponent;

// Expected tab colours: light for a connected controller and for a tab after its flash, dark for a
// disconnected one, green during a flash.
const juce::Colour light (237, 237, 237), dark (200, 200, 200), green (0, 128, 0);

/** The set-up's "Deck IN" and "Keys IN", both plugged, and a panel made over them on the
    test's clock. */
class MidiSetupComponentTest : public ControllerRowsTest
{
protected:
    void SetUp() override
    {
        ControllerRowsTest::SetUp();
        MidiSetupComponent::forgetLastSelectedTabName();
    }

    void TearDown() override
    {
        // The panel goes while the base fixture has not been torn down yet, and the name is
        // forgotten after it, since a panel that goes can leave its tab's name behind for the next
        // test.
        panel = nullptr;
        MidiSetupComponent::forgetLastSelectedTabName();
        ControllerRowsTest::TearDown();
    }

    MidiSetupComponent& makePanel()
    {
        // Without this the new panel would be constructed while the old one still lived, because
        // the right side is evaluated before the old reference is dropped. The old panel's last
        // tab name could then come too late for the new one.
        panel = nullptr;
        panel = new MidiSetupComponent();
        panel->setSize (600, 400);
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        return *panel;
    }

    juce::TabbedComponent& tabbed() { return panel->getTabs().getTabbedComponent(); }
    juce::StringArray tabNames() { return tabbed().getTabNames(); }
    juce::Colour colourOf (int tab) { return tabbed().getTabBackgroundColour (tab); }
    juce::Button& removeButton() { return panel->getTabs().getRemoveButton(); }

    void unplug (const juce::String& name)
    {
        devices.unplugInput (name);
        poll();
    }

    /** How many dark pixels the panel draws in a box. */
    int inkIn (juce::Rectangle<int> box)
    {
        juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        {
            // The inner block ends the Graphics before any pixel is read, so that its drawing is
            // finished in the image.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            panel->paintEntireComponent (g, false);
        }
        int ink = 0;
        // The box has to stay inside the panel: a pixel outside the image reads as transparent
        // black and would count as ink.
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        return ink;
    }

    core::ManualTimerSource clock;
    core::ScopedTimerSource scopedClock { clock };
    core::Ref<MidiSetupComponent> panel;
};

TEST_F (MidiSetupComponentTest, TwoConnectedControllersGiveTwoLightTabsInTheSetUpsOrderTheFirstCurrent)
{
    makePanel();
    EXPECT_EQ (tabNames(), juce::StringArray ("Deck IN", "Keys IN"));
    EXPECT_EQ (colourOf (0), light);
    EXPECT_EQ (colourOf (1), light);
    EXPECT_EQ (tabbed().getCurrentTabIndex(), 0);
    EXPECT_FALSE (removeButton().isVisible());
    EXPECT_FALSE (panel->getTabs().getAddButton().isVisible());
    EXPECT_FALSE (panel->getLink()->isVisible());
    EXPECT_EQ (panel->getTabs().getTabContent (0)->getMapping(), deck);
    EXPECT_EQ (panel->getTabs().getTabContent (1)->getMapping(), keys);
    EXPECT_EQ (panel->getTabs().getTabContent (2), nullptr);
    EXPECT_TRUE ((bool) panel->getTabs().getTabContent (0)->getProperties()["deleteAtTabRemoval"]);
    EXPECT_TRUE (centre->isTakeOverEnabled()) << "the panel ends the start-up's bypass";
    EXPECT_EQ (panel->getInputPin ("changePin"), panel->getChangePin());
    EXPECT_TRUE (setup().getChangeTrigger()->isConnectedTo (panel->getChangePin()));
}

TEST_F (MidiSetupComponentTest, AnUnpluggedCurrentControllerCanBeRemovedAndTheLastOneGoneBringsBackTheText)
{
    makePanel();
    unplug ("Deck IN");
    ASSERT_EQ (tabNames(), juce::StringArray ("Deck IN", "Keys IN")) << "a disconnected controller keeps its tab";
    EXPECT_EQ (colourOf (0), dark);
    EXPECT_EQ (colourOf (1), light);
    ASSERT_EQ (tabbed().getCurrentTabIndex(), 0);
    EXPECT_TRUE (removeButton().isVisible() && removeButton().isEnabled());
    EXPECT_EQ (removeButton().getTooltip(), "Remove this disconnected MIDI device.");

    // The queue is pumped after each change of tab, so the test does not depend on the button
    // changing within the call.
    tabbed().setCurrentTabIndex (1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (removeButton().isVisible()) << "a connected controller cannot be removed";
    tabbed().setCurrentTabIndex (0);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (removeButton().isVisible());

    // triggerClick posts the click instead of running it, so nothing is removed until the queue is
    // flushed.
    removeButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (tabNames(), juce::StringArray ("Keys IN"));
    EXPECT_EQ (setup().findControllerMapping ("Deck IN"), nullptr);
    EXPECT_FALSE (panel->getLink()->isVisible());
    EXPECT_FALSE (removeButton().isVisible());

    unplug ("Keys IN");
    ASSERT_TRUE (removeButton().isVisible());
    removeButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (panel->getTabs().getNumTabs(), 0);
    EXPECT_EQ (setup().getControllerMappingCount(), 0);
    EXPECT_TRUE (panel->getLink()->isVisible());
    EXPECT_FALSE (removeButton().isVisible());
    // In a panel 400 high these two boxes are the 20-pixel rows just below the middle, where the
    // two lines of text are expected. The test looks for ink, not for the words.
    EXPECT_GT (inkIn ({ 0, 200, 600, 20 }), 0) << "No MIDI device available";
    EXPECT_GT (inkIn ({ 0, 220, 600, 20 }), 0) << "Please connect your MIDI device";
}

struct RemoteCase
{
    const char* what;
    bool withDevices;
    juce::StringArray tabs;
};

TEST_F (MidiSetupComponentTest, TheRemoteDeviceNeverGetsATab)
{
    const RemoteCase cases[] = { { "beside two devices", true, { "Deck IN", "Keys IN" } }, { "alone", false, {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The "alone" case empties the set-up for good, so it has to come after the one that needs
        // both devices.
        if (! c.withDevices)
            for (const auto* name : { "Deck IN", "Keys IN" })
                setup().removeControllerMapping (setup().findControllerMapping (name).get());
        auto remote = setup().newControllerMapping();
        remote->getDeviceNamePin()->setValue (midi::MidiEventQueue::remoteDeviceName);
        setup().addControllerMapping (remote);
        ASSERT_NE (setup().findControllerMapping ("PLOV"), nullptr);

        makePanel();
        EXPECT_EQ (tabNames(), c.tabs);
        if (c.tabs.isEmpty())
        {
            EXPECT_GT (inkIn ({ 0, 200, 600, 20 }), 0);
        }
        // Leaves no remote mapping behind for the next case, which adds one of its own under the
        // same name.
        setup().removeControllerMapping (remote.get());
    }
}

TEST_F (MidiSetupComponentTest, TheNextPanelOpensOnTheTabOfTheLastOnesName)
{
    makePanel();
    tabbed().setCurrentTabIndex (1);
    panel = nullptr;
    EXPECT_EQ (MidiSetupComponent::getLastSelectedTabName(), "Keys IN");
    makePanel();
    EXPECT_EQ (tabbed().getCurrentTabIndex(), 1);
    EXPECT_EQ (tabbed().getCurrentTabName(), "Keys IN");

    panel = nullptr;
    // The remembered name is still "Keys IN", but its mapping is now gone, so the new panel has to
    // fall back.
    setup().removeControllerMapping (keys.get());
    makePanel();
    EXPECT_EQ (tabbed().getCurrentTabIndex(), 0) << "a name no tab has: the first connected controller";
}

TEST_F (MidiSetupComponentTest, TheFirstConnectedControllerIsCurrentAtTheStartOnly)
{
    // Unplugged before the panel is made, so the panel starts on the second tab. A controller
    // unplugged later leaves the current tab alone, as the removal test above shows.
    unplug ("Deck IN");
    makePanel();
    EXPECT_EQ (tabbed().getCurrentTabIndex(), 1);
    EXPECT_FALSE (removeButton().isVisible());
}

struct BlinkCase
{
    const char* what;
    int tab;
    bool dark;
};

TEST_F (MidiSetupComponentTest, ABurstKeepsItsTabGreenUntilAHundredMillisecondsAfterTheLastEvent)
{
    // The dark case comes last because it unplugs "Deck IN" for the rest of the test.
    const BlinkCase cases[] = { { "a light tab", 1, false }, { "a dark tab", 0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.dark)
            unplug ("Deck IN");
        makePanel();
        const auto mapping = panel->getTabs().getTabContent (c.tab)->getMapping();
        ASSERT_EQ (colourOf (c.tab), c.dark ? dark : light);
        const auto event = [&] {
            // An unplugged device sends nothing: its queue's output stands in for it.
            const mapping::CircuitLock::ScopedLockType lock (mapping->getEventQueue().getCircuitLock());
            mapping->getEventOutputPin()->setEvent (controller (1, 7, 64));
        };
        event();
        EXPECT_EQ (colourOf (c.tab), green);
        EXPECT_EQ (colourOf (1 - c.tab), light) << "the other tab does not flash";
        // Each event restarts the 100 ms. Three rounds of 90 bring the clock to 270 ms after the
        // first event, and the last event falls at that moment, so green must hold at 369 and end
        // at 370.
        for (int i = 0; i < 3; ++i)
        {
            clock.advance (90);
            EXPECT_EQ (colourOf (c.tab), green) << i;
            event();
        }
        clock.advance (99);
        EXPECT_EQ (colourOf (c.tab), green);
        clock.advance (1);
        EXPECT_EQ (colourOf (c.tab), light) << "the rest colour is the light grey for every tab";
        EXPECT_FALSE (panel->getBlinker (c.tab)->isFlashing());
    }
}

TEST_F (MidiSetupComponentTest, AnEventOfTheDevicesThreadChangesTheColourOnTheMessageThreadOnly)
{
    makePanel();
    std::thread device ([this] {
        for (int i = 0; i < 20; ++i)
            devices.play ("Keys IN", cc (7, i));
    });
    // Once joined, the thread has sent all its events, while this thread has not pumped any
    // messages, so the tab and its blinker must still be untouched.
    device.join();
    EXPECT_EQ (colourOf (1), light) << "not before the message thread takes it";
    EXPECT_EQ (panel->getBlinker (1), nullptr);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return colourOf (1) == green; }));
    EXPECT_EQ (colourOf (0), light);
    clock.advance (100);
    EXPECT_EQ (colourOf (1), light);
}

TEST (MidiSetupTabBlinker, ABlinkOfAnotherThreadFlashesOnTheMessageThreadAndTheTimerEndsIt)
{
    core::ManualTimerSource clock;
    core::ScopedTimerSource scopedClock { clock };
    juce::TabbedComponent tabs (juce::TabbedButtonBar::TabsAtTop);
    // The tabs start dark while the blinker's rest colour is light, so the end of the flash shows
    // as a change to the rest colour, not as a return to the colour before it.
    tabs.addTab ("A", dark, nullptr, false);
    tabs.addTab ("B", dark, nullptr, false);
    MidiSetupComponent::TabBlinker blinker (tabs, 1, green, light);

    std::thread other ([&] { blinker.blink(); });
    other.join();
    EXPECT_EQ (tabs.getTabBackgroundColour (1), dark);
    EXPECT_FALSE (blinker.isFlashing());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return tabs.getTabBackgroundColour (1) == green; }));
    EXPECT_EQ (tabs.getTabBackgroundColour (0), dark);
    clock.advance (MidiSetupComponent::TabBlinker::flashMs);
    EXPECT_EQ (tabs.getTabBackgroundColour (1), light);
    EXPECT_FALSE (blinker.isFlashing());
}

TEST_F (MidiSetupComponentTest, TabsRebuiltWhileTheDevicesPlayStayWhole)
{
    makePanel();
    std::atomic<bool> stop { false };
    std::thread device ([&] {
        while (! stop)
            for (const auto* name : { "Deck IN", "Keys IN" })
                devices.play (name, cc (7, 1));
    });
    // Each turn fires the trigger as a changed set-up would, then pumps messages, so that
    // rebuilding the tabs and the posted blinks mix.
    for (int i = 0; i < 50; ++i)
    {
        setup().getChangeTrigger()->fire();
        quelbrane_testing::flushPostedMessages (1);
    }
    // The device thread has to end before the panel and the locals it uses go; the flag is atomic
    // because two threads use it.
    stop = true;
    device.join();
    EXPECT_EQ (tabNames(), juce::StringArray ("Deck IN", "Keys IN"));
    panel = nullptr;
    EXPECT_TRUE (devices.play ("Deck IN", cc (7, 2))) << "the panel has left the pins";
}

TEST_F (MidiSetupComponentTest, TheLinkIsShownOnlyWithoutTabsCentredUnderTheText)
{
    makePanel();
    panel->setHyperlink ("Devices known to work", juce::URL ("https://makers.example/devices"));
    auto* link = panel->getLink();
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getButtonText(), "Devices known to work");
    EXPECT_EQ (link->getURL().toString (true), "https://makers.example/devices");
    EXPECT_FALSE (link->isVisible());

    for (const auto* name : { "Deck IN", "Keys IN" })
        setup().removeControllerMapping (setup().findControllerMapping (name).get());
    EXPECT_TRUE (panel->getLink()->isVisible());
    // The odd size checks the integer halving: 301 by 101 puts the link's top at 50 + 45 = 95 and
    // its left edge at 150 less half its width.
    for (const auto size : { juce::Point<int> (600, 400), juce::Point<int> (301, 101) })
    {
        panel->setSize (size.x, size.y);
        const int width = panel->getLink()->getWidth();
        EXPECT_GT (width, 0);
        EXPECT_EQ (panel->getLink()->getBounds(), juce::Rectangle<int> (size.x / 2 - width / 2, size.y / 2 + 45, width, 20));
    }

    panel->setHyperlink ("Another text", juce::URL ("https://makers.example/other"));
    EXPECT_TRUE (panel->getLink()->isVisible()) << "with the old one's visibility";
    EXPECT_EQ (panel->getLink()->getButtonText(), "Another text");
}

TEST_F (MidiSetupComponentTest, APanelThatGoesLeavesTheSetUpsTrigger)
{
    makePanel();
    auto* pin = panel->getChangePin();
    panel = nullptr;
    EXPECT_FALSE (setup().getChangeTrigger()->isConnectedTo (pin));
    EXPECT_TRUE (devices.play ("Deck IN", cc (7, 3)));
}

TEST_F (MidiSetupComponentTest, AMappingThatLeavesTheSetUpWhileThePanelLivesNoLongerCallsIt)
{
    makePanel();
    // The set-up lets go of it (a restore replacing it, say); the test still holds it.
    setup().removeControllerMapping (keys.get());
    ASSERT_EQ (tabNames(), juce::StringArray ("Deck IN"));
    // The panel goes after the mapping has left the set-up. If it let go only of mappings still in
    // the set-up, this one would be left calling a panel that is gone.
    panel = nullptr;
    const mapping::CircuitLock::ScopedLockType lock (keys->getEventQueue().getCircuitLock());
    keys->getEventOutputPin()->setEvent (controller (1, 7, 64));
    EXPECT_EQ (keys->getEventOutputPin()->getEvent().getMessage().getControllerValue(), 64);
}
} // namespace setup_component_tests
} // namespace midi_mapping_testing
