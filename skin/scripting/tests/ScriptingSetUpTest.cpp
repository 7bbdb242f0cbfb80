/*
 * Loads small pages held in memory and checks that their scripts, load handlers, mouse handlers
 * and key handlers run in the one script manager that installScripting connects to the layout
 * manager. Most tests load a page, cause an event or a reload, and then read script variables back
 * through evaluate. The others cover the ends of the lifetime: a reload, the script manager going
 * before the page, and scripting being uninstalled.
 */
#include "skin/scripting/tests/ScriptedPageTestSupport.h"
#include "skin/scripting/DeveloperConsole.h"

#include <mutex>

namespace scripting_set_up_test
{
using sorvane::GuiActionManager;
using sorvane::LayoutManager;

/** A page in memory, loaded by a layout manager set up with scripting. */
class ScriptedPage : public scripted_page_testing::ScriptedPageFixture
{
protected:
    // The base SetUp comes first because it deletes the old script manager; a writer set earlier
    // would go with it.
    void SetUp() override
    {
        ScriptedPageFixture::SetUp();
        GuiActionManager::getInstance().setConsoleWriter ([this] (const juce::String& text, int)
                                                          {
                                                              // Guards console against writer calls from more than
                                                              // one thread.
                                                              const std::lock_guard<std::mutex> hold (lock);
                                                              console.add (text);
                                                          });
    }

    // Runs code and returns its value as text. The result is read as soon as the call returns, so
    // the script must have finished by then. The returned code is dropped: a script that could not
    // run gives an empty string.
    juce::String evaluate (const juce::String& code)
    {
        juce::String result;
        GuiActionManager::getInstance().executeScript (code, result, {}, 0, true);
        return result;
    }

    std::mutex lock;
    juce::StringArray console;
};

TEST_F (ScriptedPage, ThePagesScriptsRunInTheScriptManager)
{
    files["main.js"] = "var fromFile = 'file';";
    // The inline script counts its own runs: the first sets 1 and a second would make it 10, so a
    // double run cannot pass unnoticed.
    ASSERT_EQ (load (R"x(<page><head><script>var inline = (typeof inline === 'undefined') ? 1 : inline * 10;</script>
        <script source="main.js"/></head>
        <body onLoad="var bodyLoaded = operating_system;"><block id="a"/></body></page>)x"),
               0);

    EXPECT_EQ (LayoutManager::getInstance().getActionManager(), &GuiActionManager::getInstance());
    EXPECT_EQ (evaluate ("fromFile"), "file");
    EXPECT_EQ (evaluate ("bodyLoaded"), "windows");
    EXPECT_EQ (evaluate ("inline"), "1") << "an inline head script runs once per load";
}

TEST_F (ScriptedPage, PagesGetTheGlobalScriptFunctions)
{
    ASSERT_EQ (load (R"x(<page><head/><body/></page>)x"), 0);
    EXPECT_EQ (evaluate ("typeof setTimeout"), "function");
    EXPECT_EQ (evaluate ("typeof help"), "function");
}

TEST_F (ScriptedPage, APageWithoutAHeadRunsNoScript)
{
    ASSERT_EQ (load (R"x(<page><body onLoad="var loaded = 1;"><block id="a"/></body></page>)x"), 0);
    juce::String result = "unchanged";
    // typeof on an undeclared name is no error in JavaScript, so -1 here means that the code did
    // not run at all, not that loaded is missing. The preset text shows that result is left alone
    // in that case.
    EXPECT_EQ (GuiActionManager::getInstance().executeScript ("typeof loaded", result, {}, 0, true), -1);
    EXPECT_EQ (result, "unchanged");
}

TEST_F (ScriptedPage, AnElementsOnLoadRunsOnTheFirstLoad)
{
    ASSERT_EQ (load (R"x(<page><head/><body><block id="a" onLoad="var blockLoaded = operating_system;"/></body></page>)x"), 0);
    EXPECT_EQ (evaluate ("blockLoaded"), "windows");
}

TEST_F (ScriptedPage, AReloadStartsTheScriptsAfresh)
{
    // none.js is not in files, so its lookup gives null; the page still loads with 0.
    ASSERT_EQ (load (R"x(<page><head><script source="none.js"/></head><body><block id="a"/></body></page>)x"), 0);
    evaluate ("var left = 1;");
    EXPECT_EQ (evaluate ("typeof left"), "number");
    // The false does not mean that nothing was reloaded, since the variable set before is gone
    // afterwards.
    EXPECT_FALSE (LayoutManager::getInstance().reloadSkin (true, true, true, -1, true));
    EXPECT_EQ (evaluate ("typeof left"), "undefined");
}

TEST_F (ScriptedPage, ADefaultCaseIsShownOnceThePageIsBuilt)
{
    ASSERT_EQ (load (R"x(<page><head/><body>
        <block id="A" switchId="mode" switchCaseId="a"/>
        <block id="B" switchId="mode" switchCaseId="b" defaultCase="true"/>
    </body></page>)x"),
               0);
    // The state holds the switchCaseId of the block marked as default, "b", and not its component
    // id, "B".
    EXPECT_EQ (LayoutManager::getInstance().getSwitchStates().at ("mode"), "b");
}

TEST_F (ScriptedPage, AClickHandlerRunsInTheScriptManager)
{
    ASSERT_EQ (load (R"x(<page><head/><body><block id="a" onMouseEnter="var entered = 'yes';"/></body></page>)x"), 0);
    auto* a = dynamic_cast<sorvane::LayoutComponent*> (LayoutManager::getInstance().getComponent ("a", false));
    ASSERT_NE (a, nullptr);
    const auto now = juce::Time::getCurrentTime();
    // The event is built by hand and given straight to the component, so the test needs no window
    // and no real mouse.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, a, a, now, {}, now, 1, false);
    a->mouseEnter (event);
    // The handler runs asynchronously, before any later job.
    EXPECT_EQ (evaluate ("entered"), "yes");
}

TEST_F (ScriptedPage, TheScriptManagerGoingFirstLeavesThePageWithoutIt)
{
    ASSERT_EQ (load (R"x(<page><head/><body><block id="a" onMouseEnter="x()"/></body></page>)x"), 0);
    // The reverse of the order in TearDown: the script manager goes while the page and its mouse
    // handlers are still there.
    GuiActionManager::deleteInstance();
    EXPECT_EQ (LayoutManager::getInstance().getActionManager(), nullptr);

    auto* a = dynamic_cast<sorvane::LayoutComponent*> (LayoutManager::getInstance().getComponent ("a", false));
    ASSERT_NE (a, nullptr);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, a, a, now, {}, now, 1, false);
    a->mouseEnter (event); // reaches no deleted listener
    EXPECT_FALSE (LayoutManager::getInstance().reloadSkin (true, true, true, -1, true));
}
} // namespace scripting_set_up_test

