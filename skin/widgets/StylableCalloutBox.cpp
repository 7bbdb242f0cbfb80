/*
 * Shows a content component in a floating box with a rounded outline and an arrow pointing at a
 * target component. A launch measures the target, has the placement computed as pure geometry, and
 * stores the resulting bounds and tip; the outline is then derived from those two and shapes the
 * painting, the hit test and the content's position. The same path runs again when the target
 * moves or the content changes size. Closing a modal box goes through the end of its modal state,
 * whose callback hides the box and drops its listeners. The box owns neither target nor content:
 * it holds both weakly and listens to them.
 */
#include "skin/widgets/StylableCalloutBox.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutManager.h"
#include "skin/widgets/TimedRepainter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace sorvane
{
// Counts the ModalCallback objects alive: the constructor adds one and the destructor takes one
// away.
std::atomic<int> StylableCalloutBox::liveCallbacks { 0 };

// Named, so that its helpers cannot meet another file's in a unity build.
namespace callout_box
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float pi = juce::MathConstants<float>::pi;
// The top-left arc stops 0.05 short of a full turn, so that it never ends exactly on the
// path's start point; closing the path joins the two.
constexpr float topLeftArcEnd = 6.2331853f;

bool runsAsPlugin()
{
    return juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Undefined;
}

// Both far edges are inclusive here, while `Rectangle::contains` leaves them out: a point clamped
// to the right edge is not "contained" by the same area.
juce::Point<float> clampInto (juce::Point<int> point, juce::Rectangle<int> area)
{
    return { (float) juce::jlimit (area.getX(), area.getRight(), point.x),
             (float) juce::jlimit (area.getY(), area.getBottom(), point.y) };
}

// Projects the point onto the segment and holds the result between the ends. From (0, 0) to (10,
// 0) with the point (4, 7), t is 40 / 100 = 0.4 and the result (4, 0). A segment of no length
// returns its start, which also avoids dividing by zero.
juce::Point<float> nearestOnSegment (juce::Point<float> start, juce::Point<float> end, juce::Point<float> point)
{
    const auto along = end - start;
    const auto lengthSquared = along.x * along.x + along.y * along.y;
    if (lengthSquared <= 0.0f)
        return start;
    const auto t = juce::jlimit (0.0f, 1.0f, (point - start).getDotProduct (along) / lengthSquared);
    return start + along * t;
}

/** Puts the tip onto the box edge of its side, as near as it can stay to where it was. */
juce::Point<float> tipOnEdge (juce::Rectangle<int> box, juce::Point<float> tip, StylableCalloutBox::ArrowSide side)
{
    using Side = StylableCalloutBox::ArrowSide;
    const auto alongX = juce::jlimit ((float) box.getX(), (float) box.getRight(), tip.x);
    const auto alongY = juce::jlimit ((float) box.getY(), (float) box.getBottom(), tip.y);

    // The coordinate across the edge is copied from the box, not computed, because
    // `rebuildOutline` finds the side again by exact comparison with 0, the width and the height.
    switch (side)
    {
        case Side::top:    return { alongX, (float) box.getY() };
        case Side::bottom: return { alongX, (float) box.getBottom() };
        case Side::left:   return { (float) box.getX(), alongY };
        case Side::right:  return { (float) box.getRight(), alongY };
        case Side::none:   break;
    }
    return tip;
}

// Gives the user area, which leaves out task bars and docks, or an empty rectangle when there is
// no display to ask.
juce::Rectangle<int> displayAreaHolding (juce::Point<int> screenPoint)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPoint))
        return display->userArea;
    return {};
}
} // namespace callout_box

//==============================================================================
class StylableCalloutBox::ModalCallback : public juce::ModalComponentManager::Callback
{
public:
    // The modal manager owns the callback and may keep it longer than the box lives, hence the
    // weak pointer.
    explicit ModalCallback (StylableCalloutBox& owner) : box (&owner) { ++liveCallbacks; }
    ~ModalCallback() override { --liveCallbacks; }

    void modalStateFinished (int) override
    {
        // The modal state also ends when the box is deleted; it is then skipped.
        if (auto* owner = box.getComponent())
            owner->dismissed();
    }

private:
    juce::Component::SafePointer<StylableCalloutBox> box;
};

