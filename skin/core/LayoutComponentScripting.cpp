/*
 * Carries out style and scroll changes asked of a layout component. A style setter gives
 * setDeclared the member to store and a follow-up; both run through runOnMessageThread, the store
 * first, so the follow-up reads the new value back from describedStyle. Follow-ups ask the current
 * host for a layout pass, resize the component or pass the new look to its widget. Scrolling goes
 * through scrollViewport, which moves the view at once or starts a timer-driven ViewportScroller;
 * both ways end in moveView, which also updates the relative scroll position.
 */
#include "skin/core/LayoutComponent.h"

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/ComponentIndex.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentViewportScroller.h"
#include "skin/core/ScriptHost.h"

namespace sorvane
{
namespace layout_component_scripting
{
// Null both when no host is current and when the host has no script host, so callers test one
// pointer.
ScriptHost* scriptHost()
{
    auto* host = LayoutComponentHost::getCurrent();
    return host != nullptr ? host->getScriptHost() : nullptr;
}

/** Moves the view on one axis at once and remembers where it is relative to the viewed
    component, so a resize keeps the same part in view. */
void moveView (LayoutComponent& component, bool horizontal, int position)
{
    auto* viewport = component.getViewport();
    if (viewport == nullptr)
        return;
    // setViewPosition takes both coordinates, so the present position supplies the one for the
    // axis that must not move.
    const auto current = viewport->getViewPosition();
    viewport->setViewPosition (horizontal ? position : current.x, horizontal ? current.y : position);
    const auto* viewed = viewport->getViewedComponent();
    const int extent = viewed == nullptr ? 0 : (horizontal ? viewed->getWidth() : viewed->getHeight());
    // A view moved to 150 in a component 600 long stores 150 / 600 = 0.25. With nothing viewed, or
    // an extent of 0, it stores 0 instead of dividing by zero.
    const float relative = extent > 0 ? (float) position / (float) extent : 0.0f;
    (horizontal ? component.relativeScrollX : component.relativeScrollY) = relative;
}

void runEndScript (const juce::String& endScript)
{
    if (endScript.isEmpty())
        return;
    // Without a script host the end script is dropped, not kept for later.
    if (auto* scripts = scriptHost())
    {
        juce::String ignored;
        scripts->executeScript (endScript, ignored, "timerCallback", 0, false);
    }
}
} // namespace layout_component_scripting

//==============================================================================
LayoutComponent::ViewportScroller::ViewportScroller (LayoutComponent& c) : owner (c) {}

LayoutComponent::ViewportScroller::~ViewportScroller()
{
    // Stopped first, while the axes and the owner reference that timerCallback uses still exist.
    stopTimerForGood();
}

// Needs an owner with a viewport and a duration above 0, since step divides by it; scrollViewport
// checks both. Starting an axis that is already moving replaces its scroll, beginning at the
// present position, and the earlier end script is lost without running.
void LayoutComponent::ViewportScroller::start (bool horizontal, int target, int durationMs, const juce::String& endScript)
{
    auto& axis = axes[horizontal ? 0 : 1];
    const auto position = owner.getViewport()->getViewPosition();
    axis.running = true;
    axis.start = horizontal ? position.x : position.y;
    axis.target = target;
    axis.durationMs = durationMs;
    axis.elapsedMs = 0.0;
    // Negative means no tick has come yet, so the wait before the first tick does not count as
    // scroll time.
    axis.lastTickMs = -1.0;
    axis.endScript = endScript;
    // Both axes share one timer. If the other axis already has it running it is left alone, since
    // starting it again would restart its countdown.
    if (! isTimerRunning())
        startTimer (tickIntervalMs);
}

// Returns true once the target is set, and the caller then retires the axis. The position follows
// from measured time, not from a count of ticks, so late ticks give larger steps, not a longer
// scroll.
bool LayoutComponent::ViewportScroller::step (bool horizontal, double nowMs)
{
    auto& axis = axes[horizontal ? 0 : 1];
    // With ticks at 1000, 1020 and 1050 ms, elapsedMs goes 0, 20, 50: the first tick only sets the
    // reference.
    if (axis.lastTickMs >= 0.0)
        axis.elapsedMs += nowMs - axis.lastTickMs;
    axis.lastTickMs = nowMs;

    const double t = axis.elapsedMs / axis.durationMs;
    // Going from 100 to 300 over 400 ms, 100 ms in, t is 0.25 and the position 100 + 200 * 0.25 =
    // 150. From t = 1 on, the exact target is used below, so a late tick cannot overshoot.
    if (t >= 0.0 && t < 1.0)
    {
        const auto position = (int) ((double) axis.start + (double) (axis.target - axis.start) * t);
        layout_component_scripting::moveView (owner, horizontal, position);
        return false;
    }
    layout_component_scripting::moveView (owner, horizontal, axis.target);
    return true;
}

void LayoutComponent::ViewportScroller::timerCallback()
{
    // One reading serves both axes, so scrolls started together stay in step.
    const double now = getMillisecondCounterHiRes();
    juce::StringArray endScripts;
    for (const bool horizontal : { true, false })
    {
        auto& axis = axes[horizontal ? 0 : 1];
        if (axis.running && step (horizontal, now))
        {
            // Saved before the next line replaces the axis, script included.
            endScripts.add (axis.endScript);
            axis = Axis();
        }
    }
    if (! axes[0].running && ! axes[1].running)
        stopTimer();
    // Last: an end script only queues script work, but this object may not outlive it.
    for (const auto& script : endScripts)
        layout_component_scripting::runEndScript (script);
}

//==============================================================================
template <typename Property>
void LayoutComponent::setDeclared (Property LayoutComponentStyle::*member, const Property& value,
                                   std::function<void (LayoutComponent&)> followUp)
{
    // The value travels by copy: the caller's temporary is gone when a posted change runs.
    runOnMessageThread ([member, value, followUp = std::move (followUp)] (LayoutComponent& component)
                        {
                            // The copy carries the is-set flag: an unset value hands the
                            // property back to the sheets and defaults.
                            component.describedStyle.*member = value;
                            // The limits on width and height pass an empty function: for them the
                            // store is the whole change.
                            if (followUp)
                                followUp (component);
                        });
}

// Builds a follow-up that asks for a layout pass over the component's nearest layout ancestor. The
// host and the ancestor are looked up when the follow-up runs, not when the setter is called.
std::function<void (LayoutComponent&)> LayoutComponent::layoutUpdate (bool immediate)
{
    return [immediate] (LayoutComponent& component)
    {
        // With no host or no script host the pass is skipped, but the value stored before it stays
        // in the described style.
        auto* host = LayoutComponentHost::getCurrent();
        if (host == nullptr || host->getScriptHost() == nullptr)
            return;
        host->updateLayout (dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (&component)), immediate,
                            juce::Time::getMillisecondCounter());
    };
}

