// Every input row of the pad's control table performed from a control thread (as MIDI, OSC
// or a script sends it) while the message thread works the same pad: what the row does
// arrives, and whatever belongs to the message thread (rows, media, listeners) happens there.

#include "engine/pads/tests/PadRowsTestSupport.h"
#include "engine/pads/tests/PadTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace pad_control_threads_test
{
using control::ControlAction;
using control::ControlValue;
using quelbrane_engine::Pad;

/** Counts the pads' listener calls made off the message thread (listeners are the
    message thread's). */
class ThreadWitness : public Pad::Listener
{
public:
    // Each callback ends in heard(), so a call from a wrong thread is counted whichever event it
    // carries.
    void playPositionChanged (Pad&, double) override { heard(); }
    void playingChanged (Pad&, bool) override { heard(); }
    // Counts on whichever thread it is called, unlike offThread. The ReloadMedia case has no
    // changed value to look at, so it waits for this count to leave zero.
    void mediaChanged (Pad&) override
    {
        heard();
        ++mediaChanges;
    }
    void videoSettingsChanged (Pad&) override { heard(); }
    void generatorStateChanged (Pad&) override { heard(); }

    // Must run after a case's preparation and before its command is sent; otherwise the media
    // changes of the preparation would pass for the effect of the row.
    void reset()
    {
        offThread = 0;
        mediaChanges = 0;
    }

    // Both counts are atomic because a callback may run on the control thread while the message
    // thread polls them.
    std::atomic<int> offThread { 0 };
    std::atomic<int> mediaChanges { 0 };

private:
    // Only counts and never fails on the spot: the tests read offThread after the control thread
    // is joined. With no message manager at all, the call counts as off thread too.
    void heard()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offThread;
    }
};

/** The control numbers posted, on whatever thread the centre delivers them. */
class PostedNumbers : public control::StateChangeListener
{
public:
    // Keeps the number and drops family, instance and value. A post of the same number from
    // another pad is therefore indistinguishable, and a number proves something only after
    // clear().
    void controlStateChanged (const control::ControlState& state) override
    {
        // Posts may be delivered on the control thread while the message thread is inside
        // contains(), so each access to the set takes this lock.
        const std::lock_guard<std::mutex> guard (lock);
        numbers.insert (static_cast<int> (state.getAddress().getNumber().getValue()));
    }
    bool contains (int number)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return numbers.count (number) != 0;
    }
    // Forgets what the set-up and the preparation posted. Without it a posted() check could be
    // true before the command is sent.
    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        numbers.clear();
    }

private:
    std::mutex lock;
    std::set<int> numbers;
};

/** The pads of the rows fixture with their controls registered (loop pad (0, 0) placed,
    loop pad (1, 0) placed with another track, drum pad (0, 0) empty), a control centre
    that delivers every post, and the witnesses. */
class PadControlRig : public pad_rows_test::PadRowsFixture
{
public:
    // What the checks of the table read.
    using PadRowsFixture::drum;
    using PadRowsFixture::loop;
    using PadRowsFixture::placeOfRow;
    using PadRowsFixture::session;

    // The order matters: media is placed before the witness listens, and controls are registered
    // before posts is attached, so neither records the set-up itself.
    void SetUp() override
    {
        PadRowsFixture::SetUp();
        session.features.speedFactor = true;
        session.mixerChannelOfPads = 0;
        // Keeps the id of the pad's row, so that the unload cases can still ask placeOfRow() about
        // it when the pad no longer holds a row.
        placedRow = place (loopPad(), "placed.wav");
        place (loop (1, 0), "other.wav");
        // The next line dereferences the row. A failed assertion leaves SetUp here, and GoogleTest
        // then skips the test body.
        ASSERT_NE (loopPad().getTrackRow(), nullptr);
        placedTrack = loopPad().getTrackRow()->getId();
        placedPath = loopPad().getMediaPath();
        // Every pad is watched, not just the two under test, because some rows act on another pad,
        // such as SendToDrumPad on drum (1, 2).
        for (auto& pad : pads)
            pad->addListener (&witness);
        loopPad().registerControls();
        drumPad().registerControls();
        log.finishRegistration();
        log.centre->addStateChangeListener (&posts);
    }

