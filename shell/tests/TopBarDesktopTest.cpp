// The built-in page's top bar in the running program's window, with the session behind it: each control reaches the session control it is meant for, clicks on the bar change
// the session, the session's states come back lit on the bar, and the menu's entries reach
// the program's commands.

#include "control/centre/ControlCenter.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "shell/tests/ProgramTestSupport.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/TimedRepainter.h"
#include "testing/MessagePump.h"

namespace top_bar_desktop_test
{
/** The program running in this process with its window at 1280 x 800. */
class TopBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE (application.start());
        auto* window = application.getWindow();
        ASSERT_NE (window, nullptr);
        window->setSize (1280, 800);
        content = window->getContentComponent();
        ASSERT_NE (content, nullptr);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] {
            return content->isShowing() && find ("menu") != nullptr && find ("menu")->getWidth() > 0;
        }));
        centre = program.getControlCenter();
        ASSERT_NE (centre, nullptr);
    }

    void TearDown() override
    {
        if (content != nullptr)
        {
            EXPECT_EQ (application.stop(), 0);
        }
    }

    sorvane::LayoutComponent* find (const juce::String& id) const
    {
        return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
    }

    template <typename Widget>
    Widget* widgetOf (const juce::String& id) const
    {
        auto* c = find (id);
        return c != nullptr ? dynamic_cast<Widget*> (c->getContent()) : nullptr;
    }

    /** The address the element sends to or shows, whichever binding it has. */
    control::ControlAddress addressOf (const juce::String& id) const
    {
        control::ControlAddress address;
        if (auto* c = find (id))
        {
            const auto& b = c->getControlBindings();
            for (const auto& text : { b.clickAddress, b.leftButtonDownAddress, b.inputAddresses[0], c->valueChangedAddresses[0] })
                if (text.isNotEmpty() && address.fromString (text))
                    return address;
        }
        return {};
    }

    control::ControlValue valueOf (const juce::String& id)
    {
        control::ControlValue value;
        centre->getControlValue (addressOf (id), value);
        return value;
    }

    juce::Colour pixelOf (const juce::String& id, juce::Point<int> inside)
    {
        const auto picture = content->createComponentSnapshot (content->getLocalBounds());
        const auto p = content->getLocalPoint (find (id), inside);
        return picture.getPixelAt (p.x, p.y);
    }

    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program { temp.folder };
    program_testing::InProcessApplication application { program };
    juce::Component* content = nullptr;
    control::ControlCenter* centre = nullptr;
};

/** Whether a window of that name is on the desktop. */
bool windowIsShown (const juce::String& name)
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c->isVisible() && c->getName().containsIgnoreCase (name))
            return true;
    return false;
}

//==============================================================================
TEST_F (TopBar, EveryControlReachesTheSessionControlItIsFor)
{
    const std::pair<const char*, const char*> controls[] = {
        { "tempoDown", "DecBPM" },
        { "tempo", "BPM" },
        { "tempoUp", "IncBPM" },
        { "tapTempo", "TapTempo" },
        { "tempoReset", "SamplePackResetBPM" },
        { "quantize", "QuantizeIndex" },
        { "metronome", "Metronome" },
        { "link", "AbletonLink" },
        { "linkPeers", "NumAbletonLinkPeer" },
        { "masterVolume", "MasterVolume" },
        { "masterMeter", "MasterVuMeterLeft" },
        { "masterMeterRight", "MasterVuMeterRight" },
        { "record", "Record" },
        { "recordTime", "RecordElapsedTimePrecisionUpToSeconds" },
        { "recordState", "RecordState" },
        { "stopAll", "AllStop" },
        { "stopAllNow", "AllStop" },
    };
    for (const auto& [id, name] : controls)
    {
        control::ControlDescription description;
        ASSERT_TRUE (centre->findControlDescription (addressOf (id), description)) << id << " names no control";
        EXPECT_EQ (description.name, juce::String (name)) << id;
    }

    // The session has two stops of every pad by the same name: the bar offers both.
    const std::pair<const char*, bool> stops[] = { { "stopAll", true }, { "stopAllNow", false } };
    for (const auto& [id, waits] : stops)
    {
        control::ControlDescription stop;
        ASSERT_TRUE (centre->findControlDescription (addressOf (id), stop)) << id;
        EXPECT_EQ (! stop.description.containsIgnoreCase ("unquantized"), waits) << id << ": " << stop.description;
        EXPECT_TRUE (stop.description.containsIgnoreCase ("quantized")) << id << ": " << stop.description;
        auto* button = widgetOf<juce::Button> (id);
        ASSERT_NE (button, nullptr) << id;
        EXPECT_TRUE (button->getTooltip().isNotEmpty()) << id << " says what it does";
    }
}

