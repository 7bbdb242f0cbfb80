// The built-in page's autopilot and light shows pane (the side area's AUTO tab) on a real
// window of 1280×800: each control shows inside the side panel, bound to the session's
// control, the model buttons name the engine's models, and a click starts, stops or chooses
// what the session plays by itself; the tab row keeps room for five tabs.

#include "shell/tests/EditorTestSupport.h"

#include "engine/session/Session.h"
#include "engine/session/SessionAnimation.h"
#include "engine/session/SessionAutopilot.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "ui_kit/windows/Window.h"

#include <algorithm>

namespace shows_pane_testing
{
namespace
{
using editor_testing::EditorRig;
using editor_testing::parsed;
using editor_testing::sameAddresses;

// The number is written in hex without leading zeros, and the literal supplies the "0x": 0x1b
// gives "@ctl[0x1][0x1][][0x1b]".
juce::String sessionControl (int number) { return "@ctl[0x1][0x1][][0x" + juce::String::toHexString (number) + "]"; }

const auto startStopAutopilot = sessionControl (0x1b);
const auto lightShow = sessionControl (0x22);
const auto lightShowModel = sessionControl (0x23);
const auto autopilotPattern = sessionControl (0x24);

/** A button of the pane: the session control it shows and sends, and that control's name. */
struct BoundButton
{
    // Id of the page's element. For the model buttons it ends in the model's index, counted from
    // 0.
    juce::String id;
    // One address serves both ways: the test expects it as the button's only input address and as
    // its click address.
    juce::String address;
    juce::String controlName;
};

// The engine must list exactly this many autopilot models; the order test compares the two before
// it indexes the names.
constexpr int autopilotModels = 3;
// One more than the engine's shows, because button 0 is the random one: 3 shows make 4 buttons.
constexpr int lightShowModels = 4;

// Nine rows: 2 play buttons, 3 autopilot models and 4 light show models. The buttons of one model
// group share a single address, so the rows can't tell them apart by it; the tests that click them
// check which value each one sends.
std::vector<BoundButton> paneButtons()
{
    std::vector<BoundButton> rows { { "ap-start", startStopAutopilot, "StartStopAutopilot" },
                                    { "ls-start", lightShow, "LightShow" } };
    for (int k = 0; k < autopilotModels; ++k)
        rows.push_back ({ "ap-model-" + juce::String (k), autopilotPattern, "AutopilotPattern" });
    for (int k = 0; k < lightShowModels; ++k)
        rows.push_back ({ "ls-model-" + juce::String (k), lightShowModel, "LightShowModel" });
    return rows;
}

void click (juce::Component& target) { editor_testing::clickCentre (target); }

// Opens the scripted page for each test and takes it down again. The tests click real elements,
// then pump messages until the session or the page has followed, because neither has to change
// within the click itself.
class ShowsPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once and the test body doesn't run, but TearDown still does. It
        // then finds `session` null, hence the checks there.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        editor_testing::openScriptedPage (rig, window, content);
        // A fatal assertion inside a called function only leaves that function, so SetUp has to
        // look for the failure itself before it goes on with a page that didn't open.
        if (HasFatalFailure())
            return;
        session = quelbrane_engine::Session::getInstance();
        ASSERT_NE (session, nullptr);
        autopilot = session->getAutopilot();
        ASSERT_NE (autopilot, nullptr);
        // As a pack's load does: the shows and the autopilot play the loaded grid only.
        session->setLoadedGrid (10, 10);
        // The first pack's one show is not what these tests start.
        if (session->isAnimationRunning())
            session->endAnimation();
    }