    // Detaches everything before the fixture goes: witness and posts are members of this class and
    // are destroyed before the pads of the base class, which would otherwise keep pointers to
    // them.
    void TearDown() override
    {
        log.centre->removeStateChangeListener (&posts);
        // The root was pointed at a pad by the parameterised test; the link is cut while that pad
        // still exists.
        log.root.setNextControllable (nullptr);
        for (auto& pad : pads)
            pad->removeListener (&witness);
        PadRowsFixture::TearDown();
    }

    Pad& loopPad() { return loop (0, 0); }
    Pad& drumPad() { return drum (0, 0); }

    /** What the message thread does for the pads between two looks: the relay's round,
        the progress timer's work and reads of the rows the media states come from. */
    void workPads()
    {
        // Runs what a control thread left for the message thread. Until this round is made, the
        // effect of such a row is not visible to the checks.
        for (auto& pad : pads)
            pad->deliverDeferred();
        auto& pad = loopPad();
        pad.progressTick();
        // The row is fetched anew in each round and may be null, since the command under test can
        // unload the pad between two rounds.
        if (auto* track = pad.getTrackRow())
            worked += track->getName().length();
        // The sum is never checked. It gives the reads a use while the control thread may be
        // changing the same pad.
        worked += pad.getMediaPath().length() + pad.getCachedString (Pad::mediaNameControl).length();
    }

    // Takes family and instance from the pad itself, so the same number addresses the loop pad or
    // the drum pad depending on which one is passed. The name is filled in only because
    // getControlIdentity() returns all three.
    static control::ControlAddress addressOf (Pad& pad, int number)
    {
        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String name;
        pad.getControlIdentity (family, instance, name);
        return control::ControlAddress (family, instance, control::ControlSubIndex (0), control::ControlNumber (static_cast<std::uint16_t> (number)));
    }

    /** Gives the placed pad a video clip with an audio substitute. Message thread. */
    void placeClipWithSubstitute()
    {
        // The pad must hold a video track before the audio track's id is set on it: the audio then
        // becomes the substitute and does not replace the clip. The last expectation confirms
        // this, because UnloadAudioSubstitute would otherwise have nothing to remove and its check
        // would hold from the start.
        auto& pad = loopPad();
        pad.unload (true);
        // Both files are written as wav; what makes this one a clip is the media type stored in
        // its row.
        place (pad, "clip.wav", 0.5f, { { "mediaTypeId", samples::SampleTrack::videoMedia } });
        const auto sound = addTrack (writeWav ("sound.wav", 0.25f).getFullPathName(), { { "mediaTypeId", samples::SampleTrack::audioMedia } });
        pad.setMediaId ("sampleTracks|" + juce::String (sound));
        // The media has to be in before the command is sent, or the substitute could still be on
        // its way while the row removes it.
        EXPECT_TRUE (waitForMedia (pad));
        EXPECT_TRUE (pad.hasAudioSubstitute());
    }

    /** Four declared generator inputs, so each input row has a name to store under. */
    void declareGeneratorInputs()
    {
        // The names input1 to input4 pair with controls 117 to 124, a float and a bool control for
        // each n. The declared 0.5 differs from the 0.25 the float cases send, so the two cannot
        // be confused.
        juce::Array<juce::var> inputs;
        for (int n = 1; n <= 4; ++n)
        {
            // No delete is needed: DynamicObject is reference counted, and the var made from it
            // below takes ownership.
            auto* input = new juce::DynamicObject();
            input->setProperty ("type", "float");
            input->setProperty ("name", "input" + juce::String (n));
            input->setProperty ("normalValue", 0.5);
            inputs.add (juce::var (input));
        }
        loopPad().setIsfDeclarations (juce::var (inputs));
    }

