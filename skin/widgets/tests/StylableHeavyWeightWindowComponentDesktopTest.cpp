/*
 * These tests need a real display: a heavyweight widget sits in an on-desktop window, its native
 * window is made, and handle notifications and drop-target switching are checked. The fixture adds
 * its listener before it makes the native window, so the log holds the first handle too. Without a
 * display, set-up skips before it touches the window.
 */
#include "skin/widgets/StylableHeavyWeightWindowComponent.h"

#include <gtest/gtest.h>

#include <vector>

namespace native_widget_desktop_test
{
using sorvane::StylableHeavyWeightWindowComponent;

bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

struct HandleLog : sorvane::HandleChangeListener
{
    void nativeHandleChanged (void* handle) override { handles.push_back (handle); }
    std::vector<void*> handles;
};

/** The widget in a window of its own, with its native window made. */
class NativeWidgetInAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        window.setBounds (100, 100, 300, 200);
        window.addAndMakeVisible (widget);
        widget.setBounds (10, 10, 120, 80);
        window.addToDesktop (0);
        window.setVisible (true);
        widget.addHandleChangeListener (&log);
        ASSERT_TRUE (widget.createNativeWindow());
    }

    juce::Component window;
    StylableHeavyWeightWindowComponent widget;
    HandleLog log;
};

TEST_F (NativeWidgetInAWindow, EveryNewWindowReachesTheListenersAndTheHandleGetter)
{
    ASSERT_NE (widget.getNativeHandle(), nullptr);
    EXPECT_EQ (log.handles, std::vector<void*> ({ widget.getNativeHandle() }));
    void* first = widget.getNativeHandle();
    // Calling this again must give a different handle and notify once more, so the log then holds
    // the old handle followed by the new one.
    ASSERT_TRUE (widget.createNativeWindow());
    EXPECT_NE (widget.getNativeHandle(), first);
    EXPECT_EQ (log.handles, std::vector<void*> ({ first, widget.getNativeHandle() }));
}

TEST_F (NativeWidgetInAWindow, SetAcceptFileDragTurnsTheDropTargetOnOnlyForTrueOrEmpty)
{
    struct Case
    {
        const char* method;
        const char* value;
        bool enabledAfter;
    };
    // The rows run in order on one widget, so state carries over. The last two expect true because
    // the "true" row before them left the target on and neither method name changes it. Matching
    // is exact: "TRUE" and " true" turn the target off, while an empty value turns it on.
    const Case cases[] = {
        { "setAcceptFileDrag", "true", true },  { "setAcceptFileDrag", "false", false },
        { "setAcceptFileDrag", "", true },      { "setAcceptFileDrag", "0", false },
        { "setAcceptFileDrag", "true", true },  { "setAcceptFileDrag", "TRUE", false },
        { "setAcceptFileDrag", " true", false }, { "setAcceptFileDrag", "true", true },
        { "SetAcceptFileDrag", "false", true }, { "setText", "false", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.method) + " \"" + c.value + "\"");
        widget.setParameter (c.method, c.value);
        EXPECT_EQ (widget.isDropTargetEnabled(), c.enabledAfter);
        EXPECT_EQ (widget.getDropTarget() != nullptr, c.enabledAfter);
    }
}
} // namespace native_widget_desktop_test
