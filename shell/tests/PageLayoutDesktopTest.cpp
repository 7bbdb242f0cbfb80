// The built-in page laid out on a real window at the sizes the window tests use: every
// named control that the page shows lies inside the window at 1280 x 800, and grows with
// the window at 2560 x 1440. With QUELBRANE_PAGE_LAYOUT_FILE set, the bounds and bindings
// of those controls are written there as JSON, so the end-to-end scripts click where the
// page really puts them instead of copying its geometry; a control of a side pane that does
// not show at start names its pane, where it is laid out.

#include "shell/tests/EditorTestSupport.h"

#include "database/browser/ColumnBrowserComponent.h"
#include "database/browser/ViewListBoxComponent.h"
#include "shell/LookAndFeelSetUp.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/WidgetPlugins.h"
#include "ui_kit/windows/Window.h"

namespace
{
using editor_testing::EditorRig;

/** The ids the end-to-end scripts click and read. */
juce::StringArray namedControls()
{
    juce::StringArray ids { "tempo", "tempoDown", "tempoUp", "tapTempo", "tempoReset", "quantize", "metronome", "link",
                            "linkPeers", "masterVolume", "masterMeter", "record", "recordTime", "stopAll", "menu",
                            "master-volume", "master-meter", "padEdit-playMode", "padEdit-quantize", "padEdit-gain",
                            "padEdit-pan", "padEdit-pitch", "padEdit-repeat", "padEdit-bpm", "padEdit-halve",
                            "padEdit-double", "padEdit-timeline", "padEdit-attack", "padEdit-decay",
                            "padEdit-sustain", "padEdit-release", "padEdit-resetEnvelope", "master-volumeDb",
                            "stopAllNow", "grid", "strips", "topbar", "sidePanel", "sideTab-pad", "sideTab-fx",
                            "sideTab-shows", "fx-title", "fx-xy", "fx-x", "fx-y", "fx-xText", "fx-yText", "fx-hold", "fx-lock",
                            "fx-rollOn", "fx-rollLength", "fx-rollLengthText", "sideTab-packs", "sideTab-rec",
                            "collection-artwork", "collection-packName", "collection-rename", "collection-delete",
                            "collection-newFromSession", "collection-tab-packs", "collection-tab-files",
                            "collection-browser", "collection-files", "recordings-list", "recordings-selected", "recordings-play",
                            "recordings-stop", "recordings-reveal", "recordings-details", "recordings-delete", "recordings-previewName",
                            "recordings-progress", "dialog-edit", "dialog-button-1", "dialog-button-2",
                            "dialog-button-3" };
    for (int k = 0; k <= 10; ++k)
        ids.add ("fx-slot-" + juce::String (k));
    for (int k = 0; k < 15; ++k)
        ids.add ("fx-preset-" + juce::String (k));
    for (int k = 0; k < 6; ++k)
        ids.add ("fx-roll-" + juce::String (k));
    ids.addArray ({ "ap-start", "ls-start" });
    for (int k = 0; k < 3; ++k)
        ids.add ("ap-model-" + juce::String (k));
    for (int k = 0; k < 4; ++k)
        ids.add ("ls-model-" + juce::String (k));
    static const char* const stripParts[] = { "volume", "meter", "gain", "eqHigh", "eqMid", "eqLow", "killHigh",
                                              "killMid", "killLow", "filter", "xy", "stop" };
    for (int column = 1; column <= 10; ++column)
    {
        for (int row = 1; row <= 10; ++row)
            ids.add ("pad-" + juce::String (column) + "-" + juce::String (row));
        for (auto* part : stripParts)
            ids.add ("strip-" + juce::String (column) + "-" + part);
    }
    return ids;
}

/** The cases of the side area's "sidePane" switch, the one shown at start first. */
const char* const sidePanes[] = { "padEdit", "effects", "shows", "collection", "recordings" };

struct Placed
{
    juce::Rectangle<int> bounds;
    bool showing = false;
    sorvane::ControlBindings bindings;
    /** The side pane the control belongs to (a script clicks its tab first); empty outside them. */
    juce::String pane;
    /** For a list (the collection's and the recordings' browsers): its first row's place in
        the list's current column, so a script finds row k at k row heights below. */
    juce::Rectangle<int> firstRow;
};

/** The place of row 0 of the browser's current column, in content coordinates; empty for
    anything else. */
juce::Rectangle<int> firstRowOf (juce::Component& content, juce::Component& component)
{
    // The element holds its widget (or is it).
    auto* browser = dynamic_cast<samples::ColumnBrowserComponent*> (&component);
    for (auto* child : component.getChildren())
        if (browser == nullptr)
            browser = dynamic_cast<samples::ColumnBrowserComponent*> (child);
    if (browser == nullptr)
        return {};
    auto* listBox = dynamic_cast<samples::ViewListBoxComponent*> (browser->getColumnListBox (browser->getCurrentColumn()));
    if (listBox == nullptr)
        return {};
    auto& list = listBox->getList();
    return content.getLocalArea (&list, list.getRowPosition (0, true));
}

juce::String paneOf (juce::Component& component)
{
    for (const auto* pane : sidePanes)
        if (auto* box = sorvane::LayoutManager::getInstance().getComponent ("sidePane-" + juce::String (pane), false))
            if (box == &component || box->isParentOf (&component))
                return pane;
    return {};
}

class PageLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        sorvane::LayoutManager::deleteInstance();
        // As the program starts: its look-and-feel (the skin's fonts) and the page's scripts
        // size the texts that size their elements.
        lookAndFeel = quelbrane_program::installLookAndFeel();
        sorvane::installScripting();
        sorvane::installWidgetPlugins();
        editor_testing::showOnDesktop (window, { 0, 0, 800, 600 });
    }

    void TearDown() override
    {
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        if (window.isOnDesktop())
            window.removeFromDesktop();
        sorvane::uninstallScripting();
        quelbrane_program::releaseLookAndFeel (lookAndFeel);
    }

    /** The window made exactly width x height, as the program's window is sized, its page
        laid out, and its named controls in the coordinates of the page's content: where a
        click on the program's window lands, whose content starts at the window's corner
        on a display without a window manager (and is the window's height less the title
        bar's, as here). */
    std::map<juce::String, Placed> layOut (juce::Component& content, int width, int height)
    {
        window.setSize (width, height);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return window.getWidth() == width && window.getHeight() == height; }));
        quelbrane_testing::flushPostedMessages();
        auto placed = placedControls (content);
        // The side area shows one pane at a time: each other pane is laid out in turn and
        // adds the controls that show only there.
        auto& layout = sorvane::LayoutManager::getInstance();
        for (const auto* pane : sidePanes)
        {
            layout.switchTo ("sidePane", pane);
            quelbrane_testing::flushPostedMessages();
            for (const auto& [id, p] : placedControls (content))
                if (p.showing && ! placed[id].showing)
                    placed[id] = p;
        }
        // The collection's files list shows in place of its packs, once its tab is chosen.
        layout.switchTo ("sidePane", "collection");
        layout.switchTo ("collectionView", "files");
        quelbrane_testing::flushPostedMessages();
        for (const auto& [id, p] : placedControls (content))
            if (p.showing && ! placed[id].showing)
                placed[id] = p;
        layout.switchTo ("collectionView", "packs");
        layout.switchTo ("sidePane", sidePanes[0]);
        // The dialog with its text field and its three buttons, as a question shows it.
        std::vector<juce::Component::SafePointer<sorvane::LayoutComponent>> dialogParts;
        for (const auto* id : { "dialogLayer", "dialog-edit", "dialog-button-1", "dialog-button-2", "dialog-button-3" })
            dialogParts.emplace_back (dynamic_cast<sorvane::LayoutComponent*> (layout.getComponent (id, false)));
        for (auto& part : dialogParts)
            layout.setVisible (part, true, false);
        quelbrane_testing::flushPostedMessages();
        for (const auto& [id, p] : placedControls (content))
            if (p.showing && ! placed[id].showing)
                placed[id] = p;
        for (auto& part : dialogParts)
            layout.setVisible (part, false, false);
        quelbrane_testing::flushPostedMessages();
        // The page's dialog shows only while it asks: it is laid out asking a question of two
        // buttons, as the program's questions before a deletion are, and answered away.
        addShownDialog (content, placed);
        return placed;
    }

    static void addShownDialog (juce::Component& content, std::map<juce::String, Placed>& placed)
    {
        auto& actions = sorvane::GuiActionManager::getInstance();
        const auto shown = [] {
            auto* button = sorvane::LayoutManager::getInstance().getComponent ("dialog-button-2", false);
            return button != nullptr && button->isShowing();
        };
        ASSERT_TRUE (actions.runScriptAsync ("queueDialog({ title: 'Delete', text: 'Delete it?', buttons: ['OK', 'Cancel'], "
                                             "answer: function (n) {} });",
                                             "layout"));
        ASSERT_TRUE (quelbrane_testing::pumpUntil (shown)) << "the page's dialog does not show";
        quelbrane_testing::flushPostedMessages();
        for (const auto& [id, p] : placedControls (content))
            if (p.showing && ! placed[id].showing)
                placed[id] = p;
        ASSERT_TRUE (actions.runScriptAsync ("dialogAnswer(2);", "layout"));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! shown(); }));
        quelbrane_testing::flushPostedMessages();
    }

    static std::map<juce::String, Placed> placedControls (juce::Component& content)
    {
        std::map<juce::String, Placed> placed;
        for (const auto& id : namedControls())
            if (auto* component = sorvane::LayoutManager::getInstance().getComponent (id, false))
            {
                Placed p;
                p.bounds = content.getLocalArea (component->getParentComponent(), component->getBounds());
                p.showing = component->isShowing();
                if (auto* holder = dynamic_cast<sorvane::ControlBindingHolder*> (component))
                    p.bindings = holder->getControlBindings();
                p.pane = paneOf (*component);
                p.firstRow = firstRowOf (content, *component);
                placed[id] = p;
            }
        return placed;
    }

    std::unique_ptr<quelbrane_program::QbxLookAndFeel> lookAndFeel;
    EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
};

