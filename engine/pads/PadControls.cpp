// The pad's control table: what addControls registers, in registration order (the
// control number is not the order), with each row's value type, direction, visibility and
// the pad members it is bound to; and the table's own operations (selection, colour,
// the desktop actions that only the local user interface may ask for).

#include "engine/pads/Pad.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "control/values/ControlCommand.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadFileActions.h"
#include "engine/pads/PadSession.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quelbrane_engine
{
namespace pad_controls_detail
{
using control::ControlDirection;
using control::ControlValue;
using ControlFactory = core::Ref<control::Control> (*) (Pad&);

/** Which pads register a row. */
enum class PadRowCondition
{
    // The default case: registersRow makes no test for it, leaves the switch and answers true, so
    // neither the pad's kind nor the session's features matter.
    always,
    drumOnly,
    loopOnly,
    notDrum,
    speedFactorOnly
};

/** One row of the table: number, name, description, direction, hidden, condition, whether
    the row is hidden outside the video edition, and the control bound to the pad (null:
    an output the pad posts itself, registered without a control). */
struct PadControlRow
{
    // The number is the part of the control's address that names this row, so a row can move
    // within the table but should keep its number, since mappings refer to it. The table is not
    // sorted by it: 18 follows 3, and 5 stands before 4. Nothing here checks that two rows differ
    // in number.
    std::uint16_t number;
    const char* name;
    const char* description;
    ControlDirection direction;
    bool hidden;
    PadRowCondition condition;
    bool videoOnly;
    ControlFactory make;
};

// The common end of output, input, value and trigger. Control is the concrete control class, and
// the member pointers are handed to its constructor in the order given, after the pad.
template <typename Control, typename... Methods>
core::Ref<control::Control> bind (Pad& pad, Methods... methods)
{
    // The new object goes straight into a Ref, so no raw pointer to it is left for a caller to
    // release.
    return core::Ref<control::Control> (new Control (pad, methods...));
}

/** A control bound to one getter, one setter, or both. */
template <typename Control, auto getter>
core::Ref<control::Control> output (Pad& pad)
{
    // The getter is a template argument and not a captured value, so each instantiation is a plain
    // function with no state. That is what lets its address be stored in a row as a
    // ControlFactory, which a capturing lambda could not do.
    return bind<Control> (pad, getter);
}

// For rows that take a value but report none, such as 34 (a normal value) and 86 (an integer). A
// row that takes no value at all uses trigger instead.
template <typename Control, auto setter>
core::Ref<control::Control> input (Pad& pad)
{
    // The chosen Control class fixes the value type, so it has to match the parameter of the
    // setter: NormalIn goes with playAndVolume, IntegerIn with sendToDrumPad.
    return bind<Control> (pad, setter);
}

// For two-way rows. Row 35, for example, reads through Pad::getVolume and writes through
// Pad::setVolume, both reached from the one control object.
template <typename Control, auto getter, auto setter>
core::Ref<control::Control> value (Pad& pad)
{
    // The getter goes before the setter, as in the table rows. The two have different signatures,
    // so the order is part of what the control's constructor expects.
    return bind<Control> (pad, getter, setter);
}

/** A string output whose state is the pad's cached text of its number. */
class PadCachedStringOutput : public control::StringOutputControl
{
public:
    // Control is initialised here by name although it is not the direct base: it is a virtual
    // base, and C++ leaves the construction of a virtual base to the most derived class. The value
    // type String is therefore set at this place and not in StringOutputControl.
    PadCachedStringOutput (Pad& owner, int controlNumber) : Control (ControlValue::String), pad (owner), number (controlNumber) {}
    // The text is asked of the pad at each call and no copy is kept here, so the control reports
    // whatever the pad's cache holds at that moment.
    juce::String getString() override { return pad.getCachedString (number); }

private:
    // A plain reference that does not keep the pad alive: the pad has to outlive the control.
    Pad& pad;
    // The key into the pad's text cache. It is passed in separately from the number the control is
    // registered under, and the two have to agree.
    const int number;
};

/** The same with a setter of the pad. */
class PadCachedStringValue : public control::StringValueControl
{
public:
    using Setter = void (Pad::*) (const juce::String&);
    // The setter has to be a non-const Pad member that takes the text by const reference and
    // returns nothing. The value type is set on the virtual base here too, for the same reason as
    // in the output class.
    PadCachedStringValue (Pad& owner, int controlNumber, Setter setterMethod)
        : Control (ControlValue::String), pad (owner), number (controlNumber), setter (setterMethod)
    {
    }
    // Nothing is stored in the control. The text goes to the pad's setter, and getString shows the
    // change only once the pad has updated its cached text for this number.
    void setString (const juce::String& text) override { (pad.*setter) (text); }
    juce::String getString() override { return pad.getCachedString (number); }

private:
    // Not owned, and used by both the setter and the getter, so the control must not be used after
    // the pad is gone.
    Pad& pad;
    // Used for reading only; the write path goes through the setter and does not pass the number
    // on.
    const int number;
    const Setter setter;
};

// The template argument repeats the number at the start of the row, as in row 3 with
// cachedString<3>. The compiler does not compare the two: with cachedString<4> in row 3, the
// control would still register, but it would report the text of number 4.
template <int number>
core::Ref<control::Control> cachedString (Pad& pad)
{
    return core::Ref<control::Control> (new PadCachedStringOutput (pad, number));
}

// Takes the cache number and the setter together, as in row 5 with Pad::setMediaName. The number
// has to repeat the row's own number, as for cachedString; only reading depends on it.
template <int number, void (Pad::*setter) (const juce::String&)>
core::Ref<control::Control> cachedStringValue (Pad& pad)
{
    return core::Ref<control::Control> (new PadCachedStringValue (pad, number, setter));
}

/** A row whose behaviour lives in a part of the program not built yet (the track
    analysis of the pack library): its address, name, type and direction exist for
    mappings and skins, but it takes no action and reports no value. */
template <std::int32_t type>
core::Ref<control::Control> addressOnly (Pad&)
{
    // The pad is not used, so the control has no way to reach it. This differs from a null
    // factory: a control object of the given type exists and is registered with the row's
    // direction. Row 46 is the one that uses it, with the Trigger type.
    return core::Ref<control::Control> (new control::Control (type));
}

using control::In;
using control::InOut;
using control::Out;
using control::IntegerMethodInputControl;
using control::IntegerMethodOutputControl;
using control::IntegerMethodValueControl;
using control::LogicMethodOutputControl;
using control::LogicMethodValueControl;
using control::NormalMethodInputControl;
using control::NormalMethodOutputControl;
using control::NormalMethodValueControl;
using control::RealMethodValueControl;
using control::StringMethodOutputControl;
using control::StringMethodValueControl;
using control::TriggerMethodInputControl;
// Short names for the condition column of the table. They have to be declared before
// padControlRows, which uses them unqualified.
constexpr auto always = PadRowCondition::always;
constexpr auto drumOnly = PadRowCondition::drumOnly;
constexpr auto loopOnly = PadRowCondition::loopOnly;
constexpr auto notDrum = PadRowCondition::notDrum;
// The one short name that differs from its enumerator: it stands for speedFactorOnly and is used
// by rows 51 and 52.
constexpr auto speedOnly = PadRowCondition::speedFactorOnly;

// The parameter type is spelled out, so only a non-const Pad method with no arguments and no
// result fits. A getter or a setter put here by mistake does not compile.
template <void (Pad::*method)()>
core::Ref<control::Control> trigger (Pad& pad)
{
    return bind<TriggerMethodInputControl<Pad>> (pad, method);
}

using LogicOut = LogicMethodOutputControl<Pad>;
using LogicValue = LogicMethodValueControl<Pad>;
using IntegerOut = IntegerMethodOutputControl<Pad>;
using IntegerIn = IntegerMethodInputControl<Pad>;
using IntegerValue = IntegerMethodValueControl<Pad>;
using NormalIn = NormalMethodInputControl<Pad>;
using NormalOut = NormalMethodOutputControl<Pad>;
using NormalValue = NormalMethodValueControl<Pad>;
using RealValue = RealMethodValueControl<Pad>;
using StringOut = StringMethodOutputControl<Pad>;
using StringValue = StringMethodValueControl<Pad>;

// clang-format off
const std::array padControlRows {
    PadControlRow { 1, "MediaPath", "Media Path", InOut, false, always, false, &value<StringValue, &Pad::getMediaPathText, &Pad::setMediaPathFromControl> },
    PadControlRow { 2, "MediaId", "Media ID", InOut, false, always, false, &value<StringValue, &Pad::getMediaId, &Pad::setMediaId> },
    PadControlRow { 3, "AudioSubstituteMediaPath", "Audio Substitute MediaPath", Out, false, always, false, &cachedString<3> },
    PadControlRow { 18, "RevealMediaPath", "Reveal Media Path", In, true, always, false, &trigger<&Pad::revealMediaPath> },
    PadControlRow { 19, "RevealAudioSubstituteMediaPath", "Reveal Audio Substitute Media Path", In, true, always, false, &trigger<&Pad::revealAudioSubstitutePath> },
    PadControlRow { 20, "IsMediaEditable", "Is Media Editable", Out, false, always, false, &output<LogicOut, &Pad::isMediaEditable> },
    PadControlRow { 21, "EditMedia", "Edit Media", In, false, always, false, &trigger<&Pad::editMedia> },
    PadControlRow { 23, "ReloadMedia", "Reload Media", In, true, always, false, &trigger<&Pad::reloadMedia> },
    PadControlRow { 5, "MediaName", "Media Name", InOut, false, always, false, &cachedStringValue<5, &Pad::setMediaName> },
    PadControlRow { 4, "AudioSubstituteMediaName", "Audio Substitute Media Name", Out, false, always, false, &cachedString<4> },
    PadControlRow { 6, "MediaBeatsCount", "Media Beats Count", InOut, false, always, false, &value<IntegerValue, &Pad::getMediaBeatsCount, &Pad::setMediaBeatsCount> },
    PadControlRow { 7, "MediaBpm", "Media BPM", InOut, false, always, false, &value<RealValue, &Pad::getMediaBpm, &Pad::setMediaBpm> },
    PadControlRow { 9, "MediaKey", "Media Key", InOut, false, always, false, &cachedStringValue<9, &Pad::setMediaKey> },
    PadControlRow { 17, "MediaVideoResolution", "Media Video Resolution (width)x(height)", Out, false, always, false, &cachedString<17> },
    PadControlRow { 10, "MediaInstrumentId", "Media Instrument Id", InOut, false, always, false, &value<IntegerValue, &Pad::getMediaInstrumentId, &Pad::setMediaInstrumentId> },
    PadControlRow { 11, "MediaInstrument", "Media Instrument", Out, false, always, false, &cachedString<11> },
    PadControlRow { 14, "MediaSampleTypeId", "Media Sample Type Id", InOut, false, always, false, &value<IntegerValue, &Pad::getMediaSampleTypeId, &Pad::setMediaSampleTypeId> },
    PadControlRow { 8, "MediaTypeId", "Media Type Id", Out, false, always, false, &output<IntegerOut, &Pad::getMediaTypeId> },
    PadControlRow { 15, "MediaDuration", "Media Duration", Out, false, always, false, &output<StringOut, &Pad::getMediaDuration> },
    PadControlRow { 16, "MediaLoading", "Media Loading", Out, false, always, false, &output<LogicOut, &Pad::isMediaLoading> },
    PadControlRow { 22, "HasAudioSubstitute", "Has an Audio Substitute", Out, false, always, false, &output<LogicOut, &Pad::hasAudioSubstitute> },
    PadControlRow { 49, "PlayingPackTrackId", "Playing Pack Track Id", Out, false, always, false, &output<StringOut, &Pad::getPlayingPackTrackId> },
    PadControlRow { 50, "TempoFollow", "Follow Tempo", InOut, false, always, false, &value<LogicValue, &Pad::getTempoFollow, &Pad::setTempoFollow> },
    PadControlRow { 53, "TimeStretch", "Use TimeStretching (deprecated)", InOut, true, always, false, &value<LogicValue, &Pad::getTimeStretch, &Pad::setTimeStretch> },
    PadControlRow { 51, "SpeedFactor", "Speed Factor", InOut, false, speedOnly, false, &value<NormalValue, &Pad::getSpeedFactorControl, &Pad::setSpeedFactorControl> },
    PadControlRow { 52, "SpeedFactorValue", "Speed Factor Value", Out, false, speedOnly, false, &output<StringOut, &Pad::getSpeedFactorValue> },
    PadControlRow { 48, "PlayingTrackId", "Playing Track Id", Out, false, always, false, &output<StringOut, &Pad::getPlayingTrackId> },
    PadControlRow { 24, "Unload", "Unload", In, false, always, false, &trigger<&Pad::unloadFromPack> },
    PadControlRow { 25, "UnloadWithoutRemovingFromPack", "Unload Without Removing FromPack", In, true, always, false, &trigger<&Pad::unloadKeepingPack> },
    PadControlRow { 26, "UnloadAudioSubstitute", "Unload Audio Substitute", In, false, always, false, &trigger<&Pad::unloadAudioSubstitute> },
    PadControlRow { 27, "State", "State", InOut, false, always, false, &value<LogicValue, &Pad::getState, &Pad::setState> },
    PadControlRow { 33, "Play", "Play", InOut, false, always, false, &value<LogicValue, &Pad::getPlay, &Pad::setPlay> },
    PadControlRow { 29, "PadState", "PadState as 0:Empty, 1:Loaded, 2:Quantize, 3:Playing", Out, false, always, false, &output<IntegerOut, &Pad::getPadState> },
    PadControlRow { 30, "PadColorState", "Pad Color as 0:Empty, 1:Playing, 2:blue, 3:light blue...", Out, false, always, false, &output<IntegerOut, &Pad::getPadColorState> },
    PadControlRow { 31, "Select", "Select Pad", In, false, always, false, &trigger<&Pad::select> },
    PadControlRow { 28, "DirectPlayState", "Play Direct Without Quantize or Play Mode", InOut, false, always, false, &value<LogicValue, &Pad::getDirectPlayState, &Pad::setDirectPlayState> },
    PadControlRow { 34, "PlayAndVolume", "Play and Volume (velocity)", In, false, always, false, &input<NormalIn, &Pad::playAndVolume> },
    PadControlRow { 35, "Volume", "Volume", InOut, false, always, false, &value<NormalValue, &Pad::getVolume, &Pad::setVolume> },
    PadControlRow { 36, "MuteAudio", "Mute Audio", InOut, false, always, false, &value<LogicValue, &Pad::getMuteAudio, &Pad::setMuteAudio> },
    PadControlRow { 37, "Pressed", "Pressed", Out, false, always, false, &output<LogicOut, &Pad::getPressed> },
    PadControlRow { 38, "NormalPlay", "Play With Velocity", InOut, false, always, false, &value<NormalValue, &Pad::getNormalPlay, &Pad::setNormalPlay> },
    PadControlRow { 39, "PlayPause", "Play / Pause", InOut, false, always, false, &value<LogicValue, &Pad::getPlayPause, &Pad::setPlayPause> },
    PadControlRow { 40, "PlayModeId", "Play Mode Id", InOut, false, always, false, &value<IntegerValue, &Pad::getPlayModeIdControl, &Pad::setPlayModeIdControl> },
    PadControlRow { 44, "ColorId", "Color Id", InOut, false, always, false, &value<IntegerValue, &Pad::getColorId, &Pad::setColorId> },
    PadControlRow { 47, "ArtworkThumbPath", "", Out, false, always, false, &cachedString<47> },
    PadControlRow { 45, "ArtworkPath", "", InOut, false, always, false, &cachedStringValue<45, &Pad::setArtworkPathFromControl> },
    PadControlRow { 46, "ResetArtwork", "Reset Artwork", In, false, always, false, &addressOnly<ControlValue::Trigger> },
    PadControlRow { 41, "MediaProgress", "MediaProgress", InOut, false, always, false, &value<NormalValue, &Pad::getMediaProgress, &Pad::setMediaProgress> },
    PadControlRow { 42, "BeatProgress", "BeatProgress", Out, false, always, false, &output<NormalOut, &Pad::getBeatProgress> },
    PadControlRow { 43, "PlayPosition", "Current Play Position", Out, false, always, false, &output<StringOut, &Pad::getPlayPosition> },
    PadControlRow { 55, "QuantizeValueString", "Quantize Value String", Out, false, always, false, &output<StringOut, &Pad::getQuantizeValueString> },
    PadControlRow { 54, "QuantizeValue", "Quantize Value", InOut, false, always, false, &value<RealValue, &Pad::getQuantizeValue, &Pad::setQuantizeValue> },
    PadControlRow { 56, "QuantizePending", "Quantized action is pending", Out, false, always, false, &output<LogicOut, &Pad::isQuantizePending> },
    PadControlRow { 57, "StartPosition", "Normal Start Position", InOut, false, always, false, &value<NormalValue, &Pad::getStartPosition, &Pad::setStartPosition> },
    PadControlRow { 58, "EndPosition", "Normal End Position", InOut, false, always, false, &value<NormalValue, &Pad::getEndPosition, &Pad::setEndPosition> },
    PadControlRow { 59, "AttackControl", "AttackControl", InOut, false, always, false, &value<NormalValue, &Pad::getAttackControl, &Pad::setAttackControl> },
    PadControlRow { 60, "DecayControl", "DecayControl", InOut, false, always, false, &value<NormalValue, &Pad::getDecayControl, &Pad::setDecayControl> },
    PadControlRow { 61, "SustainControl", "SustainControl", InOut, false, always, false, &value<NormalValue, &Pad::getSustainControl, &Pad::setSustainControl> },
    PadControlRow { 62, "ReleaseControl", "ReleaseControl", InOut, false, always, false, &value<NormalValue, &Pad::getReleaseControl, &Pad::setReleaseControl> },
    PadControlRow { 63, "ResetADSR", "Reset ADSR", In, false, always, false, &trigger<&Pad::resetAdsr> },
    PadControlRow { 64, "Gain", "Gain", InOut, false, always, false, &value<NormalValue, &Pad::getGain, &Pad::setGain> },
    PadControlRow { 65, "GainStringValue", "Gain String Value", Out, false, always, false, &output<StringOut, &Pad::getGainStringValue> },
    PadControlRow { 67, "Panning", "Panning", InOut, false, always, false, &value<NormalValue, &Pad::getPanning, &Pad::setPanning> },
    PadControlRow { 68, "PanningString", "Pan String Value", Out, false, always, false, &output<StringOut, &Pad::getPanningString> },
    PadControlRow { 66, "Reverse", "Reverse", InOut, false, always, false, &value<LogicValue, &Pad::getReverse, &Pad::setReverse> },
    PadControlRow { 69, "RepeatFrequency", "Repeat Frequency", InOut, false, always, false, &value<IntegerValue, &Pad::getRepeatFrequency, &Pad::setRepeatFrequency> },
    PadControlRow { 70, "RepeatFrequencyString", "Repeat Frequency String", Out, false, always, false, &output<StringOut, &Pad::getRepeatFrequencyString> },
    PadControlRow { 71, "Transpose", "Transpose In Semitones", InOut, false, always, false, &value<IntegerValue, &Pad::getTranspose, &Pad::setTranspose> },
    PadControlRow { 72, "PlayDenied", "Play Denied", Out, false, always, false, nullptr },
    PadControlRow { 73, "FocusChangeDenied", "Focus Change Denied", Out, false, always, false, nullptr },
    PadControlRow { 74, "Record", "Record", InOut, false, always, false, &value<LogicValue, &Pad::getRecord, &Pad::setRecord> },
    PadControlRow { 75, "RecordDrumPads", "Record Drumming Pads", InOut, false, notDrum, false, &value<LogicValue, &Pad::getRecordDrumPads, &Pad::setRecordDrumPads> },
    PadControlRow { 76, "RecordWait", "Quantized Wait For Recording", Out, false, always, false, &output<LogicOut, &Pad::getRecordWait> },
    PadControlRow { 77, "Overdub", "Record Overdub", InOut, false, always, false, &value<LogicValue, &Pad::getOverdub, &Pad::setOverdub> },
    PadControlRow { 79, "RecordLengthString", "Record Length String", Out, false, always, false, &cachedString<79> },
    PadControlRow { 78, "RecordLength", "Record Length", InOut, false, always, false, &value<IntegerValue, &Pad::getRecordLengthIndex, &Pad::setRecordLengthIndex> },
    PadControlRow { 80, "RecordEventsUndo", "Record Events Undo", In, false, always, false, &trigger<&Pad::undoRecordEvents> },
    PadControlRow { 81, "RecordEventsUndoPossible", "Record Events Undo Possible", Out, false, always, false, &output<LogicOut, &Pad::getRecordEventsUndoPossible> },
    PadControlRow { 82, "RecordEventsClear", "Record Events Clear", In, false, always, false, &trigger<&Pad::clearRecordEvents> },
    PadControlRow { 83, "RecordEventsClearPossible", "Record Events Clear Possible", Out, false, always, false, &output<LogicOut, &Pad::getRecordEventsClearPossible> },
    PadControlRow { 84, "RecordProgress", "Record Progress", Out, false, always, false, &output<NormalOut, &Pad::getRecordProgress> },
    PadControlRow { 85, "RecordBeatCountDown", "Record Start Beat Count Down", Out, false, always, false, &output<IntegerOut, &Pad::getRecordBeatCountDown> },
    PadControlRow { 86, "SendToDrumPad", "Send To Drum Pad", In, false, loopOnly, false, &input<IntegerIn, &Pad::sendToDrumPad> },
    PadControlRow { 87, "ReplaySequenceQuantizeValue", "Quantize Value For Sequence Replay", InOut, false, always, false, &value<RealValue, &Pad::getReplaySequenceQuantizeValue, &Pad::setReplaySequenceQuantizeValue> },
    PadControlRow { 88, "DropBpm", "Drop Sample BPM", In, false, always, false, &trigger<&Pad::dropBpm> },
    PadControlRow { 89, "CalcBpm", "Calculate Sample BPM from Loop", In, false, always, false, &trigger<&Pad::calcBpm> },
    PadControlRow { 90, "ToggleBpm", "Drop or calculate BPM from Loop", In, false, always, false, &trigger<&Pad::toggleBpm> },
    PadControlRow { 91, "DoubleBpm", "Double Sample BPM", In, false, always, false, &trigger<&Pad::doubleBpm> },
    PadControlRow { 92, "DoubleBpmEnabled", "Double BPM is enabled", Out, false, always, false, &output<LogicOut, &Pad::isDoubleBpmEnabled> },
    PadControlRow { 93, "HalveBpm", "Halve Sample BPM", In, false, always, false, &trigger<&Pad::halveBpm> },
    PadControlRow { 94, "HalveBpmEnabled", "Halve BPM is enabled", Out, false, always, false, &output<LogicOut, &Pad::isHalveBpmEnabled> },
    PadControlRow { 95, "MixerChannel", "Mixer Channel", InOut, false, always, false, &value<IntegerValue, &Pad::getChannelRoute, &Pad::setDrumMixerChannel> },
    PadControlRow { 96, "ChannelRoute", "Channel Route", Out, false, always, false, &output<IntegerOut, &Pad::getChannelRoute> },
    PadControlRow { 111, "ResetADSRFromTrack", "Reset ADSR+Start/End from track", In, false, always, false, &trigger<&Pad::resetAdsrFromTrack> },
    PadControlRow { 112, "FlattenADSRIntoTrack", "Flatten ADSR+Start/End Into track", In, false, always, false, &trigger<&Pad::flattenAdsrIntoTrack> },
    PadControlRow { 113, "LinkGroup", "Link Group", InOut, false, drumOnly, false, &value<IntegerValue, &Pad::getLinkGroupControl, &Pad::setLinkGroup> },
    PadControlRow { 114, "LinkLauncher", "Link Launcher", InOut, false, drumOnly, false, &value<LogicValue, &Pad::getLinkLauncherControl, &Pad::setLinkLauncher> },
    PadControlRow { 115, "ChokeGroup", "Choke Group", InOut, false, drumOnly, false, &value<IntegerValue, &Pad::getChokeGroupControl, &Pad::setChokeGroup> },
    PadControlRow { 12, "MediaVideoCategoryId", "Media VideoCategory Id", InOut, false, always, true, &value<IntegerValue, &Pad::getMediaVideoCategoryId, &Pad::setMediaVideoCategoryId> },
    PadControlRow { 13, "MediaVideoCategory", "Media VideoCategory", Out, false, always, false, &cachedString<13> },
    PadControlRow { 97, "VideoHue", "Video Hue", InOut, false, always, true, &value<NormalValue, &Pad::getVideoHue, &Pad::setVideoHue> },
    PadControlRow { 98, "VideoContrast", "Video Contrast", InOut, false, always, true, &value<NormalValue, &Pad::getVideoContrast, &Pad::setVideoContrast> },
    PadControlRow { 99, "VideoBrightness", "Video Brightness", InOut, false, always, true, &value<NormalValue, &Pad::getVideoBrightness, &Pad::setVideoBrightness> },
    PadControlRow { 100, "VideoSaturation", "Video Saturation", InOut, false, always, true, &value<NormalValue, &Pad::getVideoSaturation, &Pad::setVideoSaturation> },
    PadControlRow { 101, "VideoKeyOnOff", "Video Key On/Off", InOut, false, always, true, &value<LogicValue, &Pad::getVideoKeyOnOff, &Pad::setVideoKeyOnOff> },
    PadControlRow { 102, "VideoKeyColor", "Video Key Color", InOut, false, always, true, &value<StringValue, &Pad::getVideoKeyColor, &Pad::setVideoKeyColor> },
    PadControlRow { 103, "VideoKeyColorR", "Video Key Color R", InOut, false, always, true, &value<NormalValue, &Pad::getVideoKeyColorR, &Pad::setVideoKeyColorR> },
    PadControlRow { 104, "VideoKeyColorG", "Video Key Color G", InOut, false, always, true, &value<NormalValue, &Pad::getVideoKeyColorG, &Pad::setVideoKeyColorG> },
    PadControlRow { 105, "VideoKeyColorB", "Video Key Color B", InOut, false, always, true, &value<NormalValue, &Pad::getVideoKeyColorB, &Pad::setVideoKeyColorB> },
    PadControlRow { 106, "VideoKeyParam1", "Video Key Param1", InOut, false, always, true, &value<NormalValue, &Pad::getVideoKeyParam1, &Pad::setVideoKeyParam1> },
    PadControlRow { 107, "VideoKeyParam2", "Video Key Param2", InOut, false, always, true, &value<NormalValue, &Pad::getVideoKeyParam2, &Pad::setVideoKeyParam2> },
    PadControlRow { 108, "VideoScale", "Video Scale", InOut, false, always, true, &value<NormalValue, &Pad::getVideoScale, &Pad::setVideoScale> },
    PadControlRow { 109, "VideoXPosition", "video X Position", InOut, false, always, true, &value<NormalValue, &Pad::getVideoXPosition, &Pad::setVideoXPosition> },
    PadControlRow { 110, "VideoYPosition", "video Y Position", InOut, false, always, true, &value<NormalValue, &Pad::getVideoYPosition, &Pad::setVideoYPosition> },
    PadControlRow { 116, "DeclareISFControls", "DeclareISFControls", Out, false, always, false, &output<StringOut, &Pad::getIsfDeclarationsText> },
    PadControlRow { 117, "VideoISFFloatControl1", "Video ISF Float Control 1", InOut, false, always, true, &value<NormalValue, &Pad::getIsfFloatAt<1>, &Pad::setIsfFloatAt<1>> },
    PadControlRow { 118, "VideoISFBoolControl1", "Video ISF Bool Control 1", InOut, false, always, true, &value<LogicValue, &Pad::getIsfBoolAt<1>, &Pad::setIsfBoolAt<1>> },
    PadControlRow { 119, "VideoISFFloatControl2", "Video ISF Float Control 2", InOut, false, always, true, &value<NormalValue, &Pad::getIsfFloatAt<2>, &Pad::setIsfFloatAt<2>> },
    PadControlRow { 120, "VideoISFBoolControl2", "Video ISF Bool Control 2", InOut, false, always, true, &value<LogicValue, &Pad::getIsfBoolAt<2>, &Pad::setIsfBoolAt<2>> },
    PadControlRow { 121, "VideoISFFloatControl3", "Video ISF Float Control 3", InOut, false, always, true, &value<NormalValue, &Pad::getIsfFloatAt<3>, &Pad::setIsfFloatAt<3>> },
    PadControlRow { 122, "VideoISFBoolControl3", "Video ISF Bool Control 3", InOut, false, always, true, &value<LogicValue, &Pad::getIsfBoolAt<3>, &Pad::setIsfBoolAt<3>> },
    PadControlRow { 123, "VideoISFFloatControl4", "Video ISF Float Control 4", InOut, false, always, true, &value<NormalValue, &Pad::getIsfFloatAt<4>, &Pad::setIsfFloatAt<4>> },
    PadControlRow { 124, "VideoISFBoolControl4", "Video ISF Bool Control 4", InOut, false, always, true, &value<LogicValue, &Pad::getIsfBoolAt<4>, &Pad::setIsfBoolAt<4>> },
};
// clang-format on

bool registersRow (const PadControlRow& row, int kind, const SessionFeatures& features)
{
    // Decides from the pad's kind and the session's features alone, so the answer is the same for
    // two pads of one kind in the same session.
    switch (row.condition)
    {
        // Used by the link group, link launcher and choke group rows. Their setters test the kind
        // again, since they can also be called directly and not through a control.
        case PadRowCondition::drumOnly: return kind == Pad::drumPad;
        case PadRowCondition::loopOnly: return kind == Pad::loopPad;
        // Wider than loopOnly: a pad of any kind other than drumPad gets the row. Row 75
        // (RecordDrumPads) uses this, while row 86 (SendToDrumPad) asks for a loopPad.
        case PadRowCondition::notDrum: return kind != Pad::drumPad;
        // The pad's kind plays no part here; the session's feature flag alone decides whether rows
        // 51 and 52 exist.
        case PadRowCondition::speedFactorOnly: return features.speedFactor;
        case PadRowCondition::always: break;
    }
    // Reached by the rows marked always, which break out of the switch.
    return true;
}
} // namespace pad_controls_detail

// Walks the table once and registers the rows that apply to this pad. The pad's kind has to be
// settled before the call, because conditions are tested here and not again later: a change of
// kind or features afterwards neither adds nor removes a control. The factories receive this pad
// by reference, so the controls are tied to it.
void Pad::addControls()
{
    using namespace pad_controls_detail;
    const auto& features = session.getFeatures();
    for (const auto& entry : padControlRows)
    {
        // A row that does not apply is left out altogether, so its number has no control on this
        // pad. That is stronger than hidden, where the control exists.
        if (! registersRow (entry, kind, features))
            continue;
        // Outside the video edition a video row is still registered, only hidden, so its address
        // stays in place. Row 97 is hidden when videoEdition is false and shown when it is true;
        // row 18 is hidden in both cases because its own flag is set.
        const bool hidden = entry.hidden || (entry.videoOnly && ! features.videoEdition);
        // A null factory must be tested before it is called. Rows 72 and 73 take this branch: they
        // have an address and a name but no control object to read from, and the row's direction
        // is not passed on.
        const control::ControlNumber number (entry.number);
        if (entry.make == nullptr)
            registerControlWithoutTarget (number, entry.name, entry.description, hidden);
        else
            registerControl (entry.make (*this), number, entry.name, entry.description, entry.direction, hidden);
    }
}

//==============================================================================
void Pad::select()
{
    // A negative row means there is no grid position to focus, so the request is dropped, on
    // whichever thread it arrives.
    if (row < 0)
        return;
    // The focused pads are the message thread's; from another thread the relay focuses.
    if (isOnMessageThread())
        session.focusPadNow (column + 1, row + 1);
    else
        focusPending.store (true);
}

// Clamps the volume, stores it, passes it to the processor and posts the output, in that order.
// With no processor the value is still kept and posted. It makes no writeRow call, unlike the link
// and choke setters below.
void Pad::setVolume (double value)
{
    // Out-of-range requests are pulled to the nearest end and not refused: 1.4 becomes 1.0 and
    // -0.2 becomes 0.0.
    const double clamped = std::clamp (value, 0.0, 1.0);
    // A request that matches the stored volume ends here, so a controller that sends back the
    // value it was just given does not set off another post. The comparison is with the stored
    // volume, not with the last request, so a run of tiny steps still takes effect once their sum
    // exceeds the tolerance.
    if (std::abs (clamped - volume.load()) <= sameValueTolerance)
        return;
    // Stored before the post below, which reads the member again and so reports the value the pad
    // holds at that moment.
    volume.store (clamped);
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::volumeParameter, static_cast<float> (clamped), false);
    sendOutputValue (volumeControl, control::ControlValue::normal (volume.load()));
}

