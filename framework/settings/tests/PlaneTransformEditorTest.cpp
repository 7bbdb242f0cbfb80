/*
 * Checks how four draggable corner handles and the text stored in a PropertyValue are turned into
 * each other. Handle positions are fractions of the editor's size, and each stored point is the
 * handle mirrored about a reference corner, so a handle dragged outwards stores a point further
 * in. Building the component already writes the value; after that dragging and double-clicking
 * write it, while resizing and outside writes to the value leave the two apart. The mouse is
 * simulated by calling the mouse methods directly, so results can be read at once without pumping
 * messages.
 */
#include "framework/settings/PlaneTransformEditor.h"

#include <gtest/gtest.h>

using namespace settings;

namespace
{
// The text for handles in their home places, in the order top left, top right, bottom right,
// bottom left. It is compared as a whole string, so the ten decimals and both separators count
// too.
const juce::String identity ("0.0000000000,0.0000000000;1.0000000000,0.0000000000;"
                             "1.0000000000,1.0000000000;0.0000000000,1.0000000000");

// Builds an event for a direct call to a mouse method. Both points are relative to `c`, and the
// offset from `downAt` to `at` is what a drag is measured by; one timestamp serves for both the
// press and the event.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, clicks, false);
}

/** Drags a handle by (dx, dy) pixels as the mouse would. */
void drag (juce::Component& handle, int dx, int dy)
{
    // (15, 15) is the middle of a 30 by 30 handle. The press has to come first because the drag
    // starts from it. No release is sent, so the tests see what is stored while the button is
    // still down.
    const juce::Point<float> grab (15.0f, 15.0f);
    handle.mouseDown (mouseAt (handle, grab, grab));
    handle.mouseDrag (mouseAt (handle, grab + juce::Point<float> ((float) dx, (float) dy), grab));
}

juce::Point<int> centreOf (const juce::Component& c)
{
    // Relative to the editor, since a component's position is given in its parent's coordinates.
    // The integer halving is exact for 30-pixel handles.
    return { c.getX() + c.getWidth() / 2, c.getY() + c.getHeight() / 2 };
}

struct CountingValueListener : PropertyValueListener
{
    void propertyValueChanged (const PropertyValue&, int) override { ++calls; }
    int calls = 0;
};

/** The stored numbers as read back: x0, y0, x1, y1, ... */
std::vector<float> storedNumbers (const juce::String& text)
{
    // Semicolons separate points and commas separate numbers, so four points give eight floats.
    // Empty text gives none, which is why callers check the size before they index.
    std::vector<float> result;
    for (auto& entry : juce::StringArray::fromTokens (text, ";", ""))
        for (auto& n : juce::StringArray::fromTokens (entry, ",", ""))
            result.push_back (n.getFloatValue());
    return result;
}
} // namespace

TEST (PlaneTransformEditor, EditorDescription)
{
    PlaneTransformPropertyEditor editor;
    std::unique_ptr<PropertyEditor> clone (editor.clone());
    // An empty value and an integer are both accepted. The checks run on the clone, so they also
    // show that cloning keeps these answers.
    EXPECT_TRUE (clone->canEdit (PropertyValue()));
    EXPECT_TRUE (clone->canEdit (PropertyValue (3)));
    EXPECT_TRUE (clone->hasFixedHeight());
    EXPECT_EQ (clone->getFixedHeight(), 300);

    PropertyValue value ("");
    std::unique_ptr<juce::Component> component (clone->createComponent (value));
    ASSERT_NE (dynamic_cast<PlaneTransformEditorComponent*> (component.get()), nullptr);
    EXPECT_EQ (component->getWidth(), 540);
    EXPECT_EQ (component->getHeight(), 300);
}