// Builds the follow-up for width and height. A change that is not immediate is left to a pass over
// the ancestor; an immediate one, or one with no host or ancestor to turn to, sizes the component
// directly and then lays out from the component itself.
std::function<void (LayoutComponent&)> LayoutComponent::sizedUpdate (bool horizontal, bool immediate)
{
    return [horizontal, immediate] (LayoutComponent& component)
    {
        auto* host = LayoutComponentHost::getCurrent();
        auto* ancestor = dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (&component));
        if (host != nullptr && ancestor != nullptr && ! immediate)
        {
            host->updateLayout (ancestor, false, juce::Time::getMillisecondCounter());
            return;
        }
        // A pass still moving the component would end at its old size.
        if (host != nullptr)
            host->finishAnimations (component);
        // A relative size has no pixels before a pass: a later pass gives them.
        const auto& size = horizontal ? component.describedStyle.width : component.describedStyle.height;
        // Only the changed dimension is replaced: a width of 200 pixels on an 80 by 30 component
        // gives 200 by 30.
        if (size.isPixels())
            component.setSize (horizontal ? size.getValue() : component.getWidth(),
                               horizontal ? component.getHeight() : size.getValue());
        if (host != nullptr)
            host->updateLayout (&component, immediate, juce::Time::getMillisecondCounter());
    };
}