// Only a drum pad has a link group. A real change is written to the database row and posted; a
// repeated value does neither.
void Pad::setLinkGroup (std::int32_t group)
{
    // The kind is tested first, so on another pad the exchange never runs and the member stays
    // untouched. The exchange stores the new group and returns the old one: going from 0 to 2
    // returns 0, which differs, so the method goes on; sending 2 again returns 2 and stops. If two
    // threads set the same new group at once, only one of them sees a difference and goes on.
    if (kind != drumPad || linkGroup.exchange (group) == group)
        return;
    // The member already holds the new group when the write is asked for. The argument names the
    // field concerned, so it has to match the member that changed.
    writeRow (rowWriteLinkGroup);
    sendOutputValue (linkGroupControl, control::ControlValue::integer (group));
}

// The same steps as setLinkGroup, for an on/off value.
void Pad::setLinkLauncher (bool on)
{
    // Setting and comparing are one atomic step, so no other thread can slip a change in between
    // the test and the store.
    if (kind != drumPad || linkLauncher.exchange (on) == on)
        return;
    writeRow (rowWriteLinkLauncher);
    sendOutputValue (linkLauncherControl, control::ControlValue::logic (on));
}

// Like setLinkGroup, with its own member, row field and output. All three have to change together
// if the method is copied for another setting.
void Pad::setChokeGroup (std::int32_t group)
{
    // The group is stored as it comes, with no range check here; only a pad of another kind or an
    // unchanged value stops the method.
    if (kind != drumPad || chokeGroup.exchange (group) == group)
        return;
    writeRow (rowWriteChokeGroup);
    sendOutputValue (chokeGroupControl, control::ControlValue::integer (group));
}