//==============================================================================
StylableCalloutBox::StylableCalloutBox (juce::Component* newContent, const LayoutComponentStyle& style)
    : clock (core::TimerSource::getCurrent())
{
    // Escape reaches the box only while it holds the focus, which a modal launch gives it.
    setWantsKeyboardFocus (true);
    // Only the background and the border take the style here. Sizes, positioning, radii and arrow
    // sizes keep their defaults until `applyStyle` runs.
    background.applyStyle (style, nullptr);
    border.applyStyle (style);
    setContent (newContent);
}

StylableCalloutBox::~StylableCalloutBox()
{
    // Target, content and desktop hold plain listener pointers to the box and can outlive it, so
    // it has to leave all three before it goes.
    forgetTarget();
    if (auto* shown = content.getComponent())
        shown->removeComponentListener (this);
    stopFocusWatching();
    if (isOnDesktop())
        removeFromDesktop();
}

void StylableCalloutBox::setContent (juce::Component* newContent)
{
    // The former content is only detached, not deleted; whoever made it still has to delete it.
    if (auto* old = content.getComponent())
    {
        old->removeComponentListener (this);
        removeChildComponent (old);
    }

    content = newContent;
    if (newContent != nullptr)
    {
        addAndMakeVisible (newContent);
        newContent->addComponentListener (this);
    }
}

// New sizes and positioning are only stored here and take effect at the next `updatePosition`;
// radii and arrow sizes show at once through `rebuildOutline`.
void StylableCalloutBox::applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow)
{
    background.applyStyle (style, skin);
    border.applyStyle (style);

    // Only pixel sizes mean anything for a box that has no parent layout to measure against.
    if (style.width.isSet && style.width.isPixels())
        preferredWidth = juce::jmax (0, style.width.getValue());
    if (style.height.isSet && style.height.isPixels())
        preferredHeight = juce::jmax (0, style.height.getValue());
    if (style.xPositionning.isSet)
        xPositionning = style.xPositionning.getValue();
    if (style.yPositionning.isSet)
        yPositionning = style.yPositionning.getValue();

    // An unset property keeps the value from an earlier style, and a negative one becomes 0.
    const auto take = [] (const LayoutInt& property, int& value)
    {
        if (property.isSet)
            value = juce::jmax (0, property.getValue());
    };
    take (style.borderRadiusTopLeft, radius.topLeft);
    take (style.borderRadiusBottomLeft, radius.bottomLeft);
    take (style.borderRadiusTopRight, radius.topRight);
    take (style.borderRadiusBottomRight, radius.bottomRight);
    // The paddings are read as arrow sizes, one for each side the arrow may sit on. A top padding
    // of 12 gives an arrow 12 pixels deep with a base 24 wide.
    take (style.paddingTop, arrowSize.top);
    take (style.paddingBottom, arrowSize.bottom);
    take (style.paddingLeft, arrowSize.left);
    take (style.paddingRight, arrowSize.right);

    rebuildOutline();
    if (repaintNow)
        requestRepaint (this);
}

//==============================================================================
bool StylableCalloutBox::launchAsynchronously (juce::Component* newTarget, juce::Component* parent, bool modal)
{
    if (newTarget == nullptr)
        return false;

    if (parent != nullptr)
    {
        // Focus is watched only while the box is a desktop window, so the watching ends together
        // with the window.
        if (isOnDesktop())
        {
            stopFocusWatching();
            removeFromDesktop();
        }
        // Hidden while it changes parent and place, so that it is not seen at its former position.
        setVisible (false);
        parent->addChildComponent (this);
        updatePosition (parent->getLocalArea (newTarget, newTarget->getLocalBounds()), parent->getLocalBounds(), false);
        setVisible (true);
    }
    else
    {
        // Has to come before the placement: `displayAreas` converts to the parent's coordinates
        // while there is a parent, but the areas used here are in screen coordinates.
        if (auto* oldParent = getParentComponent())
            oldParent->removeChildComponent (this);
        // A plug-in's editor window may itself float above the host: the box must not hide behind it.
        if (callout_box::runsAsPlugin())
            setAlwaysOnTop (true);
        const auto screenArea = newTarget->getScreenBounds();
        // Placed before the window is made, so that it opens where it belongs.
        updatePosition (screenArea, callout_box::displayAreaHolding (screenArea.getCentre()), false);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        if (! watchingFocus)
        {
            juce::Desktop::getInstance().addFocusChangeListener (this);
            watchingFocus = true;
        }
    }

    toFront (false);
    watchTarget (newTarget);
    rebuildOutline();
    // Restarts the guard time of `inputAttemptWhenModal` at each launch, also when an open box is
    // launched again for another target.
    creationTime = clock.getMillisecondCounterHiRes();

    if (modal)
    {
        // A box that is already modal has just been moved to its new target; entering the state
        // again would be an error in JUCE, and the callback attached earlier still serves.
        if (isCurrentlyModal (true))
            return true;
        // Entering the modal state also makes the box visible, which the other branch does itself.
        // The last argument keeps the manager from deleting the box, so it can be launched again.
        enterModalState (true, new ModalCallback (*this), false);
    }
    else
    {
        setAlwaysOnTop (true);
        setVisible (true);
    }
    return true;
}