TEST (PlaneTransformEditor, StoredPointsMirrorTheHandlesAboutTheirReferenceCorners)
{
    const juce::Rectangle<float> r (0.25f, 0.25f, 0.5f, 0.5f);
    const std::array<juce::Point<float>, 4> refs { { { 0.25f, 0.25f }, { 0.75f, 0.25f }, { 0.75f, 0.75f }, { 0.25f, 0.75f } } };
    struct Case
    {
        std::array<juce::Point<float>, 4> centres;
        std::vector<float> expected;
    };
    // A stored x is (2 * ref - centre - r.x) / r.width, and y works likewise. In the second case
    // the centre is 0.15: mirrored about 0.25 it becomes 0.35, and (0.35 - 0.25) / 0.5 is 0.2.
    // With all handles in the middle the results are -0.5 and 1.5, so stored numbers may lie
    // outside 0 to 1.
    const Case cases[] = {
        { refs, { 0, 0, 1, 0, 1, 1, 0, 1 } },
        { { { { 0.15f, 0.25f }, { 0.75f, 0.25f }, { 0.75f, 0.75f }, { 0.25f, 0.75f } } }, { 0.2f, 0, 1, 0, 1, 1, 0, 1 } },
        { { { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f } } }, { -0.5f, -0.5f, 1.5f, -0.5f, 1.5f, 1.5f, -0.5f, 1.5f } },
        { { { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } } }, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    };
    for (auto& c : cases)
    {
        const auto text = PlaneTransformEditorComponent::toText (c.centres, refs, r);
        const auto read = storedNumbers (text);
        ASSERT_EQ (read.size(), 8u) << text;
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (read[i], c.expected[i], 1e-6) << text << " " << i;
        // Fixed point with exactly ten decimals.
        for (auto& entry : juce::StringArray::fromTokens (text, ";,", ""))
            EXPECT_EQ (entry.fromFirstOccurrenceOf (".", false, false).length(), 10) << entry;
    }
    EXPECT_EQ (PlaneTransformEditorComponent::toText (refs, refs, r), identity);
}

TEST (PlaneTransformEditor, StoredTextPlacesTheHandles)
{
    struct Case
    {
        const char* text;
        std::array<juce::Point<int>, 4> centres; // pixels in the 540 × 300 editor
    };
    // The reverse mapping, in pixels. For "0.2,0" the point is 0.25 + 0.2 * 0.5 = 0.35, its mirror
    // image is 0.15, and 0.15 * 540 = 81. Text made of 0.5 puts the centres on the editor's own
    // corners, so handles placed from text may stick out, unlike dragged ones. An entry without
    // exactly two numbers leaves its centre at (0, 0) and does not disturb the other three.
    const Case cases[] = {
        { "", { { { 135, 75 }, { 405, 75 }, { 405, 225 }, { 135, 225 } } } },
        { "0.2,0;1,0;1,1;0,1", { { { 81, 75 }, { 405, 75 }, { 405, 225 }, { 135, 225 } } } },
        { "-1,-1;2,-1;2,2;-1,2", { { { 405, 225 }, { 135, 225 }, { 135, 75 }, { 405, 75 } } } },
        { "0.5,0.5;0.5,0.5;0.5,0.5;0.5,0.5", { { { 0, 0 }, { 540, 0 }, { 540, 300 }, { 0, 300 } } } },
        // Only exactly four entries are read; an entry of one number is not.
        { "0,0;1,0;1,1", { { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } } } },
        { "0,0;1;1,1;0,1", { { { 135, 75 }, { 0, 0 }, { 405, 225 }, { 135, 225 } } } },
        { "0,0;1,0,5;1,1;0,1", { { { 135, 75 }, { 0, 0 }, { 405, 225 }, { 135, 225 } } } },
    };
    for (auto& c : cases)
    {
        PropertyValue value (juce::String (c.text));
        PlaneTransformEditorComponent editor (value);
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ (centreOf (editor.getHandle (corner)), c.centres[(size_t) corner]) << c.text << " " << corner;
    }
}

TEST (PlaneTransformEditor, CreatingTheEditorWritesItsOwnForm)
{
    PropertyValue empty ("");
    PlaneTransformEditorComponent editor (empty);
    // Construction alone replaces the text, even when the numbers mean the same, so opening an
    // editor can change a stored string that nobody has edited.
    EXPECT_EQ (empty.getString(), identity);

    PropertyValue shortForm ("0,0;1,0;1,1;0,1");
    PlaneTransformEditorComponent other (shortForm);
    EXPECT_EQ (shortForm.getString(), identity);
}

TEST (PlaneTransformEditor, DraggingAHandleStoresTheMirroredPoint)
{
    PropertyValue value ("");
    PlaneTransformEditorComponent editor (value);
    drag (editor.getHandle (PlaneTransformEditorComponent::topLeft), -54, 0);
    // 54 pixels are a tenth of the width: x goes from 0.25 to 0.15 and is stored as 0.2.
    EXPECT_EQ (centreOf (editor.getHandle (0)), juce::Point<int> (81, 75));
    const auto read = storedNumbers (value.getString());
    ASSERT_EQ (read.size(), 8u);
    EXPECT_NEAR (read[0], 0.2f, 1e-6);
    EXPECT_NEAR (read[1], 0.0f, 1e-6);
    EXPECT_NEAR (read[2], 1.0f, 1e-6);
}

