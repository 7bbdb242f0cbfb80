/*
 * Checks how the factory wraps the native widgets, how handle listeners are called and which drags
 * move the surrounding page, without putting a window on the desktop. Handle changes are simulated
 * by calling nativeWindowCreated directly. Drags are hand-built mouse events given straight to the
 * widget's mouseDown and mouseDrag, after which the position of the top-level component is
 * compared.
 */
#include "skin/widgets/StylableHeavyWeightWindowComponent.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentNativeProxy.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/WidgetPlugins.h"
#include "skin/widgets/tests/WidgetFactoryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace native_widget_test
{
using sorvane::LayoutComponent;
using sorvane::LayoutComponentFactory;
using sorvane::LayoutComponentStyle;
using sorvane::StylableHeavyWeightWindowComponent;
using sorvane::StylableHeavyWeightWindowComponentWithDraggablePeer;

// Several recorders write into one shared log, each entry tagged with the recorder that heard it,
// so the order of calls across listeners can be compared. The log is held by reference and must
// outlive the recorders.
struct HandleRecorder : sorvane::HandleChangeListener
{
    explicit HandleRecorder (std::vector<std::pair<HandleRecorder*, void*>>& l) : log (l) {}
    void nativeHandleChanged (void* handle) override { log.emplace_back (this, handle); }
    std::vector<std::pair<HandleRecorder*, void*>>& log;
};

class NativeWidgets : public skin_widgets_test::WidgetFactoryTest
{
protected:
    LayoutComponentStyle style;
};

TEST_F (NativeWidgets, TheFactoryMakesBothElementsInHeavyWeightWrappers)
{
    struct Case
    {
        const char* tag;
        bool draggable;
    };
    for (auto c : { Case { "native", false }, Case { "nativeDraggable", true } })
    {
        SCOPED_TRACE (c.tag);
        std::unique_ptr<LayoutComponent> wrapper (factory->createComponent (c.tag, "video", {}, style, nullptr, nullptr,
                                                                            nullptr, false));
        ASSERT_NE (wrapper, nullptr);
        auto* widget = dynamic_cast<StylableHeavyWeightWindowComponent*> (wrapper->getContent());
        ASSERT_NE (widget, nullptr);
        // The cast to the base type above succeeds for both tags, so this second cast is what
        // tells the draggable widget from the plain one.
        EXPECT_EQ (dynamic_cast<StylableHeavyWeightWindowComponentWithDraggablePeer*> (widget) != nullptr, c.draggable);
        EXPECT_EQ (widget->getTypeName(), c.tag);
        EXPECT_TRUE (widget->isHeavyWeight());
        EXPECT_TRUE (widget->interceptsMouseClicks());
        EXPECT_NE (wrapper->getNativeProxy(), nullptr);
    }
}

TEST_F (NativeWidgets, BeforeTheWindowExistsThereIsNoHandleAndTheAreaIsBlack)
{
    StylableHeavyWeightWindowComponent widget;
    widget.setSize (20, 10);
    EXPECT_EQ (widget.getNativeHandle(), nullptr);
    EXPECT_TRUE (widget.isOpaque());
    // The widget has no native window to draw it here, so the snapshot shows what the component
    // paints itself; (5, 5) lies inside the 20 by 10 area.
    EXPECT_EQ (widget.createComponentSnapshot (widget.getLocalBounds()).getPixelAt (5, 5), juce::Colours::black);

    // Without a native window the parameter leaves the drop target off, even for "true".
    widget.setParameter ("setAcceptFileDrag", "true");
    EXPECT_FALSE (widget.isDropTargetEnabled());
}

TEST_F (NativeWidgets, ListenersHearEachNewHandleInOrderAndARemovalTakesOneEntry)
{
    std::vector<std::pair<HandleRecorder*, void*>> log;
    HandleRecorder first (log), second (log);
    StylableHeavyWeightWindowComponent widget;
    widget.addHandleChangeListener (&first);
    widget.addHandleChangeListener (&second);
    // Registering the same listener twice keeps both entries, so one new handle makes three calls:
    // first, second, first.
    widget.addHandleChangeListener (&first);

    // Only the address of this variable matters; it serves as a distinct handle value to compare
    // with.
    int handle = 0;
    widget.nativeWindowCreated (&handle);
    EXPECT_EQ (log, (std::vector<std::pair<HandleRecorder*, void*>> { { &first, &handle }, { &second, &handle }, { &first, &handle } }));

    log.clear();
    // Removing first takes out one of its two entries and second loses its only one, so a single
    // call remains. The null handle is passed on to it like any other.
    widget.removeHandleChangeListener (&first);
    widget.removeHandleChangeListener (&second);
    widget.removeHandleChangeListener (&second);  // absent: nothing
    widget.nativeWindowCreated (nullptr);
    EXPECT_EQ (log, (std::vector<std::pair<HandleRecorder*, void*>> { { &first, nullptr } }));
}

//==============================================================================
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, false);
}

