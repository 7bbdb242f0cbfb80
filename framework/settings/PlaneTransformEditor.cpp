/*
 * Shows four labelled handles over a reference rectangle and keeps a string value in step with
 * where they stand. The text is read once, in the constructor, into each handle's centre; from
 * then on control runs the other way. A drag moves a handle, its moved() turns the new pixel
 * position into fractions, and the parent's childBoundsChanged() writes all four corners back. The
 * centre is the shared state: placeHandles() positions from it and writeValue() formats it, so it
 * must be set before either runs.
 */
#include "framework/settings/PlaneTransformEditor.h"

namespace settings
{
juce::Component* PlaneTransformPropertyEditor::createComponent (PropertyValue& value) const
{
    return new PlaneTransformEditorComponent (value);
}

//==============================================================================
PlaneTransformEditorComponent::CornerDragger::CornerDragger (const juce::String& text) : label (text)
{
    // paint() picks the disc's opacity by isMouseOverOrDragging(), so the handle has to be redrawn
    // when the mouse enters, leaves or presses.
    setRepaintsOnMouseActivity (true);
}

void PlaneTransformEditorComponent::CornerDragger::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void PlaneTransformEditorComponent::CornerDragger::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, &constrainer);
}

void PlaneTransformEditorComponent::CornerDragger::resized()
{
    // Asking for the full height and width at each edge is what holds a dragged handle wholly
    // inside the parent. A 30 pixel handle in a 540 wide editor has its centre between 15 and 525,
    // so the top-left corner's stored x runs from 0.4444 down to -1.4444.
    constrainer.setMinimumOnscreenAmounts (getHeight(), getWidth(), getHeight(), getWidth());
}

void PlaneTransformEditorComponent::CornerDragger::moved()
{
    auto* parent = getParentComponent();
    // A parent without area has no fractions to give.
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;
    // JUCE calls moved() before the parent's childBoundsChanged(), so the value is written from
    // this fresh centre. Its precision is whole pixels: x = 120 with width 30 in a 540 wide parent
    // gives 135 / 540 = 0.25.
    centre = { (float) (getX() + getWidth() / 2) / (float) parent->getWidth(),
               (float) (getY() + getHeight() / 2) / (float) parent->getHeight() };
}

