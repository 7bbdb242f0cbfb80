#pragma once

#include "mapping/editors/Value2OptionEditors.h"
#include "midi/presets/MidiMappingPreset.h"

#include <memory>
#include <vector>

/** The jog wheel (platter) presets: complex presets that feed a touch sensor and
    the wheel's movement messages to a jog handler chip, whose every commit sends one
    "SetScratch" command. They are learned event by event and offered for the control
    kinds "ScratchJog", "CdJog" and "ComboJog". */
namespace midi
{
/** What the seven jog presets share: the event names, the control kinds they fit,
    and the options whose values go to the graph objects "jog" and "stop timer".

    The tick presets also own two hidden editors, "BW TICKS" and "FW TICKS", that
    are never offered: they are made with the first option editor, derived from the
    BACKWARD and FORWARD value ranges before every store and after every load, and
    live as long as the preset (closing a mapping window leaves them).

    The touch presets couple STOP TIMER to FREE SPIN?: the stop timer only ends a
    move that outlives the release, so it is enabled exactly while FREE SPIN? is on.

    Message thread only, like every preset and its editors. */
class JogPresetBase : public MidiMappingPreset,
                      public mapping::MappingOptionEditorListener
{
public:
    ~JogPresetBase() override;

    bool isComplex() const override { return true; }
    /** True exactly for "ScratchJog", "CdJog" and "ComboJog", case-sensitive. */
    bool acceptsControlKind (const juce::String& controlKind) const override;
    int getEventCount() const override { return (int) eventNames.size(); }
    /** Empty beyond the events. */
    juce::String getEventName (int eventIndex) const override;

    void storeParameters (mapping::PresetInstance& instance) override;
    void loadParameters (const mapping::PresetInstance& instance) override;

    void optionChanged (mapping::MappingOptionEditor* editor) override;

    /** The hidden tick range editors; null for a position preset and before the
        first option editor was made. */
    mapping::Value2OptionEditor* getBackwardTicksEditor() const noexcept { return backwardTicks.get(); }
    mapping::Value2OptionEditor* getForwardTicksEditor() const noexcept { return forwardTicks.get(); }

    static constexpr const char* jogObject = "jog";
    static constexpr const char* stopTimerObject = "stop timer";

protected:
    /** Which option does what; -1 for an option the preset does not have. */
    struct Layout
    {
        bool ticks;
        int backward = -1, forward = -1, ticksPerTurn = -1, msPerTick = -1, sensitivity = -1, freeSpin = -1,
            stopTimer = -1, noTouchBend = -1;
    };

    JogPresetBase (const juce::String& name, trelm::Id id, const juce::String& graphText,
                   std::vector<juce::String> eventNames, const Layout& layout);

    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override;

private:
    static std::vector<Option> makeOptions (const Layout& layout);

    bool hasTouchSensor() const noexcept { return layout.freeSpin >= 0; }
    /** The editor of option `index`, or `made` when that is the one being created. */
    mapping::MappingOptionEditor* editorAt (int index, int madeIndex, mapping::MappingOptionEditor* made) const;
    void coupleStopTimer (int madeIndex = -1, mapping::MappingOptionEditor* made = nullptr);
    /** FW TICKS from 1 to the count of FORWARD values, BW TICKS from -1 to minus the
        count of BACKWARD values: each value past the first means one tick more. */
    void deriveTickRanges();
    void storeJogParameters (mapping::PresetParameters::ObjectParameters& values) const;
    void storeOption (int index, mapping::PresetParameters::ObjectParameters& values) const;

    const std::vector<juce::String> eventNames;
    const Layout layout;
    std::unique_ptr<mapping::Value2OptionEditor> backwardTicks;
    std::unique_ptr<mapping::Value2OptionEditor> forwardTicks;

    JUCE_LEAK_DETECTOR (JogPresetBase)
};

/** "Position": one event, the wheel's absolute position, no touch sensor; a move
    ends STOP TIMER ms after the last message. Options MS / TICK, SENSITIVITY,
    STOP TIMER. */
class PositionJogPreset : public JogPresetBase
{
public:
    explicit PositionJogPreset (trelm::Id id);
    static constexpr const char* displayName = "Position";
};

/** "Basic": one event whose value is a signed tick count, no touch sensor.
    Options BACKWARD, FORWARD, TICKS / TURN, SENSITIVITY, STOP TIMER. */
class TickJogPreset : public JogPresetBase
{
public:
    explicit TickJogPreset (trelm::Id id);
    static constexpr const char* displayName = "Basic";
};

/** "Bidirectional": the "Basic" preset with separate forward and backward
    messages, each read in its own direction whatever its value. */
class Tick2EventsJogPreset : public JogPresetBase
{
public:
    explicit Tick2EventsJogPreset (trelm::Id id);
    static constexpr const char* displayName = "Bidirectional";
};

/** "Touch Position": a touch sensor and the wheel's absolute position. Options
    MS / TICK, SENSITIVITY, FREE SPIN?, STOP TIMER, NO TOUCH = BEND. */
class TouchPositionJogPreset : public JogPresetBase
{
public:
    explicit TouchPositionJogPreset (trelm::Id id);
    static constexpr const char* displayName = "Touch Position";
};

/** "Touch": a touch sensor and tick messages. Options BACKWARD, FORWARD,
    TICKS / TURN, SENSITIVITY, STOP TIMER, NO TOUCH = BEND, FREE SPIN?. */
class TouchTickJogPreset : public JogPresetBase
{
public:
    explicit TouchTickJogPreset (trelm::Id id);
    static constexpr const char* displayName = "Touch";

protected:
    TouchTickJogPreset (const juce::String& name, trelm::Id id, const juce::String& graphText,
                        std::vector<juce::String> eventNames);
};

/** "Touch Alt.": "Touch" with a second movement message ("Move alt.") read the
    same way, for controllers that send another message while a button is held. */
class TouchTickWithAlternateEventJogPreset : public TouchTickJogPreset
{
public:
    explicit TouchTickWithAlternateEventJogPreset (trelm::Id id);
    static constexpr const char* displayName = "Touch Alt.";
};

/** "Bidirectional Touch": a touch sensor and separate forward and backward
    messages. Options BACKWARD, FORWARD, TICKS / TURN, SENSITIVITY, FREE SPIN?,
    STOP TIMER, NO TOUCH = BEND. */
class TouchTick2EventsJogPreset : public JogPresetBase
{
public:
    explicit TouchTick2EventsJogPreset (trelm::Id id);
    static constexpr const char* displayName = "Bidirectional Touch";
};
} // namespace midi