/** Drags the widget's area by (30, 20) and answers where its top-level component went. */
juce::Point<int> dragBy30And20 (StylableHeavyWeightWindowComponentWithDraggablePeer& widget)
{
    // The press is at (5, 5) and the drag event at (35, 25) still carries that press point, which
    // makes the offset (30, 20).
    const juce::Point<float> down (5.0f, 5.0f);
    widget.mouseDown (mouseAt (widget, down, down));
    widget.mouseDrag (mouseAt (widget, down + juce::Point<float> (30.0f, 20.0f), down));
    return widget.getTopLevelComponent()->getPosition();
}

TEST_F (NativeWidgets, DraggingTheAreaMovesALayoutComponentThatIsOnDesktopBelowTwo)
{
    struct Case
    {
        int isOnDesktop;
        bool moves;
    };
    for (auto c : { Case { 0, true }, Case { 1, true }, Case { 2, false }, Case { 3, false } })
    {
        SCOPED_TRACE (c.isOnDesktop);
        // Declared before the page, which is given a pointer to it, so the style is destroyed
        // after the page.
        LayoutComponentStyle pageStyle;
        pageStyle.isOnDesktop.setValue (c.isOnDesktop);
        LayoutComponent page (nullptr, &pageStyle, nullptr, false);
        page.setBounds (100, 100, 200, 150);
        StylableHeavyWeightWindowComponentWithDraggablePeer widget;
        page.addAndMakeVisible (widget);
        widget.setBounds (10, 10, 50, 50);

        const auto moved = dragBy30And20 (widget);
        // A page that moves goes from (100, 100) to (100 + 30, 100 + 20); values 2 and 3 leave it
        // where it was.
        EXPECT_EQ (moved, c.moves ? juce::Point<int> (130, 120) : juce::Point<int> (100, 100));
        // The widget is a local object and is destroyed before the page, so it is detached first.
        page.removeChildComponent (&widget);
    }
}

TEST_F (NativeWidgets, AWindowThatIsNoLayoutComponentNeverMoves)
{
    juce::Component window;
    window.setBounds (100, 100, 200, 150);
    StylableHeavyWeightWindowComponentWithDraggablePeer widget;
    window.addAndMakeVisible (widget);
    widget.setBounds (10, 10, 50, 50);
    // The event sequence is the one that moves a page in the test above; here the top-level
    // component is a plain juce::Component, so it stays put.
    EXPECT_EQ (dragBy30And20 (widget), juce::Point<int> (100, 100));

    // A drag without a press on the area moves nothing either.
    juce::Point<float> down (5.0f, 5.0f);
    widget.mouseDrag (mouseAt (widget, down + juce::Point<float> (30.0f, 20.0f), down));
    EXPECT_EQ (window.getPosition(), juce::Point<int> (100, 100));
}

TEST_F (NativeWidgets, ThePlainNativeAreaMovesNothing)
{
    LayoutComponentStyle pageStyle;
    // With this value the draggable widget does move its page, so the unchanged position below is
    // down to the widget's type and not to the page's style.
    pageStyle.isOnDesktop.setValue (1);
    LayoutComponent page (nullptr, &pageStyle, nullptr, false);
    page.setBounds (100, 100, 200, 150);
    StylableHeavyWeightWindowComponent widget;
    page.addAndMakeVisible (widget);
    widget.setBounds (10, 10, 50, 50);
    const juce::Point<float> down (5.0f, 5.0f);
    widget.mouseDown (mouseAt (widget, down, down));
    widget.mouseDrag (mouseAt (widget, down + juce::Point<float> (30.0f, 20.0f), down));
    EXPECT_EQ (page.getPosition(), juce::Point<int> (100, 100));
    page.removeChildComponent (&widget);
}
} // namespace native_widget_test
