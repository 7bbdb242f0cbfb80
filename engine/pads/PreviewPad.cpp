#include "engine/pads/PreviewPad.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadSession.h"

#include <algorithm>

namespace quelbrane_engine
{
PreviewPad::PreviewPad (PadSession& owningSession, PadAudioProcessor& previewProcessor)
    : Pad (owningSession, previewColumn, loopPad, previewRow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Nothing done on the preview is written into the rows of the media it plays.
    setPersist (false);
    setPostingAddress (previewFamily, 1);
    registerPreviewControls();
    setAudioProcessor (&previewProcessor);
}

PreviewPad::~PreviewPad()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Out of the centre before the derived parts go, so no delivery reaches them.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->unregisterControllable (this);
}

void PreviewPad::registerPreviewControls()
{
    setControlIdentity (control::ControlFamily (static_cast<std::uint8_t> (previewFamily)), control::ControlInstance (1), "PreviewPad");
    addControls();
    registerControl (core::Ref<control::Control> (
                         new control::LogicMethodValueControl<PreviewPad> (*this, &PreviewPad::getFreePlay, &PreviewPad::setFreePlay)),
                     control::ControlNumber (freePlayPauseControl), "FreePlayPause", "Play Unquantized", control::InOut, false);
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    session.addControlled (*this, previewFamily, 1);
}

//==============================================================================
void PreviewPad::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && std::find (previewListeners.begin(), previewListeners.end(), listener) == previewListeners.end())
        previewListeners.push_back (listener);
}

void PreviewPad::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    previewListeners.erase (std::remove (previewListeners.begin(), previewListeners.end(), listener), previewListeners.end());
}

void PreviewPad::notifyFreePlay (bool on)
{
    sendOutputValue (freePlayPauseControl, control::ControlValue::logic (on));
    // Last added first; a listener may remove itself (or others) during its call.
    for (auto i = previewListeners.size(); i > 0; --i)
        if (i <= previewListeners.size())
            previewListeners[i - 1]->freePlayChanged (*this, on);
}

//==============================================================================
std::uint64_t PreviewPad::takeRequestStamp() noexcept
{
    static std::atomic<std::uint64_t> requests { 0 };
    return ++requests;
}

void PreviewPad::setFreePlay (bool on)
{
    // Stamped where it is asked: the relay below may run it after a command asked later.
    if (! on)
        lastStopStamp.store (takeRequestStamp());
    // The listeners (the pad's and the preview's own) are the message thread's.
    if (! isOnMessageThread())
        return callOnMessageThread ([this, on] { applyFreePlay (on); });
    applyFreePlay (on);
}

void PreviewPad::applyFreePlay (bool on)
{
    setFreePlayFlag (on);
    setPlayModeId (on ? oneShotMode : loopMode);
    notifyFreePlay (on);
    applyPlayState (on);
    if (on)
    {
        postString (playingTrackIdControl, {});
        sendOutputValue (playPauseControl, control::ControlValue::logic (getPlayPause()));
    }
}

void PreviewPad::loadMedia (const juce::String& path)
{
    Pad::loadMedia (path);
    setFreePlayFlag (false);
}

void PreviewPad::handlePress (bool pressedNow)
{
    Pad::handlePress (pressedNow);
    // A preview never waits for a beat that will not come.
    auto* clock = session.getBeatClock();
    if (isActionArmed() && (clock == nullptr || ! clock->isRunning() || session.isPreviewImmediate()))
        carryOutPendingAction();
}

void PreviewPad::carryOutPendingAction()
{
    firePendingAction();
}

void PreviewPad::applyPlayState (bool play)
{
    auto* previewProcessor = getAudioProcessor();
    if (previewProcessor == nullptr)
        return;
    if (play)
    {
        const auto mode = getPlayModeId();
        previewProcessor->setLooping (mode == loopMode || mode == gateMode);
    }
    // The session processor starts or stops the preview path at its next block.
    session.setPreviewPlayState (play, Pad::isFreePlay());
    if (! play)
        setFreePlayFlag (false);
}

void PreviewPad::audioProcessorParameterChanged (juce::AudioProcessor* source, int index, float value)
{
    Pad::audioProcessorParameterChanged (source, index, value);
    auto* previewProcessor = getAudioProcessor();
    if (previewProcessor == nullptr || source != previewProcessor
        || previewProcessor->padParameterIndexOf (index) != PadAudioProcessor::playbackStateParameter)
        return;
    const auto code = static_cast<int> (value * 8.0f);
    if ((code != PadAudioProcessor::stopping && code != PadAudioProcessor::stopped) || ! Pad::isFreePlay())
        return;
    const bool applied = isPlaying();
    if (applied)
        return;
    // The flag follows at once on this thread (the audio thread, usually); the post and the
    // listeners run on the message thread, once.
    setFreePlayFlag (false);
    if (isOnMessageThread())
        notifyFreePlay (false);
    else
        freePlayChangePending.store (true);
}

void PreviewPad::deliverDerivedEvents()
{
    if (freePlayChangePending.exchange (false))
        notifyFreePlay (Pad::isFreePlay());
}
} // namespace quelbrane_engine
