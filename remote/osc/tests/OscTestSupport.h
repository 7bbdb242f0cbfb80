#pragma once

#include "remote/osc/OscCodec.h"
#include "remote/osc/OscTransport.h"

#include <juce_osc/juce_osc.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace osc_testing
{
using Bytes = std::vector<uint8_t>;

/** The companion's address in tests, and another loopback address on Linux that plays a
    host of the network that is not the companion. */
constexpr const char* companion = "127.0.0.1";
constexpr const char* stranger = "127.0.0.2";

/** Builds packets byte by byte, so a test shows the wire layout it expects. */
struct PacketBuilder
{
    Bytes bytes;

    PacketBuilder& text (const std::string& value, bool padded = true)
    {
        bytes.insert (bytes.end(), value.begin(), value.end());
        if (padded)
            do
                bytes.push_back (0);
            while (bytes.size() % 4 != 0);
        return *this;
    }

    PacketBuilder& int32 (uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((uint8_t) (value >> shift));
        return *this;
    }

    PacketBuilder& raw (const Bytes& more)
    {
        bytes.insert (bytes.end(), more.begin(), more.end());
        return *this;
    }
};

inline Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

inline juce::OSCMessage messageAt (const char* address)
{
    return juce::OSCMessage { juce::OSCAddressPattern (address) };
}

inline juce::OSCMessage emptyMessage()
{
    return juce::OSCMessage { juce::OSCAddressPattern ("/") };
}

/** Equal address, argument types and values; floats and blobs compared bit for bit. */
inline bool sameMessage (const juce::OSCMessage& a, const juce::OSCMessage& b)
{
    if (a.getAddressPattern().toString() != b.getAddressPattern().toString() || a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.getType() != y.getType())
            return false;
        if (x.isInt32() && x.getInt32() != y.getInt32())
            return false;
        if (x.isFloat32())
        {
            const auto fx = x.getFloat32(), fy = y.getFloat32();
            if (std::memcmp (&fx, &fy, sizeof (float)) != 0)
                return false;
        }
        if (x.isString() && x.getString() != y.getString())
            return false;
        if (x.isBlob() && x.getBlob() != y.getBlob())
            return false;
    }
    return true;
}

/** An owner that keeps what it is handed; transports call it on their own threads. */
class RecordingOwner : public osc::TransportReceiverOwner
{
public:
    void messageReceived (const juce::OSCMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        messages.push_back (message);
    }
    void connected() override {}
    void closed() override {}

    size_t count()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return messages.size();
    }

    std::vector<juce::OSCMessage> received()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return messages;
    }

    bool hasAddress (const juce::String& address)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& message : messages)
            if (message.getAddressPattern().toString() == address)
                return true;
        return false;
    }

private:
    std::mutex lock;
    std::vector<juce::OSCMessage> messages;
};
} // namespace osc_testing
