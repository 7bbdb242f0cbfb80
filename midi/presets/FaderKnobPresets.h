#pragma once

#include "mapping/editors/Value2OptionEditors.h"
#include "midi/presets/MidiMappingPreset.h"

#include <memory>

/** The presets of a continuous controller (a fader, a knob, an endless encoder, a
    pitch wheel used as a fader): each controller or pitch-wheel message sets a
    normal value, sets or adds an integer, sets or toggles a logic control, fires a
    trigger or steps a normal value. The message's normal value is the dispatch
    chip's: 7-bit values over 127, 14-bit values over 16383. Message thread only,
    like every preset; the circuits run where their mapping set runs them. */
namespace midi
{
/** "SetNormalTakeOver" (TAKE-OVER on) or "SetNormal" with the fader's value, or
    1 minus it with INVERT. Control kind normal; options: 0 INVERT on "invert",
    1 CENTER and 2 CENTER-VALUES on "dispatch" (a centre range of values that reads
    as exactly 0.5), 3 TAKE-OVER on "action-0". CENTER-VALUES is enabled only while
    CENTER is on; the preset listens to CENTER for that. The one fader preset with
    the "Auto MIDI OUT" option. Loading skips parameters without any object, and a
    mapping without "action-0" parameters loads TAKE-OVER on. */
class DirectFaderKnobPreset : public MidiMappingPreset,
                              private mapping::MappingOptionEditorListener
{
public:
    explicit DirectFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Fader/Knob";

    void loadParameters (const mapping::PresetInstance& instance) override;

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override;
    bool offersMirrorOption() const override { return true; }

private:
    void optionChanged (mapping::MappingOptionEditor* editor) override;
    bool isCenterOn() const;
    void updateCenterValuesEnablement();
};

/** "Trigger" while the fader is inside RANGE (outside it with INVERT); with
    ON-THE-EDGE only when it enters. Control kind trigger; options: 0 INVERT on
    "invert", 1 RANGE on "range", 2 ON-THE-EDGE on "on-the-edge". */
class TriggerFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit TriggerFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Trigger Fader/Knob";
};

/** "SetLogic" with whether the fader is inside ON-RANGE, inverted with INVERT, on
    every message. Control kind logic; options: 0 INVERT on "invert", 1 ON-RANGE on
    "range". */
class LogicFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit LogicFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Logic Fader/Knob";
};

/** The commands of "Logic Fader/Knob", through a switch that passes the plain or
    the inverted range result. Same options. */
class HolderFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit HolderFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Holder Fader/Knob";
};

/** One "ToggleLogic" each time the fader enters ON-RANGE (leaves it, with INVERT).
    Control kind logic; options: 0 INVERT on "invert", 1 ON-RANGE on "range". */
class TogglerFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit TogglerFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Toggler Fader/Knob";
};

/** The two hidden editors of the increment presets, "BW Output" and "FW Output",
    and the ranges they carry: the controller values of BACKWARD and FORWARD mean
    1, 2, ... ticks back or forward, and these editors hold the tick ranges derived
    from them. They are made with the preset's first option editor and are never
    offered: outside the option list, they outlive the mapping windows and keep the
    last derivation until the preset goes. */
class IncDecTickRanges
{
public:
    /** Makes the two editors unless they exist. */
    void makeEditors();

    /** FORWARD f1 f2 gives "FW Output" 1 n with n = |f2 - f1| + 1; BACKWARD b1 b2
        gives "BW Output" -1 -m with m = |b2 - b1| + 1. Returns the map of "map":
        both MIDI ranges over 127 as normal ranges and both tick ranges. An editor
        not made leaves out its keys. */
    mapping::PresetParameters::ObjectParameters deriveMap (const mapping::MappingOptionEditor* backward,
                                                          const mapping::MappingOptionEditor* forward);
    /** The normal ranges of the "map" parameters back as MIDI values (× 127,
        rounded) into BACKWARD and FORWARD, and the tick ranges into the hidden
        editors. */
    void loadMap (const mapping::PresetParameters::ObjectParameters& map, mapping::MappingOptionEditor* backward,
                  mapping::MappingOptionEditor* forward);