void StylableCalloutBox::dismissed()
{
    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();
    stopFocusWatching();
    // Without this a hidden box would go on following its target's movements.
    forgetTarget();
}

// The new target must not be null; `launchAsynchronously` has turned that away before.
void StylableCalloutBox::watchTarget (juce::Component* newTarget)
{
    if (target.getComponent() == newTarget)
        return;
    forgetTarget();
    target = newTarget;
    newTarget->addComponentListener (this);
}

void StylableCalloutBox::forgetTarget()
{
    if (auto* old = target.getComponent())
        old->removeComponentListener (this);
    target = nullptr;
}

void StylableCalloutBox::stopFocusWatching()
{
    if (! watchingFocus)
        return;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // The flag pairs each registration with one removal, however often the box is launched or
    // closed.
    watchingFocus = false;
}

//==============================================================================
void StylableCalloutBox::updatePosition (juce::Rectangle<int> newTargetArea, juce::Rectangle<int> newAvailableArea, bool automatic)
{
    // Both areas are kept for later: `childBoundsChanged` places the box again with them, and
    // `inputAttemptWhenModal` tests clicks against the target's.
    targetArea = newTargetArea;
    availableArea = newAvailableArea;

    const PlacementRequest request { targetArea, availableArea, preferredWidth, preferredHeight, xPositionning, yPositionning };
    const auto placement = computePlacement (request, automatic, displayAreas());

    // A placement without a side has no tip to offer, so the previous one stays.
    if (placement.side != ArrowSide::none)
        targetPoint = placement.targetPoint;

    // The tip may have moved while the bounds stayed: the outline follows either way.
    if (placement.bounds == getBounds())
        rebuildOutline();
    else
        setBounds (placement.bounds);
}

juce::Array<juce::Rectangle<int>> StylableCalloutBox::displayAreas() const
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto* parent = getParentComponent();
    // A null source means screen coordinates, so with a parent each display is converted into the
    // space the box's bounds are in.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (parent != nullptr ? parent->getLocalArea (nullptr, display.totalArea) : display.totalArea);
    return areas;
}

StylableCalloutBox::Placement StylableCalloutBox::computePlacement (const PlacementRequest& request, bool automatic,
                                                                    const juce::Array<juce::Rectangle<int>>& displays)
{
    // The sides are compared when the caller asks for it or when the style names no position on
    // either axis.
    const auto chooseSide = automatic || (request.xPositionning == 0 && request.yPositionning == 0);
    auto placement = chooseSide ? placeAutomatically (request) : placeExplicitly (request);
    placement.bounds = fitToDisplays (placement.bounds, displays);

    // A named position that does not fit gives way to the automatic choice. The second call passes
    // `automatic` as true and so cannot come back here: the recursion is one level deep, even with
    // no displays at all.
    if (! automatic && ! liesInsideDisplays (placement.bounds, displays))
        return computePlacement (request, true, displays);

    // Clamping and the screen fit may have moved the box off the tip; an arrow that does not
    // end on an edge would leave the box without an outline, so that it could not be clicked.
    placement.targetPoint = callout_box::tipOnEdge (placement.bounds, placement.targetPoint, placement.side);
    return placement;
}

