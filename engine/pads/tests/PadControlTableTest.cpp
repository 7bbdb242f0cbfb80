// The pad's control table as it registers: every row's number, name, description, value
// type, direction and visibility, in registration order, for loop and drum pads and each
// build variant; and the controls that only the local user interface may perform.

#include "engine/pads/tests/PadTestSupport.h"

#include "engine/pads/PadFileActions.h"
#include "testing/TempFolder.h"

#include <set>

namespace pad_control_table_test
{
using control::ControlValue;
using pad_session_test::PadHarness;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;
using quelbrane_engine::SessionFeatures;

/** Which pads register a row and when it is hidden. */
enum class RowCondition
{
    // Registered and visible for both pad kinds and with each feature setting.
    any,
    // Registered like the others, but flagged hidden whatever the features are.
    hidden,
    // Stays registered without video edition and only turns hidden, so the index of the rows after
    // it does not move.
    video,
    // Left out altogether for other kinds, which moves every later row up by one index.
    drum,
    // Needs exactly Pad::loopPad; notDrum is wider, as it accepts each kind except Pad::drumPad.
    loop,
    notDrum,
    // Left out when the speed feature is off, where a video row would be registered as hidden.
    speed
};

// One line of the expected table. The registration order is carried by the position in the vector
// and not by the number: 18 follows 3, and 5 comes before 4.
struct ExpectedRow
{
    // Control number in the pad's address. It identifies the control across variants, while its
    // index changes with the rows that are left out.
    int number;
    const char* name;
    // May be empty, as for the two artwork paths, and is read as UTF-8 when it is compared.
    const char* description;
    std::int32_t valueType;
    control::ControlDirection direction;
    // Not compared with the pad directly; expectedRegistration turns it into the presence of the
    // row and its hidden flag.
    RowCondition condition;
};

// Registration order, as the table gives it.
const std::vector<ExpectedRow> expectedPadRows {
{ 1, "MediaPath", "Media Path", ControlValue::String, control::InOut, RowCondition::any },
    { 2, "MediaId", "Media ID", ControlValue::String, control::InOut, RowCondition::any },
    { 3, "AudioSubstituteMediaPath", "Audio Substitute MediaPath", ControlValue::String, control::Out, RowCondition::any },
    { 18, "RevealMediaPath", "Reveal Media Path", ControlValue::Trigger, control::In, RowCondition::hidden },
    { 19, "RevealAudioSubstituteMediaPath", "Reveal Audio Substitute Media Path", ControlValue::Trigger, control::In, RowCondition::hidden },
    { 20, "IsMediaEditable", "Is Media Editable", ControlValue::Logic, control::Out, RowCondition::any },
    { 21, "EditMedia", "Edit Media", ControlValue::Trigger, control::In, RowCondition::any },
    { 23, "ReloadMedia", "Reload Media", ControlValue::Trigger, control::In, RowCondition::hidden },
    { 5, "MediaName", "Media Name", ControlValue::String, control::InOut, RowCondition::any },
    { 4, "AudioSubstituteMediaName", "Audio Substitute Media Name", ControlValue::String, control::Out, RowCondition::any },
    { 6, "MediaBeatsCount", "Media Beats Count", ControlValue::Integer, control::InOut, RowCondition::any },
    { 7, "MediaBpm", "Media BPM", ControlValue::Real, control::InOut, RowCondition::any },
    { 9, "MediaKey", "Media Key", ControlValue::String, control::InOut, RowCondition::any },
    { 17, "MediaVideoResolution", "Media Video Resolution (width)x(height)", ControlValue::String, control::Out, RowCondition::any },
    { 10, "MediaInstrumentId", "Media Instrument Id", ControlValue::Integer, control::InOut, RowCondition::any },
    { 11, "MediaInstrument", "Media Instrument", ControlValue::String, control::Out, RowCondition::any },
    { 14, "MediaSampleTypeId", "Media Sample Type Id", ControlValue::Integer, control::InOut, RowCondition::any },
    { 8, "MediaTypeId", "Media Type Id", ControlValue::Integer, control::Out, RowCondition::any },
    { 15, "MediaDuration", "Media Duration", ControlValue::String, control::Out, RowCondition::any },
    { 16, "MediaLoading", "Media Loading", ControlValue::Logic, control::Out, RowCondition::any },
    { 22, "HasAudioSubstitute", "Has an Audio Substitute", ControlValue::Logic, control::Out, RowCondition::any },
    { 49, "PlayingPackTrackId", "Playing Pack Track Id", ControlValue::String, control::Out, RowCondition::any },
    { 50, "TempoFollow", "Follow Tempo", ControlValue::Logic, control::InOut, RowCondition::any },
    { 53, "TimeStretch", "Use TimeStretching (deprecated)", ControlValue::Logic, control::InOut, RowCondition::hidden },
    { 51, "SpeedFactor", "Speed Factor", ControlValue::Normal, control::InOut, RowCondition::speed },
    { 52, "SpeedFactorValue", "Speed Factor Value", ControlValue::String, control::Out, RowCondition::speed },
    { 48, "PlayingTrackId", "Playing Track Id", ControlValue::String, control::Out, RowCondition::any },
    { 24, "Unload", "Unload", ControlValue::Trigger, control::In, RowCondition::any },
    { 25, "UnloadWithoutRemovingFromPack", "Unload Without Removing FromPack", ControlValue::Trigger, control::In, RowCondition::hidden },
    { 26, "UnloadAudioSubstitute", "Unload Audio Substitute", ControlValue::Trigger, control::In, RowCondition::any },
    { 27, "State", "State", ControlValue::Logic, control::InOut, RowCondition::any },
    { 33, "Play", "Play", ControlValue::Logic, control::InOut, RowCondition::any },
    { 29, "PadState", "PadState as 0:Empty, 1:Loaded, 2:Quantize, 3:Playing", ControlValue::Integer, control::Out, RowCondition::any },
    { 30, "PadColorState", "Pad Color as 0:Empty, 1:Playing, 2:blue, 3:light blue...", ControlValue::Integer, control::Out, RowCondition::any },
    { 31, "Select", "Select Pad", ControlValue::Trigger, control::In, RowCondition::any },
    { 28, "DirectPlayState", "Play Direct Without Quantize or Play Mode", ControlValue::Logic, control::InOut, RowCondition::any },
    { 34, "PlayAndVolume", "Play and Volume (velocity)", ControlValue::Normal, control::In, RowCondition::any },
    { 35, "Volume", "Volume", ControlValue::Normal, control::InOut, RowCondition::any },
    { 36, "MuteAudio", "Mute Audio", ControlValue::Logic, control::InOut, RowCondition::any },
    { 37, "Pressed", "Pressed", ControlValue::Logic, control::Out, RowCondition::any },
    { 38, "NormalPlay", "Play With Velocity", ControlValue::Normal, control::InOut, RowCondition::any },
    { 39, "PlayPause", "Play / Pause", ControlValue::Logic, control::InOut, RowCondition::any },
    { 40, "PlayModeId", "Play Mode Id", ControlValue::Integer, control::InOut, RowCondition::any },
    { 44, "ColorId", "Color Id", ControlValue::Integer, control::InOut, RowCondition::any },
    { 47, "ArtworkThumbPath", "", ControlValue::String, control::Out, RowCondition::any },
    { 45, "ArtworkPath", "", ControlValue::String, control::InOut, RowCondition::any },
    { 46, "ResetArtwork", "Reset Artwork", ControlValue::Trigger, control::In, RowCondition::any },
    { 41, "MediaProgress", "MediaProgress", ControlValue::Normal, control::InOut, RowCondition::any },
    { 42, "BeatProgress", "BeatProgress", ControlValue::Normal, control::Out, RowCondition::any },
    { 43, "PlayPosition", "Current Play Position", ControlValue::String, control::Out, RowCondition::any },
    { 55, "QuantizeValueString", "Quantize Value String", ControlValue::String, control::Out, RowCondition::any },
    { 54, "QuantizeValue", "Quantize Value", ControlValue::Real, control::InOut, RowCondition::any },
    { 56, "QuantizePending", "Quantized action is pending", ControlValue::Logic, control::Out, RowCondition::any },
    { 57, "StartPosition", "Normal Start Position", ControlValue::Normal, control::InOut, RowCondition::any },
    { 58, "EndPosition", "Normal End Position", ControlValue::Normal, control::InOut, RowCondition::any },
    { 59, "AttackControl", "AttackControl", ControlValue::Normal, control::InOut, RowCondition::any },
    { 60, "DecayControl", "DecayControl", ControlValue::Normal, control::InOut, RowCondition::any },
    { 61, "SustainControl", "SustainControl", ControlValue::Normal, control::InOut, RowCondition::any },
    { 62, "ReleaseControl", "ReleaseControl", ControlValue::Normal, control::InOut, RowCondition::any },
    { 63, "ResetADSR", "Reset ADSR", ControlValue::Trigger, control::In, RowCondition::any },
    { 64, "Gain", "Gain", ControlValue::Normal, control::InOut, RowCondition::any },
    { 65, "GainStringValue", "Gain String Value", ControlValue::String, control::Out, RowCondition::any },
    { 67, "Panning", "Panning", ControlValue::Normal, control::InOut, RowCondition::any },
    { 68, "PanningString", "Pan String Value", ControlValue::String, control::Out, RowCondition::any },
    { 66, "Reverse", "Reverse", ControlValue::Logic, control::InOut, RowCondition::any },
    { 69, "RepeatFrequency", "Repeat Frequency", ControlValue::Integer, control::InOut, RowCondition::any },
    { 70, "RepeatFrequencyString", "Repeat Frequency String", ControlValue::String, control::Out, RowCondition::any },
    { 71, "Transpose", "Transpose In Semitones", ControlValue::Integer, control::InOut, RowCondition::any },
    { 72, "PlayDenied", "Play Denied", ControlValue::Trigger, control::Out, RowCondition::any },
    { 73, "FocusChangeDenied", "Focus Change Denied", ControlValue::Trigger, control::Out, RowCondition::any },
    { 74, "Record", "Record", ControlValue::Logic, control::InOut, RowCondition::any },
    { 75, "RecordDrumPads", "Record Drumming Pads", ControlValue::Logic, control::InOut, RowCondition::notDrum },
    { 76, "RecordWait", "Quantized Wait For Recording", ControlValue::Logic, control::Out, RowCondition::any },
    { 77, "Overdub", "Record Overdub", ControlValue::Logic, control::InOut, RowCondition::any },
    { 79, "RecordLengthString", "Record Length String", ControlValue::String, control::Out, RowCondition::any },
    { 78, "RecordLength", "Record Length", ControlValue::Integer, control::InOut, RowCondition::any },
    { 80, "RecordEventsUndo", "Record Events Undo", ControlValue::Trigger, control::In, RowCondition::any },
    { 81, "RecordEventsUndoPossible", "Record Events Undo Possible", ControlValue::Logic, control::Out, RowCondition::any },
    { 82, "RecordEventsClear", "Record Events Clear", ControlValue::Trigger, control::In, RowCondition::any },
    { 83, "RecordEventsClearPossible", "Record Events Clear Possible", ControlValue::Logic, control::Out, RowCondition::any },
    { 84, "RecordProgress", "Record Progress", ControlValue::Normal, control::Out, RowCondition::any },
    { 85, "RecordBeatCountDown", "Record Start Beat Count Down", ControlValue::Integer, control::Out, RowCondition::any },
    { 86, "SendToDrumPad", "Send To Drum Pad", ControlValue::Integer, control::In, RowCondition::loop },
    { 87, "ReplaySequenceQuantizeValue", "Quantize Value For Sequence Replay", ControlValue::Real, control::InOut, RowCondition::any },
    { 88, "DropBpm", "Drop Sample BPM", ControlValue::Trigger, control::In, RowCondition::any },
    { 89, "CalcBpm", "Calculate Sample BPM from Loop", ControlValue::Trigger, control::In, RowCondition::any },
    { 90, "ToggleBpm", "Drop or calculate BPM from Loop", ControlValue::Trigger, control::In, RowCondition::any },
    { 91, "DoubleBpm", "Double Sample BPM", ControlValue::Trigger, control::In, RowCondition::any },
    { 92, "DoubleBpmEnabled", "Double BPM is enabled", ControlValue::Logic, control::Out, RowCondition::any },
    { 93, "HalveBpm", "Halve Sample BPM", ControlValue::Trigger, control::In, RowCondition::any },
    { 94, "HalveBpmEnabled", "Halve BPM is enabled", ControlValue::Logic, control::Out, RowCondition::any },
    { 95, "MixerChannel", "Mixer Channel", ControlValue::Integer, control::InOut, RowCondition::any },
    { 96, "ChannelRoute", "Channel Route", ControlValue::Integer, control::Out, RowCondition::any },
    { 111, "ResetADSRFromTrack", "Reset ADSR+Start/End from track", ControlValue::Trigger, control::In, RowCondition::any },
    { 112, "FlattenADSRIntoTrack", "Flatten ADSR+Start/End Into track", ControlValue::Trigger, control::In, RowCondition::any },
    { 113, "LinkGroup", "Link Group", ControlValue::Integer, control::InOut, RowCondition::drum },
    { 114, "LinkLauncher", "Link Launcher", ControlValue::Logic, control::InOut, RowCondition::drum },
    { 115, "ChokeGroup", "Choke Group", ControlValue::Integer, control::InOut, RowCondition::drum },
    { 12, "MediaVideoCategoryId", "Media VideoCategory Id", ControlValue::Integer, control::InOut, RowCondition::video },
    { 13, "MediaVideoCategory", "Media VideoCategory", ControlValue::String, control::Out, RowCondition::any },
    { 97, "VideoHue", "Video Hue", ControlValue::Normal, control::InOut, RowCondition::video },
    { 98, "VideoContrast", "Video Contrast", ControlValue::Normal, control::InOut, RowCondition::video },
    { 99, "VideoBrightness", "Video Brightness", ControlValue::Normal, control::InOut, RowCondition::video },
    { 100, "VideoSaturation", "Video Saturation", ControlValue::Normal, control::InOut, RowCondition::video },
    { 101, "VideoKeyOnOff", "Video Key On/Off", ControlValue::Logic, control::InOut, RowCondition::video },
    { 102, "VideoKeyColor", "Video Key Color", ControlValue::String, control::InOut, RowCondition::video },
    { 103, "VideoKeyColorR", "Video Key Color R", ControlValue::Normal, control::InOut, RowCondition::video },
    { 104, "VideoKeyColorG", "Video Key Color G", ControlValue::Normal, control::InOut, RowCondition::video },
    { 105, "VideoKeyColorB", "Video Key Color B", ControlValue::Normal, control::InOut, RowCondition::video },
    { 106, "VideoKeyParam1", "Video Key Param1", ControlValue::Normal, control::InOut, RowCondition::video },
    { 107, "VideoKeyParam2", "Video Key Param2", ControlValue::Normal, control::InOut, RowCondition::video },
    { 108, "VideoScale", "Video Scale", ControlValue::Normal, control::InOut, RowCondition::video },
    { 109, "VideoXPosition", "video X Position", ControlValue::Normal, control::InOut, RowCondition::video },
    { 110, "VideoYPosition", "video Y Position", ControlValue::Normal, control::InOut, RowCondition::video },
    { 116, "DeclareISFControls", "DeclareISFControls", ControlValue::String, control::Out, RowCondition::any },
    { 117, "VideoISFFloatControl1", "Video ISF Float Control 1", ControlValue::Normal, control::InOut, RowCondition::video },
    { 118, "VideoISFBoolControl1", "Video ISF Bool Control 1", ControlValue::Logic, control::InOut, RowCondition::video },
    { 119, "VideoISFFloatControl2", "Video ISF Float Control 2", ControlValue::Normal, control::InOut, RowCondition::video },
    { 120, "VideoISFBoolControl2", "Video ISF Bool Control 2", ControlValue::Logic, control::InOut, RowCondition::video },
    { 121, "VideoISFFloatControl3", "Video ISF Float Control 3", ControlValue::Normal, control::InOut, RowCondition::video },
    { 122, "VideoISFBoolControl3", "Video ISF Bool Control 3", ControlValue::Logic, control::InOut, RowCondition::video },
    { 123, "VideoISFFloatControl4", "Video ISF Float Control 4", ControlValue::Normal, control::InOut, RowCondition::video },
    { 124, "VideoISFBoolControl4", "Video ISF Bool Control 4", ControlValue::Logic, control::InOut, RowCondition::video },
};

/** What a pad of kind registers with the features, in order, with the hidden flag. */
std::vector<std::pair<ExpectedRow, bool>> expectedRegistration (int kind, const SessionFeatures& features)
{
    std::vector<std::pair<ExpectedRow, bool>> expected;
    // Filtering in table order keeps the remaining rows in registration order, so the test can
    // compare the result with the pad index by index.
    for (const auto& row : expectedPadRows)
    {
        // Rows dropped here must be missing from the pad, not merely hidden. A loop pad without
        // speed loses the three drum rows and the two speed rows, 123 - 5 = 118; a drum pad
        // without speed loses SendToDrumPad, RecordDrumPads and the two speed rows, 123 - 4 = 119.
        if ((row.condition == RowCondition::drum && kind != Pad::drumPad) || (row.condition == RowCondition::loop && kind != Pad::loopPad)
            || (row.condition == RowCondition::notDrum && kind == Pad::drumPad) || (row.condition == RowCondition::speed && ! features.speedFactor))
            continue;
        // Five rows are hidden in each variant. The 23 video rows join them when video edition is
        // off, which makes 28 hidden rows, and the number of registered rows stays the same.
        const bool hidden = row.condition == RowCondition::hidden || (row.condition == RowCondition::video && ! features.videoEdition);
        expected.emplace_back (row, hidden);
    }
    return expected;
}

// One variant of pad and features, for which the whole registration is compared with the expected
// table.
struct TableCase
{
    // Becomes the end of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* label;
    // Zero-based grid column; the test expects the address family to be this plus 6, so column 12
    // gives family 18.
    int column;
    int kind;
    // Changes hidden flags only, never the number of rows.
    bool videoEdition;
    // Adds the two speed rows, which shifts the index of the rows registered after them.
    bool speedFactor;
};

// Holds no state: the log and the harness are built inside the test, because the harness needs the
// features taken from the parameter.
class PadControlTable : public ::testing::TestWithParam<TableCase>
{
};

// Compares the count first and then each index, so a row added, removed or moved in the pad must
// be changed at the same place in expectedPadRows.
TEST_P (PadControlTable, RegistersEveryRowOfTheTableInOrder)
{
    const auto& c = GetParam();
    SessionFeatures features;
    // On in every variant; the expected rows depend on the pad kind, the video flag and the speed
    // flag, not on this one.
    features.drumming = true;
    features.videoEdition = c.videoEdition;
    features.speedFactor = c.speedFactor;
    // Declared before the harness, so it is destroyed after it and outlives the pad.
    PadStateLog log;
    // Row 2 is zero-based and is expected back as address instance 3. A row other than 0 shows
    // that the instance really follows the grid row.
    PadHarness h (c.column, c.kind, 2, features);
    h.pad.registerControls();

    const auto expected = expectedRegistration (c.kind, features);
    // Stops the test on a mismatch, because the loop runs over the pad's count and would otherwise
    // index past the end of expected.
    ASSERT_EQ (static_cast<int> (expected.size()), h.pad.getNumControls());
    for (int i = 0; i < h.pad.getNumControls(); ++i)
    {
        control::ControlDescription d;
        ASSERT_TRUE (h.pad.getControlDescription (i, d));
        // Binds by reference to the row and to the hidden flag already worked out for this
        // variant.
        const auto& [row, hidden] = expected[static_cast<size_t> (i)];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.number, d.address.getNumber().getValue());
        // The four variants use columns 0, 3, 12 and 19, which must give families 6, 9, 18 and 25.
        EXPECT_EQ (c.column + 6, d.address.getFamily().getValue());
        EXPECT_EQ (3, d.address.getInstance().getValue());
        EXPECT_EQ (juce::String (row.name), d.name);
        // Decoded explicitly as UTF-8, since the plain juce::String constructor used for the name
        // is meant for ASCII text.
        EXPECT_EQ (juce::String::fromUTF8 (row.description), d.description);
        EXPECT_EQ (row.valueType, d.valueType);
        EXPECT_EQ (row.direction, d.direction);
        EXPECT_EQ (hidden, d.hidden);
    }
}

