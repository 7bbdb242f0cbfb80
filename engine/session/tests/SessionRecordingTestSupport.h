#pragma once

// A session with the program's recorder controllable for the stem recording tests: the
// states family 30 posts, the recordings the recorder reports and the rows they became.

#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/recorder/RecorderThread.h"
#include "database/rows/SessionRecording.h"
#include "engine/session/RecorderControllable.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace session_recording_test
{
using control::ControlAction;
using control::ControlValue;
using quelbrane_engine::RecorderControllable;
using session_rig::SessionTestRig;

/** The recordings the recorder reported as finished, in order, and the first stem of each
    (the session records one; empty when nothing was written). Message thread. */
class FinishedRecordings final : public vorx::RecorderListener
{
public:
    explicit FinishedRecordings (vorx::Recorder& stemRecorder) : recorder (stemRecorder) { recorder.addListener (this); }
    ~FinishedRecordings() override { recorder.removeListener (this); }

    void recorderStateChanged (const vorx::RecorderState&) override {}
    void recordingFinished (const vorx::FinishedRecording& recording) override
    {
        recordings.push_back (recording);
        finished.add (recording.paths[0]);
    }

    std::vector<vorx::FinishedRecording> recordings;
    juce::StringArray finished;

private:
    vorx::Recorder& recorder;
};

/** The "sessionRecordings" rows, oldest first. */
inline samples::Database::Items recordingRows()
{
    return pack_testing::packDatabase().selectItems (samples::SessionRecording::tableName, {}, "id");
}

/** A session built with the real recorder controllable (recordings go to the rig's temporary
    folder through "recBasePath"), a log of the states posted, and a log of the recordings
    the recorder reports. The rig deletes the process-wide recorder after the session. */
struct RecordingRig
{
    static SessionTestRig::Options recordingOptions (std::function<void (SessionTestRig&)> beforeSession)
    {
        SessionTestRig::Options options;
        options.realRecorder = true;
        options.beforeSession = std::move (beforeSession);
        return options;
    }

    explicit RecordingRig (const program::FeatureSwitches& switches = session_rig::standardSwitches(),
                           std::function<void (SessionTestRig&)> beforeSession = {})
        : rig (switches, recordingOptions (std::move (beforeSession)))
    {
    }

    RecorderControllable* part() const { return dynamic_cast<RecorderControllable*> (rig.session->getRecorderControllable()); }
    vorx::Recorder& recorder() const { return vorx::Recorder::getInstance(); }
    vorx::RecorderThread& recorderThread() const { return vorx::RecorderThread::getInstance(); }

    static control::ControlAddress address (int number)
    {
        return control::ControlAddress (control::ControlFamily (RecorderControllable::familyByte),
                                        control::ControlInstance (RecorderControllable::instanceByte), control::ControlSubIndex (0),
                                        control::ControlNumber (static_cast<std::uint16_t> (number)));
    }

    /** "Record" through the control centre, on the calling thread. */
    bool setRecord (bool on)
    {
        return rig.centre->performAction (control::ControlCommand (address (RecorderControllable::recordControl),
                                                                   ControlAction (ControlAction::SetLogic, ControlValue::logic (on))),
                                          control::Modifiers());
    }

    ControlValue read (int number) const
    {
        ControlValue value;
        rig.centre->getControlValue (address (number), value);
        return value;
    }

    /** The states posted under ctl (30, 1, number) so far, once the centre has delivered
        everything posted before the call. */
    std::vector<ControlValue> posted (int number)
    {
        settle();
        return log.ofAddress (RecorderControllable::familyByte, RecorderControllable::instanceByte, number);
    }

    /** Delivers what was posted to the message thread and to the centre's state thread. */
    void settle()
    {
        quelbrane_testing::flushPostedMessages();
        EXPECT_TRUE (quelbrane_testing::waitUntil ([this] { return rig.centre->getNumUndeliveredStates() == 0; }));
        quelbrane_testing::pumpFor (20);
    }

    /** Renders whole blocks until at least `seconds` of audio went through the session. */
    void renderSeconds (double seconds)
    {
        const double rate = rig.processor().getSampleRate();
        const int block = rig.processor().getBlockSize();
        rig.renderBlocks (static_cast<int> (std::ceil (seconds * rate / block)));
    }

    SessionTestRig rig;
    pack_testing::SessionStateLog log { *rig.centre };
    FinishedRecordings finished { vorx::Recorder::getInstance() };
};

/** The texts among the values, in order. */
inline juce::StringArray textsOf (const std::vector<ControlValue>& values)
{
    juce::StringArray texts;
    for (const auto& value : values)
        texts.add (value.getString());
    return texts;
}
} // namespace session_recording_test