StylableCalloutBox::Placement StylableCalloutBox::placeAutomatically (const PlacementRequest& request)
{
    const auto& area = request.targetArea;
    const auto& available = request.availableArea;
    // A preferred size of 0 means none was given, and the box takes the target's size instead.
    const auto width = request.preferredWidth != 0 ? request.preferredWidth : area.getWidth();
    const auto height = request.preferredHeight != 0 ? request.preferredHeight : area.getHeight();
    const auto hw = width / 2, hh = height / 2;
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    // `start` and `end` bound where the box's top-left corner may slide: from centring the box on
    // the target to 20 pixels before the target's centre, which keeps the tip 20 pixels in from
    // the box's corner. `side` names the box edge with the arrow, so a box below its target has it
    // on top.
    struct Candidate
    {
        juce::Point<int> start, end;
        juce::Point<float> tip;
        ArrowSide side;
    };

    // Tried in this order; a tie keeps the earlier one.
    const Candidate candidates[] = {
        { { cx - hw, area.getBottom() }, { cx - 20, area.getBottom() }, { (float) cx, (float) area.getBottom() }, ArrowSide::top },
        { { area.getRight(), cy - hh }, { area.getRight(), cy - 20 }, { (float) area.getRight(), (float) cy }, ArrowSide::left },
        { { area.getX() - request.preferredWidth, cy - hh }, { area.getX() - request.preferredWidth, cy - 20 },
          { (float) area.getX(), (float) cy }, ArrowSide::right },
        { { cx - hw, area.getY() - request.preferredHeight }, { cx - 20, area.getY() - request.preferredHeight },
          { (float) cx, (float) area.getY() }, ArrowSide::bottom },
    };

    const juce::Rectangle<int> centreArea (available.getX() + hw, available.getY() + hh,
                                           juce::jmax (0, available.getWidth() - 2 * hw),
                                           juce::jmax (0, available.getHeight() - 2 * hh));
    const auto centre = centreArea.toFloat().getCentre();

    Placement best;
    auto nearest = 1.0e9f;
    juce::Point<float> bestCorner;

    for (const auto& candidate : candidates)
    {
        const auto corner = callout_box::nearestOnSegment (callout_box::clampInto (candidate.start, centreArea),
                                                           callout_box::clampInto (candidate.end, centreArea), centre);
        auto distance = corner.getDistanceFrom (centre);
        // A candidate with both ends outside the area counts as twice as far, so it wins only when
        // the others are much worse.
        if (! centreArea.contains (candidate.start) && ! centreArea.contains (candidate.end))
            distance *= 2.0f;

        // Example: an available area of 1000 x 800 at the origin, a 40 x 40 target at (480, 380)
        // and a 200 x 100 box. The centre is (500, 400) and the nearest corners are (480, 420),
        // (520, 380), (280, 380) and (480, 280), at about 28.3, 28.3, 221 and 122. The strict
        // comparison keeps the first, so the box goes below the target.
        if (distance < nearest)
        {
            nearest = distance;
            bestCorner = corner;
            best.targetPoint = candidate.tip;
            best.side = candidate.side;
        }
    }

    // Shrunk to the available area first, so that the upper limits below cannot fall under the
    // lower ones.
    const auto boxWidth = juce::jmin (width, available.getWidth());
    const auto boxHeight = juce::jmin (height, available.getHeight());
    const auto position = bestCorner.toInt();
    best.bounds = { juce::jlimit (available.getX(), available.getRight() - boxWidth, position.x),
                    juce::jlimit (available.getY(), available.getBottom() - boxHeight, position.y),
                    boxWidth, boxHeight };
    return best;
}

StylableCalloutBox::Placement StylableCalloutBox::placeExplicitly (const PlacementRequest& request)
{
    const auto& area = request.targetArea;
    const auto w = request.preferredWidth, h = request.preferredHeight;
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    const auto point = [] (int x, int y) { return juce::Point<float> ((float) x, (float) y); };

    // The horizontal setting is tested first and wins when both are given. Example for 4: a target
    // of 40 x 20 at (100, 100) and a box of 200 x 80 give bounds at (140, 70) and the tip at (140,
    // 110), on the box's left edge.
    if (request.xPositionning == 3)
        return { { area.getX() - w, cy - h / 2, w, h }, point (area.getX(), cy), ArrowSide::right };
    if (request.xPositionning == 4)
        return { { area.getRight(), cy - h / 2, w, h }, point (area.getRight(), cy), ArrowSide::left };
    if (request.yPositionning == 1)
        return { { cx - w / 2, area.getY() - h, w, h }, point (cx, area.getY()), ArrowSide::bottom };
    if (request.yPositionning == 2)
        return { { cx - w / 2, area.getBottom(), w, h }, point (cx, area.getBottom()), ArrowSide::top };
    return {};
}

