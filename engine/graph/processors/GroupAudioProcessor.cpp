/*
 * Turns the pads of one column into that column's sound and mixes it into the session's block.
 * Each piece is summed from the pads into a work buffer, then passes through the gain and fade
 * stage, the equaliser, the two-sided filter, the mini effect, the loop roll and the meter, and
 * last through the mute. Controls arrive as parameters and atomics set from other threads, which
 * the strip reads again for each piece. Once the pads, the controls and the effects have been
 * quiet for a hold time, only the meter runs until something changes. prepareToPlay must come
 * before any rendering, since it makes the work buffers.
 */
#include "engine/graph/processors/GroupAudioProcessor.h"

#include "audio_engine/minifx/MiniFx.h"
#include "audio_engine/processors/EQAudioProcessor.h"
#include "audio_engine/processors/GainRamp.h"
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "effects/fx/BiFilterFx.h"
#include "effects/fx/BuiltInPresets.h"
#include "effects/fx/LoopRollFx.h"
#include "effects/fx/MultiMacroFx.h"
#include "effects/fx/TweakSheets.h"
#include "effects/zelp/Primitives.h"
#include "engine/graph/processors/MeterPosition.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "foundation/core/RealtimeChecks.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelbrane_engine
{
namespace
{
    // One column parameter as it is registered: its host-visible name, its place in the column's
    // own numbering and its starting value.
    struct GroupParameterRow
    {
        const char* name;
        int index;
        float defaultValue;
    };

    // Table order is creation order; the index is the column's own numbering.
    constexpr GroupParameterRow groupParameterRows[] {
        { "Gain", GroupAudioProcessor::gainParameter, 0.5f },
        { "Volume", GroupAudioProcessor::volumeParameter, 1.0f },
        { "Mute", GroupAudioProcessor::muteParameter, 0.0f },
        { "EqHi", GroupAudioProcessor::eqHiParameter, 0.5f },
        { "EqMid", GroupAudioProcessor::eqMidParameter, 0.5f },
        { "EqLow", GroupAudioProcessor::eqLowParameter, 0.5f },
        { "BiFilter", GroupAudioProcessor::biFilterParameter, 0.5f },
        { "Roll", GroupAudioProcessor::rollParameter, 0.0f },
        { "Roll Value", GroupAudioProcessor::rollValueParameter, 0.0f },
        { "Need FFT On Past", GroupAudioProcessor::needFftOnPastParameter, 0.0f },
        { "Need Past Audio", GroupAudioProcessor::needPastAudioParameter, 0.0f },
    };

    /** The host parameters in exchange order with the column parameter each one mirrors. */
    struct GroupHostPair
    {
        // A pointer to member rather than a pointer, so that the table can be constexpr while the
        // record it is applied to is bound later by bindHostParameters.
        juce::AudioParameterFloat* GroupAudioProcessor::HostParameters::*host;
        GroupAudioProcessor::ColumnParameter parameter;
    };

    // The position of a row is also its slot in lastHostValues, so a row added here needs a slot
    // there.
    constexpr GroupHostPair groupHostPairs[] {
        { &GroupAudioProcessor::HostParameters::volume, GroupAudioProcessor::volumeParameter },
        { &GroupAudioProcessor::HostParameters::high, GroupAudioProcessor::eqHiParameter },
        { &GroupAudioProcessor::HostParameters::mid, GroupAudioProcessor::eqMidParameter },
        { &GroupAudioProcessor::HostParameters::low, GroupAudioProcessor::eqLowParameter },
        { &GroupAudioProcessor::HostParameters::filter, GroupAudioProcessor::biFilterParameter },
    };

    // Index of the inner filter's tweak that applyColumnFilter sets to 0, 0.5 or 1, depending on
    // the side of the centre the control is on.
    constexpr int groupFilterActiveTweak = 1;

    /** The largest magnitude over the buffer's channels. */
    float groupPeak (const juce::AudioBuffer<float>& buffer) noexcept
    {
        // JUCE marks a buffer cleared as a whole, so a known-silent one is answered without
        // scanning its samples.
        if (buffer.hasBeenCleared())
            return 0.0f;
        float peak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        return peak;
    }

    // Compares with exact zero, not with quietLevel: the faintest non-zero sample from a pad
    // counts as sound and keeps the strip running.
    bool groupIsSilent (const juce::AudioBuffer<float>& buffer) noexcept { return groupPeak (buffer) == 0.0f; }

    // Applies one gain ramp from start to end over the whole buffer, the same on every channel.
    // The gain stage uses it for level changes and renderPiece for the mute.
    void groupRampChannels (juce::AudioBuffer<float>& buffer, float start, float end) noexcept
    {
        const int n = buffer.getNumSamples();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            vorx::applyGainRamp (buffer.getWritePointer (c), n, 0, n, start, end);
    }
} // namespace

// A column whose index is at or past the number of grid columns is a drum column: with 10 grid
// columns, 9 is the last loop column and 10 the first drum column. That choice is fixed here and
// decides which pads are rendered and on which thread.
GroupAudioProcessor::GroupAudioProcessor (const juce::String& name, int columnIndexToUse, int padCount,
                                          vorx::MiniFx* columnMiniFx, fx::LoopRollFx* columnLoopRoll,
                                          GraphSessionServices& sessionServices, ColumnSessionHooks& sessionHooks,
                                          ColumnEdition editionToUse)
    : vorx::VorxAudioProcessor (name, 0, 2),
      services (sessionServices),
      hooks (sessionHooks),
      edition (editionToUse),
      columnIndex (columnIndexToUse),
      drumColumn (columnIndexToUse >= editionToUse.gridColumns),
      miniFx (columnMiniFx),
      loopRoll (columnLoopRoll)
{
    createParameters();

    // A negative count is raised to zero before the cast, as it would otherwise become a huge
    // unsigned size; the loop below then makes no pads.
    pads.reserve (static_cast<std::size_t> (std::max (padCount, 0)));
    for (int i = 0; i < padCount; ++i)
        pads.push_back (std::make_unique<PadAudioProcessor> (name + "Pad" + juce::String (i + 1), ! drumColumn, services));

    meter = std::make_unique<vorx::VuMeterAudioProcessor> (2, 0.4f, 0.8f, 2.0f);
    equaliser = std::make_unique<vorx::EQAudioProcessor> (2);
    // The same filter object is used in two ways: the macro runs it as part of the strip, and
    // applyColumnFilter sets its side tweak directly.
    filter = new fx::BiFilterFx (std::make_unique<audio::BiFilterUnit>());
    filterMacro = new fx::MultiMacroFx<2> (core::Ref<fx::Fx> (filter));

    // The column is the macro's only owner and no block runs yet, so the sheet is applied
    // without an effect lock.
    const auto sheet = resources::get (fx::columnFilterSheetName);
    fx::loadTweakSheet (sheet.data, sheet.size, *filterMacro);
}

GroupAudioProcessor::~GroupAudioProcessor()
{
    pads.clear();
    meter.reset();
    equaliser.reset();
    filterMacro = nullptr;
    hostParameters.reset();
}

void GroupAudioProcessor::createParameters()
{
    // appendParameter returns the processor's own number for the parameter. Keeping it in
    // parameterMap lets the rest of the class use column indices whatever order the table has.
    for (const auto& row : groupParameterRows)
        parameterMap[static_cast<std::size_t> (row.index)] = appendParameter (row.name, row.defaultValue);
}

//==============================================================================
void GroupAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;
    // Until releaseResources has run, a second call only stores the rate and size, which addPad
    // hands to later pads. The buffers, equaliser and filter keep what the first call gave them,
    // so a new rate needs a release first.
    if (prepared)
        return;
    prepared = true;

    // A pad that is already prepared ignores this.
    for (auto& pad : pads)
        if (pad != nullptr)
            pad->prepareToPlay (sampleRate, blockSize);

    allocateBuffers (blockSize);
    // Rounded up, so that the hold is never shorter than tailHoldMs. As an example, a hold of 10
    // ms at 44100 Hz would be 441 samples.
    tailHoldSamples = static_cast<std::int64_t> (std::ceil (tailHoldMs * sampleRate / 1000.0));
    quietSamples = 0;
    resting.store (false, std::memory_order_relaxed);
    meter->prepareToPlay (sampleRate, blockSize);
    equaliser->prepareToPlay (sampleRate, blockSize);
    filterMacro->prepare ({ sampleRate, blockSize });
    filterMacro->setBypassed (false);
    if (edition.video)
        prepareFFT (sampleRate);
}

