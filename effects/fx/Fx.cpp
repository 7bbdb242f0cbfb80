/*
 * Base behaviour shared by effects: it wraps a unit's life cycle, carries power changes to the
 * audio thread and joins parameters and time tweaks into one index range. Control threads leave a
 * power request in an atomic, which process takes at the start of a block and completes at its
 * end. Tweak calls pass through redirect, which may send a parameter's index to its beat division
 * tweak instead. Time tweaks and poller exist only if the wrapper asks for them, so most calls
 * test for them first. The scratch buffer is common to the process unless a thread installs its
 * own.
 */
#include "effects/fx/Fx.h"

#include "effects/fx/AsyncTweakPoller.h"
#include "effects/fx/TimeTweaks.h"
#include "effects/zelp/Primitives.h"

namespace fx
{
/** The effect's name, wrapper and, when the wrapper asks for them, its time tweaks and
    poller. */
class Fx::Impl : public TimeTweaksController,
                 public TweakPollerController
{
public:
    Impl (Fx& owner, const juce::String& effectName, std::unique_ptr<ParametersWrapper> ownedWrapper)
        : effect (owner), name (effectName), wrapper (std::move (ownedWrapper))
    {
        // Without a wrapper there are neither time tweaks nor a poller, and both pointers must be
        // tested before use.
        if (wrapper == nullptr)
            return;
        if (wrapper->hasTimeParameters())
        {
            // The effect is still under construction here, so virtual calls on it would not reach
            // the derived class yet.
            ownedTimeTweaks = std::make_unique<TimeTweaks> (effect, *wrapper);
            timeTweaks = ownedTimeTweaks.get();
        }
        if (wrapper->needsPolling())
        {
            ownedPoller = std::make_unique<AsyncTweakPoller> (effect);
            poller = ownedPoller.get();
        }
    }

    ~Impl() override
    {
        // The companions refer to the wrapper: they go first.
        timeTweaks = nullptr;
        poller = nullptr;
        ownedTimeTweaks.reset();
        ownedPoller.reset();
        wrapper.reset();
    }

    Fx& effect;
    juce::String name;
    std::unique_ptr<ParametersWrapper> wrapper;
    std::unique_ptr<TimeTweaks> ownedTimeTweaks;
    std::unique_ptr<AsyncTweakPoller> ownedPoller;
};

namespace
{
    // One for the process: the session processor sizes it with the audio tree.
    audio::ChannelsBuffer& fxScratchBuffer() noexcept
    {
        static audio::ChannelsBuffer buffer;
        return buffer;
    }

    constexpr int fxScratchChannels = 4;

