/*
 * Checks the layout debug window against a small skin kept in a map of strings, so that no skin
 * file is read from disk. The fixture clears the shared managers, fills the map and registers a
 * recording command target; a test then loads the page if it needs one and makes the window. Lists
 * stay empty until the window is told of a page load, either by the test or by the layout manager
 * that owns the debug tools. Clicks and commands travel through posted messages, so the tests pump
 * the message queue before they look at the recorded ids or the enable map.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutDebugTools.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/SkinManager.h"
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/scripting/DebugBodyProxyComponent.h"
#include "skin/scripting/LayoutDebugWindow.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace layout_debug_window_test
{
using sorvane::LayoutDebugWindow;
using sorvane::LayoutManager;
using sorvane::StyleSourceOptionComponent;

/** Takes the layout manager's commands and records the ones performed. */
struct RecordingTarget : juce::ApplicationCommandTarget
{
    // Ends the command chain here, so a command this target does not list has nowhere else to go.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        // The manager finds a target for an id by asking for this list, so an id left out would
        // not reach perform. The range holds the reload commands 0x2001 to 0x2003 and the debug
        // switch's 0x2005 and 0x2006.
        for (int id = 0x2001; id <= 0x2006; ++id)
            ids.add (id);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo (juce::String::toHexString (id), {}, "test", 0);
    }
    bool perform (const InvocationInfo& info) override
    {
        // Nothing is carried out beyond noting the id. A reload command sent through this target
        // therefore leaves the page and its rows as they are, which lets a test go on using them.
        performed.push_back (info.commandID);
        return true;
    }

    // Ids in the order they were performed. Nothing clears it during a test, so later expectations
    // include the earlier commands.
    std::vector<int> performed;
};

constexpr const char* programPage = R"x(<application><head>
    <style source="a.xml"/><style source="b.xml" enable="0"/>
    <style><box width="300" height="200"/><topBox x="20" y="10" width="100" height="50"/></style></head>
    <body class="box"><block id="top" class="topBox"/><block source="module.xml"/></body></application>)x";

/** The program's page in a skin held in memory, the skin manager's built-in skin, loaded by
    the process-wide layout manager; the window under test inspects that manager. */
class DebugWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sorvane::installWidgetPlugins();
        // The managers are process-wide, so instances left by an earlier test go first and this
        // one starts from fresh ones.
        deleteAll();
        files["manifest.xml"] = "<manifest><name>Test</name></manifest>";
        files["application.xml"] = programPage;
        files["a.xml"] = "<sheet><head><style><one x=\"1\"/></style></head></sheet>";
        files["b.xml"] = "<sheet><head><style><two x=\"2\"/></style></head></sheet>";
        files["module.xml"] = "<module><body><block id=\"fromModule\"/></body></module>";
        // Registering asks the target for its ids and their info. Making it the first target then
        // sends invocations to it, whatever has the focus.
        commands.registerAllCommandsForTarget (&target);
        commands.setFirstCommandTarget (&target);
    }

    void TearDown() override
    {
        // The window holds on to the layout manager it was given, so it goes before that manager
        // is deleted. The provider is static and would otherwise stay installed for the next test.
        window.reset();
        sorvane::LayoutDebugTools::setProvider (nullptr);
        deleteAll();
    }

    static void deleteAll()
    {
        LayoutManager::deleteInstance();
        sorvane::LookAndFeelCache::deleteInstance();
    }

    static LayoutManager& layout() { return LayoutManager::getInstance(); }

    void loadProgramPage()
    {
        auto& skins = sorvane::SkinManager::getInstance();
        // The loader looks names up in the fixture's map when it is called, with backslashes
        // turned into slashes so that either separator finds the entry. An unknown name and an
        // empty text both give size 0 and null. The returned pointer refers to the string inside
        // the map, so an entry must not be changed while its data is in use.
        skins.setBuiltInSource (std::make_unique<sorvane::SkinSourceBinaryData> ("", [this] (const juce::String& name, int& size) -> const void* {
            const auto found = files.find (name.replaceCharacter ('\\', '/'));
            size = found != files.end() ? (int) found->second.size() : 0;
            return size > 0 ? found->second.data() : nullptr;
        }));
        // Zero is the result for a page that loaded. A failing ASSERT leaves this helper but not
        // the test that called it, so the test's later checks still run.
        ASSERT_EQ (layout().loadPage (skins.getBuiltInSource(), 0, true, false, true, nullptr), 0);
    }

    // Passing false gives the window a null command manager; the target stays registered and would
    // still record a command that got through.
    void makeWindow (bool withCommands = true)
    {
        window = std::make_unique<LayoutDebugWindow> (layout(), withCommands ? &commands : nullptr);
    }

    /** The row component the list shows for the row, after the list refreshed. */
    static StyleSourceOptionComponent* rowOf (juce::ListBox& list, int row)
    {
        // A ListBox makes components just for the rows in view, so it needs a size first. At a row
        // height of 20, a height of 200 has room for ten rows, more than these lists hold. The
        // result is null for a row out of view or of another type, and the list keeps ownership of
        // it.
        list.setBounds (0, 0, 300, 200);
        list.updateContent();
        return dynamic_cast<StyleSourceOptionComponent*> (list.getComponentForRowNumber (row));
    }

    static std::vector<std::pair<std::string, bool>> rowsOf (juce::ListBox& list)
    {
        // A row without a component is skipped, which makes the result shorter than expected and
        // fails the comparison.
        std::vector<std::pair<std::string, bool>> rows;
        for (int i = 0; i < list.getModel()->getNumRows(); ++i)
            if (auto* row = rowOf (list, i))
                rows.emplace_back (row->getDisplayText().toStdString(), row->getToggle().getToggleState());
        return rows;
    }

    std::vector<int> performedAfterPump()
    {
        // Runs the posted clicks and the commands they post in turn. The result is a copy of the
        // whole record since the test began, not just what this pump added.
        quelbrane_testing::flushPostedMessages (3);
        return target.performed;
    }

    std::map<juce::String, std::string> files;
    RecordingTarget target;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<LayoutDebugWindow> window;
};

//==============================================================================
TEST_F (DebugWindow, ItsOwnInterfaceIsACompiledInPageFilledWithItsComponents)
{
    makeWindow();
    auto& own = window->getDebugLayoutManager();
    EXPECT_TRUE (own.isSecondary());
    auto* root = own.getRootComponent();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getWidth(), 850);
    EXPECT_EQ (root->getHeight(), 700);

    // Pairs an element id of the window's own page with the component the window should have put
    // there.
    const std::vector<std::pair<const char*, juce::Component*>> named {
        { "reloadLayoutAndStyle", &window->getReloadLayoutAndStyleButton() },
        { "reloadLayout", &window->getReloadLayoutButton() },
        { "reloadStyle", &window->getReloadStyleButton() },
        { "leftPanel", &window->getTabs() },
        { "rightPanel", &window->getSourceView() }
    };
    for (const auto& [id, component] : named)
    {
        // The element must hold that very object, not one like it, and isParentOf accepts it at
        // any depth below the root.
        auto* holder = dynamic_cast<sorvane::LayoutComponent*> (own.getComponent (id, false));
        ASSERT_NE (holder, nullptr) << id;
        EXPECT_EQ (holder->getContent(), component) << id;
        EXPECT_TRUE (root->isParentOf (component)) << id;
    }
    EXPECT_EQ (layout().getComponent ("leftPanel", false), nullptr) << "the program's page does not list them";

    auto* left = own.getComponent ("leftPanel", false);
    auto* right = own.getComponent ("rightPanel", false);
    // Of 850 pixels, 30% is 255, which leaves 595 for the right panel. The height is 700 - 40 =
    // 660. Bounds are relative to the parent, so y is 0 here and the toolbar's 40 shows up in the
    // parent's position below.
    EXPECT_EQ (left->getBounds(), juce::Rectangle<int> (0, 0, 255, 660)) << "30% of the window beside the toolbar's 40";
    EXPECT_EQ (right->getX(), 255);
    EXPECT_EQ (right->getWidth(), 595);
    EXPECT_EQ (left->getParentComponent()->getY(), 40);
    EXPECT_EQ (window->getReloadLayoutAndStyleButton().getButtonText(), "Reload Layout and Style");
    EXPECT_EQ (window->getReloadLayoutButton().getButtonText(), "Reload Layout");
    EXPECT_EQ (window->getReloadStyleButton().getButtonText(), "Reload Style");
    EXPECT_GT (window->getReloadLayoutButton().getWidth(), 0);
}