juce::Rectangle<int> StylableCalloutBox::fitToDisplays (juce::Rectangle<int> box, const juce::Array<juce::Rectangle<int>>& displays)
{
    for (const auto& display : displays)
    {
        // The display that holds the box's centre decides; a box centred on none of them is
        // returned unchanged, and `computePlacement` then judges it.
        if (! display.contains (box.getCentre()))
            continue;
        if (display.getWidth() <= 0 || display.getHeight() <= 0)
            return box;

        // Keeps 2 pixels free at the left and right and 30 at the top and bottom. On a 1920 x 1080
        // display at the origin, a 200 x 100 box at (1800, 500) moves to x = 2 + 1916 - 200 = 1718
        // and keeps its y.
        const auto usableWidth = juce::jmax (0, display.getWidth() - 4);
        const auto usableHeight = juce::jmax (0, display.getHeight() - 60);
        const auto width = juce::jmin (box.getWidth(), usableWidth);
        const auto height = juce::jmin (box.getHeight(), usableHeight);
        const auto left = display.getX() + 2, top = display.getY() + 30;
        return { juce::jlimit (left, left + usableWidth - width, box.getX()),
                 juce::jlimit (top, top + usableHeight - height, box.getY()),
                 width, height };
    }
    return box;
}

bool StylableCalloutBox::liesInsideDisplays (juce::Rectangle<int> box, const juce::Array<juce::Rectangle<int>>& displays)
{
    if (displays.isEmpty())
        return false;
    if (displays.size() == 1)
        return displays.getReference (0).contains (box);

    // A box may lie across neighbouring displays: each takes away the part it covers, and the box
    // is inside when nothing remains.
    juce::RectangleList<int> uncovered (box);
    for (const auto& display : displays)
        uncovered.subtract (display);
    return uncovered.isEmpty();
}

//==============================================================================
void StylableCalloutBox::rebuildOutline()
{
    requestRepaint (this);
    outline.clear();
    arrowUsed = {};

    // The tip is stored in the coordinates of the box's bounds; the outline needs it relative to
    // the box. With the box at (480, 420), a tip of (500, 420) becomes (20, 0), on the top edge.
    const auto tip = targetPoint - getPosition().toFloat();
    const auto w = (float) getWidth(), h = (float) getHeight();

    auto side = ArrowSide::none;
    // Top and bottom are tested first, so a tip exactly on a corner belongs to one of them. A tip
    // on no edge leaves the outline empty, and the box then cannot be hit.
    if (tip.y == 0.0f)
        side = ArrowSide::top;
    else if (tip.y == h)
        side = ArrowSide::bottom;
    else if (tip.x == 0.0f)
        side = ArrowSide::left;
    else if (tip.x == w)
        side = ArrowSide::right;

    if (side != ArrowSide::none)
    {
        juce::Rectangle<float> body (0.0f, 0.0f, w, h);
        float arrow = 0.0f;
        // Each case records the arrow's size for the content's centring below and cuts the same
        // strip off the body. The tip stays on the box edge while the arrow's base lies on the
        // body's.
        switch (side)
        {
            case ArrowSide::top:    arrow = (float) (arrowUsed.top = arrowSize.top);       body.removeFromTop (arrow); break;
            case ArrowSide::bottom: arrow = (float) (arrowUsed.bottom = arrowSize.bottom); body.removeFromBottom (arrow); break;
            case ArrowSide::left:   arrow = (float) (arrowUsed.left = arrowSize.left);     body.removeFromLeft (arrow); break;
            case ArrowSide::right:  arrow = (float) (arrowUsed.right = arrowSize.right);   body.removeFromRight (arrow); break;
            case ArrowSide::none:   break;
        }
        addBody (body, side, tip, arrow);
    }

    background.setClipPath (outline);
    border.setOutline (outline);

    if (auto* shown = content.getComponent())
    {
        // Centred over the body, so an arrow on any side leaves the content clear of it.
        const auto bodyWidth = w - (float) (arrowUsed.left + arrowUsed.right);
        const auto bodyHeight = h - (float) (arrowUsed.top + arrowUsed.bottom);
        shown->setTopLeftPosition ((int) ((bodyWidth - (float) shown->getWidth()) * 0.5f + (float) arrowUsed.left),
                                   (int) ((bodyHeight - (float) shown->getHeight()) * 0.5f + (float) arrowUsed.top));
    }
}

