#include "skin/core/LayoutComponentThatIsDragAndDropContainer.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace layout_component_drag_start_desktop_test
{
using layout_component_test::styleWith;
using sorvane::LayoutComponent;
using Mods = juce::ModifierKeys;
using InputType = juce::MouseInputSource::InputSourceType;

const Mods none;
const Mods left (Mods::leftButtonModifier);

/** A page body that keeps the drags started in it. */
class RecordingBody : public sorvane::LayoutComponentThatIsDragAndDropContainer
{
public:
    RecordingBody() : LayoutComponentThatIsDragAndDropContainer (nullptr, nullptr, nullptr, false) {}

    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        started.push_back ({ details.description.toString(), details.sourceComponent.get() });
    }

    struct Started
    {
        juce::String description;
        juce::Component* source;
    };
    std::vector<Started> started;
};

/** A widget that paints itself red, so that a snapshot of its component shows. */
class RedWidget : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
};

/** Hears the drag events of a source and whether a drag was on when it heard them. */
struct DragHeard : LayoutComponent::Listener
{
    explicit DragHeard (juce::DragAndDropContainer* containerToAsk) : container (containerToAsk) {}
    void layoutComponentMouseDrag (LayoutComponent&) override
    {
        activeWhenHeard.push_back (container != nullptr && container->isDragAndDropActive());
    }
    juce::DragAndDropContainer* container;
    std::vector<bool> activeWhenHeard;
};

/** A window on the desktop: the given top component, a plain layout component in it and,
    in that, two drag sources (at 20,30 and 150,30, each 80 × 50) that take their clicks
    as the layout manager leaves drag sources. Mouse and pen events are fed through the
    window's peer as the windowing system feeds them. */
class DragWindow
{
public:
    explicit DragWindow (std::unique_ptr<juce::Component> topComponent) : window (std::move (topComponent))
    {
        window->setBounds (100, 100, 300, 200);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        block->setBounds (0, 0, 300, 200);
        window->addAndMakeVisible (block.get());
        for (auto* source : { &first, &second })
        {
            source->setInterceptsMouseClicks (true, true);
            source->dragDescription.setText ("pads|{{n}}");
            block->addAndMakeVisible (source);
        }
        first.setBounds (20, 30, 80, 50);
        second.setBounds (150, 30, 80, 50);
        setArgument (first, "7");
        setArgument (second, "8");
    }

    ~DragWindow()
    {
        if (penDown)
            send (InputType::pen, lastX, lastY, none);
        send (InputType::mouse, lastX, lastY, none);
        // The drag's image goes on a timer once its mouse is up; it must go before the body.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! dragActive(); }));
        block.reset();
        window->removeFromDesktop();
    }