void LayoutComponent::setColour (LayoutColor LayoutComponentStyle::*member, const LayoutColor& colour,
                                 void (ComponentAdditionalBehaviour::*widgetSetter) (const juce::String&))
{
    setDeclared (member, colour,
                 [member, widgetSetter] (LayoutComponent& component)
                 {
                     // The widget gets the colour as text, read from the style just stored. A
                     // component without a behaviour skips this, but its listeners are still told.
                     if (auto* behaviour = component.getBehaviour())
                         (behaviour->*widgetSetter) ((component.describedStyle.*member).toString());
                     component.callListeners ([&] (Listener& l) { l.layoutComponentStyleChanged (component); });
                 });
}

void LayoutComponent::grabFocus()
{
    // JUCE allows focus changes only on the message thread, so this goes the same way as the
    // setters.
    runOnMessageThread ([] (LayoutComponent& component) { component.grabKeyboardFocus(); });
}

// The desktop check matters because addToDesktop would turn a component embedded in a parent into
// a window of its own.
void LayoutComponent::setDesktopFlags (const LayoutInt& flags)
{
    setDeclared (&LayoutComponentStyle::desktopFlags, flags,
                 [] (LayoutComponent& component)
                 {
                     // The window style is fixed when the peer is made: a new one takes it.
                     if (component.isOnDesktop())
                         component.addToDesktop (component.describedStyle.desktopFlags.getValue());
                     // Placed again in the same mode: the new flags may change where it goes.
                     component.setOnDesktop (component.describedStyle.isOnDesktop.getValue(), true);
                 });
}

void LayoutComponent::setBackgroundImage (const LayoutString& image)
{
    // Applies the style to the widget again, without a layout pass.
    setDeclared (&LayoutComponentStyle::backgroundImage, image,
                 [] (LayoutComponent& component) { component.applyStyleToWidget(); });
}

using Style = LayoutComponentStyle;

// Margins and paddings never ask for an immediate pass.
void LayoutComponent::setMarginTop (const LayoutInt& v) { setDeclared (&Style::marginTop, v, layoutUpdate (false)); }
void LayoutComponent::setMarginBottom (const LayoutInt& v) { setDeclared (&Style::marginBottom, v, layoutUpdate (false)); }
void LayoutComponent::setMarginLeft (const LayoutInt& v) { setDeclared (&Style::marginLeft, v, layoutUpdate (false)); }
void LayoutComponent::setMarginRight (const LayoutInt& v) { setDeclared (&Style::marginRight, v, layoutUpdate (false)); }
void LayoutComponent::setPaddingTop (const LayoutInt& v) { setDeclared (&Style::paddingTop, v, layoutUpdate (false)); }
void LayoutComponent::setPaddingBottom (const LayoutInt& v) { setDeclared (&Style::paddingBottom, v, layoutUpdate (false)); }
void LayoutComponent::setPaddingLeft (const LayoutInt& v) { setDeclared (&Style::paddingLeft, v, layoutUpdate (false)); }
void LayoutComponent::setPaddingRight (const LayoutInt& v) { setDeclared (&Style::paddingRight, v, layoutUpdate (false)); }