//==============================================================================
bool Pad::isLocalOnlyControl (int number) noexcept
{
    // The list handleAction consults. A new control that opens a file browser or another program
    // has to be added here, or a command sent to its address would run it.
    return number == revealMediaPathControl || number == revealAudioSubstituteMediaPathControl || number == editMediaControl;
}

bool Pad::handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers)
{
    // A command names no origin: a file browser or another program is opened only from the
    // local user interface, which calls the members itself.
    if (command.getAddress().getSpace() == control::ControlAddress::Control
        && isLocalOnlyControl (static_cast<int> (command.getAddress().getNumber().getValue())))
        return false;
    // Reached by the other control numbers and by addresses outside the Control space, which are
    // not compared with the list.
    return control::Controlled::handleAction (command, modifiers);
}

void Pad::revealMediaPath()
{
    jassert (isOnMessageThread());
    // The stored path may hold doubled backslashes, which are reduced to single ones before the
    // test: C:\\Loops\\a.wav becomes C:\Loops\a.wav. An empty or relative text ends the call,
    // since juce::File expects an absolute path.
    if (mediaPath.isEmpty() || ! juce::File::isAbsolutePath (mediaPath.replace ("\\\\", "\\")))
        return;
    // The same replacement as in the test, so the path that is opened is the one that was checked.
    PadFileActions::getCurrent().reveal (juce::File (mediaPath.replace ("\\\\", "\\")));
}