void StylableCalloutBox::addBody (juce::Rectangle<float> body, ArrowSide side, juce::Point<float> tip, float arrow)
{
    using callout_box::halfPi, callout_box::pi;
    // A radius larger than half the body would fold the outline over itself.
    const auto largest = juce::jmin (body.getWidth(), body.getHeight()) * 0.5f;
    // For a body of 200 x 88 the largest radius is 44, so a styled 60 is drawn as 44.
    const auto held = [largest] (int r) { return juce::jlimit (0.0f, largest, (float) r); };
    const auto topLeft = held (radius.topLeft), topRight = held (radius.topRight);
    const auto bottomRight = held (radius.bottomRight), bottomLeft = held (radius.bottomLeft);
    const auto x0 = body.getX(), y0 = body.getY(), x1 = body.getRight(), y1 = body.getBottom();

    // Angles run clockwise from the top, in radians. A radius of 0 adds no arc, and the straight
    // lines then meet in a sharp corner.
    const auto corner = [this] (float x, float y, float r, float from, float to)
    {
        if (r > 0.0f)
            outline.addArc (x, y, 2.0f * r, 2.0f * r, from, to);
    };

    // The path runs clockwise from the end of the top-left corner; the order of the edges and the
    // arc angles depend on that direction.
    outline.startNewSubPath (x0 + topLeft, y0);
    if (side == ArrowSide::top)
    {
        outline.lineTo (tip.x - arrow, y0);
        outline.lineTo (tip);
        outline.lineTo (tip.x + arrow, y0);
    }
    outline.lineTo (x1 - topRight, y0);
    corner (x1 - 2.0f * topRight, y0, topRight, 0.0f, halfPi);

    if (side == ArrowSide::right)
    {
        outline.lineTo (x1, tip.y - arrow);
        outline.lineTo (tip);
        outline.lineTo (x1, tip.y + arrow);
    }
    outline.lineTo (x1, y1 - bottomRight);
    corner (x1 - 2.0f * bottomRight, y1 - 2.0f * bottomRight, bottomRight, halfPi, pi);

    if (side == ArrowSide::bottom)
    {
        // The bottom edge is drawn from right to left, so the arrow's right foot comes first; on
        // the left edge, drawn upwards, it is the lower one.
        outline.lineTo (tip.x + arrow, y1);
        outline.lineTo (tip);
        outline.lineTo (tip.x - arrow, y1);
    }
    outline.lineTo (x0 + bottomLeft, y1);
    corner (x0, y1 - 2.0f * bottomLeft, bottomLeft, pi, pi + halfPi);

    if (side == ArrowSide::left)
    {
        outline.lineTo (x0, tip.y + arrow);
        outline.lineTo (tip);
        outline.lineTo (x0, tip.y - arrow);
    }
    outline.lineTo (x0, y0 + topLeft);
    corner (x0, y0, topLeft, pi + halfPi, callout_box::topLeftArcEnd);
    outline.closeSubPath();
}

//==============================================================================
void StylableCalloutBox::paint (juce::Graphics& g)
{
    // The border comes last, so that background and text do not cover it.
    background.paint (g);
    text.paint (g, true, true);
    border.paint (g);
}

void StylableCalloutBox::resized()
{
    text.setSize (getWidth(), getHeight());
    border.setSize (getWidth(), getHeight());
    background.setSize (getWidth(), getHeight());
    rebuildOutline();
}

void StylableCalloutBox::moved()
{
    // The tip is stored in outer coordinates, so a move alone changes where it lies within the
    // box.
    rebuildOutline();
}

bool StylableCalloutBox::hitTest (int x, int y)
{
    // The empty corners beside the arrow and outside the curves do not take clicks, although they
    // lie within the bounds.
    return outline.contains ((float) x, (float) y, 1.0f);
}

void StylableCalloutBox::childBoundsChanged (juce::Component* child)
{
    if (child == nullptr || child != content.getComponent())
        return;
    // Moving the content, as `rebuildOutline` does, also leads here. Its size is then unchanged,
    // so the placement comes out the same, the content is given the position it already has, and
    // the chain ends.
    preferredWidth = contentMargin.left + contentMargin.right + child->getWidth();
    preferredHeight = contentMargin.top + contentMargin.bottom + child->getHeight();
    updatePosition (targetArea, availableArea, false);
}

