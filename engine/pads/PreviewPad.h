#pragma once

#include "engine/pads/Pad.h"
#include "engine/pads/SessionPreviewPad.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace quelbrane_engine
{
/** The one pad that plays media for listening before use (a sample picked in the browser,
    a pack in the catalogue, a recording): a full pad placed outside the grids (column -2,
    row -2), addressed as family 33 "PreviewPad", instance 1, and rendered by the session
    processor's preview path instead of a column. Nothing done on it is saved into the
    rows of its media (persist off).

    It adds "FreePlayPause" (125): the loaded media plays once, at once, unquantised and
    without looping; its listeners (catalogue rows and similar players) hear each change of
    that mode. Presses ("State", "Play") use the pad's play mode and quantise, except that
    without a running clock they start at once.

        auto preview = std::make_unique<PreviewPad> (session, session.getPreviewProcessor());
        preview->loadMedia (path);
        preview->setFreePlay (true);

    Owned by the session (through its parts factory); the session, its processor and the
    relay outlive it.

    Threads: controls arrive on the thread that performs them; the play state reaches the
    audio thread through the session processor's preview flags (setPreviewPlayState). The
    end of the media comes as the processor's playback event on the audio thread: the
    free-play flag follows at once (an atomic), while the "FreePlayPause" post and the
    listeners run on the message thread at the relay's next round. Listeners are added,
    removed and called on the message thread. */
class PreviewPad : public Pad,
                   public SessionPreviewPad
{
public:
    /** Told after each change of free play (not when loading or stopping clears it). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void freePlayChanged (PreviewPad& pad, bool freePlay) = 0;
    };

    static constexpr int previewFamily = 33;
    static constexpr int previewColumn = -2;
    static constexpr int previewRow = -2;
    static constexpr std::uint16_t freePlayPauseControl = 125;

    /** Builds, registers (the pad rows and "FreePlayPause" under family 33) and binds the
        pad to the preview processor (not owned). Message thread. */
    PreviewPad (PadSession& session, PadAudioProcessor& previewProcessor);
    ~PreviewPad() override;

    /** Null and a listener already present are ignored. Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    using Pad::addListener;
    using Pad::removeListener;

    /** "FreePlayPause": the play mode becomes ONE-SHOT (on) or LOOP (off), the state is
        posted and the listeners told, then the play state is applied directly. Any thread
        (the rows of the play mode are written on the message thread). */
    void setFreePlay (bool on);
    bool getFreePlay() const noexcept { return Pad::isFreePlay(); }

    /** A number from one sequence for the whole program, larger at each call: a command
        taken now can tell later whether a stop was asked after it, whichever thread
        carries either out first. Any thread. */
    static std::uint64_t takeRequestStamp() noexcept;
    /** The stamp taken when free play was last asked off (0 before any), on the thread
        that asked. Any thread. */
    std::uint64_t getLastStopStamp() const noexcept { return lastStopStamp.load(); }

    // Pad
    /** The pad's loading, then free play is cleared without telling anyone. */
    void loadMedia (const juce::String& path) override;
    /** The pad's press; without a running clock a launch the press left waiting is carried out at once. */
    void handlePress (bool pressed) override;
    /** Tells the session processor the preview's state instead of starting the processor;
        the loop flag follows the play mode; a stop clears free play without telling anyone. */
    void applyPlayState (bool play) override;
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value) override;

    // SessionPreviewPad
    control::Controlled& getControlled() override { return *this; }
    void carryOutPendingAction() override;
    bool isFreePlay() const override { return Pad::isFreePlay(); }

protected:
    /** Posts "FreePlayPause" and tells the listeners when the end of the media changed free
        play on another thread (the relay's round). Message thread. */
    void deliverDerivedEvents() override;

private:
    void notifyFreePlay (bool on);
    void applyFreePlay (bool on);
    void registerPreviewControls();

    std::vector<Listener*> previewListeners;
    // Free play turned off by the end of the media on the audio thread, to be posted and
    // told on the message thread.
    std::atomic<bool> freePlayChangePending { false };
    std::atomic<std::uint64_t> lastStopStamp { 0 };

    JUCE_DECLARE_NON_COPYABLE (PreviewPad)
};
} // namespace quelbrane_engine