void Pad::revealAudioSubstitutePath()
{
    jassert (isOnMessageThread());
    // Taken from the pad's text cache, the same source the cachedString rows report from, and not
    // from a member of its own. Unlike the media path, it is used without any replacement.
    const auto path = getCachedString (audioSubstituteMediaPathControl);
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    PadFileActions::getCurrent().reveal (juce::File (path));
}

void Pad::editMedia()
{
    jassert (isOnMessageThread());
    // The null test on the track row protects the getFile call below; a pad with no track has
    // nothing to open.
    if (! isMediaEditable() || trackRow == nullptr)
        return;
    const auto file = trackRow->getFile();
    // The tests run from cheap to costly, and the disk is asked last. A missing file or a folder
    // fails existsAsFile, so neither is handed to the associated program.
    if (file.isNotEmpty() && juce::File::isAbsolutePath (file) && juce::File (file).existsAsFile())
        PadFileActions::getCurrent().openWithAssociatedProgram (juce::File (file));
}

// The pad keeps no colour of its own here: it passes the request to its mixer channel and then
// posts what the column shows. A pad without a channel ignores the request.
void Pad::setColorId (std::int32_t colorId)
{
    // When the setting has been handed off, nothing more is done in this call. The conversion
    // loses nothing, since a double holds any 32-bit integer exactly.
    if (handOffSetting (colorIdControl, static_cast<double> (colorId)))
        return;
    // A negative index means the pad has no mixer channel, so there is no address to send the
    // colour to and nothing is posted.
    const int channel = session.getMixerChannelOfPad (*this);
    if (channel < 0)
        return;
    // The colour belongs to the mixer channel (family 2, "ColorId" 11): the pad asks it
    // through the control centre, as any other controller would.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
    {
        // The session counts channels from 0 and control instances count from 1, so channel 0 is
        // addressed as instance 1 and channel 3 as instance 4.
        const control::ControlAddress channelColour (control::ControlFamily (2), control::ControlInstance (static_cast<std::uint8_t> (channel + 1)),
                                                     control::ControlSubIndex (0), control::ControlNumber (11));
        centre->performAction (control::ControlCommand (channelColour, control::ControlAction (control::ControlAction::SetInteger,
                                                                                               control::ControlValue::integer (colorId))),
                               centre->getModifiers());
    }
    // Posts the colour read back from the column and not the requested one, so controllers show
    // the colour in force even when the channel did not take the request or no control centre
    // exists.
    sendOutputValue (colorIdControl, control::ControlValue::integer (getColorId()));
    sendOutputValue (padColorStateControl, control::ControlValue::integer (getPadColorState()));
}