    void TearDown() override
    {
        // Null when SetUp skipped or failed before it fetched the session.
        if (session != nullptr)
        {
            // Both players are switched off through their controls, and the messages this posts
            // are delivered while the editor still exists. Only then is the editor closed and
            // destroyed, the scripting uninstalled and the window taken from the desktop.
            session->setLightShowControl (false);
            session->setAutopilotRunningControl (false);
            quelbrane_testing::flushPostedMessages();
        }
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        sorvane::uninstallScripting();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** The AUTO tab clicked, as the performer does. */
    void showShows() { editor_testing::showSidePaneByTab ("sideTab-shows", "shows"); }

    // For elements that may be absent: the tests compare the result with null, also to prove that
    // there is no button beyond the last model. `get` is for those that must exist.
    sorvane::LayoutComponent* find (const juce::String& id) const { return editor_testing::findElement (id); }
    sorvane::LayoutComponent& get (const juce::String& id) const { return editor_testing::getElement (id); }

    // Reads the toggle state of the real button inside the layout element. ASSERT can't be used in
    // a function that returns a value, so a content that is no button records a failure and counts
    // as unlit.
    bool lit (const juce::String& id) const
    {
        auto* face = dynamic_cast<juce::Button*> (get (id).getContent());
        EXPECT_NE (face, nullptr) << id;
        return face != nullptr && face->getToggleState();
    }

    /** Whether exactly the model button `prefix`k of `count` is lit. */
    bool onlyLit (const juce::String& prefix, int count, int k) const
    {
        // Each button's state must equal "is it k": for k = 2 of 3 the states have to be off, off,
        // lit. A second lit button fails as surely as an unlit k.
        for (int other = 0; other < count; ++other)
            if (lit (prefix + juce::String (other)) != (other == k))
                return false;
        return true;
    }

    // Brings elements with different parents into the page's coordinates, so that their positions
    // can be compared.
    juce::Rectangle<int> boundsOnPage (juce::Component& c) const { return content->getLocalArea (&c, c.getLocalBounds()); }

    juce::Colour faceColour (const juce::String& id) const
    {
        // The snapshot is taken of the page and cut to the element, so it holds what the page
        // really draws there. The pixel read lies 4 in from the left edge at half height: (4, 15)
        // for a face 30 high.
        const auto picture = content->createComponentSnapshot (boundsOnPage (get (id)));
        return picture.getPixelAt (4, picture.getHeight() / 2);
    }

    EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    // Borrowed, as are the two pointers below; the fixture deletes none of them.
    juce::Component* content = nullptr;
    quelbrane_engine::Session* session = nullptr;
    quelbrane_engine::SessionAutopilot* autopilot = nullptr;
};

TEST_F (ShowsPane, TheAutoTabSwitchesToThePaneAndBackToTheOthers)
{
    // Looked up once and used through all three switches, so the pane's element has to stay alive
    // while it is hidden.
    auto* pane = find ("shows");
    ASSERT_NE (pane, nullptr);
    EXPECT_FALSE (pane->isShowing());

    showShows();
    EXPECT_TRUE (pane->isShowing());
    EXPECT_FALSE (get ("padEdit-gain").isShowing());
    EXPECT_FALSE (get ("fx").isShowing());

    click (get ("sideTab-fx"));
    // Both halves are waited for together, so a moment in which both panes or neither show doesn't
    // fail the test.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return get ("fx").isShowing() && ! pane->isShowing(); }));
    click (get ("sideTab-pad"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return get ("padEdit-gain").isShowing() && ! pane->isShowing(); }));
}

TEST_F (ShowsPane, EveryButtonShowsInsideTheSidePanelBoundToItsSessionControl)
{
    showShows();
    const auto panel = boundsOnPage (get ("sidePanel"));
    for (const auto& row : paneButtons())
    {
        SCOPED_TRACE (row.id.toStdString());
        auto* c = find (row.id);
        // Ends the whole test at the first missing button, since the checks below use the pointer;
        // the trace names the row.
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (c->isShowing());
        const auto bounds = boundsOnPage (*c);
        EXPECT_GE (bounds.getWidth(), 20);
        EXPECT_GE (bounds.getHeight(), 12);
        EXPECT_TRUE (panel.contains (bounds)) << bounds.toString() << " outside " << panel.toString();

        const auto& b = c->getControlBindings();
        // The lists are compared as addresses by the helper; the single click address is wrapped
        // in a list of one to use the same comparison.
        EXPECT_TRUE (sameAddresses (b.inputAddresses, juce::StringArray (row.address))) << b.inputAddresses.joinIntoString (";");
        EXPECT_TRUE (sameAddresses (juce::StringArray (b.clickAddress), juce::StringArray (row.address))) << b.clickAddress;

        control::ControlDescription description;
        // Ties the address to the engine's own table: a button bound to the wrong number would
        // still match its row if the row had the same mistake, but not the control's name.
        ASSERT_TRUE (session->getDeviceMapper().findControlDescription (parsed (row.address), description));
        EXPECT_EQ (description.name, row.controlName);
    }
}