// Width and height take the sizing follow-up, while their limits only store the value and start no
// pass.
void LayoutComponent::setWidth (const LayoutPosition& v, bool immediate) { setDeclared (&Style::width, v, sizedUpdate (true, immediate)); }
void LayoutComponent::setMaxWidth (const LayoutPosition& v) { setDeclared (&Style::maxWidth, v, {}); }
void LayoutComponent::setMinWidth (const LayoutPosition& v) { setDeclared (&Style::minWidth, v, {}); }
void LayoutComponent::setHeight (const LayoutPosition& v, bool immediate) { setDeclared (&Style::height, v, sizedUpdate (false, immediate)); }
void LayoutComponent::setMaxHeight (const LayoutPosition& v) { setDeclared (&Style::maxHeight, v, {}); }
void LayoutComponent::setMinHeight (const LayoutPosition& v) { setDeclared (&Style::minHeight, v, {}); }
// For x and y the caller chooses whether the pass is immediate; their limits always ask for one
// that is not.
void LayoutComponent::setX (const LayoutPosition& v, bool immediate) { setDeclared (&Style::x, v, layoutUpdate (immediate)); }
void LayoutComponent::setMaxX (const LayoutPosition& v) { setDeclared (&Style::maxX, v, layoutUpdate (false)); }
void LayoutComponent::setMinX (const LayoutPosition& v) { setDeclared (&Style::minX, v, layoutUpdate (false)); }
void LayoutComponent::setY (const LayoutPosition& v, bool immediate) { setDeclared (&Style::y, v, layoutUpdate (immediate)); }
void LayoutComponent::setMaxY (const LayoutPosition& v) { setDeclared (&Style::maxY, v, layoutUpdate (false)); }
void LayoutComponent::setMinY (const LayoutPosition& v) { setDeclared (&Style::minY, v, layoutUpdate (false)); }

using Widget = ComponentAdditionalBehaviour;

// Each setter must name the style member and widget setter of the same colour; a mixed pair would
// store one and show another.
void LayoutComponent::setBorderColor (const LayoutColor& c) { setColour (&Style::borderColor, c, &Widget::setBorderColor); }
void LayoutComponent::setBorderColorOver (const LayoutColor& c) { setColour (&Style::borderColorOver, c, &Widget::setBorderColorOver); }
void LayoutComponent::setBackgroundColor (const LayoutColor& c) { setColour (&Style::backgroundColor, c, &Widget::setBackgroundColor); }
void LayoutComponent::setBackgroundColorActive (const LayoutColor& c) { setColour (&Style::backgroundColorActive, c, &Widget::setBackgroundColorActive); }
void LayoutComponent::setBackgroundOverlayColor (const LayoutColor& c) { setColour (&Style::backgroundOverlayColor, c, &Widget::setBackgroundOverlayColor); }
void LayoutComponent::setBackgroundOverlayColorActive (const LayoutColor& c) { setColour (&Style::backgroundOverlayColorActive, c, &Widget::setBackgroundOverlayColorActive); }

//==============================================================================
void LayoutComponent::setViewportX (int x, int durationMs, const juce::String& endScript)
{
    // The script text is captured by copy, because the scroll may run after the caller has
    // returned.
    runOnMessageThread ([x, durationMs, endScript] (LayoutComponent& component)
                        { component.scrollViewport (true, x, durationMs, endScript); });
}

void LayoutComponent::setViewportY (int y, int durationMs, const juce::String& endScript)
{
    runOnMessageThread ([y, durationMs, endScript] (LayoutComponent& component)
                        { component.scrollViewport (false, y, durationMs, endScript); });
}

// Only a timed scroll that reaches its target runs the end script. Without a viewport, with the
// view already at the target, or with a duration of 0 or less, the script is not used.
void LayoutComponent::scrollViewport (bool horizontal, int target, int durationMs, const juce::String& endScript)
{
    if (viewport == nullptr)
        return;
    const auto position = viewport->getViewPosition();
    if ((horizontal ? position.x : position.y) == target)
        return;
    if (durationMs > 0)
    {
        // Made at the first timed scroll and then kept, so both axes use the same scroller.
        if (scroller == nullptr)
            scroller = std::make_unique<ViewportScroller> (*this);
        scroller->start (horizontal, target, durationMs, endScript);
        return;
    }
    layout_component_scripting::moveView (*this, horizontal, target);
}

int LayoutComponent::getViewportX() const
{
    // Reads the viewport directly, without going through runOnMessageThread; no viewport reads as
    // 0, like an unscrolled one.
    return viewport != nullptr ? viewport->getViewPositionX() : 0;
}

int LayoutComponent::getViewportY() const
{
    return viewport != nullptr ? viewport->getViewPositionY() : 0;
}
} // namespace sorvane
