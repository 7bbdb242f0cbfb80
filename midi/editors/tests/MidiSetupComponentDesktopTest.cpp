/*
 * Drives the set-up panel in a real desktop window, with clicks on its tabs and buttons and
 * colours read back from a snapshot, so that layout and painting are tested along with state. The
 * fixture opens the panel and drains the message queue before a test body runs. One test unplugs a
 * controller, selects its tab and removes it; the other plays an event and moves a manual clock to
 * the end of the flash, so no real time has to pass.
 */
#include "midi/editors/MidiSetupComponent.h"

#include "foundation/core/TimerSource.h"
#include "midi/devices/tests/ControllerRowsTestSupport.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace midi_mapping_testing
{
namespace setup_component_desktop_tests
{
using midi::MidiSetupComponent;

/** The panel over "Deck IN" and "Keys IN" in a window of its own, on the test's clock. */
class MidiSetupComponentDesktopTest : public ControllerRowsTest
{
protected:
    void SetUp() override
    {
        ControllerRowsTest::SetUp();
        // The last tab name outlives a panel, so one left by an earlier test could change which
        // tab is current here.
        MidiSetupComponent::forgetLastSelectedTabName();
        panel = new MidiSetupComponent();
        panel->setSize (700, 500);
        ASSERT_TRUE (quelbrane_testing::showOnDesktop (window, *panel));
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    void TearDown() override
    {
        // The window lets go of the panel before the reference is dropped, so it is not left
        // pointing at content that may be gone.
        window.setVisible (false);
        window.clearContentComponent();
        panel = nullptr;
        MidiSetupComponent::forgetLastSelectedTabName();
        ControllerRowsTest::TearDown();
    }

    juce::TabbedButtonBar& bar() { return panel->getTabs().getTabbedComponent().getTabbedButtonBar(); }

    /** The colour the window shows a little inside the tab button's left edge. */
    juce::Colour drawnTabColour (int tab)
    {
        auto* button = bar().getTabButton (tab);
        const auto area = window.getLocalArea (button, button->getLocalBounds());
        const auto shot = window.createComponentSnapshot (area);
        return shot.getPixelAt (6, shot.getHeight() / 2);
    }

    core::ManualTimerSource clock;
    core::ScopedTimerSource scopedClock { clock };
    juce::DocumentWindow window { "MIDI", juce::Colours::white, 0 };
    core::Ref<MidiSetupComponent> panel;
};

TEST_F (MidiSetupComponentDesktopTest, ClickingTheTabOfAnUnpluggedControllerAndThenRemoveForgetsIt)
{
    devices.unplugInput ("Keys IN");
    poll();
    ASSERT_EQ (bar().getNumTabs(), 2);
    auto& remove = panel->getTabs().getRemoveButton();
    EXPECT_FALSE (remove.isShowing()) << "the connected controller is current";

    ASSERT_TRUE (quelbrane_testing::clickCentre (*bar().getTabButton (1)));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_EQ (bar().getCurrentTabIndex(), 1);
    ASSERT_TRUE (remove.isShowing());

    ASSERT_TRUE (quelbrane_testing::clickCentre (remove));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (bar().getTabNames(), juce::StringArray ("Deck IN"));
    EXPECT_EQ (setup().findControllerMapping ("Keys IN"), nullptr);
    EXPECT_FALSE (remove.isShowing());
}

TEST_F (MidiSetupComponentDesktopTest, TheWindowDrawsTheTabGreenWhileItsControllerPlays)
{
    // Both colours are taken before the event, as the reference for the flash and for the return
    // to rest.
    const auto rest = drawnTabColour (0), other = drawnTabColour (1);
    EXPECT_LT (std::abs (rest.getGreen() - rest.getRed()), 20) << "grey at rest";
    // Played on the message thread, so the tab turns green within this call and no messages are
    // pumped before the snapshot.
    ASSERT_TRUE (devices.play ("Deck IN", cc (7, 64)));
    const auto flash = drawnTabColour (0);
    EXPECT_GT (flash.getGreen(), flash.getRed() + 40) << "green while it flashes";
    EXPECT_EQ (drawnTabColour (1), other) << "the other tab does not flash";

    clock.advance (MidiSetupComponent::TabBlinker::flashMs);
    EXPECT_EQ (drawnTabColour (0), rest);
}
} // namespace setup_component_desktop_tests
} // namespace midi_mapping_testing
