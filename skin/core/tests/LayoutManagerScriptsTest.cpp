/*
 * Checks which calls a page load, a component event or a skin reload makes on the script manager.
 * The fixture installs a recording host through the script host provider before the layout is set
 * up, so the layout adopts it as its action manager. Tests then load small pages and compare the
 * texts the host wrote down, mostly as whole lists, so an extra, missing or reordered call fails
 * too.
 */
#include "control/aliases/AliasTranslator.h"
#include "skin/core/tests/LayoutPageTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"

namespace sorvane_page_test
{
using RecordingHost = script_host_testing::RecordingScriptHost;

/** The page fixture with a script manager attached through the provider. */
class LayoutPageWithScripts : public LayoutPage
{
protected:
    void SetUp() override
    {
        LayoutPage::SetUp();
        // Must come before setUp: the asserts below expect the layout to hold this host, and the
        // host to know the layout, as soon as setUp returns.
        sorvane::ScriptHost::setProvider ([this] { return &host; });
        layout().setUp (nullptr, nullptr, 0, 0, false, true);
        ASSERT_EQ (layout().getActionManager(), &host);
        ASSERT_EQ (host.manager, &layout());
    }

    void TearDown() override
    {
        // The page goes first, while the provider is still in place. The provider is then cleared
        // because its lambda captures this fixture, which is about to be destroyed.
        LayoutPage::TearDown();
        sorvane::ScriptHost::setProvider (nullptr);
    }

    RecordingHost host;
};

TEST_F (LayoutPageWithScripts, PageScriptsRunOnceEachInReadingOrder)
{
    skin.files["scripts/main.js"] = "var fromFile = 1;";
    // The last two scripts must leave no call behind: one is disabled, the other depends on a
    // feature name that does not hold here.
    ASSERT_EQ (load (R"x(<page><head>
        <script>var inline = 1;</script>
        <script source="scripts/main.js"/>
        <script disabled="true">var never = 1;</script>
        <script feature="NoSuchSwitch">var neither = 1;</script>
    </head><body onLoad="bodyLoaded()"><block id="a" onLoad="blockLoaded()"/></body></page>)x"),
               0);

    // The context and its prelude come first; the inline script runs with the styles, once;
    // onLoad texts run as their elements are built, the body's last.
    const std::vector<juce::String> expected {
        "run env: var operating_system = 'windows';",
        "sync : var inline = 1;",
        "sync onLoad: blockLoaded()",
        "run scripts/main.js: var fromFile = 1;",
        "sync onLoad: bodyLoaded()",
        "pageComplete",
    };
    EXPECT_EQ (host.calls, expected);
}

TEST_F (LayoutPageWithScripts, APageWithoutAHeadRunsNoPrelude)
{
    ASSERT_EQ (load ("<page><body><block id=\"a\"/></body></page>"), 0);
    // Even the environment line seen in the test above is missing, so a head is what brings it in.
    EXPECT_EQ (host.calls, std::vector<juce::String> ({ "pageComplete" }));
}

TEST_F (LayoutPageWithScripts, TheDefaultCaseIsShownThroughTheScriptManager)
{
    // In "mode" the default B comes after A, so showing it takes a switch; in "other" the default
    // C is the only case.
    ASSERT_EQ (load (R"x(<page><body>
        <block id="A" switchId="mode" switchCaseId="a"/>
        <block id="B" switchId="mode" switchCaseId="b" defaultCase="true"/>
        <block id="C" switchId="other" switchCaseId="c" defaultCase="true"/>
    </body></page>)x"),
               0);
    EXPECT_NE (std::find (host.calls.begin(), host.calls.end(), "switch mode to b"), host.calls.end());
    EXPECT_EQ (std::find (host.calls.begin(), host.calls.end(), "switch other to c"), host.calls.end())
        << "a default case already shown needs no switch";
}

TEST_F (LayoutPageWithScripts, ComponentsAreHeardAndAReloadResetsTheScripts)
{
    ASSERT_EQ (load (R"x(<page><body><block id="plain"/><block id="sized" onResized="resized()"/></body></page>)x"), 0);
    auto* plain = find ("plain");
    auto* sized = find ("sized");
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (sized, nullptr);

    // Every component's mouse events reach the script manager; only components with a
    // resize or visibility handler tell it of their bounds.
    host.listeners.heard.clear();
    // One event at position zero serves both components; it is converted to the second one's
    // coordinates before being sent there.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, plain, plain, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                  false);
    plain->mouseEnter (event);
    sized->mouseEnter (event.getEventRelativeTo (sized));
    // Both sizes really change, since JUCE reports a resize only then; "plain" has no onResized
    // and so stays out of the list.
    plain->setSize (plain->getWidth() + 5, plain->getHeight() + 5);
    sized->setSize (sized->getWidth() + 5, sized->getHeight() + 5);
    EXPECT_EQ (host.listeners.heard, std::vector<juce::String> ({ "enter plain", "enter sized", "resized sized" }));

    // Drops the calls of the first load, so that front() below is the first call of the reload.
    host.calls.clear();
    EXPECT_FALSE (layout().reloadSkin (true, true, true, -1, true));
    ASSERT_FALSE (host.calls.empty());
    EXPECT_EQ (host.calls.front(), "resetScripts");
    EXPECT_EQ (host.calls.back(), "pageComplete");
    EXPECT_EQ (layout().getKeyHandler(), &host.listeners);
}

TEST_F (LayoutPageWithScripts, TheAliasTranslatorReachesTheScriptManager)
{
    struct NoAliases : control::AliasTranslator
    {
        bool textToAddress (const juce::String&, control::ControlAddress&) override { return false; }
        juce::String addressToText (const control::ControlAddress&) override { return {}; }
    } aliases;
    layout().setAliasResolver (&aliases);
    EXPECT_EQ (host.translator, &aliases);
    // The translator is a local object, so it has to be detached before the test returns.
    layout().setAliasResolver (nullptr);
    EXPECT_EQ (host.translator, nullptr);
}
} // namespace sorvane_page_test