void GroupAudioProcessor::releaseResources()
{
    if (! prepared)
        return;
    prepared = false;
    for (auto& pad : pads)
        if (pad != nullptr)
            pad->releaseResources();
    meter->releaseResources();
    equaliser->releaseResources();
    filterMacro->setBypassed (true);
    filterMacro->release();
    if (edition.video)
        releaseFFT();
}

void GroupAudioProcessor::allocateBuffers (int numSamples)
{
    // At least one sample, so that bufferCapacity is positive after preparing; the render methods
    // take zero capacity as not ready, and a zero piece length would keep the loop in processBlock
    // from ending.
    const int length = std::max (numSamples, 1);
    for (auto* work : { &columnBuffer, &padBuffer })
        if (work->getNumChannels() != 2 || work->getNumSamples() != length)
            work->setSize (2, length);
    // Taken right after both buffers have their full length. Rendering later shrinks them to the
    // piece at hand, so their current length can't be used as the limit.
    bufferCapacity = std::min (columnBuffer.getNumSamples(), padBuffer.getNumSamples());
}

//==============================================================================
void GroupAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! prepared || bufferCapacity <= 0 || buffer.getNumChannels() < 1)
        return;
    // The session hands blocks of the prepared size; a longer one is rendered in pieces so
    // that the work buffers never grow on the audio thread.
    const int total = buffer.getNumSamples();
    // With a capacity of 512, a block of 1200 samples is rendered as pieces of 512, 512 and 176.
    // Each piece goes through the whole strip and is added to what the buffer already holds.
    for (int start = 0; start < total;)
    {
        const int length = std::min (total - start, bufferCapacity);
        renderPiece (buffer, start, length, midi);
        start += length;
    }
}