void PlaneTransformEditorComponent::CornerDragger::paint (juce::Graphics& g)
{
    const auto disc = getLocalBounds().reduced (3).toFloat();
    g.setColour (juce::Colours::white.withAlpha (isMouseOverOrDragging() ? 0.9f : 0.5f));
    g.fillEllipse (disc);
    g.setColour (juce::Colour (0xff006400));
    g.drawEllipse (disc, 2.0f);
    g.setColour (labelColour);
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
PlaneTransformEditorComponent::PlaneTransformEditorComponent (PropertyValue& v) : PropertyComponent (v)
{
    // Sized before the handles exist: their fractions need a parent with area, and the resized()
    // caused here finds handles[3] null and does nothing.
    setSize (540, 300);

    const char* labels[] = { "TL", "TR", "BR", "BL" };
    const juce::Point<float> references[] = { reference.getTopLeft(), reference.getTopRight(),
                                              reference.getBottomRight(), reference.getBottomLeft() };
    for (int corner = 0; corner < 4; ++corner)
    {
        auto handle = std::make_unique<CornerDragger> (labels[corner]);
        handle->setSize (30, 30);
        handle->reference = references[corner];
        addAndMakeVisible (*handle);
        handles[(size_t) corner] = std::move (handle);
    }

    readValue();
    placeHandles();
    // A handle already at its place does not move, so the text is written once
    // more: creating the editor always leaves the value in the editor's own form.
    writeValue();
}

PlaneTransformEditorComponent::~PlaneTransformEditorComponent()
{
    // The last one made goes first, because resized() takes the presence of handles[3] as the sign
    // of a complete set.
    for (int corner = 3; corner >= 0; --corner)
        handles[(size_t) corner].reset();
}

void PlaneTransformEditorComponent::readValue()
{
    const auto text = value.getString();
    if (text.isEmpty())
    {
        // Empty text means an undistorted plane; it is later written back as the corners 0,0; 1,0;
        // 1,1; 0,1.
        for (auto& handle : handles)
            handle->centre = handle->reference;
        return;
    }

    const auto corners = juce::StringArray::fromTokens (text, ";", "");
    if (corners.size() != 4)
        return;

    for (int corner = 0; corner < 4; ++corner)
    {
        const auto numbers = juce::StringArray::fromTokens (corners[corner], ",", "");
        if (numbers.size() != 2)
            continue;
        auto& handle = *handles[(size_t) corner];
        const float x = numbers[0].getFloatValue(), y = numbers[1].getFloatValue();
        // The inverse of toText(). For the top-left handle, whose reference x is 0.25, a stored x
        // of 0.1 gives 0.5 - (0.25 + 0.1 * 0.5) = 0.2, left of the reference point.
        handle.centre = { 2.0f * handle.reference.x - (reference.getX() + x * reference.getWidth()),
                          2.0f * handle.reference.y - (reference.getY() + y * reference.getHeight()) };
    }
}

void PlaneTransformEditorComponent::placeHandles()
{
    // Each handle that really moves causes a write of all four. Those still waiting already hold
    // their target centre, so the writes in between do not mix in old positions.
    for (auto& handle : handles)
        handle->setCentreRelative (handle->centre.x, handle->centre.y);
}

juce::String PlaneTransformEditorComponent::toText (const std::array<juce::Point<float>, 4>& centres,
                                                    const std::array<juce::Point<float>, 4>& references,
                                                    juce::Rectangle<float> r)
{
    juce::StringArray entries;
    for (size_t corner = 0; corner < 4; ++corner)
    {
        const auto& c = centres[corner];
        const auto& p = references[corner];
        // Works in units of r, which must have a width and height. A top-left handle dragged to
        // c.x = 0.2 gives 0 - (0.2 - 0.25) / 0.5 = 0.1.
        const float x = 2.0f * (p.x - r.getX()) / r.getWidth() - (c.x - r.getX()) / r.getWidth();
        const float y = 2.0f * (p.y - r.getY()) / r.getHeight() - (c.y - r.getY()) / r.getHeight();
        entries.add (juce::String (x, 10) + "," + juce::String (y, 10));
    }
    return entries.joinIntoString (";");
}

void PlaneTransformEditorComponent::writeValue()
{
    std::array<juce::Point<float>, 4> centres, references;
    for (size_t corner = 0; corner < 4; ++corner)
    {
        centres[corner] = handles[corner]->centre;
        references[corner] = handles[corner]->reference;
    }
    value.setString (toText (centres, references, reference));
}

void PlaneTransformEditorComponent::childBoundsChanged (juce::Component* child)
{
    const bool isHandle = std::any_of (handles.begin(), handles.end(),
                                       [child] (auto& handle) { return handle.get() == child; });
    // The quadrilateral and its lines span all the handles, so redrawing only the moved one would
    // leave them stale.
    if (isHandle)
        repaint();
    // Handles are made one by one; only a complete set describes a quadrilateral.
    if (std::all_of (handles.begin(), handles.end(), [] (auto& handle) { return handle != nullptr; }))
        writeValue();
}

void PlaneTransformEditorComponent::resized()
{
    // Centres are fractions, so after a size change the handles return to the same relative
    // places.
    if (handles[3] != nullptr)
        placeHandles();
}

void PlaneTransformEditorComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    for (auto& handle : handles)
        handle->centre = handle->reference;
    placeHandles();
    // placeHandles() leads to a write only when a handle changes its pixel position; this one
    // covers the case where none does.
    writeValue();
}

void PlaneTransformEditorComponent::propertyValueChanged (const PropertyValue&, int)
{
    // The handles follow the user only: a text written elsewhere (or this
    // editor's own write coming back) leaves them where they are.
}

juce::Point<int> PlaneTransformEditorComponent::handleCentre (int corner) const
{
    const auto& handle = *handles[(size_t) corner];
    return { handle.getX() + handle.getWidth() / 2, handle.getY() + handle.getHeight() / 2 };
}

void PlaneTransformEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (reference.getX() * w, reference.getY() * h, reference.getWidth() * w,
                                        reference.getHeight() * h),
                1.0f);

    juce::Point<float> c[4];
    for (int corner = 0; corner < 4; ++corner)
        c[corner] = handleCentre (corner).toFloat();

    juce::Path quad;
    quad.startNewSubPath (c[topLeft]);
    quad.lineTo (c[topRight]);
    quad.lineTo (c[bottomRight]);
    quad.lineTo (c[bottomLeft]);
    quad.closeSubPath();

    const juce::Colour royalBlue (0xff4169e1);
    g.setColour (royalBlue.withAlpha (0.8f));
    g.fillPath (quad);
    g.setColour (royalBlue);
    // The modulo leads from bottomLeft back to topLeft and closes the outline; the two lines after
    // the loop are the diagonals.
    for (int corner = 0; corner < 4; ++corner)
        g.drawLine ({ c[corner], c[(corner + 1) % 4] });
    g.drawLine ({ c[topLeft], c[bottomRight] });
    g.drawLine ({ c[topRight], c[bottomLeft] });
}
} // namespace settings