juce::var describe (const std::map<juce::String, Placed>& placed, int width, int height)
{
    auto* elements = new juce::DynamicObject();
    for (const auto& [id, p] : placed)
    {
        auto* e = new juce::DynamicObject();
        e->setProperty ("x", p.bounds.getX());
        e->setProperty ("y", p.bounds.getY());
        e->setProperty ("width", p.bounds.getWidth());
        e->setProperty ("height", p.bounds.getHeight());
        e->setProperty ("showing", p.showing);
        e->setProperty ("click", p.bindings.clickAddress);
        e->setProperty ("leftDown", p.bindings.leftButtonDownAddress);
        e->setProperty ("leftUp", p.bindings.leftButtonUpAddress);
        e->setProperty ("in", p.bindings.inputAddresses.joinIntoString (";"));
        e->setProperty ("pane", p.pane);
        if (! p.firstRow.isEmpty())
        {
            e->setProperty ("rowX", p.firstRow.getX());
            e->setProperty ("rowY", p.firstRow.getY());
            e->setProperty ("rowWidth", p.firstRow.getWidth());
            e->setProperty ("rowHeight", p.firstRow.getHeight());
        }
        elements->setProperty (id, juce::var (e));
    }
    auto* size = new juce::DynamicObject();
    size->setProperty ("width", width);
    size->setProperty ("height", height);
    size->setProperty ("elements", juce::var (elements));
    return juce::var (size);
}