TEST_F (DebugWindow, TheTabsAndTheSourceViewStartAsTheyShould)
{
    makeWindow();
    auto& tabs = window->getTabs();
    // Named "tabs" by the window, then after the element it fills, as every registered component is.
    EXPECT_EQ (tabs.getName(), "leftPanel");
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "structure", "style", "watch" }));
    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i), juce::Colour (0xff555555));
    EXPECT_EQ (tabs.getTabContentComponent (0), &window->getStructureList());
    EXPECT_EQ (tabs.getTabContentComponent (1), &window->getStyleList());
    EXPECT_EQ (tabs.getTabContentComponent (2), &window->getWatchPage());
    EXPECT_EQ (window->getStructureList().getRowHeight(), 20);
    EXPECT_EQ (window->getStyleList().getRowHeight(), 20);
    EXPECT_EQ (window->getDebugSwitch().getButtonText(), "Enable debug mode");
    EXPECT_EQ (window->getDebugSwitch().getParentComponent(), &window->getWatchPage());
    EXPECT_EQ (window->getPropertyPanel().getParentComponent(), &window->getWatchPage());
    EXPECT_TRUE (window->getPropertyPanel().isVisible());
    // With nothing clicked yet, no component is shown and the source view still holds the banner.
    EXPECT_EQ (window->getShownComponent(), nullptr);
    EXPECT_EQ (window->getSourceDocument().getAllContent(), LayoutDebugWindow::getBanner());
    EXPECT_TRUE (window->getSourceDocument().getAllContent().startsWith ("/*"));
}

TEST_F (DebugWindow, BeforeTheFirstPageLoadBothListsAreEmptyAfterItTheyShowTheManagersLists)
{
    loadProgramPage();
    makeWindow();
    // The page was loaded before the window existed, and the window does not catch up by itself.
    // It counts as loaded, and its models report rows, once pageLoaded is called.
    EXPECT_FALSE (window->isPageLoaded());
    EXPECT_EQ (window->getStructureList().getModel()->getNumRows(), 0);
    EXPECT_EQ (window->getStyleList().getModel()->getNumRows(), 0);

    window->pageLoaded();
    EXPECT_TRUE (window->isPageLoaded());
    // Pairs of display text and switch state. The disabled b.xml is still listed, with its switch
    // off, so that it can be turned on from the list.
    const std::vector<std::pair<std::string, bool>> structure { { "[root]", true }, { "module.xml", true } };
    EXPECT_EQ (rowsOf (window->getStructureList()), structure);
    const std::vector<std::pair<std::string, bool>> style { { "[root]", true }, { "a.xml", true }, { "b.xml", false } };
    EXPECT_EQ (rowsOf (window->getStyleList()), style);
    EXPECT_EQ (rowOf (window->getStyleList(), 1)->getKey(), "a.xml");
    EXPECT_EQ (rowOf (window->getStyleList(), 0)->getKey(), "");
}

