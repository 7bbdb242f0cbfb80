/*
 * Checks how a layout component whose widget has a native window floats its children in a second
 * desktop window above that one. The fixture builds a main window, an owner component and such a
 * widget; adding the first child to the owner activates the proxy, which then holds the child,
 * follows the owner's place on screen and hands drags to the owner. The tests move, hide, reparent
 * or delete these pieces and read the result back. Bounds and visibility are read straight after a
 * change, but the proxy's return to the front is awaited through the message loop.
 */
#include "skin/core/LayoutComponentNativeProxy.h"

#include "framework/program/MainWindowMarker.h"

#include "skin/core/LayoutComponentDropWindow.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"

#include <gtest/gtest.h>

namespace layout_component_native_proxy_test
{
using layout_component_test::RecordingHost;
using layout_component_test::RecordingWidget;
using sorvane::LayoutComponent;
using NativeProxy = sorvane::LayoutComponent::NativeProxyComponent;

/** A widget whose native window is a desktop window of its own, as a video or web view
    keeps one. */
class NativeWindowWidget : public RecordingWidget
{
public:
    // The native window lies at (600, 500), clear of the main window, which ends at (500, 400). A
    // proxy that took its place from the native window and not from the owner would fail the
    // bounds checks.
    NativeWindowWidget()
    {
        nativeWindow.setName ("native window");
        nativeWindow.setBounds (600, 500, 80, 60);
        nativeWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        nativeWindow.setVisible (true);
    }

    bool isHeavyWeight() const override { return true; }
    juce::Component* getNativeWindowComponent() const override { return &nativeWindow; }

    // Mutable because the const getter hands out a non-const pointer. As a member it leaves the
    // desktop when the widget is destroyed, which the deletion test counts on.
    mutable juce::Component nativeWindow;
};

// Gives components a script host that records each call's text, so a test can compare the exact
// script and whether it was run sync or async.
class ScriptedHost : public RecordingHost
{
public:
    sorvane::ScriptHost* getScriptHost() const override { return &scripts; }
    mutable script_host_testing::RecordingScriptHost scripts;
};

// Keeps the notifications in the order they arrive, so a missing, doubled or swapped enter and
// exit all fail the same comparison.
struct DragListener : LayoutComponent::Listener
{
    void layoutComponentItemDragEnter (LayoutComponent&) override { heard.add ("enter"); }
    void layoutComponentItemDragExit (LayoutComponent&) override { heard.add ("exit"); }
    juce::StringArray heard;
};

/** Runs the message loop until the condition holds or a second has passed. */
template <typename Condition>
bool pumpUntil (Condition condition)
{
    // The condition is tested before each 10 ms slice, so one that already holds returns without
    // handling a message. It is called many times and should have no side effects.
    for (int i = 0; i < 100 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked once more so that a condition met during the last slice still counts.
    return condition();
}

// JUCE keeps its desktop components ordered from back to front, so the last one is the frontmost.
// The count is tested first so that an empty desktop answers false.
bool isFrontmost (const juce::Component& component)
{
    auto& desktop = juce::Desktop::getInstance();
    return desktop.getNumComponents() > 0 && desktop.getComponent (desktop.getNumComponents() - 1) == &component;
}

/** A main window at (100, 100) holding, at (20, 30, 200, 100), a layout component named
    "video" whose widget shows a native window. */
class NativeProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainWindow.setBounds (100, 100, 400, 300);
        mainWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        mainWindow.setVisible (true);
        widget = new NativeWindowWidget();
        owner = new LayoutComponent (widget, nullptr, nullptr, true);
        owner->setName ("video");
        owner->setBounds (20, 30, 200, 100);
        mainWindow.addAndMakeVisible (owner);
    }

    // A JUCE parent does not delete its children, so the owner is deleted here and takes its
    // widget with it. If a test has already deleted it, the safe pointer is null and the delete
    // does nothing.
    void TearDown() override
    {
        delete owner.getComponent();
        mainWindow.removeFromDesktop();
    }