TEST_F (PageLayout, NamedControlsLieInsideTheWindowAndGrowWithIt)
{
    auto& editor = rig.make (&window);
    auto* content = editor.getContentComponent();
    ASSERT_NE (content, nullptr);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return content->isShowing() && content->getWidth() > 0; }));

    const auto small = layOut (*content, 1280, 800);
    const auto smallText = juce::JSON::toString (describe (small, 1280, 800), true);
    const auto large = layOut (*content, 2560, 1440);
    const auto largeText = juce::JSON::toString (describe (large, 2560, 1440), true);

    // Written before the checks, so a script can still find what the page has while one fails.
    if (const auto path = juce::SystemStats::getEnvironmentVariable ("QUELBRANE_PAGE_LAYOUT_FILE", {}); path.isNotEmpty())
    {
        ASSERT_TRUE (juce::File (path).replaceWithText ("[" + smallText + ",\n" + largeText + "]\n"));
    }

    ASSERT_FALSE (small.empty()) << "the page names none of the controls the window tests use";
    // Each pane's own controls, by the prefix of their ids.
    const std::pair<const char*, const char*> paneOfPrefix[] = { { "fx-", "effects" },        { "ap-", "shows" },
                                                                 { "ls-", "shows" },          { "collection-", "collection" },
                                                                 { "recordings-", "recordings" } };
    for (const auto& id : namedControls())
        for (const auto& [prefix, pane] : paneOfPrefix)
        {
            if (! id.startsWith (prefix))
                continue;
            const auto placed = small.find (id);
            ASSERT_NE (placed, small.end()) << id;
            EXPECT_TRUE (placed->second.showing) << id << " shows in no pane";
            EXPECT_EQ (placed->second.pane, pane) << id;
        }
    EXPECT_EQ (small.at ("padEdit-gain").pane, "padEdit");
    EXPECT_EQ (small.at ("sideTab-fx").pane, "") << "the tabs show over every pane";
    EXPECT_EQ (small.at ("sideTab-shows").pane, "");
    const juce::Rectangle<int> smallWindow (0, 0, 1280, 800);
    for (const auto& [id, p] : small)
    {
        if (! p.showing)
            continue;
        EXPECT_FALSE (p.bounds.isEmpty()) << id << " shows with no area";
        EXPECT_TRUE (smallWindow.contains (p.bounds)) << id << " at " << p.bounds.toString() << " leaves the 1280 x 800 window";
        const auto grown = large.find (id);
        ASSERT_NE (grown, large.end()) << id << " is gone at 2560 x 1440";
        EXPECT_GT (grown->second.bounds.getWidth(), p.bounds.getWidth()) << id << " keeps its width in a wider window";
    }
}
} // namespace
