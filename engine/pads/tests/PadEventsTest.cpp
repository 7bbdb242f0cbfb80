// What the pad makes of its processor's playback events, its progress timer, its posts
// (focused mirror, string cache) and its listeners, and what it leaves for the relay.

#include "engine/pads/tests/PadTestSupport.h"

#include "foundation/core/RealtimeChecks.h"
#include "testing/TempFolder.h"

#include <thread>

namespace pad_events_test
{
using pad_session_test::PadHarness;
using pad_session_test::PadSessionDouble;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;

/** The processor's own index of its "Playback State" parameter. */
int playbackStateIndex (PadAudioProcessor& processor)
{
    // Searches by the processor's own mapping, since the index a parameter event carries need not
    // equal the pad parameter's number. Returns -1 if the parameter is not found, so a caller
    // should check before sending events.
    for (int i = 0; i < processor.getNumParameters(); ++i)
        if (processor.padParameterIndexOf (i) == PadAudioProcessor::playbackStateParameter)
            return i;
    return -1;
}

// Writes a start as "+" and a stop as "-", so one string shows both the order and the number of
// calls. A repeated notification would read "++".
struct EventListener : Pad::Listener
{
    void playPositionChanged (Pad&, double position) override { positions.push_back (position); }
    void playingChanged (Pad&, bool isPlaying) override { heard += isPlaying ? "+" : "-"; }
    std::vector<double> positions;
    std::string heard;
};

struct EventRow
{
    int code;
    bool playingBefore;
    bool recording;
    bool playingAfter;
    // What the listener hears for this one event; empty when the playing state must not change.
    const char* heard;
};

// "Playback State" holds state / 7; the pad reads trunc (value x 8), which gives back every
// one of the seven codes.
TEST (PadEvents, PlaybackStateCodesMoveThePadBetweenPlayingAndStopped)
{
    // Codes 0, 1, 3 and 4 start a stopped pad. Codes 2 and 6 stop a playing one, but not while
    // recording. Code 5 changes nothing in either state, and a further start code while playing is
    // not reported again.
    const std::vector<EventRow> rows {
        { 0, false, false, true, "+" },  { 1, false, false, true, "+" }, { 3, false, false, true, "+" },
        { 4, false, false, true, "+" },  { 5, false, false, false, "" },  { 2, true, false, false, "-" },
        { 6, true, false, false, "-" },  { 5, true, false, true, "" },   { 1, true, false, true, "" },
        { 6, false, false, false, "" },  { 2, true, true, true, "" },    { 6, true, true, true, "" },
        { 7, false, false, false, "" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "code " << r.code << (r.playingBefore ? " playing" : " stopped") << (r.recording ? " recording" : ""));
        // Code 3 gives 3 / 7 x 8 = 3.43 and reads back as 3; code 6 gives 6.86 and reads as 6.
        // Code 7 gives 8, so it is left out of this check and only has to leave a stopped pad
        // alone.
        if (r.code <= 6)
        {
            EXPECT_EQ (r.code, static_cast<int> (static_cast<float> (r.code) / 7.0f * 8.0f));
        }
        PadHarness h (0, Pad::loopPad, 0);
        const int index = playbackStateIndex (h.rig.pad);
        ASSERT_GE (index, 0);
        // Brings the pad into play with code 1 before the listener is added, so the "+" of this
        // step is not heard.
        if (r.playingBefore)
            h.pad.audioProcessorParameterChanged (&h.rig.pad, index, 1.0f / 7.0f);
        if (r.recording)
            h.rig.pad.setRecordingOn();
        EventListener listener;
        h.pad.addListener (&listener);
        // Sent from the test's own thread, not marked as real time, so the listener and the timer
        // react within the call and no relay round is needed.
        h.pad.audioProcessorParameterChanged (&h.rig.pad, index, static_cast<float> (r.code) / 7.0f);
        EXPECT_EQ (r.playingAfter, h.pad.isPlaying());
        EXPECT_EQ (std::string (r.heard), listener.heard);
        // The progress timer must run exactly while the pad plays, whichever code led there.
        EXPECT_EQ (r.playingAfter, h.pad.isProgressTimerRunning());
        EXPECT_EQ (r.playingAfter, h.pad.getState());
        h.pad.removeListener (&listener);
    }
}

// An event on the audio thread changes the playing state at once, but listeners, timer and session
// wait for the relay's next delivery.
TEST (PadEvents, EventsOnTheAudioThreadReachListenersTimerAndSessionThroughTheRelay)
{
    PadHarness h (0, Pad::loopPad, 0);
    const int index = playbackStateIndex (h.rig.pad);
    EventListener listener;
    h.pad.addListener (&listener);

    {
        // Marks the current thread as real time for this block only; no second thread is started,
        // so the steps stay in a fixed order.
        const core::ScopedRealtimeThread audioThread;
        h.pad.audioProcessorParameterChanged (&h.rig.pad, index, 1.0f / 7.0f);
    }
    EXPECT_TRUE (h.pad.isPlaying());
    EXPECT_EQ ("", listener.heard);
    EXPECT_FALSE (h.pad.isProgressTimerRunning());
    h.session.relay.deliverAll();
    EXPECT_EQ ("+", listener.heard) << "once, not once per notification";
    EXPECT_TRUE (h.pad.isProgressTimerRunning());
    // A start causes no rewind. The count moves to 1 only after the stop below has been delivered.
    EXPECT_EQ (0, h.session.rewinds.load());

    {
        const core::ScopedRealtimeThread audioThread;
        h.pad.audioProcessorParameterChanged (&h.rig.pad, index, 6.0f / 7.0f);
    }
    EXPECT_FALSE (h.pad.isPlaying());
    h.session.relay.deliverAll();
    EXPECT_EQ ("+-", listener.heard);
    EXPECT_FALSE (h.pad.isProgressTimerRunning());
    EXPECT_EQ (1, h.session.rewinds.load()) << "the idle check runs when the pad stopped";
    h.pad.removeListener (&listener);
}

TEST (PadEvents, ProgressTimerPostsOnlyWhatChanged)
{
    PadStateLog log;
    PadHarness h (0, Pad::loopPad, 0);
    EventListener listener;
    h.pad.addListener (&listener);
    h.rig.pad.setParameterValue (PadAudioProcessor::progressParameter, 0.25f, false);
    h.rig.pad.setParameterValue (PadAudioProcessor::beatProgressParameter, 0.5f, false);
    // The second tick finds the same values and must post nothing, so three ticks give two media
    // progress values, 0.25 and 0.75, and one beat progress value.
    h.pad.progressTick();
    h.pad.progressTick();
    h.rig.pad.setParameterValue (PadAudioProcessor::progressParameter, 0.75f, false);
    h.pad.progressTick();

    const std::vector<control::ControlValue> media { control::ControlValue::normal (0.25), control::ControlValue::normal (0.75) };
    // Family 6 and instance 1 are the address of the loop pad at (0, 0): the family is 6 plus the
    // column, the instance the row plus 1.
    EXPECT_EQ (media, log.valuesOf (Pad::mediaProgressControl, 6, 1));
    EXPECT_EQ (std::vector<control::ControlValue> { control::ControlValue::normal (0.5) }, log.valuesOf (Pad::beatProgressControl, 6, 1));
    EXPECT_EQ ((std::vector<double> { 0.25, 0.75 }), listener.positions);
    EXPECT_EQ (std::vector<control::ControlValue> { control::ControlValue::string ("0:00") }, log.valuesOf (Pad::playPositionControl, 6, 1));
    EXPECT_DOUBLE_EQ (0.75, h.pad.getMediaProgress());

    // While the processor records, the beat progress is the record progress.
    h.rig.pad.setRecordingOn();
    // The 0.5 set above as beat progress now goes out as record progress, and the beat progress
    // itself falls to 0.
    h.pad.progressTick();
    EXPECT_EQ (control::ControlValue::normal (0.0), log.valuesOf (Pad::beatProgressControl, 6, 1).back());
    EXPECT_EQ (control::ControlValue::normal (0.5), log.valuesOf (Pad::recordProgressControl, 6, 1).back());
    h.pad.removeListener (&listener);
}

TEST (PadEvents, TheFocusedPadsStatesAlsoAppearUnderFamily5)
{
    PadStateLog log;
    graph_test::FakeGraphSession graph;
    quelbrane_engine::SessionFeatures features;
    features.drumming = true;
    PadSessionDouble session (graph, features);
    Pad loop (session, 2, Pad::loopPad, 3);
    Pad drum (session, 12, Pad::drumPad, 4);

    // Set while neither pad has the focus, so these two values appear under the pads' own
    // addresses and must be missing from family 5.
    loop.setPlayModeId (1);
    drum.setPlayModeId (2);
    // Index 0 is mirrored as instance 1 of family 5, index 1 as instance 2. Column and row must
    // also name the pad that posts.
    session.focusedIndex = 0;
    session.focusedColumn = 2;
    session.focusedRow = 3;
    loop.setPlayModeId (2);
    session.focusedIndex = 1;
    session.focusedColumn = 12;
    session.focusedRow = 4;
    drum.setPlayModeId (3);

    // The pad at (2, 3) posts as family 8, instance 4, and the one at (12, 4) as family 18,
    // instance 5. Each has two posts there, one from before and one from during its focus.
    EXPECT_EQ (2u, log.valuesOf (Pad::playModeIdControl, 8, 4).size());
    EXPECT_EQ (2u, log.valuesOf (Pad::playModeIdControl, 18, 5).size());
    EXPECT_EQ (std::vector<control::ControlValue> { control::ControlValue::integer (2) }, log.valuesOf (Pad::playModeIdControl, 5, 1));
    EXPECT_EQ (std::vector<control::ControlValue> { control::ControlValue::integer (3) }, log.valuesOf (Pad::playModeIdControl, 5, 2));
}

TEST (PadEvents, StringOutputsPostOnlyNewOrEmptyText)
{
    PadStateLog log;
    graph_test::FakeGraphSession graph;
    PadSessionDouble session (graph);
    Pad pad (session, 0, Pad::loopPad, 0);
    // The repeated "1:00" is dropped, but the second empty text is posted again, so five calls
    // give four posts.
    for (const auto* text : { "1:00", "1:00", "1:01", "", "" })
        pad.postString (Pad::playPositionControl, text);
    const std::vector<control::ControlValue> expected { control::ControlValue::string ("1:00"), control::ControlValue::string ("1:01"),
                                                        control::ControlValue::string (""), control::ControlValue::string ("") };
    EXPECT_EQ (expected, log.valuesOf (Pad::playPositionControl));
    EXPECT_EQ (juce::String (""), pad.getPlayPosition());
}

// Added as a, b, a, c, the listeners hear in the order c, b, a: the second a is ignored and does
// not move it. Without b the next call appends "ca", giving "cbaca".
TEST (PadEvents, ListenersAreCalledLastRegisteredFirstAndOnce)
{
    graph_test::FakeGraphSession graph;
    PadSessionDouble session (graph);
    Pad pad (session, 0, Pad::loopPad, 0);
    std::string order;
    struct Named : Pad::Listener
    {
        Named (std::string& o, char n) : out (o), name (n) {}
        void mediaChanged (Pad&) override { out += name; }
        std::string& out;
        char name;
    } a (order, 'a'), b (order, 'b'), c (order, 'c');
    pad.addListener (&a);
    pad.addListener (&b);
    pad.addListener (&a);
    pad.addListener (&c);
    // Event 2 reaches mediaChanged(), the one callback Named overrides; the position argument
    // plays no part in it.
    pad.callListeners (2, 0.0);
    EXPECT_EQ ("cba", order);
    pad.removeListener (&b);
    pad.callListeners (2, 0.0);
    EXPECT_EQ ("cbaca", order);
}

TEST (PadEvents, PlayPositionFormat)
{
    // Hours appear from 3600 on, and only then are the minutes padded: 3725 is 1 x 3600 + 2 x 60 +
    // 5, so "1:02:05", while 61 is "1:01". Negative seconds are shown as zero.
    const std::vector<std::pair<std::int64_t, const char*>> rows {
        { 0, "0:00" }, { 59, "0:59" }, { 61, "1:01" }, { 3599, "59:59" }, { 3600, "1:00:00" }, { 3725, "1:02:05" }, { -4, "0:00" },
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ (juce::String (text), Pad::formatPlayPosition (seconds)) << seconds;
}

TEST (PadEvents, FocusRequestsFromOtherThreadsWaitForTheRelay)
{
    quelbrane_testing::TempFolder temp;
    PadHarness h (1, Pad::loopPad, 2);
    h.rig.session.clock.start (-1.0);
    h.loadLevel (temp.folder, 100000);
    h.pad.setPlayModeId (Pad::loopMode);

    std::thread midi ([&] {
        h.pad.select();
        h.pad.setPlay (true);
    });
    // Joined before anything is read, so the empty lists below mean the requests are waiting, not
    // that the thread has yet to make them.
    midi.join();
    EXPECT_TRUE (h.session.focusNowCalls.empty());
    EXPECT_TRUE (h.session.focusCalls.empty());
    h.session.relay.deliverAll();
    // The pad at (1, 2) is reported as 2 and 3, counted from one. select() asks for the focus now
    // and setPlay() makes the other kind of request, so each list gets a single entry.
    EXPECT_EQ ((std::vector<std::pair<int, int>> { { 2, 3 } }), h.session.focusNowCalls);
    EXPECT_EQ ((std::vector<std::pair<int, int>> { { 2, 3 } }), h.session.focusCalls);

    // On the message thread they act at once.
    h.pad.select();
    EXPECT_EQ (2u, h.session.focusNowCalls.size());
}
TEST (PadEvents, TheRelayDeliversOnItsTimerEveryTenMilliseconds)
{
    // The manual source has to be in place before the harness is made, so that the timers of the
    // pad and the relay run on it and time moves only through advance().
    core::ManualTimerSource source;
    const core::ScopedTimerSource scopedSource (source);
    // Held by pointer so that the pad and the relay can be destroyed inside the test, while the
    // timer source is still there to be asked about pending calls.
    auto h = std::make_unique<PadHarness> (0, Pad::loopPad, 0);
    const int index = playbackStateIndex (h->rig.pad);
    EventListener listener;
    h->pad.addListener (&listener);
    {
        const core::ScopedRealtimeThread audioThread;
        h->pad.audioProcessorParameterChanged (&h->rig.pad, index, 1.0f / 7.0f);
    }
    // One millisecond short of the interval nothing may be delivered yet; the single millisecond
    // after it completes the interval.
    source.advance (quelbrane_engine::PadEventRelay::intervalMs - 1);
    EXPECT_EQ ("", listener.heard);
    source.advance (1);
    EXPECT_EQ ("+", listener.heard);
    EXPECT_TRUE (h->pad.isProgressTimerRunning());

    // Timer 0 runs every 33 ms on the message thread while the pad plays.
    h->rig.pad.setParameterValue (PadAudioProcessor::progressParameter, 0.5f, false);
    source.advance (Pad::progressTimerMs);
    EXPECT_EQ (std::vector<double> { 0.5 }, listener.positions);
    // The listener is removed before reset(), because the pad it is registered with is destroyed
    // there.
    h->pad.removeListener (&listener);
    h.reset();
    EXPECT_EQ (0, source.getNumPendingCalls()) << "no timer of the pad or the relay is left";
}
} // namespace pad_events_test
