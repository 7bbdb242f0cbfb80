// The pad's control table: what addControls registers, in registration order, and the
// setters of the play and group controls.

#include "engine/pads/Pad.h"

#include "control/controllables/MethodControls.h"
#include "database/rows/SamplePad.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadSession.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quelbrane_engine
{
namespace pad_controls_detail
{
using control::ControlDirection;
using ControlFactory = core::Ref<control::Control> (*) (Pad&);

/** Which pads register a row. */
enum class PadRowCondition
{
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
    std::uint16_t number;
    const char* name;
    const char* description;
    ControlDirection direction;
    bool hidden;
    PadRowCondition condition;
    bool videoOnly;
    ControlFactory make;
};

template <typename Control, typename... Methods>
core::Ref<control::Control> bind (Pad& pad, Methods... methods)
{
    return core::Ref<control::Control> (new Control (pad, methods...));
}

using control::In;
using control::InOut;
using control::Out;
using control::IntegerMethodOutputControl;
using control::IntegerMethodValueControl;
using control::LogicMethodOutputControl;
using control::LogicMethodValueControl;
using control::NormalMethodInputControl;
using control::NormalMethodOutputControl;
using control::NormalMethodValueControl;
using control::StringMethodOutputControl;
using control::TriggerMethodInputControl;
constexpr auto always = PadRowCondition::always;

// In table order; rows of the pad's other areas (media, sound, recording, video) take their
// places between these.
const std::array padControlRows {
    PadControlRow { Pad::playingPackTrackIdControl, "PlayingPackTrackId", "Playing Pack Track Id", Out, false, always, false,
                    [] (Pad& p) { return bind<StringMethodOutputControl<Pad>> (p, &Pad::getPlayingPackTrackId); } },
    PadControlRow { Pad::playingTrackIdControl, "PlayingTrackId", "Playing Track Id", Out, false, always, false,
                    [] (Pad& p) { return bind<StringMethodOutputControl<Pad>> (p, &Pad::getPlayingTrackId); } },
    PadControlRow { Pad::stateControl, "State", "State", InOut, false, always, false,
                    [] (Pad& p) { return bind<LogicMethodValueControl<Pad>> (p, &Pad::getState, &Pad::setState); } },
    PadControlRow { Pad::playControl, "Play", "Play", InOut, false, always, false,
                    [] (Pad& p) { return bind<LogicMethodValueControl<Pad>> (p, &Pad::getPlay, &Pad::setPlay); } },
    PadControlRow { Pad::padStateControl, "PadState", "PadState as 0:Empty, 1:Loaded, 2:Quantize, 3:Playing", Out, false, always, false,
                    [] (Pad& p) { return bind<IntegerMethodOutputControl<Pad>> (p, &Pad::getPadState); } },
    PadControlRow { Pad::padColorStateControl, "PadColorState", "Pad Color as 0:Empty, 1:Playing, 2:blue, 3:light blue...", Out, false,
                    always, false, [] (Pad& p) { return bind<IntegerMethodOutputControl<Pad>> (p, &Pad::getPadColorState); } },
    PadControlRow { Pad::selectControl, "Select", "Select Pad", In, false, always, false,
                    [] (Pad& p) { return bind<TriggerMethodInputControl<Pad>> (p, &Pad::select); } },
    PadControlRow { Pad::directPlayStateControl, "DirectPlayState", "Play Direct Without Quantize or Play Mode", InOut, false, always, false,
                    [] (Pad& p) { return bind<LogicMethodValueControl<Pad>> (p, &Pad::getDirectPlayState, &Pad::setDirectPlayState); } },
    PadControlRow { Pad::playAndVolumeControl, "PlayAndVolume", "Play and Volume (velocity)", In, false, always, false,
                    [] (Pad& p) { return bind<NormalMethodInputControl<Pad>> (p, &Pad::playAndVolume); } },
    PadControlRow { Pad::volumeControl, "Volume", "Volume", InOut, false, always, false,
                    [] (Pad& p) { return bind<NormalMethodValueControl<Pad>> (p, &Pad::getVolume, &Pad::setVolume); } },
    PadControlRow { Pad::pressedControl, "Pressed", "Pressed", Out, false, always, false,
                    [] (Pad& p) { return bind<LogicMethodOutputControl<Pad>> (p, &Pad::getPressed); } },
    PadControlRow { Pad::normalPlayControl, "NormalPlay", "Play With Velocity", InOut, false, always, false,
                    [] (Pad& p) { return bind<NormalMethodValueControl<Pad>> (p, &Pad::getNormalPlay, &Pad::setNormalPlay); } },
    PadControlRow { Pad::playPauseControl, "PlayPause", "Play / Pause", InOut, false, always, false,
                    [] (Pad& p) { return bind<LogicMethodValueControl<Pad>> (p, &Pad::getPlayPause, &Pad::setPlayPause); } },
    PadControlRow { Pad::playModeIdControl, "PlayModeId", "Play Mode Id", InOut, false, always, false,
                    [] (Pad& p) { return bind<IntegerMethodValueControl<Pad>> (p, &Pad::getPlayModeIdControl, &Pad::setPlayModeIdControl); } },
    PadControlRow { Pad::mediaProgressControl, "MediaProgress", "MediaProgress", Out, false, always, false,
                    [] (Pad& p) { return bind<NormalMethodOutputControl<Pad>> (p, &Pad::getMediaProgress); } },
    PadControlRow { Pad::beatProgressControl, "BeatProgress", "BeatProgress", Out, false, always, false,
                    [] (Pad& p) { return bind<NormalMethodOutputControl<Pad>> (p, &Pad::getBeatProgress); } },
    PadControlRow { Pad::playPositionControl, "PlayPosition", "Current Play Position", Out, false, always, false,
                    [] (Pad& p) { return bind<StringMethodOutputControl<Pad>> (p, &Pad::getPlayPosition); } },
    PadControlRow { Pad::quantizePendingControl, "QuantizePending", "Quantized action is pending", Out, false, always, false,
                    [] (Pad& p) { return bind<LogicMethodOutputControl<Pad>> (p, &Pad::isQuantizePending); } },
    PadControlRow { Pad::playDeniedControl, "PlayDenied", "Play Denied", Out, false, always, false, nullptr },
    PadControlRow { Pad::linkGroupControl, "LinkGroup", "Link Group", InOut, false, PadRowCondition::drumOnly, false,
                    [] (Pad& p) { return bind<IntegerMethodValueControl<Pad>> (p, &Pad::getLinkGroupControl, &Pad::setLinkGroup); } },
    PadControlRow { Pad::linkLauncherControl, "LinkLauncher", "Link Launcher", InOut, false, PadRowCondition::drumOnly, false,
                    [] (Pad& p) { return bind<LogicMethodValueControl<Pad>> (p, &Pad::getLinkLauncherControl, &Pad::setLinkLauncher); } },
    PadControlRow { Pad::chokeGroupControl, "ChokeGroup", "Choke Group", InOut, false, PadRowCondition::drumOnly, false,
                    [] (Pad& p) { return bind<IntegerMethodValueControl<Pad>> (p, &Pad::getChokeGroupControl, &Pad::setChokeGroup); } },
};

bool registersRow (const PadControlRow& row, int kind, const SessionFeatures& features)
{
    switch (row.condition)
    {
        case PadRowCondition::drumOnly: return kind == Pad::drumPad;
        case PadRowCondition::loopOnly: return kind == Pad::loopPad;
        case PadRowCondition::notDrum: return kind != Pad::drumPad;
        case PadRowCondition::speedFactorOnly: return features.speedFactor;
        case PadRowCondition::always: break;
    }
    return true;
}
} // namespace pad_controls_detail

void Pad::addControls()
{
    using namespace pad_controls_detail;
    const auto& features = session.getFeatures();
    for (const auto& entry : padControlRows)
    {
        if (! registersRow (entry, kind, features))
            continue;
        const bool hidden = entry.hidden || (entry.videoOnly && ! features.videoEdition);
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
    if (row < 0)
        return;
    // The focused pads are the message thread's; from another thread the relay focuses.
    if (isOnMessageThread())
        session.focusPadNow (column + 1, row + 1);
    else
        focusPending.store (true);
}

void Pad::setVolume (double value)
{
    const double clamped = std::clamp (value, 0.0, 1.0);
    volume.store (clamped);
    if (processor != nullptr)
        processor->setParameterValue (PadAudioProcessor::volumeParameter, static_cast<float> (clamped), false);
    sendOutputValue (volumeControl, control::ControlValue::normal (volume.load()));
}

void Pad::setLinkGroup (std::int32_t group)
{
    if (kind != drumPad || linkGroup.exchange (group) == group)
        return;
    writeRow (rowWriteLinkGroup);
    sendOutputValue (linkGroupControl, control::ControlValue::integer (group));
}

void Pad::setLinkLauncher (bool on)
{
    if (kind != drumPad || linkLauncher.exchange (on) == on)
        return;
    writeRow (rowWriteLinkLauncher);
    sendOutputValue (linkLauncherControl, control::ControlValue::logic (on));
}

void Pad::setChokeGroup (std::int32_t group)
{
    if (kind != drumPad || chokeGroup.exchange (group) == group)
        return;
    writeRow (rowWriteChokeGroup);
    sendOutputValue (chokeGroupControl, control::ControlValue::integer (group));
}
} // namespace quelbrane_engine