// Renders one block by overwriting the output instead of adding to it. False means that nothing
// was written, because the column isn't prepared, the block is too long, the strip is resting or
// the column is fully muted; the caller must then not use the contents of output as this column's
// sound.
bool GroupAudioProcessor::renderInto (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi)
{
    if (! prepared || bufferCapacity <= 0 || output.getNumChannels() < 1 || output.getNumSamples() > bufferCapacity)
        return false;
    return renderPiece (output, 0, output.getNumSamples(), midi, true);
}

// Tells the caller whether this column has to stay on the device thread for the coming block: for
// a drum column always, for a loop column while one of its processed pads is recording, waits for
// its quantised start or may fire a quantised action.
bool GroupAudioProcessor::mustRenderOnDeviceThread() noexcept
{
    const int count = std::min (processedPadCount.load (std::memory_order_relaxed), getPadCount());
    for (int i = 0; i < count; ++i)
        if (auto* pad = pads[static_cast<std::size_t> (i)].get())
            if (pad->isRecording() || pad->isWaitingQuantize() || pad->mayFireQuantizedAction())
                return true;
    return drumColumn;
}

// Passes on what the pads put off while rendering. It goes through every owned pad, not just those
// within the active limit, so a pad that has dropped out of the limit still delivers.
void GroupAudioProcessor::deliverPadNotifications()
{
    for (int i = 0; i < getPadCount(); ++i)
        if (auto* pad = pads[static_cast<std::size_t> (i)].get())
            pad->deliverDeferredNotifications();
    const int routedCount = drumColumn ? routedPadCount.load (std::memory_order_acquire) : 0;
    for (int i = 0; i < routedCount; ++i)
        if (auto* pad = routedPads[static_cast<std::size_t> (i)].processor)
            pad->deliverDeferredNotifications();
}

// Renders at most bufferCapacity samples from start and returns whether the column put sound into
// the block. The order matters: the controls are read before the strip runs, so a parameter the
// strip writes itself, such as the automatic mute, differs from lastControls in the next piece and
// keeps the column awake.
bool GroupAudioProcessor::renderPiece (juce::AudioBuffer<float>& block, int start, int length, juce::MidiBuffer& midi,
                                       bool replace)
{
    // At most two channels are rendered; further channels of the block are left as they are.
    const int n = std::min (block.getNumChannels(), 2);
    // Within the capacity made in prepareToPlay these only re-point the rows.
    columnBuffer.setSize (n, length, false, false, true);
    padBuffer.setSize (n, length, false, false, true);
    auto& column = columnBuffer.getBuffer();

    const bool padsRendered = renderPads (column, padBuffer.getBuffer(), midi);
    // When no pad has rendered, the work buffer still holds the previous piece, so it is zeroed
    // before the strip reads it.
    if (! padsRendered)
        for (int c = 0; c < n; ++c)
            zelp::zeroFloats (column.getWritePointer (c), length);

    // Nothing new can sound while the pads are silent and stopped and the controls hold
    // still; a change of either runs the whole strip in this very block.
    const auto controls = readControls();
    // The sample scan stands last, so that it is done only when every cheaper condition already
    // holds. A single failing condition sets quietSamples back to zero and the full hold time
    // starts again.
    const bool steady = restAllowed && controls == lastControls && effectsAtRest (controls) && ! anyPadActive()
                        && (! padsRendered || groupIsSilent (column));
    lastControls = controls;
    if (! steady)
        quietSamples = 0;
    // As an example, with a hold of 4410 samples and pieces of 512, nine quiet pieces count 4608
    // samples and the tenth is the first to rest.
    if (steady && quietSamples >= tailHoldSamples)
    {
        // The output the running strip would give is below quietLevel: the meter alone
        // goes on, on silence, so that it falls as it would.
        resting.store (true, std::memory_order_relaxed);
        if (padsRendered)
            for (int c = 0; c < n; ++c)
                zelp::zeroFloats (column.getWritePointer (c), length);
        // Returning here skips the mute change and the past audio further down. Neither is lost: a
        // changed mute parameter or a request for past audio makes steady false, so this point
        // isn't reached.
        meter->processBlock (column, midi);
        return false;
    }
    resting.store (false, std::memory_order_relaxed);

    // The strip runs on silence too, so that the fades, the automatic mute and the tails
    // of the equaliser and the filter go on while no pad sounds, until they have settled.
    applyStripFilters (column, midi);
    // The mini effect keeps a history of what it is given: that must be quiet too.
    const bool quietBeforeEffects = steady && groupPeak (column) < quietLevel;
    applyStripEffects (column, midi);
    // The signal must be below quietLevel both before and after the effects. Counting samples
    // instead of blocks keeps the hold time the same for any block size.
    if (quietBeforeEffects && groupPeak (column) < quietLevel)
        quietSamples += length;
    else
        quietSamples = 0;

    // The mute parameter is read after the gain stage, so an automatic mute written there takes
    // effect in this same piece.
    const bool wasMuted = muted.load (std::memory_order_relaxed);
    const bool mute = parameter (muteParameter) >= 0.5f;
    if (mute != wasMuted)
    {
        muted.store (mute, std::memory_order_relaxed);
        // The switch is spread over the piece to avoid a click: from 1 to 0 when muting, from 0 to
        // 1 when unmuting.
        groupRampChannels (column, mute ? 1.0f : 0.0f, mute ? 0.0f : 1.0f);
    }

    // Only a piece that was muted before and still is stays out of the output. The piece in which
    // the mute changes is mixed in, as it carries the fade. The meter has already seen the signal
    // before the mute.
    const bool sounded = ! (wasMuted && mute);
    if (sounded)
        for (int c = 0; c < n; ++c)
        {
            if (replace)
                zelp::copyFloats (block.getWritePointer (c, start), column.getReadPointer (c), length);
            else
                zelp::addFloats (block.getWritePointer (c, start), column.getReadPointer (c), length);
        }

    const bool fftOnPast = parameter (needFftOnPastParameter) >= 0.5f;
    if (fftOnPast || parameter (needPastAudioParameter) >= 0.5f)
    {
        // Takes the work buffer, not the output, so that the history holds this column alone and
        // not the others mixed into the block.
        pushBlock (column);
        if (fftOnPast)
            computeSpectrum();
    }
    return sounded;
}

