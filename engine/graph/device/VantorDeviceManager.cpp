/*
 * Decides which device types the manager offers: a given factory supplies the entire list, and
 * without one the extra type follows JUCE's own.
 */
#include "engine/graph/device/VantorDeviceManager.h"

#include "engine/graph/device/asio/AsioAudioIODeviceType.h"

namespace quelbrane_engine
{
VantorDeviceManager::VantorDeviceManager (TypeFactory factory) : typeFactory (std::move (factory))
{
}

void VantorDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (typeFactory)
    {
        typeFactory (types);
        return;
    }
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    // The array takes ownership through release; a null result adds nothing.
    if (auto asio = pace::createAsioAudioIODeviceType())
        types.add (asio.release());
}
} // namespace quelbrane_engine