    // Gives the BPM cases a known start. From 120, DoubleBpm must end above 120, HalveBpm between
    // 0 and 120, and DropBpm and ToggleBpm at 0.
    void giveTempo (double bpm, int beats)
    {
        loopPad().setMediaBpm (bpm);
        loopPad().setMediaBeatsCount (beats);
    }

    // Supplies the root and the control centre through which the commands are sent.
    pad_session_test::PadStateLog log;
    PostedNumbers posts;
    ThreadWitness witness;
    std::int64_t placedRow = -1;
    // Held as an id and not as a row pointer, so the SendToDrumPad check can compare the drum
    // pad's track with it whatever has become of the loop pad's row.
    std::int64_t placedTrack = -1;
    juce::String placedPath;
    std::size_t worked = 0;
};

using Check = std::function<bool (PadControlRig&)>;
using Prepare = std::function<void (PadControlRig&)>;

/** One input row: the action a controller sends, what shows it arrived (read on the
    message thread), and what the message thread sets up first. */
struct RowCase
{
    // Becomes part of the GoogleTest name, so it must be unique and may hold only letters, digits
    // and underscores.
    const char* label;
    // The control number the command is addressed to, and also what the table test compares with
    // the pads' own input controls.
    int number;
    bool onDrumPad;
    ControlAction action;
    // Polled many times while the control thread may still be running, so it must only read and
    // must cope with null rows. It should be false before the command is sent, or the case proves
    // little.
    Check arrived;
    // Runs on the message thread before the witnesses are cleared. Left null when the pad as SetUp
    // leaves it will do.
    Prepare prepare = nullptr;
    // The local-only rows and the rows without a control are refused by the control chain.
    bool taken = true;
};

// This helper and those below pair each action type with the matching kind of value, so a row of
// the table cannot send, say, SetNormal with an integer.
ControlAction setNormal (double v) { return ControlAction (ControlAction::SetNormal, ControlValue::normal (v)); }
ControlAction setLogic (bool v) { return ControlAction (ControlAction::SetLogic, ControlValue::logic (v)); }
ControlAction setInteger (std::int32_t v) { return ControlAction (ControlAction::SetInteger, ControlValue::integer (v)); }
ControlAction setReal (double v) { return ControlAction (ControlAction::SetReal, ControlValue::real (v)); }
ControlAction setString (const char* v) { return ControlAction (ControlAction::SetString, ControlValue::string (v)); }
ControlAction trigger() { return ControlAction (ControlAction::Trigger); }

// The bounds are inclusive. The default tolerance suits values kept as doubles; values stored as
// floats get a wider one from videoValue().
bool near (double a, double b, double tolerance = 1.0e-6) { return std::abs (a - b) <= tolerance; }

// For rows whose effect shows only as a post. The number is captured by value because the check
// outlives this call. It accepts any value posted under the number.
Check posted (int number)
{
    return [number] (PadControlRig& r) { return r.posts.contains (number); };
}

// Asks the rig for the loop pad at each poll, so the table can be built before any rig or pad
// exists.
Check loopPadIs (std::function<bool (Pad&)> test)
{
    return [test] (PadControlRig& r) { return test (r.loopPad()); };
}

// Takes the getter as a member pointer, so one check serves all the video rows. With the tolerance
// of 0.001, a reading of 0.2495 passes for 0.25 and 0.252 does not.
Check videoValue (double (Pad::*getter)() const, double expected)
{
    // Stored as floats in the track row.
    return loopPadIs ([getter, expected] (Pad& p) { return near ((p.*getter)(), expected, 1.0e-3); });
}