// Both halves of the strip in one go, for a caller that doesn't need the level between them;
// renderPiece calls the halves itself to measure there.
void GroupAudioProcessor::renderStrip (juce::AudioBuffer<float>& column, juce::MidiBuffer& midi)
{
    applyStripFilters (column, midi);
    applyStripEffects (column, midi);
}

// The part of the strip whose tails may still ring after the pads stop. It works in place on the
// column buffer.
void GroupAudioProcessor::applyStripFilters (juce::AudioBuffer<float>& column, juce::MidiBuffer& midi)
{
    applyGainStage (column);
    equaliser->processBlock (column, midi);
    applyColumnFilter (column);
}

void GroupAudioProcessor::applyStripEffects (juce::AudioBuffer<float>& column, juce::MidiBuffer& midi)
{
    audio::BlockHolder holder { &column };
    // The mini effect may be absent. The pointer is loaded once, so the check and the call see the
    // same effect even if it is exchanged meanwhile.
    if (auto* mini = miniFx.load (std::memory_order_acquire))
        mini->process (holder);
    if (loopRoll != nullptr)
    {
        // Must come before process, so that a changed roll length or switch is already requested
        // when the loop roll handles this piece.
        updateRoll();
        loopRoll->process (holder);
    }
    meter->processBlock (column, midi);
}

// Gathers what the strip depends on into one value that renderPiece compares with the last one. A
// control that the strip reads but this snapshot lacks would go unnoticed while the column rests,
// so new controls belong here too.
GroupAudioProcessor::StripControls GroupAudioProcessor::readControls()
{
    StripControls controls;
    for (int i = 0; i < numColumnParameters; ++i)
        controls.values[static_cast<std::size_t> (i)] = parameter (i);
    controls.tempo = targetTempo.load (std::memory_order_relaxed);
    controls.miniFx = miniFx.load (std::memory_order_acquire);
    controls.fade = fadeState.load (std::memory_order_relaxed);
    controls.muteRequest = muteRequest.load (std::memory_order_relaxed);
    controls.solo = solo.load (std::memory_order_relaxed);
    return controls;
}

// Whether skipping the mini effect, the loop roll and the past audio would go unheard. It works
// from the snapshot for the mini effect and the past audio, and reads the loop roll's state
// directly.
bool GroupAudioProcessor::effectsAtRest (const StripControls& controls) const noexcept
{
    // Past audio is kept block by block, so the strip must run while it is asked for.
    if (controls.values[needFftOnPastParameter] >= 0.5f || controls.values[needPastAudioParameter] >= 0.5f)
        return false;
    // An effect that is heard, or about to change, has state of its own (phases,
    // countdowns, a switch in flight) that moves on with every block.
    if (auto* mini = static_cast<const vorx::MiniFx*> (controls.miniFx))
        if (mini->isPowerOn() || mini->getRenderState() != vorx::MiniFx::steadyOff || mini->isSwitchPending()
            || mini->isQuantizedChangePending() || mini->isPowerRequestPending())
            return false;
    if (loopRoll != nullptr
        && (lastRollLengthMs != 0.0f || loopRoll->getPowerState() != fx::Fx::powerStopped || loopRoll->isPowerRequestPending()))
        return false;
    return true;
}