bool StylableCalloutBox::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    // Escape passes the same checks as a click outside, and the key counts as used whether or not
    // the box closes.
    inputAttemptWhenModal();
    return true;
}

void StylableCalloutBox::inputAttemptWhenModal()
{
    if (! isCurrentlyModal (true))
        return;
    // Attempts too soon after the launch are ignored, so that the click which opened the box does
    // not close it as well.
    if (clock.getMillisecondCounterHiRes() - creationTime < clickGuardMs)
        return;

    const auto mouse = getMouseXYRelative();
    // Adding the box's position brings the mouse into the coordinates of `targetArea`, those of
    // the parent or the screen.
    if (targetArea.contains (mouse + getPosition()))
    {
        // The click is on its way to the target too: closing now would let it open the box again.
        postCommandMessage (dismissCommandId);
        return;
    }
    // Focus changes and Escape also arrive here, possibly while the mouse is over the box; it then
    // stays open.
    if (outline.contains (mouse.toFloat()))
        return;
    exitModalState (0);
}

void StylableCalloutBox::handleCommandMessage (int commandId)
{
    if (commandId == dismissCommandId)
        exitModalState (0);
    else
        juce::Component::handleCommandMessage (commandId);
}

//==============================================================================
void StylableCalloutBox::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // The box listens to its content as well, whose changes arrive through `childBoundsChanged`
    // instead.
    if (&component != target.getComponent())
        return;

    // Placed in the coordinates the box lives in, as at its launch.
    if (auto* parent = getParentComponent())
        updatePosition (parent->getLocalArea (&component, component.getLocalBounds()), parent->getLocalBounds(), false);
    else
    {
        const auto screenArea = component.getScreenBounds();
        updatePosition (screenArea, callout_box::displayAreaHolding (screenArea.getCentre()), false);
    }
}

void StylableCalloutBox::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    // The box stays as it is when its target goes; later placements use the last `targetArea`.
    if (&component == target.getComponent())
        target = nullptr;
    if (&component == content.getComponent())
        content = nullptr;
}

void StylableCalloutBox::globalFocusChanged (juce::Component* focusedComponent)
{
    // Focus on the box or inside it is no reason to close. A null component means that nothing in
    // this application has the focus any more. For a box that is not modal the call does nothing.
    if (focusedComponent == nullptr || (focusedComponent != this && ! isParentOf (focusedComponent)))
        inputAttemptWhenModal();
}

void deletePopoverAndContent (std::unique_ptr<StylableCalloutBox>& box, LayoutComponent* content)
{
    if (box != nullptr)
    {
        // Asks for a modal state at any depth, not just the front one. The callback may run after
        // the box is gone; its weak pointer is then null and it does nothing.
        if (box->isCurrentlyModal (false))
            box->exitModalState (0);
        box.reset();
    }

    // Deleted after the box, which is registered as its listener and never deletes it. The pointer
    // is passed by value, so the caller's copy must not be used afterwards.
    if (content != nullptr)
    {
        // Does not bring the manager back to life when it is already gone, as may happen at
        // shutdown; the content is then deleted directly.
        if (auto* manager = LayoutManager::getInstanceWithoutCreating())
            manager->deleteComponent (content, 0);
        else
            delete content;
    }
}

LayoutComponent* buildPopoverContent (LayoutManager& manager, const juce::XmlElement& element)
{
    LayoutComponent* content = nullptr;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        // Each child is read alone, inside a holder with the parent's tag, so that one call yields
        // one component. The child is copied because the holder deletes its children.
        juce::XmlElement holder (element.getTagName());
        holder.addChildElement (new juce::XmlElement (*child));
        std::map<juce::String, juce::String> noArguments;
        auto* built = manager.readChildElements (holder, nullptr, noArguments, true, -1, true);
        if (built == nullptr)
            continue;
        // The first component built is the content; later ones are built too but deleted at once.
        // The caller receives the content to delete, or null when no child gave a component.
        if (content == nullptr)
            content = built;
        else
            manager.deleteComponent (built, 0);
    }
    return content;
}
} // namespace sorvane