TEST (PlaneTransformEditor, HandlesStayWhollyInsideTheEditor)
{
    PropertyValue value ("");
    PlaneTransformEditorComponent editor (value);
    drag (editor.getHandle (PlaneTransformEditorComponent::topLeft), -500, -500);
    // The limit applies to the handle's bounds, so its centre stops at (15, 15) and a drag cannot
    // reach the positions nearer the edge.
    EXPECT_EQ (editor.getHandle (0).getPosition(), juce::Point<int> (0, 0));
    drag (editor.getHandle (PlaneTransformEditorComponent::bottomRight), 500, 500);
    EXPECT_EQ (editor.getHandle (2).getBounds().getBottomRight(), juce::Point<int> (540, 300));
}

TEST (PlaneTransformEditor, DoubleClickReturnsToTheIdentity)
{
    PropertyValue value ("0.3,0.1;1,0;1,1;0,1");
    PlaneTransformEditorComponent editor (value);
    EXPECT_NE (value.getString(), identity);
    editor.mouseDoubleClick (mouseAt (editor, { 10.0f, 10.0f }, { 10.0f, 10.0f }, 2));
    EXPECT_EQ (value.getString(), identity);
    EXPECT_EQ (centreOf (editor.getHandle (0)), juce::Point<int> (135, 75));

    // Even when the handles are already home, a double click writes the identity.
    value.setString ("0.5,0.5;0.5,0.5;0.5,0.5;0.5,0.5");
    editor.mouseDoubleClick (mouseAt (editor, { 10.0f, 10.0f }, { 10.0f, 10.0f }, 2));
    EXPECT_EQ (value.getString(), identity);
}

TEST (PlaneTransformEditor, ValueWrittenElsewhereNeitherMovesHandlesNorEchoes)
{
    PropertyValue value ("");
    PlaneTransformEditorComponent editor (value);
    CountingValueListener listener;
    // Added after construction so that the editor's own first write is not counted. An echo from
    // the editor would raise the count to 2.
    value.addListener (&listener);
    value.setString ("0.5,0.5;0.5,0.5;0.5,0.5;0.5,0.5");
    EXPECT_EQ (listener.calls, 1);
    // A newly built editor would put this handle at (0, 0) for the same text. An open one keeps
    // showing its old position.
    EXPECT_EQ (centreOf (editor.getHandle (0)), juce::Point<int> (135, 75));
    EXPECT_EQ (value.getString(), "0.5,0.5;0.5,0.5;0.5,0.5;0.5,0.5");
    value.removeListener (&listener);
}

TEST (PlaneTransformEditor, ResizingKeepsTheHandlesAtTheirProportions)
{
    PropertyValue value ("");
    PlaneTransformEditorComponent editor (value);
    editor.setSize (1080, 600);
    // A quarter of 1080 by 600 is (270, 150), and three quarters are (810, 450).
    EXPECT_EQ (centreOf (editor.getHandle (0)), juce::Point<int> (270, 150));
    EXPECT_EQ (centreOf (editor.getHandle (2)), juce::Point<int> (810, 450));
    EXPECT_EQ (value.getString(), identity);
}

TEST (PlaneTransformEditor, PaintsTheQuadrilateralInBlueOnBlack)
{
    PropertyValue value ("");
    PlaneTransformEditorComponent editor (value);
    // The software image type keeps the pixels independent of the platform's native renderer.
    juce::Image image (juce::Image::ARGB, 540, 300, true, juce::SoftwareImageType());
    {
        // The Graphics object goes out of scope before the pixels are read, so its drawing is
        // finished by then.
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::black);
    const auto inside = image.getPixelAt (270, 200);
    // At 0.8 over black, 0x41, 0x69 and 0xe1 become about 52, 84 and 180. The sampled point (270,
    // 200) lies inside the quadrilateral, which spans 135 to 405 by 75 to 225, and clear of the
    // handles.
    const auto expected = juce::Colours::black.interpolatedWith (juce::Colour (0xff4169e1), 0.8f);
    EXPECT_NEAR (inside.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (inside.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (inside.getBlue(), expected.getBlue(), 2);
    // The top-left handle (120, 60, 30, 30): a half-opaque white disc over the
    // black, above its label, outlined in dark green.
    const auto disc = image.getPixelAt (135, 66);
    EXPECT_NEAR (disc.getRed(), 128, 3);
    EXPECT_NEAR (disc.getBlue(), 128, 3);
    const auto outline = image.getPixelAt (135, 63);
    EXPECT_GT (outline.getGreen(), outline.getRed() + 20);
}