// Sums the sounding pads into column and returns whether any pad was rendered. On false, column
// has not been written, and the caller has to clear it.
bool GroupAudioProcessor::renderPads (juce::AudioBuffer<float>& column, juce::AudioBuffer<float>& scratch, juce::MidiBuffer& midi)
{
    const int count = std::min (processedPadCount.load (std::memory_order_relaxed), getPadCount());
    bool rendered = false;
    for (int i = 0; i < count; ++i)
    {
        auto* pad = pads[static_cast<std::size_t> (i)].get();
        // A recording pad is rendered by the sample recorder.
        if (pad == nullptr || pad->isRecording())
            continue;
        // In a drum column, only pads that the session names as active are rendered, for the
        // column's own pads as well as for the routed ones below.
        if (drumColumn && ! hooks.isActiveDrumPad (*pad))
            continue;

        if (! rendered)
        {
            // The first pad renders straight into the column, which saves clearing it and one
            // addition; every later pad goes through scratch and is added.
            pad->processBlock (column, midi);
            rendered = true;
            continue;
        }
        pad->processBlock (scratch, midi);
        if (! scratch.hasBeenCleared())
            for (int c = 0; c < column.getNumChannels(); ++c)
                zelp::addFloats (column.getWritePointer (c), scratch.getReadPointer (c), column.getNumSamples());
    }

    // The drum pads routed here (owned by the drumming grid) after the column's own.
    const int routedCount = drumColumn ? routedPadCount.load (std::memory_order_acquire) : 0;
    for (int i = 0; i < routedCount; ++i)
    {
        auto* pad = routedPads[static_cast<std::size_t> (i)].processor;
        if (pad == nullptr || pad->isRecording() || ! hooks.isActiveDrumPad (*pad))
            continue;
        // The routed pads go on with the same flag: if none of the column's own pads was rendered,
        // the first routed pad writes straight into the column.
        auto& target = rendered ? scratch : column;
        pad->processBlock (target, midi);
        if (! rendered)
        {
            rendered = true;
            continue;
        }
        if (! scratch.hasBeenCleared())
            for (int c = 0; c < column.getNumChannels(); ++c)
                zelp::addFloats (column.getWritePointer (c), scratch.getReadPointer (c), column.getNumSamples());
    }
    return rendered;
}

// Works out the column's level, moves the fade on by one step and applies the level. The fade is
// carried by currentGain and by the automatic mute parameter, which renderPiece reads later in the
// same piece.
void GroupAudioProcessor::applyGainStage (juce::AudioBuffer<float>& column)
{
    const float gain = parameter (gainParameter);
    // The gain control has its neutral point in the middle: gain 0.5 with volume 1 gives 2 * 0.5 *
    // 1 = 1, and gain 1 with volume 0.5 gives 1 as well.
    const float target = gain > 0.0f ? 2.0f * gain * parameter (volumeParameter) : 0.0f;
    // Solo overrides a mute request: the column is muted automatically only when it is asked to be
    // and isn't soloed.
    const float automaticMute = muteRequest.load (std::memory_order_relaxed) && ! solo.load (std::memory_order_relaxed) ? 1.0f : 0.0f;

    switch (fadeState.load (std::memory_order_relaxed))
    {
        case fadeOn:
            writeAutomaticMute (automaticMute);
            break;
        case fadeTurningOn:
            fadeState.store (fadeOn, std::memory_order_relaxed);
            // Starting from zero makes the ramp below rise to the target within this piece,
            // whatever the gain was before the column was turned off.
            currentGain.store (0.0f, std::memory_order_relaxed);
            writeAutomaticMute (automaticMute);
            break;
        case fadeOff:
            writeAutomaticMute (1.0f);
            break;
        // This piece still plays without touching the mute; the mute is written in the next one,
        // when the state is fadeOff, and fades out there.
        case fadeTurningOff:
            fadeState.store (fadeOff, std::memory_order_relaxed);
            break;
        default:
            break;
    }

    const float current = currentGain.load (std::memory_order_relaxed);
    // A changed level is ramped from the old to the new value, so that it doesn't jump. A steady
    // level is a plain multiplication, and a steady level of exactly 1 leaves the samples alone.
    if (target != current)
        groupRampChannels (column, current, target);
    else if (target != 1.0f)
        for (int c = 0; c < column.getNumChannels(); ++c)
            zelp::multiplyByScalar (column.getWritePointer (c), target, column.getNumSamples());
    currentGain.store (target, std::memory_order_relaxed);
}

// Compares with the last automatic value, not with the parameter. A mute set by hand therefore
// stays until the automatic value itself changes, and listeners aren't told the same thing on
// every block.
void GroupAudioProcessor::writeAutomaticMute (float value)
{
    if (value == lastAutomaticMute)
        return;
    lastAutomaticMute = value;
    setParameterValue (muteParameter, value, true);
}

void GroupAudioProcessor::applyColumnFilter (juce::AudioBuffer<float>& column)
{
    // The column owns the macro and its inner filter outright and writes them only here,
    // on the audio thread, so the writes need no effect lock; they store values the
    // filter unit takes up at its next block.
    const float v = parameter (biFilterParameter);
    // The tweaks are written only when the control has moved, while the macro below runs on every
    // piece, so that its tail goes on at the centre too.
    if (v != lastFilterValue)
    {
        lastFilterValue = v;
        // For example, 0.8 selects side 1 and 0.2 side 0; a value within filterCentreTolerance of
        // 0.5 selects 0.5 instead.
        double side = v > 0.5f ? 1.0 : 0.0;
        if (std::abs (v - 0.5f) <= filterCentreTolerance)
            side = 0.5;
        filter->setTweak (groupFilterActiveTweak, fx::MultiTweak<1> (side));
        filterMacro->setTweak (fx::MultiMacroFx<2>::amountTweak, fx::MultiTweak<2> (v, v));
    }
    audio::BlockHolder holder { &column };
    filterMacro->process (holder);
}

