/*
 * Drives one time-stretch engine on behalf of a rendering thread while other threads may change
 * its factors, flush it or replace it. Setters only store the wanted values and raise a flag;
 * framesNeeded hands them to the engine, so they take effect between calls. A block runs
 * beginBlock, framesNeeded, process, endBlock, and blockLocked records whether it owns the lock
 * the middle steps rely on. The engine's time position, compared across a block, yields the count
 * that takeConsumedFrames gives out.
 */
#include "audio_engine/warping/ElastiqueStretcher.h"

#include <cmath>
#include <cstdlib>

namespace vorx
{
namespace
{
constexpr float minCombinedFactor = 0.1f;
constexpr float maxCombinedFactor = 10.0f;

/** 2^(1/12) from the single-precision 1/12, kept in single precision. */
const float semitoneRatio = std::pow (2.0f, 1.0f / 12.0f);

// Holds the stretch and moves the pitch until their product lies within 0.1 to 10. With pitch 1
// and stretch 20 the product is 20, so the answer is 10 / 20 = 0.5. The stretch must be above
// zero.
float clampCombined (float pitch, float stretch)
{
    if (pitch * stretch < minCombinedFactor)
        return minCombinedFactor / stretch;
    if (pitch * stretch > maxCombinedFactor)
        return maxCombinedFactor / stretch;
    return pitch;
}
} // namespace

ElastiqueStretcher::ElastiqueStretcher (int channels) : ElastiqueStretcher (channels, &TimeStretchKit::create) {}

// The clamp is written out twice because flushBuffers is declared before numChannels and so is
// initialised first; it can't read that member yet. An empty factory falls back to
// TimeStretchKit::create.
ElastiqueStretcher::ElastiqueStretcher (int channels, KitFactory factory)
    : flushBuffers (juce::jlimit (1, 2, channels), flushLength), numChannels (juce::jlimit (1, 2, channels)),
      makeKit (factory != nullptr ? std::move (factory) : KitFactory (&TimeStretchKit::create))
{
    jassert (channels == numChannels); // the engine is driven with one or two channels
}

ElastiqueStretcher::~ElastiqueStretcher() = default;

void ElastiqueStretcher::prepare (double rate, int blockSize)
{
    // Compared before the cap: blocks above 1,024 frames make a new instance every time.
    // A whole block goes in one call: each call costs the input's stages a pull of their own.
    if (instance != nullptr && blockSize == getMaxFramesPerCall() && rate == sampleRate)
        return;
    const int framesPerCall = juce::jmax (1, juce::jmin (blockSize, 1024));

    std::unique_ptr<TimeStretchKit> old;
    {
        // Only the pointer moves under the lock, so a block is held off briefly. Until the new
        // instance is installed, blocks get the lock but find no instance and render silence.
        const core::CheckedCriticalSection::ScopedLockType hold (lock);
        old = std::move (instance);
    }
    old.reset();

    maxFramesPerCall.store (framesPerCall, std::memory_order_release);
    auto created = makeKit ({ framesPerCall, numChannels, static_cast<float> (rate), kitMode, minCombinedFactor });
    consumedFrames = 0;
    resetPosition = 0;
    if (created != nullptr)
    {
        // No other thread can see the new instance yet, so it is set up without the lock. The flag
        // drops before the phase is read: a phase set in between raises it again for the next
        // flush.
        phaseDirty = false;
        created->setBatchPhase (batchPhase.load());
        created->flush();
        applyFactors (created.get());
    }

    {
        const core::CheckedCriticalSection::ScopedLockType hold (lock);
        maxInputFrames.store (created != nullptr ? created->getMaxInputFrames() : 0, std::memory_order_release);
        instance = std::move (created);
        clean = true;
        // The new instance has just been flushed, which also settles a reset still waiting.
        resetPending = false;
    }
    sampleRate = rate;
}

void ElastiqueStretcher::setTempo (float t)
{
    // Written as a negation so that NaN is refused along with zero and negative tempos.
    if (! (t > 0.0f))
        return;
    const float stretch = 1.0f / t;
    if (stretch != kitStretch.exchange (stretch))
        factorsDirty = true;
    const float pitch = requestedPitch.load();
    const float pulled = clampCombined (pitch, stretch);
    if (pulled != pitch)
    {
        // The pulled pitch replaces the requested one. Tempo 0.05 turns pitch 1 into 0.5, and
        // going back to tempo 1 leaves it at 0.5 until setPitch is called.
        requestedPitch = pulled;
        factorsDirty = true;
    }
    requestedTempo = 1.0f / stretch;
}

void ElastiqueStretcher::setPitch (float p)
{
    if (! (p > 0.0f))
        return;
    p = clampCombined (p, kitStretch.load());
    if (p != requestedPitch.exchange (p))
        factorsDirty = true;
}

// Downward steps are the reciprocal of upward ones: 12 gives about 2, -12 about 0.5, and 0 leaves
// 1.
void ElastiqueStretcher::setSemitones (int n)
{
    float ratio = 1.0f;
    if (n == 2)
        ratio = semitoneRatio * semitoneRatio;
    else if (n == -2)
        ratio = 1.0f / (semitoneRatio * semitoneRatio);
    else if (n != 0)
    {
        ratio = std::pow (semitoneRatio, static_cast<float> (std::abs (n)));
        if (n < 0)
            ratio = 1.0f / ratio;
    }
    setPitch (ratio);
}

// Null means the current instance; prepare passes one that is not installed yet. The kit takes the
// pitch by reference and may change it, so appliedPitch is stored after the call.
void ElastiqueStretcher::applyFactors (TimeStretchKit* kit)
{
    if (kit == nullptr)
        kit = instance.get();
    if (kit == nullptr)
        return;
    float pitch = requestedPitch.load();
    appliedTempo = requestedTempo.load();
    kit->setStretchAndPitch (kitStretch.load(), pitch);
    appliedPitch = pitch;
}

int ElastiqueStretcher::framesNeeded (int outFrames)
{
    // Outside a locked block a prepare on another thread may be replacing the instance.
    if (! blockLocked || instance == nullptr)
        return 0;
    // Cleared before the factors are read, so a change arriving meanwhile is applied at the next
    // call.
    if (factorsDirty.exchange (false))
        applyFactors (nullptr);
    return instance->getFramesNeeded (outFrames);
}

int ElastiqueStretcher::framesNeededPassingBy (int outFrames)
{
    // The refusal is -1 here because 0 is a valid answer: enough input is already waiting.
    if (! blockLocked || instance == nullptr)
        return -1;
    if (factorsDirty.exchange (false))
        applyFactors (nullptr);
    return instance->getFramesNeededPassingBy (outFrames);
}

void ElastiqueStretcher::process (const juce::AudioSourceChannelInfo& input, const juce::AudioSourceChannelInfo& output)
{
    if (blockLocked && instance != nullptr && input.buffer != nullptr && output.buffer != nullptr
        && input.buffer->getNumChannels() >= numChannels && output.buffer->getNumChannels() >= numChannels)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            inputChannels[c] = input.buffer->getReadPointer (c, input.startSample);
            outputChannels[c] = output.buffer->getWritePointer (c, output.startSample);
        }
        // The channel arrays have three entries, leaving room for a null after the last of two
        // channels.
        inputChannels[numChannels] = nullptr;
        outputChannels[numChannels] = nullptr;
        // From here the engine may hold audio, so the next flush can't be skipped.
        clean = false;
        const int written = instance->process (inputChannels, input.numSamples, outputChannels, output.numSamples);
        if (written >= 0)
        {
            // A short delivery keeps what arrived: a gap of the missing frames only, never
            // a dropout of the whole call.
            if (written < output.numSamples)
                for (int c = 0; c < output.buffer->getNumChannels(); ++c)
                    output.buffer->clear (c, output.startSample + written, output.numSamples - written);
            return;
        }
    }
    if (output.buffer != nullptr)
        output.clearActiveBufferRegion();
}