TEST_F (ShowsPane, TheModelButtonsAreTheEnginesModelsInItsOrder)
{
    const auto names = session->getAutopilotModelNames();
    ASSERT_EQ (names.size(), autopilotModels);
    for (int k = 0; k < names.size(); ++k)
        EXPECT_EQ (get ("ap-model-" + juce::String (k)).getText(), names[k]) << k;
    // The indexes start at 0, so with 3 names "ap-model-3" is the first id that must not exist.
    EXPECT_EQ (find ("ap-model-" + juce::String (names.size())), nullptr) << "a button for no model";

    // A random show, then one button a show.
    ASSERT_EQ (session->getAnimationCount() + 1, lightShowModels);
    // Index 0 is the random show, which shifts the others by one: button k stands for the engine's
    // show k - 1.
    EXPECT_EQ (get ("ls-model-0").getText(), "Random");
    for (int k = 1; k < lightShowModels; ++k)
        EXPECT_TRUE (get ("ls-model-" + juce::String (k)).getText().isNotEmpty()) << k;
    EXPECT_EQ (find ("ls-model-" + juce::String (lightShowModels)), nullptr) << "a button for no show";
}

TEST_F (ShowsPane, ThePlayButtonStartsAndStopsTheAutopilotAndIsLitWhileItRuns)
{
    showShows();
    // The play button toggles, so the first click means "start" only if the autopilot is at rest
    // here.
    ASSERT_FALSE (autopilot->isRunning());
    ASSERT_FALSE (lit ("ap-start"));

    click (get ("ap-start"));
    // The engine's state and its control are checked first and the button's light after them, so a
    // failure tells which side didn't follow.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return autopilot->isRunning() && session->getAutopilotRunningControl(); }));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return lit ("ap-start"); }));

    click (get ("ap-start"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! autopilot->isRunning(); }));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! lit ("ap-start"); }));

    // Started from elsewhere (a controller, a key): the button follows.
    session->setAutopilotRunningControl (true);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return lit ("ap-start"); }));
}

TEST_F (ShowsPane, AnAutopilotModelButtonChoosesThePatternAndOnlyItIsLit)
{
    showShows();
    // Each model differs from the one before, so each click has to change something, and 2 comes
    // back after the others. The round ends on 2, which makes the 0 set below a change as well.
    for (const int k : { 2, 0, 1, 2 })
    {
        SCOPED_TRACE (k);
        click (get ("ap-model-" + juce::String (k)));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return session->getAutopilotPatternControl() == k; }))
            << session->getAutopilotPatternControl();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return onlyLit ("ap-model-", autopilotModels, k); }));
    }

    // The pattern chosen elsewhere (the preferences' autopilot page) lights its button.
    session->setAutopilotPatternControl (0);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return onlyLit ("ap-model-", autopilotModels, 0); }));
}

TEST_F (ShowsPane, ALightShowModelButtonChoosesTheShowAndOnlyItIsLit)
{
    showShows();
    // Includes 0, the random show, which is chosen like the others; nothing is started here.
    for (const int k : { 3, 1, 0, 2 })
    {
        SCOPED_TRACE (k);
        click (get ("ls-model-" + juce::String (k)));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return session->getLightShowModelControl() == k; }))
            << session->getLightShowModelControl();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return onlyLit ("ls-model-", lightShowModels, k); }));
    }
}