// Builds the table afresh at each call: once for the parameterised suite and once for the table
// test. It runs outside any fixture, so the lambdas reach the pads only through the rig handed to
// them. An entry names label, number, pad kind, action and check, then optionally the preparation
// and whether the row is taken. To list a refused row, the preparation has to be given as nullptr
// so that false lands in the last field.
std::vector<RowCase> rowCases()
{
    // Without this preparation the loop pad holds plain audio and has no substitute to unload.
    const Prepare clip = [] (PadControlRig& r) { r.placeClipWithSubstitute(); };
    // An ISF value is stored under the name of its input, so controls 117 to 124 need declared
    // inputs first.
    const Prepare generator = [] (PadControlRig& r) { r.declareGeneratorInputs(); };
    const Prepare tempo120 = [] (PadControlRig& r) { r.giveTempo (120.0, 4); };
    // Moves the start away from 0, so that a reset back to 0 is visible, and so that
    // FlattenADSRIntoTrack has a start above 0 to write into the track row.
    const Prepare movedStart = [] (PadControlRig& r) { r.loopPad().setStartPosition (0.5); };

    // clang-format off
    return {
        { "MediaPathRefusedAndPostedBack", 1, false, setString ("/elsewhere/other.wav"),
          [] (PadControlRig& r) { return r.posts.contains (1) && r.loopPad().getMediaPath() == r.placedPath; } },
        { "MediaIdDuplicatesAnotherPad", 2, false, setString ("duplicate|2L1"),
          [] (PadControlRig& r) { auto* t = r.loopPad().getTrackRow(); return t != nullptr && t->getId() == r.loop (1, 0).getTrackRow()->getId(); } },
        { "RevealMediaPathLocalOnly", 18, false, trigger(), posted (18), nullptr, false },
        { "RevealAudioSubstituteLocalOnly", 19, false, trigger(), posted (19), nullptr, false },
        { "EditMediaLocalOnly", 21, false, trigger(), posted (21), nullptr, false },
        { "ReloadMedia", 23, false, trigger(), [] (PadControlRig& r) { return r.witness.mediaChanges.load() > 0; } },
        { "MediaName", 5, false, setString ("Renamed"), loopPadIs ([] (Pad& p) { return p.getTrackRow() != nullptr && p.getTrackRow()->getName() == "Renamed"; }) },
        { "MediaBeatsCount", 6, false, setInteger (8), loopPadIs ([] (Pad& p) { return p.getMediaBeatsCount() == 8; }) },
        { "MediaBpm", 7, false, setReal (100.0), loopPadIs ([] (Pad& p) { return near (p.getMediaBpm(), 100.0); }) },
        { "MediaKey", 9, false, setString ("Am"), loopPadIs ([] (Pad& p) { return p.getCachedString (Pad::mediaKeyControl) == "Am"; }) },
        { "MediaInstrumentId", 10, false, setInteger (1), posted (10) },
        { "MediaSampleTypeId", 14, false, setInteger (1), posted (14) },
        { "TempoFollow", 50, false, setLogic (false), loopPadIs ([] (Pad& p) { return ! p.getTempoFollow(); }) },
        { "TimeStretch", 53, false, setLogic (false), loopPadIs ([] (Pad& p) { return ! p.getTimeStretch(); }) },
        { "SpeedFactor", 51, false, setNormal (0.75), loopPadIs ([] (Pad& p) { return near (p.getSpeedFactorControl(), 0.75); }) },
        { "Unload", 24, false, trigger(),
          [] (PadControlRig& r) { return ! r.loopPad().hasMedia() && r.loopPad().getPadRow() == nullptr && r.placeOfRow (r.placedRow).isEmpty(); } },
        { "UnloadWithoutRemovingFromPack", 25, false, trigger(),
          [] (PadControlRig& r) { return ! r.loopPad().hasMedia() && r.loopPad().getPadRow() == nullptr && r.placeOfRow (r.placedRow) == "0,0"; } },
        { "UnloadAudioSubstitute", 26, false, trigger(),
          loopPadIs ([] (Pad& p) { return ! p.hasAudioSubstitute() && p.getSubstituteRow() == nullptr && p.getAudioSubstitutePath().isEmpty(); }), clip },
        { "State", 27, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getPressed(); }) },
        { "Play", 33, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getPressed(); }) },
        { "Select", 31, false, trigger(), [] (PadControlRig& r) { return r.session.focusRequests > 0; } },
        { "DirectPlayState", 28, false, setLogic (true), [] (PadControlRig& r) { return r.session.graph.clockStartRequests.load() > 0; } },
        { "PlayAndVolume", 34, false, setNormal (0.75), loopPadIs ([] (Pad& p) { return p.getPressed(); }) },
        { "Volume", 35, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return near (p.getVolume(), 0.25); }) },
        { "MuteAudio", 36, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getMuteAudio(); }) },
        { "NormalPlay", 38, false, setNormal (0.75), loopPadIs ([] (Pad& p) { return p.getPressed() && near (p.getNormalPlay(), 0.75); }) },
        { "PlayPause", 39, false, setLogic (true), posted (39) },
        { "PlayModeId", 40, false, setInteger (Pad::gateMode), loopPadIs ([] (Pad& p) { return p.getPlayModeId() == Pad::gateMode; }) },
        { "ColorId", 44, false, setInteger (5), posted (44) },
        { "ArtworkPathRefusedAndPostedBack", 45, false, setString ("/elsewhere/art.png"), posted (45) },
        { "ResetArtworkAddressOnly", 46, false, trigger(), posted (46), nullptr, false },
        { "MediaProgress", 41, false, setNormal (0.5), loopPadIs ([] (Pad& p) { return near (p.getMediaProgress(), 0.5); }) },
        { "QuantizeValue", 54, false, setReal (2.0), loopPadIs ([] (Pad& p) { return near (p.getQuantizeValue(), 2.0); }) },
        { "StartPositionNudgesUp", 57, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return p.getStartPosition() > 0.0; }) },
        { "EndPositionNudgesDown", 58, false, setNormal (0.75), loopPadIs ([] (Pad& p) { return p.getEndPosition() < 1.0; }) },
        { "AttackNudgesUp", 59, false, setNormal (0.5), loopPadIs ([] (Pad& p) { return p.getAttackControl() > 0.0; }) },
        { "DecayNudges", 60, false, setNormal (1.0), posted (60) },
        { "SustainNudgesDown", 61, false, setNormal (0.0), loopPadIs ([] (Pad& p) { return p.getSustainControl() < 1.0; }) },
        { "ReleaseNudgesUp", 62, false, setNormal (0.5), loopPadIs ([] (Pad& p) { return p.getReleaseControl() > 0.0; }) },
        { "ResetADSR", 63, false, trigger(), loopPadIs ([] (Pad& p) { return p.getStartPosition() == 0.0; }), movedStart },
        { "Gain", 64, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return near (p.getGain(), 0.25); }) },
        { "Panning", 67, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return near (p.getPanning(), 0.25); }) },
        { "Reverse", 66, false, setLogic (true),
          loopPadIs ([] (Pad& p) { return p.isReverse() && p.getPadRow() != nullptr && p.getPadRow()->getReverse() == 1; }) },
        { "RepeatFrequency", 69, false, setInteger (3), loopPadIs ([] (Pad& p) { return p.getRepeatFrequency() == 3; }) },
        { "Transpose", 71, false, setInteger (5), loopPadIs ([] (Pad& p) { return p.getTranspose() == 5; }) },
        { "Record", 74, false, setLogic (true), posted (74) },
        { "RecordDrumPads", 75, false, setLogic (true), posted (75) },
        { "Overdub", 77, false, setLogic (true), posted (77) },
        { "RecordLength", 78, false, setInteger (3), posted (78) },
        // Without a take under way there is nothing to take back or clear: the row is taken,
        // and nothing of the pad is touched off the message thread.
        { "RecordEventsUndo", 80, false, trigger(), [] (PadControlRig& r) { return ! r.loopPad().getRecordEventsUndoPossible(); } },
        { "RecordEventsClear", 82, false, trigger(), [] (PadControlRig& r) { return ! r.loopPad().getRecordEventsClearPossible(); } },
        { "SendToDrumPad", 86, false, setInteger ((1 << 16) | 2),
          [] (PadControlRig& r) { auto* t = r.drum (1, 2).getTrackRow(); return t != nullptr && t->getId() == r.placedTrack && r.drum (1, 2).getPadRow() != nullptr; } },
        { "ReplaySequenceQuantizeValue", 87, false, setReal (0.5), loopPadIs ([] (Pad& p) { return near (p.getReplaySequenceQuantizeValue(), 0.5); }) },
        { "DropBpm", 88, false, trigger(), loopPadIs ([] (Pad& p) { return p.getMediaBpm() == 0.0; }), tempo120 },
        { "CalcBpm", 89, false, trigger(), loopPadIs ([] (Pad& p) { return p.getMediaBpm() > 0.0; }) },
        { "ToggleBpm", 90, false, trigger(), loopPadIs ([] (Pad& p) { return p.getMediaBpm() == 0.0; }), tempo120 },
        { "DoubleBpm", 91, false, trigger(), loopPadIs ([] (Pad& p) { return p.getMediaBpm() > 120.0; }), tempo120 },
        { "HalveBpm", 93, false, trigger(), loopPadIs ([] (Pad& p) { return p.getMediaBpm() > 0.0 && p.getMediaBpm() < 120.0; }), tempo120 },
        { "MixerChannel", 95, true, setInteger (1), [] (PadControlRig& r) { return r.drumPad().getMixerChannel() == 1; } },
        { "ResetADSRFromTrack", 111, false, trigger(), loopPadIs ([] (Pad& p) { return p.getStartPosition() == 0.0; }), movedStart },
        { "FlattenADSRIntoTrack", 112, false, trigger(),
          loopPadIs ([] (Pad& p) { return p.getTrackRow() != nullptr && p.getTrackRow()->getStart() > 0.0; }), movedStart },
        { "LinkGroup", 113, true, setInteger (3), [] (PadControlRig& r) { return r.drumPad().getLinkGroup() == 3; } },
        { "LinkLauncher", 114, true, setLogic (true), [] (PadControlRig& r) { return r.drumPad().isLinkLauncher(); } },
        { "ChokeGroup", 115, true, setInteger (2), [] (PadControlRig& r) { return r.drumPad().getChokeGroup() == 2; } },
        { "MediaVideoCategoryId", 12, false, setInteger (1), loopPadIs ([] (Pad& p) { return p.getTrackRow() != nullptr && p.getTrackRow()->getVideoCategoryId() == 1; }) },
        { "VideoHue", 97, false, setNormal (0.25), videoValue (&Pad::getVideoHue, 0.25) },
        { "VideoContrast", 98, false, setNormal (0.25), videoValue (&Pad::getVideoContrast, 0.25) },
        { "VideoBrightness", 99, false, setNormal (0.25), videoValue (&Pad::getVideoBrightness, 0.25) },
        { "VideoSaturation", 100, false, setNormal (0.25), videoValue (&Pad::getVideoSaturation, 0.25) },
        { "VideoKeyOnOff", 101, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getVideoKeyOnOff(); }) },
        { "VideoKeyColor", 102, false, setString ("FF336699"), loopPadIs ([] (Pad& p) { return p.getVideoKeyColor().equalsIgnoreCase ("FF336699"); }) },
        { "VideoKeyColorR", 103, false, setNormal (0.6), videoValue (&Pad::getVideoKeyColorR, 0.6) },
        { "VideoKeyColorG", 104, false, setNormal (0.6), videoValue (&Pad::getVideoKeyColorG, 0.6) },
        { "VideoKeyColorB", 105, false, setNormal (0.6), videoValue (&Pad::getVideoKeyColorB, 0.6) },
        { "VideoKeyParam1", 106, false, setNormal (0.25), videoValue (&Pad::getVideoKeyParam1, 0.25) },
        { "VideoKeyParam2", 107, false, setNormal (0.25), videoValue (&Pad::getVideoKeyParam2, 0.25) },
        { "VideoScale", 108, false, setNormal (0.25), videoValue (&Pad::getVideoScale, 0.25) },
        { "VideoXPosition", 109, false, setNormal (0.25), videoValue (&Pad::getVideoXPosition, 0.25) },
        { "VideoYPosition", 110, false, setNormal (0.25), videoValue (&Pad::getVideoYPosition, 0.25) },
        { "VideoISFFloatControl1", 117, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return near (p.getIsfFloat (1), 0.25); }), generator },
        { "VideoISFBoolControl1", 118, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getIsfBool (1); }), generator },
        { "VideoISFFloatControl2", 119, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return near (p.getIsfFloat (2), 0.25); }), generator },
        { "VideoISFBoolControl2", 120, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getIsfBool (2); }), generator },
        { "VideoISFFloatControl3", 121, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return near (p.getIsfFloat (3), 0.25); }), generator },
        { "VideoISFBoolControl3", 122, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getIsfBool (3); }), generator },
        { "VideoISFFloatControl4", 123, false, setNormal (0.25), loopPadIs ([] (Pad& p) { return near (p.getIsfFloat (4), 0.25); }), generator },
        { "VideoISFBoolControl4", 124, false, setLogic (true), loopPadIs ([] (Pad& p) { return p.getIsfBool (4); }), generator },
    };
    // clang-format on
}

