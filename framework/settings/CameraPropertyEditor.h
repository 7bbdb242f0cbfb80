#pragma once

#include "framework/settings/CameraSystem.h"
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/VisibilityWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace settings
{
/** A camera choice with a live preview. The int value holds the device index
    in bits 0 to 7; bit 8 + i set marks device i as one not to be opened. */
class CameraPropertyEditor : public PropertyEditor
{
public:
    PropertyEditor* clone() const override { return new CameraPropertyEditor (*this); }
    bool canEdit (const PropertyValue&) const override { return true; }
    juce::Component* createComponent (PropertyValue& value) const override;
    bool hasFixedHeight() const override { return true; }
    int getFixedHeight() const override { return 320; }
};

/** The preview of the chosen camera under a warning that a video device can be
    opened only once, with "Setup" and "Properties" buttons (which do nothing).

    The device is opened when the component is made and again whenever the
    value changes; the viewer exists only while the component is showing, so
    hiding the page (or any of its parents) lets the device's picture go.
    Message thread only. */
class CameraPreviewEditorComponent : public juce::Component, public PropertyComponent, public juce::Button::Listener
{
public:
    explicit CameraPreviewEditorComponent (PropertyValue& value, CameraSystem& cameras = getPlatformCameraSystem());
    ~CameraPreviewEditorComponent() override;

    bool isUsable() const noexcept { return usable; }
    bool hasDevice() const noexcept { return device != nullptr; }
    juce::Component* getViewer() const noexcept { return viewer.get(); }
    juce::Button& getSetupButton() noexcept { return setupButton; }
    juce::Button& getPropertiesButton() noexcept { return propertiesButton; }
    juce::Label& getWarningLabel() noexcept { return warning; }

    void resized() override;
    void visibilityChanged() override { updateViewer(); }
    void propertyValueChanged (const PropertyValue&, int) override;
    void buttonClicked (juce::Button*) override {}

private:
    void open();
    void updateViewer();

    CameraSystem& cameras;
    std::unique_ptr<CameraDevice> device;
    std::unique_ptr<juce::Component> viewer;
    bool usable = false;
    juce::TextButton setupButton, propertiesButton;
    juce::Label warning;
    AncestorVisibilityWatcher watcher { *this, [this] { updateViewer(); } };
};
} // namespace settings
