/*
 * Checks which camera the preview opens for a stored setting and what it offers when there is
 * none, all without showing it on a desktop. Except for the first test, which asks the real
 * platform, the cameras come from the fake system, whose record of open attempts is compared with
 * the setting. No viewer is expected here, because the preview is never showing.
 */
#include "framework/settings/CameraPropertyEditor.h"
#include "framework/settings/tests/CameraFixtures.h"

#include <gtest/gtest.h>

using namespace settings;
using settings_testing::FakeCameraSystem;

TEST (CameraPreview, ThisPlatformListsNoCamerasSoNothingIsOpened)
{
    EXPECT_TRUE (getPlatformCameraSystem().getAvailableDevices().isEmpty());
    PropertyValue value (0);
    CameraPropertyEditor editor;
    std::unique_ptr<juce::Component> component (editor.createComponent (value));
    auto& preview = dynamic_cast<CameraPreviewEditorComponent&> (*component);
    EXPECT_FALSE (preview.hasDevice());
    EXPECT_FALSE (preview.getPropertiesButton().isVisible());
    EXPECT_TRUE (preview.getSetupButton().isVisible());
}

TEST (CameraPreview, WarningAndButtons)
{
    FakeCameraSystem cameras;
    PropertyValue value (0);
    CameraPreviewEditorComponent preview (value, cameras);
    EXPECT_EQ (preview.getWarningLabel().getName(), "windowsWarning");
    EXPECT_TRUE (preview.getWarningLabel().getText().startsWith ("Warning, Video device can be opened only once.\n"));
    EXPECT_EQ (preview.getWarningLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (preview.getSetupButton().getButtonText(), "Setup");
    EXPECT_EQ (preview.getPropertiesButton().getButtonText(), "Properties");

    preview.setSize (400, 320);
    EXPECT_EQ (preview.getWarningLabel().getBounds(), juce::Rectangle<int> (0, 0, 400, 40));
    // With no cameras listed the properties button is hidden, so the setup button takes the full
    // 400 pixels instead of half.
    EXPECT_EQ (preview.getSetupButton().getBounds(), juce::Rectangle<int> (0, 243, 400, 37));
}

TEST (CameraPreview, ChosenDeviceIsOpenedUnlessFlagged)
{
    struct Case
    {
        // The low bits hold the device index, and bit 8 + index tells the preview not to open that
        // device. For example 1 | (1 << 9) is 513: device 1, flagged by bit 9.
        int setting;
        std::vector<int> opened;
        bool usable;
    };
    const Case cases[] = {
        { 0, { 0 }, true },
        { 1, { 1 }, true },
        { 1 | (1 << 8), { 1 }, true },     // device 0's flag does not concern device 1
        { 1 | (1 << 9), {}, false },       // device 1 is not to be opened
        { 2, { 2 }, false },               // opening fails
        { 5, { 5 }, false },               // no such device
        { 0x7fffff1f, { 31 }, false },     // no flag bit for device 31; it does not exist
    };
    for (auto& c : cases)
    {
        FakeCameraSystem cameras;
        cameras.devices = { "Front", "Back", "Broken" };
        cameras.broken = { 2 };
        PropertyValue value (c.setting);
        CameraPreviewEditorComponent preview (value, cameras);
        // The fake records an index before it decides whether opening fails, so { 2 } and { 5 }
        // are attempts that gave no device, while {} means that no attempt was made.
        EXPECT_EQ (cameras.opened, c.opened) << c.setting;
        EXPECT_EQ (preview.isUsable(), c.usable) << c.setting;
        EXPECT_EQ (preview.hasDevice(), c.usable) << c.setting;
        EXPECT_TRUE (preview.getPropertiesButton().isVisible());
        EXPECT_EQ (preview.getViewer(), nullptr); // not showing
    }

    FakeCameraSystem cameras;
    cameras.devices = { "Front" };
    PropertyValue value (0);
    CameraPreviewEditorComponent preview (value, cameras);
    EXPECT_EQ (cameras.lastArguments, (std::vector<int> { 128, 64, 1024, 768, 1 }));
    // Setting the flag closes the open device without a new attempt. Clearing it opens device 0 a
    // second time, hence { 0, 0 } below.
    value.setInt (1 << 8);
    EXPECT_FALSE (preview.isUsable());
    EXPECT_FALSE (preview.hasDevice());
    value.setInt (0);
    EXPECT_TRUE (preview.hasDevice());
    EXPECT_EQ (cameras.opened, (std::vector<int> { 0, 0 }));
}
