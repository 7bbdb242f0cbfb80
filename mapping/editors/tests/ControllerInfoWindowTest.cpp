/*
 * Drives the info window and its icon editor as a user would, by typing, pressing keys and
 * dropping picture files, and checks what reaches the edited info. The window tests open it
 * modally without blocking: they act on it, pump the message queue, and then read the text or the
 * modal result. The icon tests call the drop methods directly or set an image, then compare single
 * pixels of a snapshot of the viewer.
 */
#include "mapping/editors/ControllerInfoWindow.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using control::ControllerInfo;
using control::ControllerInfoWindow;

namespace
{
// The device text has no field in the window, so a test can see that it survives an edit.
ControllerInfo makeInfo()
{
    ControllerInfo info;
    info.setProperty (ControllerInfo::model, "Deck");
    info.setProperty (ControllerInfo::manufacturer, "Maker");
    info.setProperty (ControllerInfo::pcDevice, "USB Deck");
    return info;
}

/** A picture file of one colour. */
juce::File writePicture (const juce::File& file, int width, int height, juce::Colour colour)
{
    // The image is created without clearing its pixels, so the fill below is what gives it one
    // defined colour.
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    EXPECT_TRUE (png.writeImageToStream (image, out));
    return file;
}
} // namespace

TEST (ControllerInfoWindow, TypingThenReturnClosesWithOkAndTheTypedTextInTheCopy)
{
    const auto original = makeInfo();
    ControllerInfoWindow window (original, nullptr);
    int result = -1;
    // The callback gets 1 for OK and 0 for Cancel, so -1 means that no result has arrived yet. The
    // window lives on the stack, hence the last argument: the modal manager must not delete it.
    window.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }), false);

    auto& field = window.getEditor().getPropertyEditor (ControllerInfo::model).getField();
    field.setText ("Deck Two", true);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    EXPECT_EQ (window.getInfo().getProperty (ControllerInfo::model), "Deck Two");
    EXPECT_EQ (original.getProperty (ControllerInfo::model), "Deck") << "only the copy is edited";
    EXPECT_EQ (window.getInfo().getProperty (ControllerInfo::pcDevice), "USB Deck") << "texts not shown are kept";

    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    EXPECT_FALSE (field.keyPressed (returnKey)) << "Return is left to the window's OK button";
    EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::tabKey))) << "Tab moves on";
    // The field declined the key, so the test hands it to the window itself, as JUCE offers an
    // unused key to the parent components.
    EXPECT_TRUE (static_cast<juce::Component&> (window).keyPressed (returnKey));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return result != -1; }));
    EXPECT_EQ (result, 1);
}

TEST (ControllerInfoWindow, EscapeClosesWithCancel)
{
    ControllerInfoWindow window (makeInfo(), nullptr);
    int result = -1;
    window.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }), false);
    auto& field = window.getEditor().getPropertyEditor (ControllerInfo::version).getField();
    const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);
    EXPECT_FALSE (field.keyPressed (escapeKey));
    EXPECT_TRUE (static_cast<juce::Component&> (window).keyPressed (escapeKey));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return result != -1; }));
    EXPECT_EQ (result, 0);
}

TEST (ControllerInfoWindow, UntranslatedLabelsNameTheFourTexts)
{
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ControllerInfoWindow window (makeInfo(), nullptr);
    juce::StringArray labels;
    for (int property = 0; property < ControllerInfo::shortPropertyCount; ++property)
        labels.add (window.getEditor().getPropertyEditor (property).getLabel().getText());
    EXPECT_EQ (labels.joinIntoString ("|"), "Model:|Manufacturer:|Version:|Publisher:");
    EXPECT_EQ (window.getEditor().getPropertyEditor (1).getField().getText(), "Maker");
}

TEST (ControllerInfoWindow, OnlyASinglePictureFileMayBeDropped)
{
    auto info = makeInfo();
    control::ControllerIconEditor editor (info);
    struct Case
    {
        juce::StringArray files;
        bool accepted;
    };
    // The extension is compared without regard to case, and a bare name such as "png" has none.
    // Two pictures are refused although each alone would be accepted, and so is an empty drag.
    for (const auto& c : { Case { { "/tmp/a.PNG" }, true }, Case { { "/tmp/a.jpg" }, true }, Case { { "/tmp/a.Gif" }, true },
                           Case { { "/tmp/a.bmp" }, false }, Case { { "/tmp/png" }, false },
                           Case { { "/tmp/a.png", "/tmp/b.png" }, false }, Case { {}, false } })
        EXPECT_EQ (editor.isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (",");
}

TEST (ControllerInfoWindow, ADroppedPictureBecomesTheIconAndASmallOneIsNotEnlarged)
{
    quelbrane_testing::TempFolder temp;
    auto info = makeInfo();
    control::ControllerIconEditor editor (info);
    editor.setSize (200, 100);
    EXPECT_FALSE (editor.getViewer().getImage().isValid());

    const auto red = juce::Colour (0xFFFF0000);
    const auto picture = writePicture (temp.file ("small.PNG"), 16, 16, red);
    // A file that cannot be read leaves the info without an icon.
    editor.filesDropped ({ temp.file ("missing.png").getFullPathName() }, 0, 0);
    EXPECT_FALSE (info.hasIcon());
    editor.filesDropped ({ picture.getFullPathName() }, 0, 0);
    ASSERT_TRUE (info.hasIcon());

    auto& viewer = editor.getViewer();
    EXPECT_EQ (viewer.getBounds(), juce::Rectangle<int> (20, 0, 66, 66));
    // The button is centred under the viewer: 20 + (66 - 60) / 2 = 23.
    EXPECT_EQ (editor.getBrowseButton().getBounds(), juce::Rectangle<int> (23, 66, 60, 20));
    const auto shot = viewer.createComponentSnapshot (viewer.getLocalBounds(), false);
    EXPECT_EQ (shot.getPixelAt (33, 33), red);
    // Centred in 66 pixels, a 16 pixel picture starts at (66 - 16) / 2 = 25 and ends at 40. So 33
    // lies inside it and 12 outside, where an enlarged picture would have painted.
    EXPECT_EQ (shot.getPixelAt (12, 12).getAlpha(), 0) << "the 16 x 16 picture stays 16 x 16";
}

TEST (ControllerInfoWindow, APictureLargerThanTheViewerIsShownReducedAndCentred)
{
    control::ControllerIconEditor::ImageViewer viewer;
    viewer.setSize (66, 66);
    juce::Image wide (juce::Image::ARGB, 200, 100, false);
    const auto blue = juce::Colour (0xFF0000FF);
    wide.clear (wide.getBounds(), blue);
    viewer.setImage (wide);

    const auto shot = viewer.createComponentSnapshot (viewer.getLocalBounds(), false);
    EXPECT_EQ (shot.getPixelAt (33, 33), blue);
    // The width sets the scale: 66 / 200 = 0.33, so the height becomes 33 and the picture starts
    // about 16 pixels down. Row 8 is above it, while column 3 in the middle row is still blue.
    EXPECT_EQ (shot.getPixelAt (33, 8).getAlpha(), 0) << "reduced to 66 x 33, keeping its proportions";
    EXPECT_EQ (shot.getPixelAt (3, 33), blue);
}