// Expected row counts are 118 for loopPad, 120 for loopPadVideoSpeed, 119 for drumPad and 121 for
// drumPadSpeed. The lambda turns the label into the test name, so a failure names the variant and
// not just an index.
INSTANTIATE_TEST_SUITE_P (PadControlTableVariants, PadControlTable,
                          ::testing::Values (TableCase { "loopPad", 0, Pad::loopPad, false, false },
                                             TableCase { "loopPadVideoSpeed", 3, Pad::loopPad, true, true },
                                             TableCase { "drumPad", 12, Pad::drumPad, false, false },
                                             TableCase { "drumPadSpeed", 19, Pad::drumPad, false, true }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Checks the expected table itself, without a pad, so that a slip made while editing the list
// shows up here and not only as a mismatch in the variants.
TEST (PadControlTableRows, NumbersAreUniqueAndOnlyThirtyTwoIsUnused)
{
    std::set<int> numbers;
    // insert reports false in second for a number already present, so a duplicate fails with its
    // own number in the message.
    for (const auto& row : expectedPadRows)
        EXPECT_TRUE (numbers.insert (row.number).second) << row.number;
    // The numbers 1 to 124 without 32 are 123. Together with the loop below this also rules out a
    // number outside that range, as the set would then be larger.
    EXPECT_EQ (123u, numbers.size());
    // Tests both directions: 32 must be absent and each other number present. A new control takes
    // a new number and needs this bound and the count above raised together.
    for (int n = 1; n <= 124; ++n)
        EXPECT_EQ (n != 32, numbers.count (n) == 1) << n;
}

/** Records what the pad asked of the desktop. */
class RecordingPadFileActions : public quelbrane_engine::PadFileActions
{
public:
    // Stores the path and opens nothing, so the test can run on a machine without a desktop
    // session.
    void reveal (const juce::File& file) override { revealed.add (file.getFullPathName()); }
    void openWithAssociatedProgram (const juce::File& file) override { opened.add (file.getFullPathName()); }
    // Full path names in the order of the calls, one list for each kind of request; an empty list
    // means the pad asked for nothing.
    juce::StringArray revealed, opened;
};

// Tries the same actions by two routes. Commands sent through the control centre must be refused
// and leave no trace on the desktop, while a direct call of the pad's method, as the local
// interface makes it, must get through.
TEST (PadLocalOnlyControls, TheControlChainCannotRevealOrOpenFilesTheLocalUserInterfaceCan)
{
    RecordingPadFileActions desktop;
    // Declared after the recorder and so destroyed before it; the installed object is never gone
    // while the installation lasts.
    quelbrane_engine::ScopedPadFileActions installed (desktop);
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    PadHarness h (0, Pad::loopPad, 0);
    h.pad.registerControls();
    // Puts the pad behind the root of the chain, so commands given to the centre can reach it.
    // Without this link each send would fail and the refusals below would prove nothing.
    log.root.setNextControllable (&h.pad);
    h.loadLevel (temp.folder, 4096);
    // A loaded path is needed for the check to mean anything: with no media there would be nothing
    // to reveal, and the empty lists below would pass for the wrong reason.
    ASSERT_TRUE (h.pad.getMediaPath().isNotEmpty());

    // Sends one trigger along the chain and returns whether it was performed. Family 6 and
    // instance 1 address the pad at column 0, row 0.
    const auto send = [&] (int number) {
        const control::ControlAddress address (control::ControlFamily (6), control::ControlInstance (1), control::ControlSubIndex (0),
                                               control::ControlNumber (static_cast<std::uint16_t> (number)));
        return log.centre->performAction (control::ControlCommand (address, control::ControlAction (control::ControlAction::Trigger)),
                                          log.centre->getModifiers());
    };
    // The reveal and edit triggers stand in the table as In rows like others, yet the chain has to
    // refuse them.
    for (const int number : { Pad::revealMediaPathControl, Pad::revealAudioSubstituteMediaPathControl, Pad::editMediaControl })
    {
        SCOPED_TRACE (number);
        // The static rule and the behaviour of the chain are checked separately, so a control that
        // is listed as local but still performed is caught.
        EXPECT_TRUE (Pad::isLocalOnlyControl (number));
        EXPECT_FALSE (send (number));
    }
    // A false result alone would not show that nothing happened, since an action could run and
    // still report failure; the recorder settles it.
    EXPECT_TRUE (desktop.revealed.isEmpty());
    EXPECT_TRUE (desktop.opened.isEmpty());

    // A control of the same pad that names no file still goes through.
    EXPECT_FALSE (Pad::isLocalOnlyControl (Pad::resetAdsrControl));
    // Uses the same lambda, address and chain as the refused sends, which shows that those failed
    // because of their control numbers and not because the pad was out of reach.
    EXPECT_TRUE (send (Pad::resetAdsrControl));

    // Calls the pad directly, past the chain and its local-only rule.
    h.pad.revealMediaPath();
    // Must stop the test on failure, as the next line reads element 0. Exactly one entry also
    // confirms that no refused command was carried out late.
    ASSERT_EQ (1, desktop.revealed.size());
    // Passed through juce::File because the recorder stores full path names, so both sides have
    // the same form.
    EXPECT_EQ (juce::File (h.pad.getMediaPath()).getFullPathName(), desktop.revealed[0]);
    // Audio media are not editable: only generators open in another program.
    h.pad.editMedia();
    EXPECT_TRUE (desktop.opened.isEmpty());
}
// One command for the centre and the value it must cause to be posted, possibly on another control
// than the one addressed.
struct CentreActionCase
{
    const char* label;
    int number;
    control::ControlAction action;
    // Equals number where the setter posts its own value, as for transpose; for gain, quantize,
    // repeat and panning it is the companion control that carries the text.
    int postedNumber;
    // Value after limiting or formatting, which may differ from the value sent in both size and
    // type.
    ControlValue posted;
};

// Sends setters through the whole chain and looks at what is posted afterwards, so limiting and
// text formatting are covered along with the routing.
TEST (PadControlsThroughTheCentre, SettersApplyAndPostTheValueReadBack)
{
    using control::ControlAction;
    // Transpose 20 is limited and comes back as 12. Quantize -1.0 reads "GLOBAL" and no number.
    // Gain 0.25 reads "-6.0dB", about half amplitude; taken as a plain amplitude factor it would
    // be -12.0 dB, so the control value is not the factor itself. Repeat 3 is a choice that reads
    // "1/4".
    const CentreActionCase cases[] {
        { "gainText", Pad::gainControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.25)), Pad::gainStringValueControl,
          ControlValue::string ("-6.0dB") },
        { "transposeLimited", Pad::transposeControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (20)), Pad::transposeControl,
          ControlValue::integer (12) },
        { "quantizeFollowsThePack", Pad::quantizeValueControl, ControlAction (ControlAction::SetReal, ControlValue::real (-1.0)),
          Pad::quantizeValueStringControl, ControlValue::string ("GLOBAL") },
        { "repeatText", Pad::repeatFrequencyControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (3)),
          Pad::repeatFrequencyStringControl, ControlValue::string ("1/4") },
        { "panText", Pad::panningControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.25)), Pad::panningStringControl,
          ControlValue::string ("75.0% L") },
        { "tempoFollowOff", Pad::tempoFollowControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (false)), Pad::tempoFollowControl,
          ControlValue::logic (false) },
        { "muteOn", Pad::muteAudioControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true)), Pad::muteAudioControl,
          ControlValue::logic (true) },
    };
    PadStateLog log;
    // One pad serves all the cases and is not reset between them, so settings add up; each case
    // must expect a value that earlier ones do not influence.
    PadHarness h (0, Pad::loopPad, 0);
    h.pad.registerControls();
    log.finishRegistration();
    log.root.setNextControllable (&h.pad);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Drops what earlier cases posted, so the value found below must come from this command.
        // This matters for transpose, tempo and mute, whose posts are on the commanded control
        // itself.
        log.clear();
        const control::ControlAddress address (control::ControlFamily (6), control::ControlInstance (1), control::ControlSubIndex (0),
                                               control::ControlNumber (static_cast<std::uint16_t> (c.number)));
        EXPECT_TRUE (log.centre->performAction (control::ControlCommand (address, c.action), log.centre->getModifiers()));
        const auto posted = log.valuesOf (c.postedNumber, 6, 1);
        // Ends the test when nothing was posted, because back() on an empty container is
        // undefined.
        ASSERT_FALSE (posted.empty());
        // Compares the last post only: a setter may post intermediate values, but the final one is
        // what a listener is left with.
        EXPECT_EQ (c.posted, posted.back());
    }
    // Unlinks the pad while it still exists. The log was declared first and outlives the harness,
    // so its root would otherwise keep a pointer to a destroyed pad.
    log.root.setNextControllable (nullptr);
}
} // namespace pad_control_table_test
