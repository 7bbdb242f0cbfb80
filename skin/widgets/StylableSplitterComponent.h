#pragma once

#include "skin/widgets/StylableImageButtonComponent.h"

namespace sorvane
{
class LayoutComponent;

/** The skin's "splitter": a bar between two sibling elements of a container. Dragging it
    moves the boundary between them by rewriting the declared sizes of the two neighbours
    (the layout components just before and just after its own in the container) and laying
    the container out again. Otherwise it is a button: it looks, highlights and reports
    clicks as one.

    - A bar as tall as its container moves sideways. Neighbour widths that are not in
      pixels become their laid-out pixel widths first; the shrinking neighbour is set
      first, and when the layout refuses its new width (its "min-width" or "max-width")
      the step is undone and nothing moves.
    - A bar as wide as its container moves up and down. A neighbour's new height must lie
      within its "min-height" and "max-height" (a limit left unset does not constrain);
      "auto" heights are left alone, other relative ones become pixels when written.
      Movement that is refused is kept and tried again with the next drag event.
    - A bar that spans neither side, or that has no neighbour on either side, does
      nothing. Releasing the mouse lays the whole page out again.

        <block class="panes">
          <block class="left"/><splitter class="bar"/><block class="right"/>
        </block>

    Threads: message thread only (mouse events and layout passes). */
class StylableSplitterComponent : public StylableImageButtonComponent
{
public:
    StylableSplitterComponent() = default;

    juce::String getTypeName() const override { return "splitter"; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isDragging() const noexcept { return dragging; }

private:
    struct Neighbours
    {
        LayoutComponent* container = nullptr;
        LayoutComponent* previous = nullptr;
        LayoutComponent* next = nullptr;
    };

    /** The container and the neighbours; every pointer null unless all three exist. */
    Neighbours findNeighbours() const;
    void moveHorizontally (const Neighbours& n, int distance);
    void moveVertically (const Neighbours& n, int distance);
    static void updateContainer (LayoutComponent& container);

    int lastDragX = 0;
    int lastDragY = 0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableSplitterComponent)
};
} // namespace sorvane