void GroupAudioProcessor::updateRoll()
{
    const double beats = rollBeatsOf (parameter (rollValueParameter));
    const double tempo = targetTempo.load (std::memory_order_relaxed);
    // At a tempo of 120 a beat lasts 60000 / 120 = 500 ms, so half a beat gives 250 ms. A tempo of
    // zero gives a length of zero instead of a division by zero.
    auto ms = static_cast<float> ((tempo != 0.0 ? 60000.0 / tempo : 0.0) * beats);
    const bool on = parameter (rollParameter) >= 0.5f;
    if (! on)
        ms = 0.0f;
    // Off counts as length zero, so this one comparison catches the switch as well as a new length
    // or tempo. Power requests go out only on a change, not on every block.
    if (ms == lastRollLengthMs)
        return;
    lastRollLengthMs = ms;
    if (! on)
    {
        loopRoll->requestPower (0);
        return;
    }
    // The length is the parameter itself, not its beat-synchronised stand-in.
    loopRoll->setParameterTweak (0, fx::MultiTweak<1> ((static_cast<double> (ms) - rollMinMs) / rollSpanMs));
    loopRoll->requestPower (2);
}

//==============================================================================
void GroupAudioProcessor::addPad (std::unique_ptr<PadAudioProcessor> pad)
{
    if (pad == nullptr)
        return;
    for (auto& held : pads)
        if (held.get() == pad.get())
        {
            // Already owned by that entry: this handle must not delete it too.
            (void) pad.release();
            return;
        }
    // Prepared before it joins the list, so that a running column never holds an unprepared pad
    // from here. An unprepared column leaves it to prepareToPlay.
    if (prepared)
        pad->prepareToPlay (sampleRate, blockSize);
    pads.push_back (std::move (pad));
    // Makes every owned pad active again, which replaces any smaller limit set earlier; removePad
    // does the same.
    setActivePadLimit (getPadCount());
}

// Takes the pad out of the column and hands its ownership to the caller, still prepared if it was.
// The pads after it move down by one index. Null when the column doesn't own it.
std::unique_ptr<PadAudioProcessor> GroupAudioProcessor::removePad (PadAudioProcessor* pad)
{
    auto found = std::find_if (pads.begin(), pads.end(), [pad] (const auto& held) { return held.get() == pad; });
    if (pad == nullptr || found == pads.end())
        return nullptr;
    auto removed = std::move (*found);
    pads.erase (found);
    setActivePadLimit (getPadCount());
    return removed;
}

PadAudioProcessor* GroupAudioProcessor::getPad (int index) const noexcept
{
    if (index < 0 || index >= getPadCount())
        return nullptr;
    return pads[static_cast<std::size_t> (index)].get();
}

// Exchanges the pad in a slot and returns the one that was there. With an index out of range the
// given pad comes back, so a pad is never lost. Unlike addPad, it doesn't prepare the new pad or
// change the limit.
std::unique_ptr<PadAudioProcessor> GroupAudioProcessor::setPad (int index, std::unique_ptr<PadAudioProcessor> pad)
{
    if (index < 0 || index >= getPadCount())
        return pad;
    std::swap (pads[static_cast<std::size_t> (index)], pad);
    return pad;
}

void GroupAudioProcessor::setActivePadLimit (int limit) noexcept
{
    activePadLimit.store (limit, std::memory_order_relaxed);
    // activePadLimit keeps the number as given, while the renderer uses this clamped one: with 10
    // pads, a limit of 12 gives 10 and a limit of -1 gives 0.
    processedPadCount.store (std::max (0, std::min (getPadCount(), limit)), std::memory_order_relaxed);
}

void GroupAudioProcessor::requestPadsResync (bool resync)
{
    const int count = std::min (processedPadCount.load (std::memory_order_relaxed), getPadCount());
    for (int i = 0; i < count; ++i)
        if (auto* pad = pads[static_cast<std::size_t> (i)].get())
            pad->requestResync (resync);
    // The routed drum pads render with the column, so they follow the same clock jump.
    const int routedCount = routedPadCount.load (std::memory_order_acquire);
    for (int i = 0; i < routedCount; ++i)
        if (auto* pad = routedPads[static_cast<std::size_t> (i)].processor)
            pad->requestResync (resync);
}

// Looks at every owned pad, also those beyond the active limit, so a pad that still plays there
// keeps the column from resting.
bool GroupAudioProcessor::anyPadActive() const noexcept
{
    auto active = [] (PadAudioProcessor* pad) { return pad != nullptr && (pad->isWaitingQuantize() || pad->isPlaying()); };
    for (const auto& pad : pads)
        if (active (pad.get()))
            return true;
    // Routed lists change only under the callback lock the block holds: reading them here
    // (audio thread, inside the block) sees a settled list.
    const int routedCount = routedPadCount.load (std::memory_order_acquire);
    for (int i = 0; i < routedCount; ++i)
        if (active (routedPads[static_cast<std::size_t> (i)].processor))
            return true;
    return false;
}

// Starts a fade-in only from the settled off state. A repeated call changes nothing, so a fade
// under way doesn't start again; applyGainStage completes the step on the audio thread.
void GroupAudioProcessor::turnOn() noexcept
{
    auto expected = static_cast<std::int32_t> (fadeOff);
    fadeState.compare_exchange_strong (expected, fadeTurningOn, std::memory_order_relaxed);
}

// The counterpart of turnOn, taken only from the settled on state.
void GroupAudioProcessor::turnOff() noexcept
{
    auto expected = static_cast<std::int32_t> (fadeOn);
    fadeState.compare_exchange_strong (expected, fadeTurningOff, std::memory_order_relaxed);
}