    // Null means that this thread uses the common buffer.
    thread_local audio::ChannelsBuffer* fxThreadScratch = nullptr;
} // namespace

Fx::Fx (const juce::String& name, std::unique_ptr<ParametersWrapper> wrapper)
    : impl (std::make_unique<Impl> (*this, name, std::move (wrapper)))
{
}

Fx::~Fx()
{
    impl.reset();
}

void Fx::describePins (audio::UnitPins& pins)
{
    describeUnit (pins);
}

void Fx::prepare (const audio::UnitSpec& unitSpec)
{
    // The unit is prepared before the poller and released after it.
    prepareUnit (unitSpec);
    if (impl->poller != nullptr)
        impl->poller->prepare (unitSpec);
}

void Fx::process (audio::BlockHolder& holder)
{
    // Audio thread: the request written by another thread is taken exactly once.
    const int request = pendingPower.exchange (-1, std::memory_order_acq_rel);
    // There is a single slot, so of several requests made between two blocks only the last is
    // seen; -1 means none.
    if (request == powerStarting)
    {
        powerState.store (powerStarting, std::memory_order_release);
        suspended.store (false, std::memory_order_release);
    }
    else if (request == powerStopping)
    {
        powerState.store (powerStopping, std::memory_order_release);
    }

    processUnit (holder);

    if (impl->poller != nullptr)
        impl->poller->process (holder);

    // Starting and stopping last for exactly one block: processUnit and the poller run while the
    // state still shows the transition, and only then does it settle to running or stopped.
    const int state = powerState.load (std::memory_order_acquire);
    if (state == powerStarting)
        powerState.store (powerRunning, std::memory_order_release);
    else if (state == powerStopping)
        powerState.store (powerStopped, std::memory_order_release);
}

void Fx::release()
{
    if (impl->poller != nullptr)
        impl->poller->release();
    releaseUnit();
}

bool Fx::hasTimeTweaks() const
{
    return impl->timeTweaks != nullptr;
}

void Fx::applyBeatPeriod (bool alt)
{
    if (impl->timeTweaks != nullptr)
        impl->timeTweaks->applyBeatPeriod (alt);
}

void Fx::setBeatPeriod (double ms, bool alt)
{
    if (impl->timeTweaks != nullptr)
        impl->timeTweaks->setBeatPeriod (ms, alt);
}

double Fx::getBeatPeriod (bool alt) const
{
    return impl->timeTweaks != nullptr ? impl->timeTweaks->getBeatPeriod (alt) : 0.0;
}

void Fx::setBeatMultiple (double beats)
{
    if (impl->timeTweaks != nullptr)
        impl->timeTweaks->setBeatMultiple (beats);
}

double Fx::getBeatMultiple() const
{
    // -1 tells the caller that the effect has no time tweaks.
    return impl->timeTweaks != nullptr ? impl->timeTweaks->getBeatMultiple() : -1.0;
}

void Fx::setBypassed (bool) {}

bool Fx::isBypassed() const
{
    return false;
}

void Fx::onPowerRequest (int) {}

juce::String Fx::getParameterText (int i, int j)
{
    return getStandardText (getParameterDescriptor (i), getParameterTweak (i), j);
}

int Fx::getNumTweaks() const
{
    const int n = getNumParameters();
    // Parameters take the first indexes and the time tweaks follow. With 5 parameters, the first
    // time tweak is index 5.
    return impl->timeTweaks != nullptr ? n + impl->timeTweaks->getNumTweaks() : n;
}

const TweakDescriptor& Fx::getTweakDescriptor (int i) const
{
    if (i < getNumParameters())
        return getParameterDescriptor (i);
    // The index is passed on unshifted, as the time tweaks count in the effect's own numbering. It
    // must be below getNumTweaks, since without time tweaks there is nothing to ask. Unlike values
    // and texts, descriptors are not redirected.
    return impl->timeTweaks->getTweakDescriptor (i);
}

int Fx::redirect (int i) const noexcept
{
    if (impl->timeTweaks == nullptr || i >= getNumParameters())
        return i;
    // If parameter 2 has its beat division at index 6, reading, writing or printing tweak 2 acts
    // on tweak 6. A negative answer leaves the index alone.
    const int beatDivisions = impl->timeTweaks->getBeatDivisionsTweak (i);
    return beatDivisions >= 0 ? beatDivisions : i;
}

const Tweak& Fx::getTweak (int i)
{
    const int r = redirect (i);
    if (r < getNumParameters())
        return getParameterTweak (r);
    return impl->timeTweaks->getTweak (r);
}

void Fx::setTweak (int i, const Tweak& value)
{
    const int r = redirect (i);
    if (r < getNumParameters())
    {
        setParameterTweak (r, value);
        // Passes the directly set value to the time tweaks as well; a redirected write takes the
        // other branch and does not touch the parameter here.
        if (impl->timeTweaks != nullptr)
            impl->timeTweaks->setFreeValue (r, value.getFirstValue());
    }
    else
    {
        impl->timeTweaks->setTweak (r, value);
    }
    notifyTweaksChanged();
}

juce::String Fx::getTweakText (int i, int j)
{
    const int r = redirect (i);
    if (r < getNumParameters())
        return getParameterText (r, j);
    return impl->timeTweaks->getTweakText (r, j);
}

const juce::String& Fx::getName() const noexcept
{
    return impl->name;
}

ParametersWrapper* Fx::getParametersWrapper() const noexcept
{
    return impl->wrapper.get();
}

TimeTweaks* Fx::getTimeTweaks() const noexcept
{
    return impl->timeTweaks;
}

void Fx::requestPower (int mode)
{
    // Any thread: the audio thread exchanges the request at its next block.
    if (mode == 0)
        pendingPower.store (powerStopping, std::memory_order_release);
    else if (mode == 2)
        pendingPower.store (powerStarting, std::memory_order_release);
    // Runs on the caller's thread, possibly before the audio thread has taken the request. Modes
    // other than 0 and 2 reach only this hook.
    onPowerRequest (mode);
}

void Fx::suspend()
{
    const int state = powerState.load (std::memory_order_acquire);
    // An effect already stopping or stopped is left as it is, without the suspended mark.
    if (state != powerStarting && state != powerRunning)
        return;
    pendingPower.store (powerStopping, std::memory_order_release);
    // Stays set until process takes a start request.
    suspended.store (true, std::memory_order_release);
}

void Fx::addTweakPoll (int tweakIndex, double intervalMs)
{
    if (impl->poller != nullptr)
        impl->poller->addPoll (tweakIndex, intervalMs);
}

void Fx::prepareScratch (const audio::UnitSpec& unitSpec)
{
    // A failed allocation leaves the buffer empty, which its users check.
    if (! fxScratchBuffer().allocate (fxScratchChannels, std::max<std::int32_t> (unitSpec.maxBlockSize, 0)))
        fxScratchBuffer().free();
}

void Fx::releaseScratch()
{
    fxScratchBuffer().free();
}

audio::ChannelsBuffer& Fx::getScratch() noexcept
{
    // Threads that process at the same time must each install their own buffer through
    // ScopedThreadScratch, or they would overwrite each other's samples in the common one.
    return fxThreadScratch != nullptr ? *fxThreadScratch : fxScratchBuffer();
}

Fx::ScopedThreadScratch::ScopedThreadScratch (audio::ChannelsBuffer& own) noexcept : previous (fxThreadScratch)
{
    // The earlier pointer is kept so that scopes can nest. Each must end on the thread that opened
    // it, in reverse order, and the buffer must outlive it.
    fxThreadScratch = &own;
}

Fx::ScopedThreadScratch::~ScopedThreadScratch() { fxThreadScratch = previous; }

bool Fx::liesInScratch (const juce::AudioBuffer<float>& block) noexcept
{
    const auto& scratch = getScratch();
    // Only the start of the first channel is compared, so a block that begins further into the
    // scratch does not match. The channel counts are tested first because either side may have
    // none.
    return scratch.getNumChannels() > 0 && block.getNumChannels() > 0
        && block.getArrayOfReadPointers()[0] == scratch.getChannel (0);
}

bool Fx::copyToScratch (const juce::AudioBuffer<float>& block, int start, int length, int& channels)
{
    const auto& scratch = getScratch();
    // A 6-channel block with a 4-channel scratch copies 4. An empty scratch gives 0 and the call
    // returns false, so callers must check the result before reading the scratch.
    channels = std::min (block.getNumChannels(), static_cast<int> (scratch.getNumChannels()));
    if (length <= 0 || channels <= 0)
        return false;
    const float* const* rows = block.getArrayOfReadPointers();
    // The caller keeps start + length within the block and length within the prepared block size.
    for (int c = 0; c < channels; ++c)
        zelp::copyFloats (scratch.getChannel (c), rows[c] + start, length);
    return true;
}
} // namespace fx