// Reads the column's colour, which is why setColorId can use it to check what its request led to.
std::int32_t Pad::getColorId() const
{
    return getColumnColorId();
}

// The zero-based channel index, negative when the pad has no channel. Rows 95 and 96 both report
// it; only 95 can also change it, through setDrumMixerChannel.
std::int32_t Pad::getChannelRoute() const
{
    return session.getMixerChannelOfPad (*this);
}

// A pad without a sequencer has nothing to undo and answers false, so the output can be read
// before one exists.
bool Pad::getRecordEventsUndoPossible() const
{
    return sequencer != nullptr && sequencer->canUndo();
}

bool Pad::getRecordEventsClearPossible() const
{
    // Counts the events of the take, so a sequencer with an empty take answers false, the same as
    // no sequencer.
    return sequencer != nullptr && sequencer->getNumTakeEvents() > 0;
}

// The progress of whichever recording is running: the sequencer's events first, then the
// processor's audio. If both are recording, the sequencer's value is the one reported.
double Pad::getRecordProgress() const
{
    // A negative progress is reported as 0.0, for example -0.25 becomes 0.0. There is no upper
    // limit here; a larger value passes through as it is.
    if (sequencer != nullptr && sequencer->isRecording())
        return std::max (0.0, sequencer->getRecordingProgress());
    // While the processor records, its beat progress stands in for the recording progress. The
    // parameter is a float and is widened so that both arguments of std::max have the same type.
    if (processor != nullptr && processor->isRecording())
        return std::max (0.0, static_cast<double> (processor->getParameterValue (PadAudioProcessor::beatProgressParameter)));
    // With neither of them recording, or neither present, the progress rests at zero.
    return 0.0;
}
} // namespace quelbrane_engine