//==============================================================================
void GroupAudioProcessor::setParameterValue (int columnIndexOfParameter, float value, bool notify)
{
    if (columnIndexOfParameter < 0 || columnIndexOfParameter >= numColumnParameters)
        return;
    // The value is stored before anyone is notified, so listeners that read the parameter get the
    // new one.
    setParameter (parameterMap[static_cast<std::size_t> (columnIndexOfParameter)], value);
    if (notify)
        notifyParameter (columnIndexOfParameter);
}

float GroupAudioProcessor::getParameterValue (int columnIndexOfParameter)
{
    if (columnIndexOfParameter < 0 || columnIndexOfParameter >= numColumnParameters)
        return 0.0f;
    return getParameter (parameterMap[static_cast<std::size_t> (columnIndexOfParameter)]);
}

// The reverse of parameterMap, from the processor's numbering to the column's; -1 for a parameter
// that isn't one of the column's.
int GroupAudioProcessor::columnParameterIndexOf (int processorIndex) const noexcept
{
    for (int i = 0; i < numColumnParameters; ++i)
        if (parameterMap[static_cast<std::size_t> (i)] == processorIndex)
            return i;
    return -1;
}

// Tells listeners about a parameter from either kind of thread. Several changes on the audio
// thread before the relay runs merge into one bit, and the value is read at delivery, so listeners
// get the latest one.
void GroupAudioProcessor::notifyParameter (int columnIndexOfParameter)
{
    if (columnIndexOfParameter < 0 || columnIndexOfParameter >= numColumnParameters)
        return;
    if (core::isRealtimeThread())
    {
        // Audio thread to message thread: JUCE's listener call takes the processor's
        // listener lock, so the audio thread only leaves a bit (fetch_or, wait-free) and
        // raises the relay flag; handleDeferredUpdate delivers on the message thread.
        pendingNotifications.fetch_or (1u << columnIndexOfParameter, std::memory_order_release);
        triggerDeferredUpdate();
        return;
    }
    const int index = parameterMap[static_cast<std::size_t> (columnIndexOfParameter)];
    sendParamChangeMessageToListeners (index, getParameter (index));
}

void GroupAudioProcessor::handleDeferredUpdate()
{
    // All bits are taken and cleared in one step before delivery. A change that arrives during the
    // loop sets its bit anew and is left for the next update.
    const auto pending = pendingNotifications.exchange (0, std::memory_order_acquire);
    for (int i = 0; i < numColumnParameters; ++i)
        if ((pending & (1u << i)) != 0)
            notifyParameter (i);
}

float GroupAudioProcessor::getVolume()
{
    return parameter (volumeParameter);
}

void GroupAudioProcessor::setVolume (float volume)
{
    // An unchanged volume is not written, which spares listeners a message and keeps a control
    // that echoes its own value from looping.
    if (volume != getVolume())
        setParameterValue (volumeParameter, volume, true);
}

double GroupAudioProcessor::getGainDb()
{
    return gainDbOfNormal (parameter (gainParameter));
}

void GroupAudioProcessor::setGainDb (double db)
{
    // Clamped before the comparison, so that repeated requests beyond the limits are compared as
    // the limit itself.
    const double clamped = std::clamp (db, minGainDb, maxGainDb);
    if (clamped != getGainDb())
        setParameterValue (gainParameter, gainNormalOfDb (clamped), true);
}

float GroupAudioProcessor::getEqBand (int band) const noexcept
{
    if (band < 0 || band > 2)
        return 0.0f;
    // Read from the equaliser, not from the parameter. Bands count 0 low, 1 mid, 2 high, as in
    // setEqBand.
    return equaliser->getGainNormalised (band);
}

void GroupAudioProcessor::setEqBand (int band, float value)
{
    // Ordered by band number, low first, which is the reverse of the order in the parameter table.
    static constexpr ColumnParameter bandParameters[] { eqLowParameter, eqMidParameter, eqHiParameter };
    if (band < 0 || band > 2)
        return;
    // The equaliser and the parameter are set together, so that what is heard agrees with what the
    // host and the listeners see.
    equaliser->setGainNormalised (band, value);
    setParameterValue (bandParameters[band], value, true);
}

float GroupAudioProcessor::getVuLevel() const noexcept
{
    if (meter == nullptr)
        return 0.0f;
    return levelToMeterPosition (meter->getLevel (-1));
}

//==============================================================================
void GroupAudioProcessor::bindHostParameters (const HostParameters& record)
{
    // Copies the record, but the parameters it points to stay owned elsewhere and must outlive
    // each later syncHostParameters call. A new record replaces the old one.
    hostParameters = std::make_unique<HostParameters> (record);
}