TEST_F (DebugWindow, TheProgramsManagerTellsItsDebugWindowOfEachPageLoad)
{
    sorvane::installLayoutDebugTools();
    juce::ResizableWindow mainWindow ("page", false);
    mainWindow.setSize (300, 200);
    // The tools are installed before setUp asks for them, and setUp runs before the load. The
    // debug window thus exists when the page arrives and is told of it without the test calling
    // pageLoaded.
    layout().setUp (&mainWindow, nullptr, 0, 0, true, false);
    loadProgramPage();
    auto* tools = layout().getDebugTools();
    ASSERT_NE (tools, nullptr);
    auto* proxy = dynamic_cast<sorvane::DebugBodyProxyComponent*> (&tools->getBodyProxy());
    ASSERT_NE (proxy, nullptr);
    // The proxy takes the place of the page as the main window's content and holds the page's root
    // as its body.
    EXPECT_EQ (mainWindow.getContentComponent(), proxy);
    EXPECT_EQ (proxy->getBody(), layout().getRootComponent());

    auto* debugWindow = proxy->getOverlay().getWindow();
    ASSERT_NE (debugWindow, nullptr);
    EXPECT_TRUE (debugWindow->isPageLoaded());
    EXPECT_EQ (debugWindow->getStructureList().getModel()->getNumRows(), 2);

    // These go straight to the layout manager, not through the fixture's command manager, so they
    // really take effect: 0x2005 shows the overlay and 0x2006 hides it.
    for (auto [command, tracking] : { std::pair { 0x2005, true }, std::pair { 0x2006, false } })
    {
        juce::ApplicationCommandTarget::InvocationInfo info (command);
        EXPECT_TRUE (layout().perform (info));
        EXPECT_EQ (proxy->getOverlay().isVisible(), tracking);
    }

    // A click on the page through the overlay fills the property panel.
    auto* top = dynamic_cast<sorvane::LayoutComponent*> (layout().getComponent ("top", false));
    ASSERT_NE (top, nullptr);
    ASSERT_EQ (top->getBounds(), juce::Rectangle<int> (20, 10, 100, 50));
    auto& overlay = proxy->getOverlay();
    // The block covers x 20 to 120 and y 10 to 60, so (30, 20) lies inside it. The overlay is
    // hidden again after the loop, which does not matter because mouseDown is called directly.
    const juce::Point<float> onTop (30.0f, 20.0f);
    const auto now = juce::Time::getCurrentTime();
    overlay.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), onTop, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, &overlay, &overlay, now, onTop, now, 1, false));
    EXPECT_EQ (debugWindow->getShownComponent(), top);
    auto* idRow = dynamic_cast<sorvane::ComponentTextProperty*> (debugWindow->getPropertyPanel().findRow ("general", "ID"));
    ASSERT_NE (idRow, nullptr);
    EXPECT_EQ (idRow->getText(), "top");

    // A reload builds a new body into the same proxy, and the panel lets the old one go.
    EXPECT_FALSE (layout().reloadSkin (true, false, true, -1, true));
    EXPECT_EQ (proxy->getBody(), layout().getRootComponent());
    // The old body's components are gone by now, so the panel must not keep pointing at one, and
    // top must not be used from here on.
    EXPECT_EQ (debugWindow->getShownComponent(), nullptr);
    // Setting up again with the debug argument false drops the tools while the main window still
    // exists.
    layout().setUp (&mainWindow, nullptr, 0, 0, false, false);
    EXPECT_EQ (layout().getDebugTools(), nullptr);
}

