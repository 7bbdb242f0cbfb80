/*
 * Checks that a panel's desktop window state survives from one page load to the next through the
 * program settings. A test loads the page with run, changes it, calls saveState and calls run
 * again; the second layout manager is fresh, so what comes back can only have passed through the
 * settings store. The cases cover a moved window, a placement set by script, a screen that has
 * gone and components deleted before the save. A pointer got from one run must not be used after
 * the next, which deletes the page it belonged to.
 */
#include "skin/core/DesktopPlacement.h"
#include "skin/core/tests/LayoutPageTestSupport.h"

#include "framework/settings/SettingsManager.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace sorvane_page_test
{
constexpr int skinSettingsKey = 0xFF020012;

/** The program's setting that holds the skin engine's own document. */
class SkinSettings : public settings::SettingsProvider
{
public:
    int getNumKeys() const override { return 1; }
    void getKeys (juce::Array<int>& keys) const override { keys.add (skinSettingsKey); }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        if (key == skinSettingsKey)
            registrar.declare ("Sorvane Internal Settings", settings::PropertyValue (juce::String()));
    }
};

/** A page whose panel keeps its window state, loaded by a fresh layout manager over the
    same program settings each time, as from one run to the next. */
class SavedPage : public LayoutPage
{
protected:
    void SetUp() override
    {
        LayoutPage::SetUp();
        // The provider declares the key that the layout manager reads and writes, so it has to be
        // known to the store before run passes the store on.
        store.addProvider (provider);
        skin.files["application.xml"] = R"x(<page><head><style>
            <kept persistantState="true" isOnDesktop="1" x="10" y="10" width="50" height="40"/></style></head>
            <body><block id="panel" class="kept"/><block id="other"/></body></page>)x";
    }

    void TearDown() override
    {
        // The page goes first, while its key is still declared. The display list is static and
        // would otherwise reach into the next test; an empty function brings back the system's own
        // displays.
        LayoutPage::TearDown();
        store.removeProvider (provider);
        sorvane::DesktopPlacement::setDisplayList ({});
    }

    /** A new run: the previous layout manager goes, a new one reads the settings. */
    LayoutComponent* run()
    {
        deleteAll();
        layout().setUp (&window, &store, skinSettingsKey, 0, false, false);
        // Any result but 0 counts as a failed load and gives null, which callers have to check
        // before they use the panel.
        if (layout().loadPage (&skin.source(), 0, true, true, true, nullptr) != 0)
            return nullptr;
        return find ("panel");
    }

    juce::String storedText() const { return store.getValue (skinSettingsKey).getString(); }

    SkinSettings provider;
    settings::SettingsManager store;
    juce::ResizableWindow window { "page", false };
};

sorvane::LayoutPosition pixels (int value)
{
    sorvane::LayoutPosition position;
    position.setFromText (juce::String (value));
    return position;
}

TEST_F (SavedPage, AMovedWindowComesBackWhereItWasLeft)
{
    window.setSize (400, 300);
    auto* panel = run();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isOnDesktop());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (10, 10, 50, 40));

    // As a script moves it: the layout pass keeps a window of mode 1 at its declared place.
    panel->setX (pixels (200), true);
    panel->setY (pixels (210), true);
    panel->setWidth (pixels (70), true);
    panel->setHeight (pixels (80), true);
    ASSERT_EQ (panel->getBounds(), juce::Rectangle<int> (200, 210, 70, 80));
    layout().saveState();
    EXPECT_TRUE (storedText().contains ("panel"));
    EXPECT_FALSE (storedText().contains ("other"));

    panel = run();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isOnDesktop());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (200, 210, 70, 80));
    EXPECT_EQ (panel->desktopBounds, "200 210 70 80");
    layout().clearPage (true, true, true, false);
}

TEST_F (SavedPage, APlacementMadeByScriptIsKeptAcrossRuns)
{
    // The main display is 1600 by 1200 at the origin and the second starts at its right edge, x =
    // 1600. The panel's declared place, 10, 10, lies on the main one, so mode 2 gives it 0, 0,
    // 1600, 1200.
    sorvane::DesktopPlacement::setDisplayList ([] {
        return std::vector<sorvane::DesktopPlacement::Display> { { { 0, 0, 1600, 1200 }, true },
                                                                 { { 1600, 0, 800, 600 }, false } };
    });
    window.setSize (400, 300);
    auto* panel = run();
    ASSERT_NE (panel, nullptr);

    panel->setOnDesktop (2, false);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200));
    // The text keeps the bounds the panel had before it covered the display, and the save has to
    // carry them along with the mode.
    EXPECT_EQ (panel->desktopBounds, "10 10 50 40");
    layout().saveState();

    panel = run();
    ASSERT_NE (panel, nullptr);
    // The skin declares 1, so a 2 can only come from the saved state.
    EXPECT_EQ (panel->describedStyle.isOnDesktop.getValue(), 2);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200)) << "it covers its display again";
    EXPECT_EQ (panel->desktopBounds, "10 10 50 40");
    layout().clearPage (true, true, true, false);
}

/** Moves the panel's window as a script does; the layout pass keeps it there. */
void moveWindow (LayoutComponent& panel, juce::Rectangle<int> bounds)
{
    panel.setX (pixels (bounds.getX()), true);
    panel.setY (pixels (bounds.getY()), true);
    panel.setWidth (pixels (bounds.getWidth()), true);
    panel.setHeight (pixels (bounds.getHeight()), true);
}

std::vector<sorvane::DesktopPlacement::Display> systemDisplays()
{
    std::vector<sorvane::DesktopPlacement::Display> displays;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        displays.push_back ({ display.totalArea, display.isMain, display.userArea });
    return displays;
}

