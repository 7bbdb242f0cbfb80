#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace settings
{
/** A video capture device opened for preview. */
class CameraDevice
{
public:
    virtual ~CameraDevice() = default;
    /** A new component showing the live picture, owned by the caller. */
    virtual juce::Component* createViewerComponent() = 0;
};

/** The video capture devices of this machine, as the camera setting sees them. */
class CameraSystem
{
public:
    virtual ~CameraSystem() = default;
    virtual juce::StringArray getAvailableDevices() = 0;
    /** The opened device, or null when it cannot be opened. */
    virtual std::unique_ptr<CameraDevice> openDevice (int index, int minWidth, int minHeight, int maxWidth,
                                                      int maxHeight, bool highQuality) = 0;
};

/** The platform's camera access; lives for the whole process. */
CameraSystem& getPlatformCameraSystem();
} // namespace settings
