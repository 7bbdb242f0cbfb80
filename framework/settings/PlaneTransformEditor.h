#pragma once

#include "framework/settings/PropertyEditors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace settings
{
/** Edits a corner-pin setting: a string value holding four corner points
    "x,y;x,y;x,y;x,y" (top-left, top-right, bottom-right, bottom-left, ten
    decimals each) in a fixed 540 × 300 editor of four draggable handles. */
class PlaneTransformPropertyEditor : public PropertyEditor
{
public:
    PropertyEditor* clone() const override { return new PlaneTransformPropertyEditor (*this); }
    bool canEdit (const PropertyValue&) const override { return true; }
    juce::Component* createComponent (PropertyValue& value) const override;
    bool hasFixedHeight() const override { return true; }
    int getFixedHeight() const override { return 300; }
};

/** The corner-pin editor component.

    A handle on its reference point (a corner of the centred half-size
    reference rectangle R) stores the unit-square corner; moving a handle moves
    the stored point the opposite way by the same distance in units of R:

        stored x = 2 (px - Rx) / Rw - (cx - Rx) / Rw      cx = 2 px - (Rx + x Rw)

    Every move of a handle rewrites the value. A change of the value made
    elsewhere does not move the handles, so the editor's own writes, which come
    back to it, cannot start an exchange. Double-click returns every handle to
    its reference point. Message thread only.
*/
class PlaneTransformEditorComponent : public juce::Component, public PropertyComponent
{
public:
    /** One draggable corner handle; its current centre and reference point are
        fractions of the parent's width and height. It stays wholly inside its parent. */
    class CornerDragger : public juce::Component
    {
    public:
        explicit CornerDragger (const juce::String& label);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        void moved() override;

        juce::Point<float> centre, reference;

    private:
        juce::ComponentBoundsConstrainer constrainer;
        juce::ComponentDragger dragger;
        juce::String label;
        juce::Colour labelColour { juce::Colours::black };
    };

    enum Corner
    {
        topLeft = 0,
        topRight,
        bottomRight,
        bottomLeft
    };

    explicit PlaneTransformEditorComponent (PropertyValue& value);
    ~PlaneTransformEditorComponent() override;

    CornerDragger& getHandle (int corner) const { return *handles[(size_t) corner]; }
    juce::Rectangle<float> getReferenceRectangle() const noexcept { return reference; }

    /** The value's text for handles whose centres are at these fractions. */
    static juce::String toText (const std::array<juce::Point<float>, 4>& centres,
                                const std::array<juce::Point<float>, 4>& references, juce::Rectangle<float> r);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void childBoundsChanged (juce::Component* child) override;
    void propertyValueChanged (const PropertyValue&, int) override;

private:
    void readValue();
    void placeHandles();
    void writeValue();
    juce::Point<int> handleCentre (int corner) const;

    std::array<std::unique_ptr<CornerDragger>, 4> handles;
    juce::Rectangle<float> reference { 0.25f, 0.25f, 0.5f, 0.5f };
};
} // namespace settings
