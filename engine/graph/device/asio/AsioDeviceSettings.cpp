/*
 * Works out the buffer sizes a device can offer from its driver's limits, and turns fixed-size
 * name fields into text.
 */
#include "engine/graph/device/asio/AsioDeviceSettings.h"

#include <algorithm>
#include <cstring>

namespace pace
{
juce::Array<int> makeAsioBufferSizes (std::int32_t minimum, std::int32_t maximum, std::int32_t granularity)
{
    juce::Array<int> sizes;

    if (granularity < 0)
    {
        for (std::int32_t size = 8; size <= maxAsioBufferSize; size *= 2)
            if (size >= minimum && size <= maximum)
                sizes.add (size);
        return sizes;
    }

    const std::int32_t step = std::max<std::int32_t> (granularity, 1);
    const std::int32_t last = std::min (maximum, maxAsioBufferSize);

    // With minimum 100, maximum 300 and granularity 64, size runs 100, 164, 228, 292 and rounds to
    // 64, 128, 192, 256; 64 is dropped, being below the minimum.
    for (std::int32_t size = std::max (minimum, step); size <= last; size += step)
    {
        // A size rounded below the driver's minimum is one it would refuse.
        const std::int32_t rounded = size - size % step;
        if (rounded >= minimum)
            sizes.addIfNotAlreadyThere (rounded);
    }

    return sizes;
}

juce::String decodeAsioName (const AsioName& name, AsioDriverHost& host)
{
    const auto* bytes = name.data();
    // A name that fills all 32 bytes has no terminator, so the field's size bounds the search.
    const int length = (int) strnlen (bytes, name.size());

    const auto text = juce::CharPointer_UTF8::isValidString (bytes, length)
                          ? juce::String (juce::CharPointer_UTF8 (bytes), (size_t) length)
                          : host.fromSystemCodePage (bytes, length);

    return text.substring (0, 64);
}
} // namespace pace