// GoogleTest builds a new rig for each table entry, so a case that unloads or changes the pad
// leaves nothing behind for the next one.
class PadControlThreads : public PadControlRig, public ::testing::WithParamInterface<RowCase>
{
};

// Prepares the pad, clears the witnesses, then sends one command from a second thread while this
// one keeps doing the message thread's work. The effect is looked for from here only, both during
// the polling and after the join.
TEST_P (PadControlThreads, ARowSentFromAControlThreadArrivesOnTheMessageThread)
{
    const auto& c = GetParam();
    auto& pad = c.onDrumPad ? drumPad() : loopPad();
    if (c.prepare != nullptr)
        c.prepare (*this);
    // Delivers what the preparation left pending, so that it cannot arrive later and be taken for
    // the row's effect. It therefore has to come before the two resets.
    workPads();
    witness.reset();
    posts.clear();
    // Makes the pad under test the one the root passes the command on to.
    log.root.setNextControllable (&pad);

    // Built before the thread starts, so asking the pad for its identity does not run alongside
    // the command.
    const control::ControlCommand command (addressOf (pad, c.number), c.action);
    std::atomic<bool> sent { false };
    std::atomic<bool> taken { false };
    // Captures the locals by reference, so the thread must be joined before this function ends.
    std::thread controlThread ([&] {
        // The result is stored before sent is set. Whoever sees sent as true therefore also sees
        // the final answer in taken.
        taken.store (log.centre->performAction (command, log.centre->getModifiers()));
        sent.store (true);
    });
    // Meanwhile the message thread keeps working the same pad.
    const bool settled = quelbrane_testing::pumpUntil (
        [&] {
            workPads();
            // A refused row has no effect to wait for and settles once the call has returned. A
            // taken row also needs its effect, which may take further rounds of workPads().
            return sent.load() && (! c.taken || c.arrived (*this));
        },
        30000);
    // Joined even when the wait timed out, since destroying a joinable thread would terminate the
    // program.
    controlThread.join();
    // One more round after the join, so that anything left at the last moment is delivered before
    // the checks. This also gives a refused row the chance to show an effect it must not have.
    workPads();

    EXPECT_TRUE (settled);
    EXPECT_EQ (c.taken, taken.load());
    if (c.taken)
        EXPECT_TRUE (c.arrived (*this)) << "the row's effect arrived";
    else
        EXPECT_FALSE (c.arrived (*this)) << "a refused row does nothing";
    // Read after the join and the last round, so it covers the calls made by the command itself as
    // well as the deferred ones.
    EXPECT_EQ (0, witness.offThread.load()) << "the pad's listeners hear the message thread only";
}