struct GoneScreenCase
{
    const char* what;
    bool systemDisplays;
};

std::ostream& operator<< (std::ostream& out, const GoneScreenCase& c) { return out << c.what; }

class GoneScreen : public SavedPage, public ::testing::WithParamInterface<GoneScreenCase>
{
};

// Saved with a second screen right of the system's main display, restored without it. The
// second screen is an installed one: Xvfb's Xinerama puts every screen at the origin, so a
// server with two screens shows no second display beside the first.
TEST_P (GoneScreen, AWindowLeftOnAScreenThatHasGoneComesBackOnTheMainOne)
{
    const auto system = systemDisplays();
    // A real second display could hold the place where the window was left, and then nothing would
    // have to move.
    if (GetParam().systemDisplays && system.size() != 1)
        GTEST_SKIP() << system.size() << " system displays";
    const auto found = std::find_if (system.begin(), system.end(), [] (const auto& d) { return d.isMain; });
    ASSERT_NE (found, system.end());
    const auto mainDisplay = *found;
    // With a main display 1600 wide at the origin this is x = 1800, inside the second screen,
    // which spans 1600 to 2400.
    const juce::Rectangle<int> onSecond { mainDisplay.totalArea.getRight() + 200, 210, 70, 80 };

    // The display is captured by copy because the installed function stays in place until
    // TearDown, when this test's locals are gone.
    sorvane::DesktopPlacement::setDisplayList ([mainDisplay] {
        return std::vector<sorvane::DesktopPlacement::Display> {
            mainDisplay, { { mainDisplay.totalArea.getRight(), 0, 800, 600 }, false } };
    });
    window.setSize (400, 300);
    auto* panel = run();
    ASSERT_NE (panel, nullptr);
    moveWindow (*panel, onSecond);
    ASSERT_EQ (panel->getBounds(), onSecond);
    layout().saveState();

    if (GetParam().systemDisplays)
        sorvane::DesktopPlacement::setDisplayList ({});
    else
        sorvane::DesktopPlacement::setDisplayList ([mainDisplay] { return std::vector { mainDisplay }; });
    panel = run();
    ASSERT_NE (panel, nullptr);
    // The window is pushed left just until it fits and keeps its y and its size: with a user area
    // ending at 1600, x becomes 1600 - 70 = 1530.
    const juce::Rectangle<int> expected { mainDisplay.getUserArea().getRight() - 70, 210, 70, 80 };
    EXPECT_TRUE (panel->isOnDesktop());
    EXPECT_EQ (panel->getBounds(), expected);
    // The text holds the corrected place too, not the one that was saved.
    EXPECT_EQ (panel->desktopBounds, sorvane::DesktopPlacement::boundsText (expected));
    layout().clearPage (true, true, true, false);
}

INSTANTIATE_TEST_SUITE_P (SavedPage, GoneScreen,
                          ::testing::Values (GoneScreenCase { "the installed main display left", false },
                                             GoneScreenCase { "the system's one display", true }));

struct DeletedSubtreeCase
{
    const char* deleted;
    juce::StringArray gone;
};

std::ostream& operator<< (std::ostream& out, const DeletedSubtreeCase& c) { return out << "deleting " << c.deleted; }

class DeletedSubtree : public SavedPage, public ::testing::WithParamInterface<DeletedSubtreeCase>
{
};

TEST_P (DeletedSubtree, ADeletedComponentsKeptStatesAreNotSaved)
{
    // Replaces the fixture's page before run reads it. The group keeps no state itself but holds
    // two components that do; keptOutside is the one that has to stay.
    skin.files["application.xml"] = R"x(<page><head><style>
        <kept persistantState="true" width="50" height="40"/>
        <keptWindow persistantState="true" isOnDesktop="1" x="10" y="10" width="60" height="30"/></style></head>
        <body><block id="group" width="200" height="100">
            <block id="keptInside" class="kept"/><block id="keptWindow" class="keptWindow"/></block>
        <block id="keptOutside" class="kept"/></body></page>)x";
    window.setSize (400, 300);
    // This page has no panel, so the result of run says nothing; finding keptOutside shows that it
    // loaded.
    run();
    ASSERT_NE (find ("keptOutside"), nullptr);
    auto* deleted = find (GetParam().deleted);
    ASSERT_NE (deleted, nullptr);
    // A desktop component is no JUCE child of group, so deleting the group has to reach it through
    // the layout tree.
    ASSERT_TRUE (find ("keptWindow")->isOnDesktop());

    layout().deleteComponent (deleted, 0);
    for (const auto& id : GetParam().gone)
        ASSERT_EQ (find (id), nullptr) << id;
    layout().saveState();

    const auto text = storedText();
    // Without this a save that wrote nothing would pass the checks below.
    EXPECT_TRUE (text.contains ("keptOutside")) << text;
    for (const auto& id : GetParam().gone)
        EXPECT_FALSE (text.contains (id)) << id;
    layout().clearPage (true, true, true, false);
}

INSTANTIATE_TEST_SUITE_P (SavedPage, DeletedSubtree,
                          ::testing::Values (DeletedSubtreeCase { "group", { "keptInside", "keptWindow" } },
                                             DeletedSubtreeCase { "keptInside", { "keptInside" } },
                                             DeletedSubtreeCase { "keptWindow", { "keptWindow" } }));

TEST_F (SavedPage, NothingSavedLeavesThePageAsTheSkinDeclaresIt)
{
    window.setSize (400, 300);
    auto* panel = run();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (10, 10, 50, 40));
    // Empty text means that no bounds were restored, so the place above is the one from the style.
    EXPECT_TRUE (panel->desktopBounds.isEmpty());
    layout().clearPage (true, true, true, false);
}
} // namespace sorvane_page_test
