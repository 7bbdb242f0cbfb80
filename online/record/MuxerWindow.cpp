#include "online/record/MuxerWindow.h"

namespace quelbrane_engine
{
namespace
{
constexpr int cancellingTimeOutMs = 10000;
constexpr int videoEndRule = 2;
} // namespace

MuxerWindow::MuxerMaker MuxerWindow::makeVideoMuxer()
{
    return [] (transcode::MuxerOwner& owner) { return std::make_unique<transcode::MuxerTwVideo> (&owner); };
}

MuxerWindow* MuxerWindow::launch (const juce::File& audioFile, const juce::File& videoFile, MuxerMaker maker, Closed closed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* window = new MuxerWindow (audioFile, videoFile, std::move (maker), std::move (closed));
    // Priority 5 of the old 0..10 scale is JUCE's normal priority.
    window->launchThread (juce::Thread::Priority::normal);
    return window;
}

MuxerWindow::MuxerWindow (const juce::File& audio, const juce::File& video, MuxerMaker muxerMaker, Closed whenClosed)
    : juce::ThreadWithProgressWindow (TRANS ("Replacing Audio..."), true, true, cancellingTimeOutMs),
      audioFile (audio),
      videoFile (video),
      maker (std::move (muxerMaker)),
      closed (std::move (whenClosed))
{
}

MuxerWindow::~MuxerWindow() = default;

void MuxerWindow::run()
{
    auto muxer = maker != nullptr ? maker (*this) : nullptr;
    if (muxer == nullptr)
        return;
    muxer->setEndRule (videoEndRule);
    muxed = muxer->mux (audioFile, videoFile);
}

void MuxerWindow::progress (double fraction)
{
    // JUCE's bar reads its value on the message thread without a lock, so the value is
    // handed over atomically and set there, by the window's timer.
    shownProgress = juce::jlimit (0.0, 1.0, fraction);
}

void MuxerWindow::timerCallback()
{
    setProgress (shownProgress.load());
    auto* alert = getAlertWindow();
    if (isThreadRunning())
    {
        // The cancel button ended the alert's modal state: hide it and let the mux finish.
        if (! cancelled && ! alert->isCurrentlyModal (false))
        {
            cancelled = true;
            alert->setVisible (false);
        }
        return;
    }
    close();
}

void MuxerWindow::close()
{
    // The timer is the window's own (a private base): it stops with the window below.
    auto* alert = getAlertWindow();
    alert->exitModalState (1);
    alert->setVisible (false);
    if (closed != nullptr)
        closed (muxed.load());
    delete this;
}
} // namespace quelbrane_engine
