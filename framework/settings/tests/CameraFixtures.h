#pragma once

#include "framework/settings/CameraSystem.h"

#include <vector>

namespace settings_testing
{
/** Cameras that exist only in the test: each open is recorded, and opening
    fails for the indices listed in `broken`. */
class FakeCameraSystem : public settings::CameraSystem
{
public:
    struct Device : settings::CameraDevice
    {
        juce::Component* createViewerComponent() override { return new juce::Component ("viewer"); }
    };

    juce::StringArray getAvailableDevices() override { return devices; }
    std::unique_ptr<settings::CameraDevice> openDevice (int index, int minWidth, int minHeight, int maxWidth,
                                                        int maxHeight, bool highQuality) override
    {
        opened.push_back (index);
        lastArguments = { minWidth, minHeight, maxWidth, maxHeight, highQuality ? 1 : 0 };
        if (! juce::isPositiveAndBelow (index, devices.size()) || std::count (broken.begin(), broken.end(), index) > 0)
            return nullptr;
        return std::make_unique<Device>();
    }

    juce::StringArray devices;
    std::vector<int> broken;
    std::vector<int> opened;
    std::vector<int> lastArguments;
};
} // namespace settings_testing