TEST_F (DebugWindow, ClickingTheMainPageRowShowsTheMainPagesText)
{
    loadProgramPage();
    makeWindow();
    window->pageLoaded();
    auto* rootRow = rowOf (window->getStructureList(), 0);
    ASSERT_NE (rootRow, nullptr);
    // A mouse up on the row stands for the click; the row reports its key to the window, which
    // looks up the source's text.
    rootRow->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                        0.0f, rootRow, rootRow, juce::Time::getCurrentTime(), {},
                                        juce::Time::getCurrentTime(), 1, false));
    // The view shows the file as stored, character for character, rather than text rebuilt from
    // the parsed page.
    EXPECT_EQ (window->getSourceDocument().getAllContent(), juce::String (programPage));

    // Calls the listener method that a row click ends in, here for a module instead of the main
    // page.
    window->styleSourceClicked ("module.xml");
    EXPECT_EQ (window->getSourceDocument().getAllContent(), juce::String (files["module.xml"]));
}

TEST_F (DebugWindow, WithoutASkinSourceAClickEmptiesTheSourceView)
{
    // No page is loaded, so there is no source to read from. The view starts with the banner, so
    // an empty document shows that the click replaced it.
    makeWindow();
    window->styleSourceClicked ("");
    EXPECT_TRUE (window->getSourceDocument().getAllContent().isEmpty());
}

//==============================================================================
struct CommandCase
{
    const char* name;
    // A function rather than a button, because the cases are built before a window exists. The
    // lambdas capture nothing, so they convert to this pointer type.
    juce::Button& (*button) (LayoutDebugWindow&);
    int command;
};

// Lets GoogleTest print the case by name instead of as raw bytes. It is found through the type's
// namespace, so it has to stay beside CommandCase.
void PrintTo (const CommandCase& c, std::ostream* os) { *os << c.name; }

class DebugWindowButtons : public DebugWindow, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P (DebugWindowButtons, SendTheirCommandOncePerClickAsynchronously)
{
    makeWindow();
    auto& button = GetParam().button (*window);
    // The handler is called directly first, then the button is clicked for real. For 0x2001 the
    // record goes from empty to one entry after the pump, then to two after the click; a button
    // wired up twice would give three.
    window->buttonClicked (&button);
    EXPECT_TRUE (target.performed.empty()) << "sent asynchronously";
    EXPECT_EQ (performedAfterPump(), std::vector<int> { GetParam().command });
    button.triggerClick();
    EXPECT_EQ (performedAfterPump(), (std::vector<int> { GetParam().command, GetParam().command }));
}

