#include "engine/graph/device/asio/AsioDriverHost.h"

namespace pace
{
namespace
{
    /** The host layer of a platform without ASIO drivers (Linux): the list is empty and no
        name loads. Names reaching fromSystemCodePage are read as Latin-1, the 8-bit code
        page whose bytes are their own code points. */
    class DriverlessAsioHost final : public AsioDriverHost
    {
    public:
        int getDriverNames (AsioDriverNameList&) override { return 0; }
        std::unique_ptr<AsioDriver> loadDriver (const juce::String&) override { return nullptr; }
        void* getSystemHandle() override { return nullptr; }

        juce::String fromSystemCodePage (const char* bytes, int numBytes) override
        {
            juce::String text;
            text.preallocateBytes ((size_t) numBytes * 2 + 1);
            for (int i = 0; i < numBytes; ++i)
                text += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[i]);
            return text;
        }
    };
} // namespace

std::shared_ptr<AsioDriverHost> getSystemAsioDriverHost()
{
    static const std::shared_ptr<AsioDriverHost> systemHost = std::make_shared<DriverlessAsioHost>();
    return systemHost;
}
} // namespace pace