TEST_F (TopBar, ClicksChangeTheSessionAndItsStatesLightTheBar)
{

    // Tempo up by one step.
    const auto before = valueOf ("tempo").getReal();
    auto* up = widgetOf<juce::Button> ("tempoUp");
    ASSERT_NE (up, nullptr);
    up->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (valueOf ("tempo").getReal() - (before + 0.1)) < 1e-6; }))
        << "the tempo stayed at " << valueOf ("tempo").getReal();

    // The metronome: off, a click turns it on, and the button lights amber.
    ASSERT_FALSE (valueOf ("metronome").getLogic());
    const juce::Point<int> face (4, find ("metronome")->getHeight() / 2);
    EXPECT_EQ (pixelOf ("metronome", face), juce::Colour (0xff222a38)) << "unlit";
    auto* metronome = widgetOf<juce::Button> ("metronome");
    ASSERT_NE (metronome, nullptr);
    metronome->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return valueOf ("metronome").getLogic(); }));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return metronome->getToggleState(); })) << "the state comes back to the button";
    // The click may leave the button looking hovered: lit is amber, or its hovered shade.
    const auto lit = pixelOf ("metronome", face);
    EXPECT_TRUE (lit == juce::Colour (0xfff2a93b) || lit == juce::Colour (0xfff6bd62)) << "lit, not " << lit.toDisplayString (true);
}

TEST_F (TopBar, TheTempoFieldShowsTheTempoAndTakesATypedOne)
{
    auto* field = widgetOf<juce::TextEditor> ("tempo");
    ASSERT_NE (field, nullptr);
    const auto shown = juce::String (valueOf ("tempo").getReal(), 1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return field->getText() == shown; })) << "shows " << field->getText();

    // Typed as a person with a comma-decimal keyboard would, then Return.
    field->grabKeyboardFocus();
    field->selectAll();
    field->insertTextAtCaret ("98,5");
    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (valueOf ("tempo").getReal() - 98.5) < 1e-6; }))
        << "the tempo is " << valueOf ("tempo").getReal();
}

TEST_F (TopBar, QuantisationComboShowsAndSetsTheSessionsIndex)
{
    auto* combo = widgetOf<sorvane::StylableImageButtonComponent> ("quantize");
    ASSERT_NE (combo, nullptr);
    ASSERT_EQ (combo->getNumOptions(), 9);
    const auto shown = valueOf ("quantize").getInteger();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return combo->getFirstSelectedId() == shown + 1; }))
        << "index " << shown << " shows option " << combo->getFirstSelectedId();

    // Choosing "1 bar" (the sixth entry) sets index 5.
    combo->setSelectedId (6, false);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return valueOf ("quantize").getInteger() == 5; }))
        << "the session's index is " << valueOf ("quantize").getInteger();
}

TEST_F (TopBar, TheMenusPreferencesEntryOpensAndClosesThePreferences)
{
    auto* menu = widgetOf<sorvane::StylableImageButtonComponent> ("menu");
    ASSERT_NE (menu, nullptr);
    ASSERT_FALSE (windowIsShown ("Preferences"));

    menu->setSelectedId (1, false);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return windowIsShown ("Preferences"); })) << "Preferences opened nothing";

    // The same entry a second time: a command menu keeps no choice, so it fires again.
    menu->setSelectedId (1, false);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return ! windowIsShown ("Preferences"); }))
        << "the second choice toggles the window closed";
}
TEST_F (TopBar, StoppingTheProgramEndsTheBarsRepaintThread)
{
    // The master meters and fader repaint in batches; the batching thread must not outlive
    // the program's shutdown.
    auto* fader = widgetOf<juce::Slider> ("masterVolume");
    ASSERT_NE (fader, nullptr);
    fader->setValue (fader->getMinimum() + 0.5 * (fader->getMaximum() - fader->getMinimum()));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return sorvane::TimedRepainter::getInstanceWithoutCreating() != nullptr; }));

    EXPECT_EQ (application.stop(), 0);
    content = nullptr;
    EXPECT_EQ (sorvane::TimedRepainter::getInstanceWithoutCreating(), nullptr);
}
} // namespace top_bar_desktop_test
