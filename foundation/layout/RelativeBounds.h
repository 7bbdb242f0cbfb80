#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace trelm
{
/** A rectangle placed inside a parent area by four terms (x, y, width, height),
    each in pixels or as a proportion of the parent, written as a short text:
    "10 10 20M 20M" is 10 pixels in from the top left and 20 pixels smaller than
    the parent both ways; "50%c 0 540 590" centres a 540-wide box horizontally.

    Position letters: "r" the value places the far edge, "c" the centre; "R"
    measured from the parent's far edge, "C" from its centre, "%" a percentage of
    the parent. Size letters: "M" the parent's size minus the value, "%" a
    percentage. A plain value, copyable and comparable.
*/
class RelativeBounds
{
public:
    enum PositionKind : uint8_t
    {
        placesNearEdge = 0x01,
        placesFarEdge = 0x02,
        placesCentre = 0x04,
        fromNearEdge = 0x08,
        fromFarEdge = 0x10,
        fromCentre = 0x20,
        proportional = 0x40
    };

    enum SizeKind : uint8_t
    {
        pixels = 1,
        margin = 2,
        proportionalSize = 4
    };

    RelativeBounds() = default;
    explicit RelativeBounds (const juce::String& text);

    juce::String toString() const;
    juce::Rectangle<int> getBounds (juce::Rectangle<int> parent) const;
    void applyTo (juce::Component& component) const;
    void setFromBounds (juce::Rectangle<double> bounds, juce::Rectangle<int> parent);
    void setFromComponent (const juce::Component& component);
    void setKinds (uint8_t xPlacement, uint8_t xReference, uint8_t yPlacement, uint8_t yReference, uint8_t widthKind,
                   uint8_t heightKind, juce::Rectangle<int> parent);

    uint8_t getXPlacement() const noexcept { return xKind & 0x07; }
    uint8_t getXReference() const noexcept { return xKind & 0x78; }
    uint8_t getYPlacement() const noexcept { return yKind & 0x07; }
    uint8_t getYReference() const noexcept { return yKind & 0x78; }
    uint8_t getWidthKind() const noexcept { return widthKind; }
    uint8_t getHeightKind() const noexcept { return heightKind; }

    bool operator== (const RelativeBounds& other) const noexcept = default;

    double x = 0, y = 0, width = 0, height = 0;
    uint8_t xKind = placesNearEdge | fromNearEdge;
    uint8_t yKind = placesNearEdge | fromNearEdge;
    uint8_t widthKind = pixels;
    uint8_t heightKind = pixels;
};
} // namespace trelm