    /** The mouse (or a tablet's pen, a second pointer) at the window position with these
        buttons held. */
    void send (InputType type, int x, int y, Mods mods)
    {
        time += 1000;
        lastX = x;
        lastY = y;
        if (type == InputType::pen)
            penDown = mods.isAnyMouseButtonDown();
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (type, { (float) x, (float) y }, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }

    /** Presses the mouse at (20, 15) in the first source and drags it to (30, 22) there. */
    void dragFirst()
    {
        send (InputType::mouse, 40, 45, none);
        send (InputType::mouse, 40, 45, left);
        send (InputType::mouse, 50, 52, left);
    }

    static void setArgument (LayoutComponent& source, const juce::String& n)
    {
        juce::StringPairArray arguments;
        arguments.set ("n", n);
        source.applyTemplateArguments (arguments);
    }

    bool dragActive() const
    {
        auto* container = dynamic_cast<juce::DragAndDropContainer*> (window.get());
        return container != nullptr && container->isDragAndDropActive();
    }

    std::unique_ptr<juce::Component> window;
    /** Owns the two sources, as a layout component owns its child layout components. */
    std::unique_ptr<LayoutComponent> block = std::make_unique<LayoutComponent> (nullptr, nullptr, nullptr, false);
    LayoutComponent& first = *new LayoutComponent (new RedWidget(), nullptr, nullptr, true);
    LayoutComponent& second = *new LayoutComponent (new RedWidget(), nullptr, nullptr, true);

private:
    bool penDown = false;
    int lastX = 0, lastY = 0;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

std::vector<juce::Component*> desktopComponents()
{
    std::vector<juce::Component*> components;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        components.push_back (juce::Desktop::getInstance().getComponent (i));
    return components;
}

/** The one desktop window that was not there before; null when none or several. */
juce::Component* newDesktopComponent (const std::vector<juce::Component*>& before)
{
    juce::Component* found = nullptr;
    for (auto* c : desktopComponents())
        if (std::find (before.begin(), before.end(), c) == before.end())
        {
            if (found != nullptr)
                return nullptr;
            found = c;
        }
    return found;
}

struct BodyWindow : DragWindow
{
    BodyWindow() : DragWindow (std::make_unique<RecordingBody>()) {}
    RecordingBody& body() { return static_cast<RecordingBody&> (*window); }
};

//==============================================================================
TEST (LayoutComponentDragStart, ADragStartsInTheEnclosingBodyWithTheDescriptionTextAndTheSourceBeforeTheListenersHear)
{
    BodyWindow w;
    DragHeard heard (&w.body());
    w.first.addListener (&heard);
    // The window's closing mouse-up must not reach the listener once it has gone.
    const juce::ScopeGuard forget { [&] { w.first.removeListener (&heard); } };

    w.dragFirst();

    ASSERT_EQ (w.body().started.size(), 1u);
    EXPECT_EQ (w.body().started[0].description, "pads|7") << "the templated text as its arguments fill it";
    EXPECT_EQ (w.body().started[0].source, &w.first);
    EXPECT_EQ (w.body().getCurrentDragDescription().toString(), "pads|7");
    EXPECT_EQ (heard.activeWhenHeard, std::vector<bool> { true }) << "the drag is on when the listeners hear the drag";
}

TEST (LayoutComponentDragStart, WithADragImageClassThePaintersImageFollowsTheMouseFromWhereItHeldTheComponent)
{
    BodyWindow w;
    w.first.createDragImagePainter();
    w.first.setDragImageStyle (styleWith ({ { "background-color", "#00ff00" } }), nullptr);
    const auto before = desktopComponents();

    w.dragFirst();
    auto* image = newDesktopComponent (before);
    ASSERT_NE (image, nullptr) << "the image is a window of its own: the drag may leave this window";
    EXPECT_EQ (image->getParentComponent(), nullptr);
    EXPECT_EQ (image->getWidth(), 80);
    EXPECT_EQ (image->getHeight(), 50);
    EXPECT_EQ (image->createComponentSnapshot (image->getLocalBounds(), false).getPixelAt (40, 25), juce::Colour (0xff00ff00));

    // The mouse was at (30, 22) in the source when the drag started: the image keeps that
    // point under the mouse.
    w.send (InputType::mouse, 200, 150, left);
    EXPECT_EQ (image->getScreenPosition(), w.window->localPointToGlobal (juce::Point<int> (200 - 30, 150 - 22)));
}

TEST (LayoutComponentDragStart, WithoutADragImageClassTheImageIsASnapshotOfTheComponent)
{
    BodyWindow w;
    w.first.createDragImagePainter();
    const auto before = desktopComponents();

    w.dragFirst();
    auto* image = newDesktopComponent (before);
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 80);
    EXPECT_EQ (image->getHeight(), 50);
    const auto shown = image->createComponentSnapshot (image->getLocalBounds(), false).getPixelAt (40, 25);
    EXPECT_GT (shown.getRed(), 200) << "the red widget shows, not the painter";
    EXPECT_LT (shown.getGreen(), 150);
}

TEST (LayoutComponentDragStart, NoSecondDragStartsWhileOneIsOn)
{
    BodyWindow w;
    w.dragFirst();
    ASSERT_EQ (w.body().started.size(), 1u);

    // A pen drags the second source while the mouse still holds the first drag.
    w.send (InputType::pen, 170, 45, left);
    w.send (InputType::pen, 180, 52, left);
    w.send (InputType::pen, 190, 60, left);
    EXPECT_EQ (w.body().started.size(), 1u);
    EXPECT_EQ (w.body().getNumCurrentDrags(), 1);

    w.send (InputType::pen, 190, 60, none);
    w.send (InputType::mouse, 50, 52, none);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! w.dragActive(); }));
    w.send (InputType::mouse, 170, 45, left);
    w.send (InputType::mouse, 180, 52, left);
    ASSERT_EQ (w.body().started.size(), 2u) << "once the drag is over, the next one starts";
    EXPECT_EQ (w.body().started[1].description, "pads|8");
    EXPECT_EQ (w.body().started[1].source, &w.second);
}

struct NoDragCase
{
    const char* name;
    bool inABody;
    const char* description;
};

class LayoutComponentNoDrag : public ::testing::TestWithParam<NoDragCase>
{
};

TEST_P (LayoutComponentNoDrag, NoDragStartsButTheListenersStillHearTheDrag)
{
    DragWindow w (GetParam().inABody ? std::unique_ptr<juce::Component> (std::make_unique<RecordingBody>())
                                     : std::make_unique<juce::Component>());
    w.first.dragDescription.setText (GetParam().description);
    DragHeard heard (nullptr);
    w.first.addListener (&heard);
    const juce::ScopeGuard forget { [&] { w.first.removeListener (&heard); } };
    const auto before = desktopComponents();

    w.dragFirst();

    EXPECT_FALSE (w.dragActive());
    EXPECT_EQ (newDesktopComponent (before), nullptr);
    EXPECT_EQ (heard.activeWhenHeard.size(), 1u);
    if (auto* body = dynamic_cast<RecordingBody*> (w.window.get()))
    {
        EXPECT_TRUE (body->started.empty());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, LayoutComponentNoDrag,
                          ::testing::Values (NoDragCase { "WithoutADescription", true, "" },
                                             NoDragCase { "OutsideAnyBody", false, "pads|1" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace layout_component_drag_start_desktop_test