    // Adds the child through the owner, as other code would, and leaves it to the owner to pass it
    // to the proxy. The bounds are in the owner's coordinates. The returned pointer is not the
    // caller's to delete: it dies with the owner.
    LayoutComponent* addChild (const juce::String& name, juce::Rectangle<int> bounds, bool opaqueWidget = false)
    {
        auto* childWidget = new RecordingWidget();
        childWidget->setOpaque (opaqueWidget);
        auto* child = new LayoutComponent (childWidget, nullptr, nullptr, true);
        child->setName (name);
        child->setBounds (bounds);
        owner->addAndMakeVisible (child);
        return child;
    }

    // Valid only while the owner lives and its widget has a native window; without one
    // getNativeProxy returns null and this must not be called.
    NativeProxy& proxy() const { return *owner->getNativeProxy(); }

    juce::Component mainWindow;
    juce::Component::SafePointer<LayoutComponent> owner;
    // Borrowed: the owner deletes the widget, except after detachContent, when the test has to.
    NativeWindowWidget* widget = nullptr;
};

TEST_F (NativeProxyTest, AWidgetWithANativeWindowGetsAnInactiveProxyNamedAfterIt)
{
    ASSERT_NE (owner->getNativeProxy(), nullptr);
    EXPECT_EQ (proxy().getName(), "video-NativeProxyComponent");
    EXPECT_EQ (proxy().getComponentID(), "video");
    EXPECT_FALSE (proxy().isActive());
    EXPECT_FALSE (proxy().isOnDesktop());

    // A widget without a native window gets no proxy at all, not merely an inactive one.
    LayoutComponent plain (new RecordingWidget(), nullptr, nullptr, true);
    EXPECT_EQ (plain.getNativeProxy(), nullptr);
}

TEST_F (NativeProxyTest, TheFirstChildActivatesItOverTheOwnerAndStaysTheOwnersChild)
{
    auto* child = addChild ("caption", { 5, 6, 30, 20 });

    EXPECT_EQ (child->getParentComponent(), &proxy());
    EXPECT_TRUE (proxy().isActive());
    ASSERT_TRUE (proxy().isOnDesktop());
    // JUCE adds the semi-transparency of a component that is not opaque.
    EXPECT_EQ (proxy().getPeer()->getStyleFlags() & ~juce::ComponentPeer::windowIsSemiTransparent, NativeProxy::styleFlags);
    EXPECT_EQ (NativeProxy::styleFlags, 1030);
    EXPECT_TRUE (proxy().isVisible());
    EXPECT_EQ (proxy().getScreenBounds(), owner->getScreenBounds());
    // The offsets add up: window (100, 100), owner (20, 30) and child (5, 6) give (125, 136), so
    // moving under the proxy did not shift the child on screen.
    EXPECT_EQ (child->getScreenBounds(), juce::Rectangle<int> (125, 136, 30, 20)) << "where it was inside the owner";

    // The two trees differ from here on: the child's JUCE parent is the proxy, while the layout
    // calls still name the owner. Code that walks JUCE parents to find the layout parent would get
    // the wrong answer.
    EXPECT_EQ (owner->getNumChildLayoutComponents(), 1);
    EXPECT_EQ (owner->getChildLayoutComponent (0), child);
    EXPECT_EQ (sorvane::LayoutComputation::getLayoutParent (*child), owner.getComponent());
    EXPECT_EQ (widget->getParentComponent(), owner.getComponent()) << "the widget stays under the floated children";

    EXPECT_TRUE (pumpUntil ([this] { return isFrontmost (proxy()); }));
}

TEST_F (NativeProxyTest, ActivationMarksTheOwnersWindowAsTheMainWindow)
{
    // Another component is marked beforehand, so the check below passes only if activation itself
    // moves the mark.
    juce::Component markedBefore;
    program::MainWindowMarker::setMainWindow (&markedBefore);

    addChild ("caption", { 5, 6, 30, 20 });
    EXPECT_EQ (program::MainWindowMarker::getMainWindow(), &mainWindow);
}

