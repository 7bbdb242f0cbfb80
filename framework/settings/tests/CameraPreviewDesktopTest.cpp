/*
 * Checks that the camera preview has a viewer just while it is really on screen, and that the
 * viewer goes when the preview is taken out or an ancestor is hidden. The fixture builds the
 * window, panel and preview but leaves them unjoined, so a test can choose whether the preview is
 * added before or after the window is shown. The cameras are fakes, so the viewer is a plain
 * component and no hardware is touched.
 */
#include "framework/settings/CameraPropertyEditor.h"
#include "framework/settings/tests/CameraFixtures.h"

#include <gtest/gtest.h>

using namespace settings;
using settings_testing::FakeCameraSystem;

namespace
{
/** A window holding a panel holding the preview, as a preferences page would. */
struct PreviewWindow
{
    PreviewWindow (int setting) : value (setting)
    {
        cameras.devices = { "Front", "Back" };
        preview = std::make_unique<CameraPreviewEditorComponent> (value, cameras);
        preview->setBounds (0, 0, 400, 320);
        panel.setBounds (0, 0, 400, 320);
        window.setBounds (50, 50, 400, 320);
    }

    ~PreviewWindow()
    {
        preview.reset();
    }

    void addPreview() { panel.addAndMakeVisible (*preview); }

    void show()
    {
        window.addAndMakeVisible (panel);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    FakeCameraSystem cameras;
    PropertyValue value;
    juce::Component window, panel;
    std::unique_ptr<CameraPreviewEditorComponent> preview;
};
} // namespace

TEST (CameraPreviewDesktop, ViewerExistsOnlyWhileShowing)
{
    PreviewWindow w (1);
    w.addPreview();
    EXPECT_EQ (w.preview->getViewer(), nullptr);

    w.show();
    ASSERT_TRUE (w.preview->isShowing());
    ASSERT_NE (w.preview->getViewer(), nullptr);
    EXPECT_EQ (w.preview->getViewer()->getParentComponent(), w.preview.get());
    // The viewer starts at 40 and is 200 high, so it ends at 240 and leaves 3 pixels above the
    // buttons at 243.
    EXPECT_EQ (w.preview->getViewer()->getBounds(), juce::Rectangle<int> (0, 40, 400, 200));
    EXPECT_EQ (w.preview->getSetupButton().getBounds(), juce::Rectangle<int> (0, 243, 200, 37));
    EXPECT_EQ (w.preview->getPropertiesButton().getBounds(), juce::Rectangle<int> (200, 243, 200, 37));

    // Hiding an ancestor, not the preview itself, lets the picture go.
    w.panel.setVisible (false);
    EXPECT_EQ (w.preview->getViewer(), nullptr);
    w.panel.setVisible (true);
    EXPECT_NE (w.preview->getViewer(), nullptr);

    w.window.setVisible (false);
    EXPECT_EQ (w.preview->getViewer(), nullptr);
    w.window.setVisible (true);
    EXPECT_NE (w.preview->getViewer(), nullptr);

    w.panel.removeChildComponent (w.preview.get());
    EXPECT_EQ (w.preview->getViewer(), nullptr);
}

TEST (CameraPreviewDesktop, JoiningAShownWindowMakesTheViewer)
{
    PreviewWindow w (0);
    w.show();
    w.addPreview();
    EXPECT_NE (w.preview->getViewer(), nullptr);

    // Bit 8 is the do-not-open flag of device 0, so the viewer goes although the window still
    // shows. The value 1 then picks device 1 with no flag set, and its viewer appears without
    // another show.
    w.value.setInt (1 << 8);
    EXPECT_EQ (w.preview->getViewer(), nullptr);
    w.value.setInt (1);
    EXPECT_NE (w.preview->getViewer(), nullptr);
}
