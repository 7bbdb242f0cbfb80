#pragma once

#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"
#include "skin/widgets/TextPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace core
{
class TimerSource;
}

namespace sorvane
{
class LayoutComponent;
class LayoutManager;
class LayoutComponentStyle;
class SkinSource;

/** The skin's popover: a speech bubble holding one content component and pointing with a
    triangular arrow at the widget that opened it. Its fill and border come from a skin
    style through the shared painters; the style also gives its size ("width", "height"),
    corner radii, the arrow size of each side (the "padding-*" properties) and, with
    "xPositionning" / "yPositionning", a fixed side of the target to open on.

    Left to itself the box opens on the side of the target (below, right, left, above, in
    that order of preference) that keeps it nearest the middle of the available area, then
    is fitted inside the screens; the arrow tip always ends on the box edge facing the
    target, even when the fit had to move or cut the box.

        StylableCalloutBox popover (&content, style);
        popover.applyStyle (style, skin, false);
        popover.launchAsynchronously (&button, nullptr, true);

    A modal box closes on a click outside it, on Escape (unless the mouse is over the
    bubble) and when the keyboard focus leaves it; clicks in the first `clickGuardMs`
    after opening are ignored, and a click on the target closes it through a posted
    command so that the same click does not open it again. Closing hides the box and takes
    it off the desktop; it is never deleted by that.

    Owned by the widget that opens it, which deletes it; neither the target nor the content
    is owned, and either may be deleted first. Message thread only. */
class StylableCalloutBox : public juce::Component,
                           public juce::FocusChangeListener,
                           public juce::ComponentListener
{
public:
    /** Posted to the box by a click on its target; ends the modal state. */
    static constexpr int dismissCommandId = 0x4f83a04b;
    /** Input attempts this soon after a launch belong to the click that opened the box. */
    static constexpr double clickGuardMs = 200.0;
    static constexpr int defaultRadius = 9;
    static constexpr int defaultContentMargin = 12;

    struct Sides
    {
        int top = 0, bottom = 0, left = 0, right = 0;
        bool operator== (const Sides&) const = default;
    };

    struct Corners
    {
        int topLeft = defaultRadius, bottomLeft = defaultRadius, topRight = defaultRadius, bottomRight = defaultRadius;
        bool operator== (const Corners&) const = default;
    };

    /** The edge of the box that the arrow leaves from. */
    enum class ArrowSide { none, top, bottom, left, right };

    /** What a placement asks for: areas in one coordinate space, sizes as the box holds them. */
    struct PlacementRequest
    {
        juce::Rectangle<int> targetArea, availableArea;
        int preferredWidth = 0, preferredHeight = 0;
        int xPositionning = 0, yPositionning = 0;
    };

    /** A placement's result; `side` none when no side was chosen (the tip is then left as it was). */
    struct Placement
    {
        juce::Rectangle<int> bounds;
        juce::Point<float> targetPoint;
        ArrowSide side = ArrowSide::none;
    };

    /** Paints with the style's fill and border; the content is shown but not owned. */
    StylableCalloutBox (juce::Component* content, const LayoutComponentStyle& style);
    ~StylableCalloutBox() override;

    /** Replaces the content (null for none); the old one is taken out, not deleted. */
    void setContent (juce::Component* newContent);
    juce::Component* getContent() const noexcept { return content.getComponent(); }

    /** Painters take the whole style; size, positionning, radii and arrow sizes change only
        where the style sets them. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow);

    /** Opens the box pointing at `target`: inside `parent` when one is given, else on the
        desktop as a temporary window (always on top in the plug-in build). A modal box
        takes the focus and closes as the class comment says. Answers false, doing nothing,
        without a target. */
    bool launchAsynchronously (juce::Component* target, juce::Component* parent, bool modal);

    /** Places the box for a target area within an available area (both in the coordinates
        the box lives in); `automatic` forces the automatic choice of side. */
    void updatePosition (juce::Rectangle<int> newTargetArea, juce::Rectangle<int> newAvailableArea, bool automatic);

    //==============================================================================
    /** The placement for a request: automatic when asked or when neither positionning is
        set, else on the side the positionning names; then fitted into the display holding
        its centre. A fixed placement not wholly inside `displays` is replaced by the
        automatic one. The tip is finally put onto the box edge of the chosen side. */
    static Placement computePlacement (const PlacementRequest& request, bool automatic,
                                       const juce::Array<juce::Rectangle<int>>& displays);
    /** The side nearest the middle of the available area, before any screen fit. */
    static Placement placeAutomatically (const PlacementRequest& request);
    /** "left", "right", else "top", "bottom"; an empty box at the origin for anything else. */
    static Placement placeExplicitly (const PlacementRequest& request);
    /** Cuts and moves the box into the first display holding its centre, keeping 2 pixels
        free at the sides and 30 at top and bottom. Unchanged when no display holds it. */
    static juce::Rectangle<int> fitToDisplays (juce::Rectangle<int> box, const juce::Array<juce::Rectangle<int>>& displays);
    static bool liesInsideDisplays (juce::Rectangle<int> box, const juce::Array<juce::Rectangle<int>>& displays);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    bool hitTest (int x, int y) override;
    void childBoundsChanged (juce::Component* child) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void inputAttemptWhenModal() override;
    void handleCommandMessage (int commandId) override;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    //==============================================================================
    const juce::Path& getOutline() const noexcept { return outline; }
    juce::Point<float> getTargetPoint() const noexcept { return targetPoint; }
    juce::Rectangle<int> getTargetArea() const noexcept { return targetArea; }
    juce::Rectangle<int> getAvailableArea() const noexcept { return availableArea; }
    juce::Component* getTarget() const noexcept { return target.getComponent(); }
    int getPreferredWidth() const noexcept { return preferredWidth; }
    int getPreferredHeight() const noexcept { return preferredHeight; }
    int getXPositionning() const noexcept { return xPositionning; }
    int getYPositionning() const noexcept { return yPositionning; }
    const Corners& getRadius() const noexcept { return radius; }
    const Sides& getArrowSize() const noexcept { return arrowSize; }
    const Sides& getArrowUsed() const noexcept { return arrowUsed; }

    /** How many modal callbacks exist: one per modal launch, until its modal state ends. */
    static int getLiveCallbackCount() noexcept { return liveCallbacks.load(); }

private:
    class ModalCallback;

    void rebuildOutline();
    void addBody (juce::Rectangle<float> body, ArrowSide side, juce::Point<float> tip, float arrow);
    void dismissed();
    void watchTarget (juce::Component* newTarget);
    void forgetTarget();
    void stopFocusWatching();
    /** The display rectangles in the coordinates the box lives in. */
    juce::Array<juce::Rectangle<int>> displayAreas() const;

    juce::Path outline;
    juce::Component::SafePointer<juce::Component> target, content;
    juce::Point<float> targetPoint;
    juce::Rectangle<int> targetArea, availableArea;

    TextPainter text;
    BorderPainter border;
    BackgroundPainter background;

    int preferredWidth = 0, preferredHeight = 0;
    int xPositionning = 0, yPositionning = 0;
    Corners radius;
    Sides contentMargin { defaultContentMargin, defaultContentMargin, defaultContentMargin, defaultContentMargin };
    Sides arrowSize, arrowUsed;

    // Milliseconds on the clock of the timer source in force when the box was made, so that
    // the click guard can be checked on a test's own time.
    core::TimerSource& clock;
    double creationTime = 0.0;
    bool watchingFocus = false;

    static std::atomic<int> liveCallbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableCalloutBox)
};

/** Closes and deletes a widget's popover box, then deletes the content tree it showed. The
    box goes first, so that it never shows a deleted component; the content is out of the
    page's tree while it shows in the box, so the layout manager deletes it (or, when the
    manager went meanwhile, plain delete). Either may be null. Message thread only. */
void deletePopoverAndContent (std::unique_ptr<StylableCalloutBox>& box, LayoutComponent* content);

/** Builds the content tree a widget's popover shows from the element's child elements: the
    first one that yields a component is the content; the manager deletes the others, which
    would have no owner (built without a parent, the manager hands back only the first
    component). Null when no child yields one. Message thread only. */
LayoutComponent* buildPopoverContent (LayoutManager& manager, const juce::XmlElement& element);

} // namespace sorvane