TEST_F (NativeProxyTest, AnOwnerInNoWindowLeavesTheMainWindowMarkAlone)
{
    juce::Component markedBefore;
    program::MainWindowMarker::setMainWindow (&markedBefore);
    // This parent is never put on the desktop, so the owner, taken out of the main window, has no
    // window that could be marked. The proxy activates all the same.
    juce::Component unplaced;
    unplaced.addAndMakeVisible (owner.getComponent());

    addChild ("caption", { 5, 6, 30, 20 });
    EXPECT_TRUE (proxy().isActive());
    EXPECT_EQ (program::MainWindowMarker::getMainWindow(), &markedBefore);
}

TEST_F (NativeProxyTest, ItFollowsTheOwnerItsWindowAndTheNativeWindow)
{
    addChild ("caption", { 5, 6, 30, 20 });

    // The owner sits at (20, 30) in its window, so (150, 120) gives (170, 150). Moving the owner
    // to (40, 50) then gives (190, 170).
    mainWindow.setTopLeftPosition (150, 120);
    EXPECT_EQ (proxy().getScreenBounds(), juce::Rectangle<int> (170, 150, 200, 100));
    owner->setBounds (40, 50, 100, 60);
    EXPECT_EQ (proxy().getScreenBounds(), juce::Rectangle<int> (190, 170, 100, 60));

    // The owner stays visible throughout, so only the native window's own visibility can hide and
    // show the proxy.
    widget->nativeWindow.setVisible (false);
    EXPECT_FALSE (proxy().isVisible());
    widget->nativeWindow.setVisible (true);
    EXPECT_TRUE (proxy().isVisible());

    // Waiting here lets the raise from activation finish first; otherwise it could satisfy the
    // last check without the proxy having reacted to the native window.
    ASSERT_TRUE (pumpUntil ([this] { return isFrontmost (proxy()); }));
    widget->nativeWindow.toFront (false);
    EXPECT_TRUE (isFrontmost (widget->nativeWindow));
    EXPECT_TRUE (pumpUntil ([this] { return isFrontmost (proxy()); })) << "the native window came forward; the proxy follows";
}

TEST_F (NativeProxyTest, AnOwnerMovedIntoAnotherWindowIsFollowedThere)
{
    addChild ("caption", { 5, 6, 30, 20 });
    juce::Component otherWindow;
    otherWindow.setBounds (700, 50, 300, 200);
    otherWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    otherWindow.setVisible (true);

    // Adding the owner to another parent takes it out of the main window. The proxy must stop
    // listening to the old window and start on the new one: (700, 50) plus (20, 30) is (720, 80).
    otherWindow.addAndMakeVisible (owner.getComponent());
    EXPECT_EQ (proxy().getScreenBounds(), juce::Rectangle<int> (720, 80, 200, 100));
    otherWindow.setTopLeftPosition (710, 60);
    EXPECT_EQ (proxy().getScreenBounds(), juce::Rectangle<int> (730, 90, 200, 100));
    mainWindow.setTopLeftPosition (150, 120);
    EXPECT_EQ (proxy().getScreenBounds(), juce::Rectangle<int> (730, 90, 200, 100)) << "the old window is no longer followed";

    // The main window moved to (150, 120) while the owner was away, so coming back must use its
    // present place.
    mainWindow.addAndMakeVisible (owner.getComponent());
    EXPECT_EQ (proxy().getScreenBounds(), juce::Rectangle<int> (170, 150, 200, 100));
}

TEST_F (NativeProxyTest, ItsOpacityFollowsTheWidgetOfTheOwnersSecondChild)
{
    addChild ("first", { 0, 0, 10, 10 });
    EXPECT_FALSE (proxy().isOpaque());
    // The first child's widget is not opaque, so the change to opaque comes from adding this one.
    addChild ("second", { 10, 0, 10, 10 }, true);
    EXPECT_TRUE (proxy().isOpaque());
}

