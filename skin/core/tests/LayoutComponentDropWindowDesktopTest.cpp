/*
 * Puts drags over a drop target whose widget counts as heavyweight and checks the separate desktop
 * window that then shows the highlight. Each test builds a NativeTarget, calls the drag callbacks
 * itself instead of feeding mouse events, and looks at the result through getDropWindow(). How the
 * drag leaves decides the window's fate: an item exit told to the target hides it, while an exit
 * told to the window, or a drop, discards it. Script calls are read back as text from the host's
 * recorder.
 */
#include "skin/core/LayoutComponentDropWindow.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"

#include <gtest/gtest.h>

namespace layout_component_drop_window_desktop_test
{
using layout_component_test::RecordingHost;
using layout_component_test::RecordingWidget;
using layout_component_test::styleWith;
using sorvane::LayoutComponent;
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

/** A widget that shows a native window of its own. */
class NativeWidget : public RecordingWidget
{
public:
    // This answer is what sends the highlight to a window; the class itself opens no native
    // window.
    bool isHeavyWeight() const override { return true; }
};

class ScriptedHost : public RecordingHost
{
public:
    sorvane::ScriptHost* getScriptHost() const override { return &scripts; }
    // Mutable because the const getScriptHost() hands out a non-const pointer to it.
    mutable script_host_testing::RecordingScriptHost scripts;
};

/** A drop target over a native widget, inside a window on the desktop. */
struct NativeTarget
{
    // With false the target gets no drop painters, which leaves the window to its plain fill.
    explicit NativeTarget (bool withPainters)
    {
        window.setBounds (100, 120, 300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        target = new LayoutComponent (new NativeWidget(), nullptr, nullptr, true);
        target->setName ("target");
        target->setBounds (20, 30, 80, 50);
        window.addAndMakeVisible (target);
        if (withPainters)
            target->createDropPainters();
    }

    ~NativeTarget()
    {
        // The window does not own its child, so the target is deleted here. A test whose target is
        // already gone must set the pointer to null first, which makes this delete do nothing.
        delete target;
        window.removeFromDesktop();
    }

    // Declared first and so destroyed last, after the window and the drag source.
    ScriptedHost host;
    juce::Component window;
    LayoutComponent* target = nullptr;
    juce::Component source;
    // Refers to the source component, which therefore has to be declared, and so constructed,
    // before it.
    SourceDetails item { juce::var ("pads|3"), &source, {} };
};

TEST (LayoutComponentDropWindow, ADragOverANativeWidgetShowsTheHighlightInAWindowOverIt)
{
    NativeTarget t (true);
    t.target->itemDragEnter (t.item);

    auto* dropWindow = t.target->getDropWindow();
    ASSERT_NE (dropWindow, nullptr);
    EXPECT_FALSE (t.target->dragOver) << "the component itself would be covered";
    ASSERT_NE (dropWindow->getPeer(), nullptr);
    // juce adds the semi-transparent flag itself for a window that is not opaque.
    EXPECT_EQ (dropWindow->getPeer()->getStyleFlags() & ~juce::ComponentPeer::windowIsSemiTransparent, 1030);
    EXPECT_EQ (dropWindow->getName(), "[target] Window");
    EXPECT_EQ (dropWindow->getBounds(), t.target->getScreenBounds());
    EXPECT_TRUE (dropWindow->isVisible());
    EXPECT_FALSE (dropWindow->getWantsKeyboardFocus());
    EXPECT_FALSE (dropWindow->getMouseClickGrabsKeyboardFocus());

    t.target->itemDragExit (t.item);
    EXPECT_EQ (t.target->getDropWindow(), dropWindow) << "hidden, kept for the next enter";
    EXPECT_FALSE (dropWindow->isVisible());

    // Moved from (20, 30) while the window is hidden, so bounds kept from the first enter would no
    // longer match.
    t.target->setTopLeftPosition (40, 40);
    t.target->itemDragEnter (t.item);
    EXPECT_TRUE (dropWindow->isVisible());
    EXPECT_EQ (dropWindow->getBounds(), t.target->getScreenBounds()) << "placed over the component again";
}

TEST (LayoutComponentDropWindow, WithoutAPainterTheWindowIsFilledYellowGreen)
{
    NativeTarget t (false);
    t.target->itemDragEnter (t.item);
    auto* dropWindow = t.target->getDropWindow();
    ASSERT_NE (dropWindow, nullptr);
    const auto shown = dropWindow->createComponentSnapshot (dropWindow->getLocalBounds(), false);
    // Pixel (40, 25) is the middle of the 80 × 50 window.
    EXPECT_EQ (shown.getPixelAt (40, 25), juce::Colour (0xffadff2f));
}

TEST (LayoutComponentDropWindow, ThePaintersHighlightIsWhatTheWindowShows)
{
    NativeTarget t (true);
    // A colour unlike the fill used without a painter, so a match shows that the painter drew it.
    t.target->setDropHighlightStyle (styleWith ({ { "background-color", "#123456" } }), nullptr);
    t.target->itemDragEnter (t.item);
    auto* dropWindow = t.target->getDropWindow();
    ASSERT_NE (dropWindow, nullptr);
    const auto shown = dropWindow->createComponentSnapshot (dropWindow->getLocalBounds(), false);
    EXPECT_EQ (shown.getPixelAt (40, 25), juce::Colour (0xff123456));
}

TEST (LayoutComponentDropWindow, TheWindowHandsDragsToItsOwnerAndLeavingItDiscardsIt)
{
    NativeTarget t (true);
    t.target->isInterestedInDrop = "wants";
    t.target->onDropped = "take";
    t.target->itemDragEnter (t.item);
    auto* dropWindow = t.target->getDropWindow();
    ASSERT_NE (dropWindow, nullptr);

    EXPECT_TRUE (dropWindow->isInterestedInDragSource (t.item));
    // One call in all: entering the target ran no script, only the question just asked did.
    ASSERT_EQ (t.host.scripts.calls.size(), 1u);
    EXPECT_EQ (t.host.scripts.calls[0], "sync isInterestedInDragSource: wants('pads|3');");

    // This deletes the window whose method is running, so the local pointer is dead afterwards and
    // the window must be fetched again after the next enter.
    dropWindow->itemDragExit (t.item);
    EXPECT_EQ (t.target->getDropWindow(), nullptr);

    t.target->itemDragEnter (t.item);
    ASSERT_NE (t.target->getDropWindow(), nullptr);
    t.target->getDropWindow()->itemDropped (t.item);
    EXPECT_EQ (t.target->getDropWindow(), nullptr) << "a drop deletes the window";
    EXPECT_EQ (t.host.scripts.calls.back(), "async itemDropped: take('pads|3');");
}

TEST (LayoutComponentDropWindow, FileDragsOverANativeWidgetUseTheWindowToo)
{
    NativeTarget t (true);
    t.target->onFileDropped = "dropped";
    t.target->fileDragEnter ({ "/a.wav" }, 1, 1);
    auto* dropWindow = t.target->getDropWindow();
    ASSERT_NE (dropWindow, nullptr);
    EXPECT_TRUE (dropWindow->isVisible());

    dropWindow->fileDragExit ({ "/a.wav" });
    EXPECT_EQ (t.target->getDropWindow(), nullptr);
    EXPECT_FALSE (t.target->dragOver);

    t.target->fileDragEnter ({ "/a.wav" }, 1, 1);
    // Here the drop goes to the target, not to the window, and the window is discarded all the
    // same.
    t.target->filesDropped ({ "/a.wav", "/b.wav" }, 1, 1);
    EXPECT_EQ (t.target->getDropWindow(), nullptr);
    // Both paths arrive as one JSON array inside a single-quoted script string, with its double
    // quotes escaped.
    EXPECT_EQ (t.host.scripts.calls.back(), R"(async filesDropped: dropped('[\"/a.wav\",\"/b.wav\"]');)");
}

TEST (LayoutComponentDropWindow, AnOwnerDeletedByAListenerWhileLeavingTheWindowEndsTheExit)
{
    struct Deleting : LayoutComponent::Listener
    {
        // Deletes the owner, and with it the window, while the window's itemDragExit is still on
        // the stack.
        void layoutComponentItemDragExit (LayoutComponent& c) override { delete &c; }
    } deleting;
    NativeTarget t (true);
    t.target->addListener (&deleting);
    t.target->itemDragEnter (t.item);
    auto* window = t.target->getDropWindow();
    // Becomes null when the window is deleted, so the check below does not have to touch the raw
    // pointer.
    juce::Component::SafePointer<juce::Component> dropWindow (window);
    ASSERT_NE (window, nullptr);
    const int live = LayoutComponent::getNumLive();
    window->itemDragExit (t.item);
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 1);
    EXPECT_EQ (dropWindow.getComponent(), nullptr);
    // The listener has deleted the target; without this the destructor would delete it a second
    // time.
    t.target = nullptr;
}

TEST (LayoutComponentDropWindow, AComponentDeletedDuringADragTakesItsWindowAlong)
{
    NativeTarget t (true);
    t.target->itemDragEnter (t.item);
    juce::Component::SafePointer<juce::Component> dropWindow (t.target->getDropWindow());
    ASSERT_NE (dropWindow.getComponent(), nullptr);
    // No exit or drop comes first, so the owner's destructor alone has to remove the window.
    delete t.target;
    t.target = nullptr;
    EXPECT_EQ (dropWindow.getComponent(), nullptr);
}
} // namespace layout_component_drop_window_desktop_test