// Carries changes both ways between the host's parameters and the column's. The last exchanged
// value tells which side has moved, and the host is looked at first, so it wins when both have:
// with last 0.5, host 0.8 and own 0.3, the column becomes 0.8 and nothing is sent back.
void GroupAudioProcessor::syncHostParameters()
{
    if (hostParameters == nullptr)
        return;
    for (std::size_t k = 0; k < std::size (groupHostPairs); ++k)
    {
        auto* host = (*hostParameters).*(groupHostPairs[k].host);
        if (host == nullptr)
            continue;
        auto& last = lastHostValues[k];
        const float fromHost = host->get();
        if (fromHost != last)
        {
            last = fromHost;
            hostChanged.store (true, std::memory_order_relaxed);
            // Leaves a bit for the parameter that takeOutsideChange picks up, so that a change
            // from the host can be told from the column's own.
            outsideChanges.fetch_or (1u << static_cast<unsigned> (groupHostPairs[k].parameter), std::memory_order_relaxed);
            setParameterValue (groupHostPairs[k].parameter, fromHost, true);
        }
        const float own = parameter (groupHostPairs[k].parameter);
        if (own != last)
        {
            // Stored before the host is written, so that the next sync finds the host's value
            // equal to last and doesn't take it for a change made by the host.
            last = own;
            // The plug-in host hears of it through JUCE's parameter assignment.
            *host = own;
        }
    }
}

bool GroupAudioProcessor::takeOutsideChange (int columnIndexOfParameter) noexcept
{
    if (columnIndexOfParameter < 0 || columnIndexOfParameter >= numColumnParameters)
        return false;
    const auto bit = 1u << static_cast<unsigned> (columnIndexOfParameter);
    // Tests and clears the bit in one atomic step, so each mark is reported once and the marks of
    // other parameters stay.
    return (outsideChanges.fetch_and (~bit, std::memory_order_relaxed) & bit) != 0;
}

//==============================================================================
bool GroupAudioProcessor::addPadProcessor (PadAudioProcessor& pad, int padIndex) noexcept
{
    // Refuses a pad when the list is full or already holds it; a pad listed twice would be
    // rendered and added twice in one block.
    const int count = routedPadCount.load (std::memory_order_relaxed);
    if (count >= maxRoutedPads)
        return false;
    for (int i = 0; i < count; ++i)
        if (routedPads[static_cast<std::size_t> (i)].processor == &pad)
            return false;
    routedPads[static_cast<std::size_t> (count)] = { &pad, padIndex };
    // The count is published after the entry is written, so a reader that loads it with acquire
    // finds the new entry filled in.
    routedPadCount.store (count + 1, std::memory_order_release);
    return true;
}

bool GroupAudioProcessor::removePadProcessor (PadAudioProcessor& pad) noexcept
{
    const int count = routedPadCount.load (std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        if (routedPads[static_cast<std::size_t> (i)].processor != &pad)
            continue;
        // Closes the gap and keeps the order: A, B, C without B becomes A, C and an empty entry.
        // The count still has its old value while the entries move, so no block may run meanwhile;
        // the callback lock ensures that.
        for (int j = i + 1; j < count; ++j)
            routedPads[static_cast<std::size_t> (j - 1)] = routedPads[static_cast<std::size_t> (j)];
        routedPads[static_cast<std::size_t> (count - 1)] = {};
        routedPadCount.store (count - 1, std::memory_order_release);
        return true;
    }
    return false;
}

void GroupAudioProcessor::clearPadProcessors() noexcept
{
    routedPads.fill ({});
    routedPadCount.store (0, std::memory_order_release);
}

GroupAudioProcessor::RoutedPad GroupAudioProcessor::getRoutedPad (int index) const noexcept
{
    // An index outside the list gives an empty entry with no processor, so callers must check for
    // that.
    if (index < 0 || index >= routedPadCount.load (std::memory_order_acquire))
        return {};
    return routedPads[static_cast<std::size_t> (index)];
}

//==============================================================================
float GroupAudioProcessor::gainNormalOfDb (double db) noexcept
{
    // 0 dB gives 0.5, and about -6.02 dB gives 0.25. From about +6.02 dB upwards the result stays
    // at 1.
    return static_cast<float> (std::clamp (std::pow (10.0, db / 20.0) * 0.5, 0.0, 1.0));
}

double GroupAudioProcessor::gainDbOfNormal (float normal) noexcept
{
    // Written as a negated comparison so that NaN ends up here too, along with zero and negative
    // values.
    if (! (normal > 0.0f))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10 (2.0 * static_cast<double> (normal));
}

double GroupAudioProcessor::rollBeatsOf (float rollValue) noexcept
{
    // Rounded, because a step such as 0.3 isn't exact in float: 0.3 * 10 becomes index 3. An index
    // outside the table means no roll length, so 0 beats.
    const int index = juce::roundToInt (rollValue * 10.0f);
    if (index < 0 || index >= static_cast<int> (rollBeats.size()))
        return 0.0;
    return rollBeats[static_cast<std::size_t> (index)];
}

// The inverse of rollBeatsOf: the table entry at index 3 gives 0.3, which leads back to index 3.
// Beat lengths match within 0.001; a positive length not in the table gives 1, and zero, a
// negative number or NaN gives 0.
float GroupAudioProcessor::rollNormalOfBeats (double beats) noexcept
{
    if (! (beats > 0.0))
        return 0.0f;
    for (std::size_t i = 0; i < rollBeats.size(); ++i)
        if (std::abs (rollBeats[i] - beats) <= 0.001)
            return static_cast<float> (i) / 10.0f;
    return 1.0f;
}
} // namespace quelbrane_engine
