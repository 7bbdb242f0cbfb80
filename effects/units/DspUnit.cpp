/*
 * Runs an owned stereo effect over a block by interleaving the two channels into a scratch block,
 * processing that in place and splitting it back. prepare sizes the scratch and passes on the
 * sample rate; without scratch or dsp, or with fewer than two channels, process leaves the buffer
 * as it is.
 */
#include "effects/units/DspUnit.h"

#include "effects/dsp/Dsp.h"
#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace audio
{
DspUnit::DspUnit (std::unique_ptr<mofx::Dsp> ownedDsp)
    : BusUnit (2), dsp (std::move (ownedDsp))
{
}

DspUnit::~DspUnit()
{
    freeScratch();
}

void DspUnit::describePins (UnitPins& pins)
{
    BusUnit::describePins (pins);
    pins.tailMs = dsp != nullptr ? dsp->timeMs() : 0;
}

void DspUnit::prepare (const UnitSpec& unitSpec)
{
    const std::int64_t wanted = 4 * static_cast<std::int64_t> (std::max (unitSpec.maxBlockSize, 0));
    // Grows only: a smaller block size later keeps the larger scratch.
    if (scratchCapacity < wanted)
    {
        freeScratch();
        scratch = zelp::allocFloats (static_cast<int> (wanted), 32);
        scratchCapacity = scratch != nullptr ? static_cast<std::int32_t> (wanted) : 0;
    }
    // Rounds to the nearest integer, where a plain cast would turn 44099.9 into 44099.
    if (unitSpec.sampleRate > 0.0 && dsp != nullptr)
        dsp->setSampleRate (static_cast<int> (std::lround (unitSpec.sampleRate)));
}

void DspUnit::process (BlockHolder& holder)
{
    auto& buffer = *holder.buffer;
    if (dsp == nullptr || scratch == nullptr || buffer.getNumChannels() < 2)
        return;

    float* rows[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    // Blocks longer than the prepared size are taken in prepared-size pieces rather than
    // run past the scratch block.
    const int framesPerPass = scratchCapacity / 2;
    const int total = buffer.getNumSamples();
    // A frame takes two floats, so a prepared size of 512 gives 2048 floats and passes of 1024
    // frames; a block of 1500 runs as 1024 and 476.
    for (int done = 0; done < total; done += framesPerPass)
    {
        const int frames = std::min (framesPerPass, total - done);
        const float* const sources[2] = { rows[0] + done, rows[1] + done };
        float* const targets[2] = { rows[0] + done, rows[1] + done };
        zelp::interleave (scratch, sources, 2, frames);
        dsp->process (scratch, frames, 0);
        zelp::deinterleave (targets, scratch, 2, frames);
    }
}

void DspUnit::release()
{
    freeScratch();
}

void DspUnit::freeScratch() noexcept
{
    if (scratch != nullptr)
        zelp::free (scratch);
    // Cleared together with the capacity, so the destructor can call this again after release and
    // the next prepare allocates anew.
    scratch = nullptr;
    scratchCapacity = 0;
}
} // namespace audio