TEST_F (ShowsPane, ThePlayButtonRunsTheChosenShowAgainAndAgainUntilItIsClickedAgain)
{
    showShows();
    struct Case
    {
        int model;
        int animation;
    };
    // The model is the show's index plus one, so model 2 must play show 1. Model 0 is left out
    // because the show it picks can't be named in advance.
    for (const auto& c : { Case { 2, 1 }, Case { 3, 2 }, Case { 1, 0 } })
    {
        SCOPED_TRACE (c.model);
        click (get ("ls-model-" + juce::String (c.model)));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return session->getLightShowModelControl() == c.model; }));

        click (get ("ls-start"));
        // Must hold before the current show is read below.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return session->isAnimationRunning(); }));
        EXPECT_EQ (session->getCurrentAnimation(), c.animation);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return lit ("ls-start"); }));

        // The show reaches its end and starts over: its step goes back while it still runs.
        auto* animation = session->getAnimation (c.animation);
        ASSERT_NE (animation, nullptr);
        // Highest step seen so far. With steps polled as 0, 1, 2, 0 it grows to 2, and the last 0
        // lies below it, which counts as a new start. The poll may miss steps; one lower reading
        // is enough.
        int furthest = -1;
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
            const int step = animation->getStep();
            // `furthest > 0` asks that the show has really advanced: a step of -1 after 0 is no
            // restart.
            const bool startedOver = furthest > 0 && step < furthest;
            furthest = std::max (furthest, step);
            return startedOver && session->isAnimationRunning();
        })) << "furthest step " << furthest;
        EXPECT_TRUE (lit ("ls-start"));

        click (get ("ls-start"));
        // The show must be at rest before the next round, or that round's click on the same button
        // would stop it instead of starting one.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! session->isAnimationRunning() && ! lit ("ls-start"); }));
        EXPECT_FALSE (session->getLightShowControl());
    }
}

TEST_F (ShowsPane, TheRunningAutopilotsButtonIsDrawnInThePlayingColour)
{
    showShows();
    const juce::Colour playing (0xff37d67a);
    // Without this check a button drawn in the playing colour all the time would pass the wait
    // below.
    EXPECT_NE (faceColour ("ap-start"), playing);
    click (get ("ap-start"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return faceColour ("ap-start") == playing; })) << faceColour ("ap-start").toDisplayString (true);
    click (get ("ap-start"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return faceColour ("ap-start") != playing; })) << faceColour ("ap-start").toDisplayString (true);
}

TEST_F (ShowsPane, TheShownPanesTabIsDrawnLitAndTheOthersAreNot)
{
    const juce::Colour accent (0xfff2a93b);
    showShows();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return faceColour ("sideTab-shows") == accent; }))
        << faceColour ("sideTab-shows").toDisplayString (true);
    // No wait is needed for the other tabs: the pump above has already seen the page with the
    // shown tab lit.
    EXPECT_NE (faceColour ("sideTab-pad"), accent);
    EXPECT_NE (faceColour ("sideTab-fx"), accent);
}

TEST_F (ShowsPane, TheTabRowHasRoomForFiveTabs)
{
    // The tabs stand side by side at one pitch; two more after the three of today must end
    // inside the row, clear of its inner margin on the right (as wide as the one on the left).
    const auto row = boundsOnPage (get ("sideTabs"));
    const auto first = boundsOnPage (get ("sideTab-pad"));
    const auto second = boundsOnPage (get ("sideTab-fx"));
    const auto third = boundsOnPage (get ("sideTab-shows"));
    // Distance from one tab's left edge to the next one's. For whole numbers, "greater than the
    // width minus 1" means at least the width, so tabs that touch are allowed.
    const int pitch = second.getX() - first.getX();
    ASSERT_GT (pitch, first.getWidth() - 1) << "the tabs overlap";
    EXPECT_EQ (third.getX() - second.getX(), pitch);
    EXPECT_GE (first.getWidth(), 40) << "too narrow for a tab's text";
    // The left margin is mirrored to the right. For example, a row from 1000 to 1280 whose first
    // tab starts at 1008 has room up to 1272.
    const int end = row.getRight() - (first.getX() - row.getX());
    // The fifth tab starts four pitches after the first. With a pitch of 52 and a width of 48, a
    // first tab at 1008 puts its end at 1008 + 208 + 48 = 1264.
    EXPECT_LE (first.getX() + 4 * pitch + first.getWidth(), end)
        << "the fifth tab would end at " << first.getX() + 4 * pitch + first.getWidth() << ", the row's room at " << end;
    EXPECT_TRUE (boundsOnPage (get ("sidePanel")).contains (row));
}
} // namespace
} // namespace shows_pane_testing
