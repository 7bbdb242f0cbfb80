// The pack library's three panels open in windows of their own: titled, dark, fixed in
// size, owning the panel, and only when a panel is there to show.

#include "shell/ProgramSessionParts.h"
#include "shell/tests/EditorTestSupport.h"

#include "testing/MessagePump.h"

namespace collection_panels_desktop_test
{
using quelbrane_program::DesktopCollectionDialogs;

/** Tells when it is deleted, with what it was made from. */
class PanelDouble final : public juce::Component
{
public:
    // The flag is held by reference and set in the destructor, so it must belong to something that
    // outlives the panel; here that is the fixture.
    PanelDouble (bool& deletedFlag, bool extendedPanel, juce::String madeFrom)
        : extended (extendedPanel), text (std::move (madeFrom)), deleted (deletedFlag)
    {
        setSize (320, 200);
    }
    ~PanelDouble() override { deleted = true; }

    const bool extended;
    const juce::String text;

private:
    bool& deleted;
};

struct CollectionPanels : public ::testing::Test
{
    // All three makers are replaced by one that builds a double from the arguments it receives, so
    // a test can read back from the panel what each show call passed on. The maker captures the
    // fixture to reach its deleted flag.
    CollectionPanels() : editorDialogs (quelbrane_program::createStandardDialogs()), dialogs (*editorDialogs)
    {
        const auto maker = [this] (bool extended, const juce::String& text) {
            return std::make_unique<PanelDouble> (deleted, extended, text);
        };
        dialogs.recordDetailsMaker = maker;
        dialogs.packDetailsMaker = maker;
        dialogs.newPackMaker = maker;
    }
    ~CollectionPanels() override
    {
        // Counts down because deleting a window takes it out of the list, which would make an
        // upward loop skip the next one. This clears dialogs left open when an assertion ends a
        // test early, before the flag their panels write to is gone.
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                delete window;
    }

    // Gives the first dialog window with that title, or null when none is open; the caller takes
    // over deleting it.
    static juce::DialogWindow* openWindowTitled (const juce::String& title)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (window->getName() == title)
                    return window;
        return nullptr;
    }

    // Declared before dialogs, which is constructed from a reference to this object: members are
    // built in this order and destroyed in reverse.
    std::unique_ptr<quelbrane_program::EditorDialogs> editorDialogs;
    DesktopCollectionDialogs dialogs;
    bool deleted = false;
};

TEST_F (CollectionPanels, EachPanelOpensInItsOwnWindowThatOwnsIt)
{
    struct Case
    {
        const char* title;
        std::function<void (DesktopCollectionDialogs&)> open;
        bool extended;
        const char* text;
    };
    const Case cases[] = {
        { "Record", [] (DesktopCollectionDialogs& d) { d.showRecordDetails ("take 3"); }, false, "take 3" },
        { "Pack", [] (DesktopCollectionDialogs& d) { d.showPackDetails (true, "42"); }, true, "42" },
        { "New Pack", [] (DesktopCollectionDialogs& d) { d.showNewPackEditor (false); }, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // The previous row's panel left the flag true, so without this reset the ownership check
        // below would pass even if the window did not delete its panel.
        deleted = false;
        c.open (dialogs);
        auto* window = openWindowTitled (c.title);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isVisible());
        EXPECT_FALSE (window->isResizable());
        EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff1f1f1fu));
        auto* panel = dynamic_cast<PanelDouble*> (window->getContentComponent());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->extended, c.extended);
        EXPECT_EQ (panel->text, c.text);
        // The panel pointer dangles from here on, which is why the check reads the fixture's flag
        // and not the panel.
        delete window;
        EXPECT_TRUE (deleted) << "the window owned its panel";
    }
}

TEST_F (CollectionPanels, WithoutAPanelNothingOpens)
{
    // Compares against the count at the start instead of zero, so windows that were already open
    // do not matter.
    const auto before = juce::TopLevelWindow::getNumTopLevelWindows();
    dialogs.packDetailsMaker = nullptr;
    dialogs.showPackDetails (false, "1");
    // Covers the second way to have no panel: the maker exists but returns null, whereas the pack
    // details above had no maker at all. The direct launchPanel call below takes the null panel
    // itself and must return null.
    dialogs.newPackMaker = [] (bool, const juce::String&) { return std::unique_ptr<juce::Component>(); };
    dialogs.showNewPackEditor (true);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), before);
    EXPECT_EQ (DesktopCollectionDialogs::launchPanel ("Pack", nullptr), nullptr);
}
} // namespace collection_panels_desktop_test
