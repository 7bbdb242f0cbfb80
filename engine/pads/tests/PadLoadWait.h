#pragma once

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "testing/MessagePump.h"

namespace pad_load_wait
{
/** Runs the message loop until the pad's background load has ended (the reader factory
    answers on the message thread, where the pad installs its media), then waits until a
    media decoded into memory is whole there, so what renders next is the media and not
    the silence of a cache still filling. False when either did not happen within the
    time-out. Message thread. */
inline bool waitForPadLoad (quelbrane_engine::Pad& pad, int timeoutMs = 10000)
{
    if (! quelbrane_testing::pumpUntil ([&pad] { return ! pad.isMediaLoading(); }, timeoutMs))
        return false;
    auto* processor = pad.getAudioProcessor();
    auto* source = processor != nullptr ? processor->getMediaSource() : nullptr;
    auto* reader = source != nullptr ? source->getReader() : nullptr;
    if (reader == nullptr)
        return true;
    return quelbrane_testing::waitUntil (
        [reader] {
            bool complete = false;
            reader->getLoadedFraction (complete);
            return complete;
        },
        timeoutMs);
}
} // namespace pad_load_wait
