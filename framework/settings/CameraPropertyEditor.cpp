/*
 * Builds the camera setting's preview, which opens the device the value names and shows its
 * picture between a warning and two buttons. The constructor and each value change go through
 * open(), which picks the device and decides whether it is usable; updateViewer() then makes or
 * drops the viewer as the component shows or hides. The viewer comes from the device, so it is
 * always released first.
 */
#include "framework/settings/CameraPropertyEditor.h"

namespace settings
{
juce::Component* CameraPropertyEditor::createComponent (PropertyValue& value) const
{
    return new CameraPreviewEditorComponent (value);
}

CameraPreviewEditorComponent::CameraPreviewEditorComponent (PropertyValue& v, CameraSystem& system)
    : PropertyComponent (v),
      cameras (system),
      setupButton (juce::translate ("Setup")),
      propertiesButton (juce::translate ("Properties")),
      warning ("windowsWarning",
               juce::translate ("Warning, Video device can be opened only once.") + "\n"
                   + juce::translate ("Please close this panel before opening the device in players, "
                                      "and close the players before opening this panel."))
{
    warning.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (warning);
    addAndMakeVisible (setupButton);
    addAndMakeVisible (propertiesButton);
    setupButton.addListener (this);
    propertiesButton.addListener (this);
    open();
}

CameraPreviewEditorComponent::~CameraPreviewEditorComponent()
{
    setupButton.removeListener (this);
    propertiesButton.removeListener (this);
    viewer.reset();
    device.reset();
}

void CameraPreviewEditorComponent::open()
{
    usable = false;
    if (cameras.getAvailableDevices().isEmpty())
    {
        // With no device there are no properties to show, but "Setup" stays and takes the whole
        // row.
        propertiesButton.setVisible (false);
        return;
    }

    // For example 0x0201 names device 1 and has bit 9 set, so it is not opened; 0x0101 also names
    // device 1 but flags device 0, so it is.
    const auto setting = (juce::uint32) value.getInt();
    const int index = (int) (setting & 0xff);
    // Only devices 0 to 23 have a flag bit; a flagged device is never opened,
    // since opening it would take it from the player the flag keeps it for.
    usable = index + 8 >= 32 || (setting & (1u << (index + 8))) == 0;
    if (usable)
        device = cameras.openDevice (index, 128, 64, 1024, 768, true);
    if (device == nullptr)
        usable = false;
}

// May be called at any time: an existing viewer is kept. Hiding drops only the viewer, while the
// device stays open.
void CameraPreviewEditorComponent::updateViewer()
{
    if (isShowing())
    {
        if (usable && device != nullptr && viewer == nullptr)
        {
            viewer.reset (device->createViewerComponent());
            if (viewer != nullptr)
                addAndMakeVisible (*viewer);
            // The new viewer has no bounds until the layout runs again.
            resized();
        }
    }
    else if (viewer != nullptr)
    {
        removeChildComponent (viewer.get());
        viewer.reset();
    }
}

void CameraPreviewEditorComponent::propertyValueChanged (const PropertyValue&, int)
{
    if (viewer != nullptr)
        removeChildComponent (viewer.get());
    viewer.reset();
    device.reset();
    open();
    updateViewer();
}

void CameraPreviewEditorComponent::resized()
{
    const bool anyButton = setupButton.isVisible() || propertiesButton.isVisible();
    // At a height of 320 with a button row the viewer gets 200 pixels, from 40 to 240, and the
    // buttons start at 243.
    const int viewerHeight = getHeight() - 80 - (anyButton ? 40 : 0);

    warning.setBounds (0, 0, getWidth(), 40);
    if (viewer != nullptr)
        viewer->setBounds (0, 40, getWidth(), viewerHeight);

    const int buttonY = 40 + viewerHeight + 3;
    if (setupButton.isVisible() && propertiesButton.isVisible())
    {
        setupButton.setBounds (0, buttonY, getWidth() / 2, 37);
        // Takes the rest of the width, so an odd width leaves no gap: 101 splits into 50 and 51.
        propertiesButton.setBounds (getWidth() / 2, buttonY, getWidth() - getWidth() / 2, 37);
    }
    else
    {
        setupButton.setBounds (0, buttonY, getWidth(), 37);
        propertiesButton.setBounds (0, buttonY, getWidth(), 37);
    }
}
} // namespace settings