INSTANTIATE_TEST_SUITE_P (EveryInputRow, PadControlThreads, ::testing::ValuesIn (rowCases()),
                          [] (const auto& info) { return std::string (info.param.label); });

// The same rig without a parameter, for tests that concern the whole table or need a sequence of
// their own.
class PadControlThreadsTable : public PadControlRig
{
};

// Guards the table against the pads: a new input control on either pad kind makes this fail until
// rowCases() has an entry with its number.
TEST_F (PadControlThreadsTable, EveryInputRowOfBothPadKindsHasACase)
{
    // Sets, because both pad kinds can share a number and one case is then enough. Which pad a
    // case uses is not compared.
    std::set<int> covered;
    for (const auto& c : rowCases())
        covered.insert (c.number);
    std::set<int> inputs;
    for (Pad* pad : { &loopPad(), &drumPad() })
        for (int i = 0; i < pad->getNumControls(); ++i)
        {
            control::ControlDescription d;
            ASSERT_TRUE (pad->getControlDescription (i, d));
            // Everything that is not purely an output counts as an input, so a control that works
            // in both directions needs a case as well.
            if (d.direction != control::Out)
                inputs.insert (static_cast<int> (d.address.getNumber().getValue()));
        }
    // Equality works both ways: it catches an input without a case and also a case whose number is
    // no input of either pad.
    EXPECT_EQ (inputs, covered);
}

