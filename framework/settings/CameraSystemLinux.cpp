#include "framework/settings/CameraSystem.h"

namespace settings
{
namespace
{
/** JUCE captures video only on Windows, macOS, iOS and Android, and the
    program opens cameras nowhere else: on Linux the camera setting lists no
    device, so its editor shows no preview. */
class NoCameraSystem : public CameraSystem
{
public:
    juce::StringArray getAvailableDevices() override { return {}; }
    std::unique_ptr<CameraDevice> openDevice (int, int, int, int, int, bool) override { return nullptr; }
};
} // namespace

CameraSystem& getPlatformCameraSystem()
{
    static NoCameraSystem system;
    return system;
}
} // namespace settings