#include "skin/scripting/ScriptStateRoad.h"

namespace scripting_set_up_test
{
TEST_F (ScriptedPage, KeysReachTheHandlersScriptsRegisterUntilAReload)
{
    ASSERT_EQ (load (R"x(<page><head><script>function onKey (key) { pressed = key; }</script></head><body/></page>)x"), 0);
    // This reference is used again after the reload, so a reload has to empty the script manager
    // and not replace it.
    auto& manager = GuiActionManager::getInstance();
    manager.getStateRoad().registerKeyPressHandler ("ctrl + S", "onKey");

    auto* keys = LayoutManager::getInstance().getKeyHandler();
    ASSERT_EQ (keys, &manager.getKeyListener());
    EXPECT_FALSE (keys->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0), nullptr)) << "keys are never consumed";
    // The handler gets JUCE's own description of the key, so the expected text is built from the
    // same key press instead of being written out.
    EXPECT_EQ (evaluate ("pressed"), juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0).getTextDescription());

    EXPECT_FALSE (LayoutManager::getInstance().reloadSkin (true, true, true, -1, true));
    EXPECT_EQ (manager.getStateRoad().getRegistrySizes().keyPressHandlers, 0);
}
} // namespace scripting_set_up_test

namespace scripting_set_up_test
{
TEST_F (ScriptedPage, AScriptedPageKeepsTheConsoleClosedAndItsReloadReloadsThePage)
{
    ASSERT_EQ (load (R"x(<page><head/><body><block id="first"/></body></page>)x"), 0);
    auto& console = sorvane::DeveloperConsole::getInstance();
    EXPECT_FALSE (console.isAutoShow()) << "problems of the page do not open the console line by line";

    // Changes only the stored file. Calling load here would load the page itself and prove nothing
    // about the hook.
    files["application.xml"] = R"x(<page><head/><body><block id="second"/></body></page>)x";
    console.runReloadSkinHook();
    EXPECT_EQ (find ("first"), nullptr);
    EXPECT_NE (find ("second"), nullptr);
}
} // namespace scripting_set_up_test

namespace scripting_set_up_test
{
// A program that has shut down leaves nothing that makes a script manager again: a layout
// manager set up later in the process (a plug-in opened a second time) would otherwise make
// one bound to the control centre that went with the first program.
TEST (ScriptingUninstall, AfterUninstallingNoScriptManagerIsLeftOrMadeAgain)
{
    // A plain TEST with no fixture, so it installs and uninstalls scripting itself.
    sorvane::installScripting();
    // Asking the host is what makes the script manager; the next line finds it without creating
    // one.
    ASSERT_NE (sorvane::ScriptHost::getOrCreate(), nullptr);
    ASSERT_NE (GuiActionManager::getInstanceWithoutCreating(), nullptr);

    sorvane::uninstallScripting();
    EXPECT_EQ (GuiActionManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (sorvane::ScriptHost::getOrCreate(), nullptr);
    // Looks once more because the getOrCreate call above could have made one.
    EXPECT_EQ (GuiActionManager::getInstanceWithoutCreating(), nullptr);
    // Still set after uninstalling as far as this test knows, and static, so it is cleared for the
    // tests that follow.
    LayoutManager::setComponentPropertySetter (nullptr);
}
} // namespace scripting_set_up_test
