#pragma once

#include "online/transcode/Muxer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quelbrane_engine
{
/** The "Replacing Audio..." window: a progress bar and a cancel button over the thread
    that replaces a video's sound by an audio file (a muxer with end rule 2, so the result
    lasts as long as the video; the audio file stays on disk).

    A cancel does not stop the mux: the muxer does not look at it, and a thread stopped by
    force could leave FFmpeg's shared locks held. The window hides at once and the mux
    runs to its end, which leaves the video either as it was (a failed mux) or fully
    replaced (the muxer renames its result over the video). Its thread is therefore never
    stopped by force.

        MuxerWindow::launch (audio, video, MuxerWindow::makeVideoMuxer(), [] (bool muxed) { ... });

    The window owns itself: it is deleted on the message thread once its thread ended and
    `closed` was called.

    Threads: made, shown and closed on the message thread; `run`, `progress` and
    `keepAudioFile` are called on the window's thread. */
class MuxerWindow : public juce::ThreadWithProgressWindow,
                    public transcode::MuxerOwner
{
public:
    using MuxerMaker = std::function<std::unique_ptr<transcode::Muxer> (transcode::MuxerOwner& owner)>;
    /** Told once on the message thread when the window closed: whether the mux succeeded. */
    using Closed = std::function<void (bool muxed)>;

    /** The program's muxer (`transcode::MuxerTwVideo`). */
    static MuxerMaker makeVideoMuxer();

    /** Opens the window and starts its thread; the window is kept until it closes. */
    static MuxerWindow* launch (const juce::File& audioFile, const juce::File& videoFile, MuxerMaker maker, Closed closed);

    /** The fraction the muxer reported last, which the bar shows from the window's next
        timer round on. Any thread. */
    double getShownProgress() const noexcept { return shownProgress.load(); }
    bool wasCancelled() const noexcept { return cancelled; }

    // juce::Thread
    void run() override;

    // transcode::MuxerOwner
    void progress (double fraction) override;
    bool keepAudioFile() override { return true; }

private:
    MuxerWindow (const juce::File& audioFile, const juce::File& videoFile, MuxerMaker maker, Closed closed);
    ~MuxerWindow() override;

    void timerCallback() override;
    void close();

    const juce::File audioFile, videoFile;
    const MuxerMaker maker;
    const Closed closed;
    // Window thread -> message thread: read once the thread has ended.
    std::atomic<bool> muxed { false };
    // Window thread -> message thread: JUCE's bar value is a plain double that its timer
    // reads, so only the message thread sets it, from this.
    std::atomic<double> shownProgress { 0.0 };
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuxerWindow)
};
} // namespace quelbrane_engine