    /** Null until made. */
    mapping::Value2OptionEditor* getBackwardOutput() const noexcept { return backwardOutput.get(); }
    mapping::Value2OptionEditor* getForwardOutput() const noexcept { return forwardOutput.get(); }

    /** BACKWARD ("64 127" at first) or FORWARD ("0 63"): a pair of controller values
        0 to 127, kept under its normal-range key. */
    static std::unique_ptr<mapping::MappingOptionEditor> createBackwardEditor();
    static std::unique_ptr<mapping::MappingOptionEditor> createForwardEditor();

    static constexpr const char* backwardNormalKey = "backwardNormalRange";
    static constexpr const char* forwardNormalKey = "forwardNormalRange";

private:
    std::unique_ptr<mapping::Value2OptionEditor> backwardOutput;
    std::unique_ptr<mapping::Value2OptionEditor> forwardOutput;
};

/** "AddNormal" or "SubNormal" with |ticks| × STEP, clamped to 0 .. 1, for the
    ticks the controller value means (see `IncDecTickRanges`): added for a forward
    tick count unless INVERT. Control kind normal; options: 0 BACKWARD and
    1 FORWARD on "map", 2 STEP on "step", 3 INVERT on "invert". */
class IncDecFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit IncDecFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Normal Fader/Knob";

    void storeParameters (mapping::PresetInstance& instance) override;
    void loadParameters (const mapping::PresetInstance& instance) override;

    const IncDecTickRanges& getTickRanges() const noexcept { return tickRanges; }

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override;

private:
    IncDecTickRanges tickRanges;
};

/** "AddInteger" with ticks × STEP. Control kind integer; options: 0 BACKWARD and
    1 FORWARD on "map", 2 STEP on "step". Loading skips parameters without any
    object and loads STEP 1 when they hold no "step". */
class IncDecIntegerFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit IncDecIntegerFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Integer Fader/Knob";

    void storeParameters (mapping::PresetInstance& instance) override;
    void loadParameters (const mapping::PresetInstance& instance) override;

    const IncDecTickRanges& getTickRanges() const noexcept { return tickRanges; }

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override;

private:
    IncDecTickRanges tickRanges;
};

/** "SetInteger" with the fader's travel mapped onto the Output pair (rounded, halves
    to even). Control kind integer; option 0 Output on "map", stored with the fixed
    ranges that map the whole travel forward. */
class IntegerMapFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit IntegerMapFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Integer Map Fader/Knob";

    void storeParameters (mapping::PresetInstance& instance) override;
};

/** An endless encoder that sends wrapping absolute values: each value's step from
    the one before (taken the short way round the wrap) adds to a sum; once the sum
    reaches the gate, one "AddInteger" of STEP, negated for a backward sum or with
    INVERT. Control kind integer; options: 0 STEP and 1 SENSITIVITY on
    "sensitivity-gate" (SENSITIVITY s stored as "gateValue" = (1 - s) × 100),
    2 INVERT on "invert". */
class RelativeIntegerFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit RelativeIntegerFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Relative Integer Fader/Knob";

    void storeParameters (mapping::PresetInstance& instance) override;
    void loadParameters (const mapping::PresetInstance& instance) override;

    /** (1 - sensitivity) × 100, rounded with halves to even. */
    static int gateValueFor (double sensitivity);
};

/** Never registered: it carries the relative integer graph, whose objects its
    options do not name ("step", "sensitivity"), so it would send integer
    commands to a normal control. Kept for what it is, a class no list offers.
    Control kind normal; options: 0 STEP on "step", 1 SENSITIVITY on "sensitivity",
    2 INVERT on "invert". */
class RelativeFaderKnobPreset : public MidiMappingPreset
{
public:
    explicit RelativeFaderKnobPreset (trelm::Id id);
    static constexpr const char* displayName = "Relative Normal Fader/Knob";
};
} // namespace midi