TEST_F (NativeProxyTest, DragsAndFileDragsOverTheFloatedChildrenAreTheOwners)
{
    ScriptedHost host;
    auto* child = addChild ("caption", { 5, 6, 30, 20 });
    DragListener listener;
    owner->addListener (&listener);
    owner->isInterestedInDrop = "wants";
    owner->onDropped = "take";
    owner->isInterestedInFileDrop = "wantsFiles";
    owner->onFileDropped = "takeFiles";
    owner->createDropPainters();
    // The description "pads|12" is what reaches the drop scripts, as a quoted argument.
    const juce::DragAndDropTarget::SourceDetails item (juce::var ("pads|12"), child, { 2, 2 });
    const juce::StringArray files { "/a.wav", "/b.wav" };

    EXPECT_TRUE (proxy().isInterestedInDragSource (item));
    proxy().itemDragEnter (item);
    EXPECT_NE (owner->getDropWindow(), nullptr) << "the owner shows its highlight over the native window";
    // No exit is sent by the test, so the "exit" heard below and the removal of the drop window
    // both come from the drop itself.
    proxy().itemDropped (item);
    EXPECT_EQ (listener.heard, juce::StringArray ({ "enter", "exit" }));
    EXPECT_EQ (owner->getDropWindow(), nullptr);

    EXPECT_TRUE (proxy().isInterestedInFileDrag (files));
    proxy().fileDragEnter (files, 1, 1);
    EXPECT_TRUE (owner->dragOver);
    proxy().filesDropped (files, 1, 1);
    EXPECT_FALSE (owner->dragOver);

    // The interest questions run synchronously because their answer decides the result at once,
    // while the drop handlers run asynchronously. The file list travels as JSON inside a
    // single-quoted literal, so its double quotes carry backslashes.
    const std::vector<juce::String> expected {
        "sync isInterestedInDragSource: wants('pads|12');",
        "async itemDropped: take('pads|12');",
        R"(sync isInterestedInFileDrag: wantsFiles('[\"/a.wav\",\"/b.wav\"]');)",
        R"(async filesDropped: takeFiles('[\"/a.wav\",\"/b.wav\"]');)",
    };
    EXPECT_EQ (host.scripts.calls, expected);
    owner->removeListener (&listener);
}

TEST_F (NativeProxyTest, DeletingTheOwnerTakesTheProxyAndTheFloatedChildren)
{
    auto& desktop = juce::Desktop::getInstance();
    // Taken before the child exists, so the owner is counted and the child is not. With both gone
    // the count is one lower, not two.
    const int liveBefore = LayoutComponent::getNumLive();
    juce::Component::SafePointer<LayoutComponent> child (addChild ("caption", { 5, 6, 30, 20 }));
    juce::Component::SafePointer<juce::Component> floating (&proxy());
    // Counted after the child is added, when the proxy is already on the desktop; the main window
    // stays there after the deletion.
    const int onDesktop = desktop.getNumComponents();

    delete owner.getComponent();

    EXPECT_EQ (child.getComponent(), nullptr);
    EXPECT_EQ (floating.getComponent(), nullptr);
    EXPECT_EQ (LayoutComponent::getNumLive(), liveBefore - 1) << "the owner and its child are gone";
    EXPECT_EQ (desktop.getNumComponents(), onDesktop - 2) << "the proxy and the widget's native window left the desktop";
}

TEST_F (NativeProxyTest, AWidgetTakenAwayGivesTheFloatedChildrenBack)
{
    auto* child = addChild ("caption", { 5, 6, 30, 20 });
    owner->detachContent();
    // After detachContent the owner no longer deletes the widget, so the test takes it over to
    // keep it from leaking.
    std::unique_ptr<juce::Component> detached (widget);

    EXPECT_EQ (owner->getNativeProxy(), nullptr);
    EXPECT_EQ (child->getParentComponent(), owner.getComponent());
    // The proxy covers the owner exactly, so the child's coordinates hold in either parent and
    // need no conversion.
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (5, 6, 30, 20));
    EXPECT_EQ (owner->getChildLayoutComponent (0), child);
}
} // namespace layout_component_native_proxy_test