// The name function makes the suffix of each test's name, so the names have to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (
    Commands, DebugWindowButtons,
    ::testing::Values (
        CommandCase { "ReloadLayoutAndStyle", [] (LayoutDebugWindow& w) -> juce::Button& { return w.getReloadLayoutAndStyleButton(); }, 0x2001 },
        CommandCase { "ReloadLayout", [] (LayoutDebugWindow& w) -> juce::Button& { return w.getReloadLayoutButton(); }, 0x2002 },
        CommandCase { "ReloadStyle", [] (LayoutDebugWindow& w) -> juce::Button& { return w.getReloadStyleButton(); }, 0x2003 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DebugWindow, TheDebugSwitchSendsEnableWhenTurnedOnAndDisableWhenTurnedOff)
{
    makeWindow();
    auto& debugSwitch = window->getDebugSwitch();
    // triggerClick posts the click, so the toggle state changes during the pump and not here. The
    // command follows the new state: on sends 0x2005, off sends 0x2006.
    debugSwitch.triggerClick();
    EXPECT_EQ (performedAfterPump(), std::vector<int> { 0x2005 });
    EXPECT_TRUE (debugSwitch.getToggleState());
    debugSwitch.triggerClick();
    EXPECT_EQ (performedAfterPump(), (std::vector<int> { 0x2005, 0x2006 }));
}

TEST_F (DebugWindow, WithoutACommandManagerButtonsAndSwitchesChangeOnlyTheEnableMap)
{
    loadProgramPage();
    makeWindow (false);
    window->pageLoaded();
    window->getReloadLayoutAndStyleButton().triggerClick();
    window->getDebugSwitch().triggerClick();
    auto* row = rowOf (window->getStyleList(), 1);
    ASSERT_NE (row, nullptr);
    row->getToggle().triggerClick();
    // The pump comes before the look at the map, because the three clicks above are still waiting
    // until then.
    EXPECT_TRUE (performedAfterPump().empty());
    // Starts with the opposite of the expected value, so the false below must come from the map.
    bool enabled = true;
    ASSERT_TRUE (layout().findStyleSourceEnabled ("a.xml", enabled));
    EXPECT_FALSE (enabled);
}

TEST_F (DebugWindow, TogglingAStyleSourceStoresItsStateAndReloadsTheStyles)
{
    loadProgramPage();
    makeWindow();
    window->pageLoaded();
    // Row 2 is b.xml, which the page disables, so the click turns it on.
    auto* row = rowOf (window->getStyleList(), 2);
    ASSERT_NE (row, nullptr);
    ASSERT_EQ (row->getKey(), "b.xml");
    row->getToggle().triggerClick();
    quelbrane_testing::flushPostedMessages (2);
    bool enabled = false;
    ASSERT_TRUE (layout().findStyleSourceEnabled ("b.xml", enabled));
    EXPECT_TRUE (enabled);
    // The command goes to the recording target, so no reload happens and the stored state seen
    // above comes from the toggle itself.
    EXPECT_EQ (performedAfterPump(), std::vector<int> { 0x2003 });

    // A structure row's switch sends the reload too.
    auto* structureRow = rowOf (window->getStructureList(), 1);
    ASSERT_NE (structureRow, nullptr);
    structureRow->getToggle().triggerClick();
    EXPECT_EQ (performedAfterPump(), (std::vector<int> { 0x2003, 0x2003 }));
}

TEST_F (DebugWindow, ResizingTheTabsLaysOutTheLeftPanel)
{
    makeWindow();
    window->getTabs().setSize (300, 500);
    // From tabs of 300 by 500: one pixel is left at either side, so the width is 298, and the
    // panel runs from y 30 to one pixel above the bottom, 500 - 30 - 1 = 469.
    const juce::Rectangle<int> panel (1, 30, 298, 469);
    EXPECT_EQ (window->getStructureList().getBounds(), panel);
    EXPECT_EQ (window->getStyleList().getBounds(), panel);
    EXPECT_EQ (window->getDebugSwitch().getBounds(), juce::Rectangle<int> (1, 0, 298, 20));
    EXPECT_EQ (window->getPropertyPanel().getBounds(), panel);

    // A list resized alone changes nothing else.
    window->getStyleList().setSize (10, 10);
    EXPECT_EQ (window->getStructureList().getBounds(), panel);
    EXPECT_EQ (window->getDebugSwitch().getBounds(), juce::Rectangle<int> (1, 0, 298, 20));
}

TEST_F (DebugWindow, ARowHandedOnToAnotherEntryTakesItsKeyTextAndState)
{
    loadProgramPage();
    makeWindow();
    window->pageLoaded();
    auto& model = *window->getStyleList().getModel();
    // The model is asked directly, without a list box, so the test owns the row it gets. Passing
    // null makes a new one.
    auto* first = dynamic_cast<StyleSourceOptionComponent*> (model.refreshComponentForRow (1, false, nullptr));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getKey(), "a.xml");
    // A component handed in is refilled and returned, as the list does when it scrolls. Text, key
    // and switch must all change, or a click would act on the previous entry.
    auto* reused = model.refreshComponentForRow (2, false, first);
    EXPECT_EQ (reused, first);
    EXPECT_EQ (first->getKey(), "b.xml");
    EXPECT_EQ (first->getDisplayText(), "b.xml");
    EXPECT_FALSE (first->getToggle().getToggleState());
    // The rows are 0 to 2, so 3 has no entry. The model then frees the component it was given,
    // which ends the test's ownership; first must not be used afterwards.
    EXPECT_EQ (model.refreshComponentForRow (3, false, first), nullptr) << "beyond the rows the row is deleted";
}