int ElastiqueStretcher::reset()
{
    const core::CheckedCriticalSection::ScopedTryLockType hold (lock);
    if (! hold.isLocked())
    {
        // The lock's holder is a block or a prepare; the next block flushes first.
        resetPending = true;
        return 0;
    }
    resetPending = false;
    return flushLocked();
}

void ElastiqueStretcher::setBatchPhase (int phase)
{
    if (phase != batchPhase.exchange (phase))
        phaseDirty = true;
}

// The caller must hold the lock. An engine unused since its last flush skips the silence and the
// flush unless the phase changed, but still gets the current factors.
int ElastiqueStretcher::flushLocked()
{
    if (instance == nullptr)
        return 0;
    const bool phaseChanged = phaseDirty.exchange (false);
    if (phaseChanged)
        instance->setBatchPhase (batchPhase.load());
    if (! clean || phaseChanged)
    {
        // Silence through the engine before its flush, at unit factors.
        flushBuffers.clear();
        float unity = 1.0f;
        instance->setStretchAndPitch (1.0f, unity);
        const int n = instance->getFramesNeeded (getMaxFramesPerCall());
        // A negative count is a refusal, and a larger one would overrun the flush buffer; either
        // way only the flush itself runs.
        if (n >= 0 && n <= flushLength)
        {
            float* const* rows = flushBuffers.getBuffer().getArrayOfWritePointers();
            instance->process (rows, n, rows, getMaxFramesPerCall());
        }
        instance->flush();
        clean = true;
    }
    applyFactors (nullptr);
    factorsDirty = false;
    resetPosition = instance->getTimePosition();
    // A flush inside an open block moves the time position, so endBlock has to measure from the
    // new one.
    if (blockLocked)
        blockStartPosition = resetPosition;
    const auto low = static_cast<int> (static_cast<std::uint32_t> (resetPosition));
    // Overwrites the count, dropping input consumed before the flush but not yet taken.
    consumedFrames = low;
    return low;
}

void ElastiqueStretcher::beginBlock()
{
    blockLocked = lock.tryEnter();
    if (! blockLocked)
        return;
    // A postponed flush comes before the start position is read, so its jump isn't counted as
    // consumed input.
    if (resetPending.exchange (false))
        flushLocked();
    if (instance != nullptr)
        blockStartPosition = instance->getTimePosition();
}

void ElastiqueStretcher::endBlock()
{
    if (! blockLocked)
        return;
    if (instance != nullptr)
    {
        const auto p = instance->getTimePosition();
        // At tempo 1.25, 512 output frames move the position by about 640, which is added here. A
        // position that went backwards adds nothing.
        if (p >= blockStartPosition)
            consumedFrames += static_cast<int> (p - blockStartPosition);
    }
    // Cleared while the lock is still held, because a reset on another thread reads it in
    // flushLocked once it gets the lock.
    blockLocked = false;
    lock.exit();
}

int ElastiqueStretcher::takeConsumedFrames()
{
    // Reading and zeroing in one step loses no frames added at the same moment.
    return consumedFrames.exchange (0);
}

bool ElastiqueStretcher::isSupported (float pitch, float tempo) noexcept
{
    // Pitch over tempo is the same product clampCombined limits. Pitch 4 at tempo 0.25 fails,
    // since 4 / 0.25 = 16, though each passes its own test.
    return tempo >= 0.1f && tempo <= 4.0f && pitch >= 0.25f && pitch / tempo >= 0.1f && pitch / tempo <= 10.0f;
}
} // namespace vorx