// Two requests are made from other threads and left undelivered, then the pad is removed. Neither
// the rounds of the remaining pads nor the relay may carry them out afterwards.
TEST_F (PadControlThreadsTable, AnUnloadLeftForTheMessageThreadDoesNothingOnceThePadIsGone)
{
    auto& pad = loop (0, 1);
    place (pad, "gone.wav");
    // Taken now because the pad cannot be asked once it is gone.
    const auto rowOfGone = pad.getPadRow()->getId();
    // Joined at once, so the request is complete but still waiting: no message thread round has
    // been made yet.
    std::thread ([&pad] { pad.unloadFromPack(); }).join();
    // The value packs the target as 1 in the upper part and 2 in the lower 16 bits, 65538 in all,
    // which is drum (1, 2), the pad checked at the end.
    std::thread ([&pad] { pad.sendToDrumPad ((1 << 16) | 2); }).join();

    // The pad goes before the message thread's next round.
    session.pads.erase (std::find (session.pads.begin(), session.pads.end(), &pad));
    // The session's plain pointer was removed first, so the session never lists a pad that no
    // longer exists. The reference pad must not be used after this line.
    pads.erase (std::find_if (pads.begin(), pads.end(), [&pad] (const auto& held) { return held.get() == &pad; }));
    // Both ways of delivery are tried, the pads' own rounds here and the relay below, so a request
    // kept in either place would show.
    for (auto& other : pads)
        other->deliverDeferred();
    session.relay.deliverAll();

    // A completed unload would have emptied this place, as the Unload case expects; the row still
    // standing at 0,1 shows that it did not run.
    EXPECT_EQ (placeOfRow (rowOfGone), "0,1");
    EXPECT_EQ (drum (1, 2).getPadRow(), nullptr);
    EXPECT_EQ (0, witness.offThread.load());
}
} // namespace pad_control_threads_test