//==============================================================================
/** Tells what it hears, and may delete the row it hears from. */
struct RowListener : StyleSourceOptionComponent::StyleSourceListener
{
    RowListener (std::vector<std::string>& heardBy, std::string listenerName) : heard (heardBy), name (std::move (listenerName)) {}
    void styleSourceToggled (StyleSourceOptionComponent& row) override
    {
        // The key is read before the row may be deleted, since the reference is dead after the
        // reset.
        heard.push_back (name + " toggled " + row.getKey().toStdString());
        if (deletes != nullptr)
            deletes->reset();
    }
    // The key arrives by value, so it outlives the row it came from.
    void styleSourceClicked (juce::String key) override
    {
        heard.push_back (name + " clicked " + key.toStdString());
        if (deletes != nullptr)
            deletes->reset();
    }

    // Shared by the listeners of one test, so that the order between them is recorded too.
    std::vector<std::string>& heard;
    std::string name;
    // The owner of the row to delete on the next call, or null to leave the row alone.
    std::unique_ptr<StyleSourceOptionComponent>* deletes = nullptr;
};

TEST (StyleSourceOption, ListenersHearTheLastAddedFirstAndStopWhenTheRowIsDeleted)
{
    std::vector<std::string> heard;
    RowListener first (heard, "first"), second (heard, "second");
    auto row = std::make_unique<StyleSourceOptionComponent> ("k.xml", "k.xml", &first, false);
    row->addListener (&second);
    // Adding the same listener again has no effect: each event below is heard once by second.
    row->addListener (&second);
    row->getToggle().triggerClick();
    quelbrane_testing::flushPostedMessages (2);
    row->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    row.get(), row.get(), juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                    false));
    EXPECT_EQ (heard, (std::vector<std::string> { "second toggled k.xml", "first toggled k.xml", "second clicked k.xml",
                                                 "first clicked k.xml" }));

    heard.clear();
    // The last added listener hears the toggle first and deletes the row in the middle of the
    // round. The row has to notice this and neither call first nor touch its own members again.
    second.deletes = &row;
    row->getToggle().triggerClick();
    quelbrane_testing::flushPostedMessages (2);
    EXPECT_EQ (row, nullptr);
    EXPECT_EQ (heard, std::vector<std::string> { "second toggled k.xml" });
}

TEST (StyleSourceOption, PaintsItsTextBesideTheSwitchOnWhiteWithALineBelow)
{
    // A row may have no listener at all.
    StyleSourceOptionComponent row ("", "[root]", nullptr, true);
    row.setSize (300, 20);
    // The switch takes the right 100 of the 300 pixels, from x 200, with one pixel free above and
    // below: 20 - 2 = 18.
    EXPECT_EQ (row.getToggle().getBounds(), juce::Rectangle<int> (200, 1, 100, 18));
    EXPECT_EQ (row.getToggle().getButtonText(), "enable");
    EXPECT_TRUE (row.getToggle().getToggleState());

    // The image starts out transparent, so a white pixel must have been painted.
    juce::Image image (juce::Image::ARGB, 300, 20, true);
    {
        // The graphics context ends with this block, so the drawing is complete before the pixels
        // are read.
        juce::Graphics g (image);
        row.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (2, 5), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (150, 19), juce::Colour (0xffd3d3d3));
    int dark = 0;
    // The text area starts at 20 + 6 = 26 and the scan stops at 190, short of the switch. Row 19
    // is left out because it holds the line. Glyph shapes depend on the font, so a small count of
    // dark pixels is enough.
    for (int y = 0; y < 19; ++y)
        for (int x = 26; x < 190; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ++dark;
    EXPECT_GT (dark, 10) << "the text is drawn from x = height + 6";
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 26; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::white) << x << "," << y;
}
} // namespace layout_debug_window_test
