#include "midi/presets/JogPresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"

#include "mapping/core/PinText.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "mapping/graph/GraphPluginFactory.h"
#include "mapping/graph/GraphXmlReader.h"
#include "mapping/mapped/Plugin.h"

#include <functional>

using namespace midi_preset_testing;
using midi::JogPresetBase;

namespace
{
using Make = std::function<std::unique_ptr<JogPresetBase>()>;
using ObjectParameters = mapping::PresetParameters::ObjectParameters;

template <typename Preset>
Make maker()
{
    return [] { return std::make_unique<Preset> (trelm::Id (13)); };
}

struct PresetKind
{
    const char* name;
    Make make;
};

const std::vector<PresetKind>& allPresets()
{
    static const std::vector<PresetKind> presets {
        { "Position", maker<midi::PositionJogPreset>() },
        { "Basic", maker<midi::TickJogPreset>() },
        { "Bidirectional", maker<midi::Tick2EventsJogPreset>() },
        { "Touch Position", maker<midi::TouchPositionJogPreset>() },
        { "Touch", maker<midi::TouchTickJogPreset>() },
        { "Touch Alt.", maker<midi::TouchTickWithAlternateEventJogPreset>() },
        { "Bidirectional Touch", maker<midi::TouchTick2EventsJogPreset>() },
    };
    return presets;
}

Make makerOf (const juce::String& name)
{
    for (const auto& kind : allPresets())
        if (name == kind.name)
            return kind.make;
    ADD_FAILURE() << name;
    return {};
}

void createAllEditors (mapping::MappingPreset& preset)
{
    for (int i = 0; i < preset.getOptionCount(); ++i)
        ASSERT_NE (preset.getOrCreateOptionEditor (i), nullptr) << i;
}

int optionIndex (const mapping::MappingPreset& preset, const juce::String& title)
{
    for (int i = 0; i < preset.getOptionCount(); ++i)
        if (auto* editor = preset.getOptionEditor (i); editor != nullptr && editor->getTitle() == title)
            return i;
    return -1;
}

mapping::MappingOptionEditor& editorTitled (const mapping::MappingPreset& preset, const juce::String& title)
{
    const auto index = optionIndex (preset, title);
    EXPECT_GE (index, 0) << title;
    return *preset.getOptionEditor (index);
}

mapping::LogicOptionEditor& logicTitled (const mapping::MappingPreset& preset, const juce::String& title)
{
    return dynamic_cast<mapping::LogicOptionEditor&> (editorTitled (preset, title));
}

/** Sets an editor as the performer would: a toggle through its button (so its
    listeners hear of it), other editors from a key/value map. */
void setOption (const mapping::MappingPreset& preset, const juce::String& title, const juce::String& key,
                const juce::String& value)
{
    auto& editor = editorTitled (preset, title);
    if (auto* logic = dynamic_cast<mapping::LogicOptionEditor*> (&editor))
        logic->getToggle().getButton().setToggleState (value == "on", juce::sendNotificationSync);
    else
        editor.loadParameters ({ { key, value } });
}

ObjectParameters storedUnder (const mapping::PresetInstance& instance, const char* object)
{
    return instance.getParameters().getObjectParameters (object);
}

ObjectParameters storedBy (const mapping::MappingOptionEditor& editor)
{
    ObjectParameters values;
    editor.storeParameters (values);
    return values;
}
} // namespace

// What the preset lists and the learn window ask of every jog preset.

TEST (JogPresets, EachAnswersAsAComplexPresetWithItsEventsAndOptions)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> events;
        std::vector<std::pair<juce::String, juce::String>> options; // title, object
    };
    const std::pair<juce::String, juce::String> backward { "BACKWARD", "jog" }, forward { "FORWARD", "jog" },
        ticks { "TICKS / TURN", "jog" }, msPerTick { "MS / TICK", "jog" }, sensitivity { "SENSITIVITY", "jog" },
        stopTimer { "STOP TIMER", "stop timer" }, freeSpin { "FREE SPIN?", "jog" }, bend { "NO TOUCH = BEND", "jog" };
    const Case cases[] = {
        { "Position", { "Position" }, { msPerTick, sensitivity, stopTimer } },
        { "Basic", { "Move" }, { backward, forward, ticks, sensitivity, stopTimer } },
        { "Bidirectional", { "Move Forward", "Move Backward" }, { backward, forward, ticks, sensitivity, stopTimer } },
        { "Touch Position", { "Touch", "Position" }, { msPerTick, sensitivity, freeSpin, stopTimer, bend } },
        { "Touch", { "Touch", "Move" }, { backward, forward, ticks, sensitivity, stopTimer, bend, freeSpin } },
        { "Touch Alt.", { "Touch", "Move", "Move alt." }, { backward, forward, ticks, sensitivity, stopTimer, bend, freeSpin } },
        { "Bidirectional Touch",
          { "Touch", "Move Forward", "Move Backward" },
          { backward, forward, ticks, sensitivity, freeSpin, stopTimer, bend } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = makerOf (c.name)();
        EXPECT_EQ (preset->getName(), c.name);
        EXPECT_EQ (preset->getId(), trelm::Id (13));
        EXPECT_TRUE (preset->isComplex());
        EXPECT_EQ (preset->getInputEventKind(), 0);
        EXPECT_EQ (preset->getControlKind(), 0);
        EXPECT_FALSE (preset->hasMirrorOption());
        preset->setMirrorState (true, true);
        EXPECT_FALSE (preset->hasMirrorOption());

        ASSERT_EQ (preset->getEventCount(), (int) c.events.size());
        for (int i = 0; i < (int) c.events.size(); ++i)
            EXPECT_EQ (preset->getEventName (i), c.events[(size_t) i]);
        EXPECT_EQ (preset->getEventName ((int) c.events.size()), "");
        EXPECT_EQ (preset->getEventName (-1), "");

        ASSERT_EQ (preset->getOptionCount(), (int) c.options.size());
        for (int i = 0; i < (int) c.options.size(); ++i)
        {
            auto* editor = preset->getOrCreateOptionEditor (i);
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getTitle(), c.options[(size_t) i].first);
            EXPECT_EQ (preset->getOptionObjectName (i), c.options[(size_t) i].second);
        }
        EXPECT_EQ (preset->getOptionEditorSlotCount(), (int) c.options.size());
        EXPECT_EQ (preset->getOrCreateOptionEditor ((int) c.options.size()), nullptr);
    }
}

TEST (JogPresets, OnlyTheThreeJogKindNamesAreAcceptedExactly)
{
    const std::pair<const char*, bool> kinds[] = {
        { "ScratchJog", true }, { "CdJog", true },       { "ComboJog", true },    { "scratchjog", false }, { "SCRATCHJOG", false },
        { "ScratchJOG", false }, { "ScratchJog ", false }, { " CdJog", false },   { "Jog", false },        { "ComboJogs", false },
        { "", false },           { "Normal", false },
    };
    for (const auto& preset : allPresets())
        for (const auto& [kind, accepted] : kinds)
            EXPECT_EQ (preset.make()->acceptsControlKind (kind), accepted) << preset.name << " / '" << kind << "'";
}

// The graph documents.

class JogPresetDocuments : public ::testing::Test, public MidiPresetFixture
{
};

TEST_F (JogPresetDocuments, EveryDocumentReadsWholeAndEveryStoredKeyIsAPortOfItsObject)
{
    for (const auto& kind : allPresets())
    {
        auto preset = kind.make();
        SCOPED_TRACE (preset->getName());
        expectGraphReadsWhole (*preset);
        // A stored key that the object lacks would be dropped when the circuit is built.
        expectOptionsWriteTheirObjectsPorts (*preset);

        // Each event the mapping learns has its source, and there are no more.
        mapping::PresetCircuit circuit (instanceOf (preset.get()));
        ASSERT_TRUE (circuit.isLoaded());
        for (int i = 0; i < preset->getEventCount(); ++i)
            EXPECT_NE (circuit.findEventSource (i), nullptr) << i;
        EXPECT_EQ (circuit.findEventSource (preset->getEventCount()), nullptr);

        // The options write the handler and the stop timer.
        createAllEditors (*preset);
        mapping::PresetInstance instance;
        preset->fillInstance (instance);
        EXPECT_EQ (instance.getParameters().getObjectCount(), 2);
    }
}

// Store and load.

namespace
{
struct StoreCase
{
    const char* name;
    /** (option title, key, value) set before the store. */
    std::vector<std::tuple<const char*, const char*, const char*>> settings;
    ObjectParameters jog;
    ObjectParameters stopTimer;
};

const std::vector<StoreCase>& storeCases()
{
    static const std::vector<StoreCase> cases {
        // The editors as made: pairs at their bounds, values at 1 unless loaded at creation.
        { "Position",
          {},
          { { "Has Null Value", "off" },
            { "Sensitivity", "1" },
            { "Move till Stop", "on" },
            { "Ms Per Tick", "1" },
            { "Built-in Period", "0" } },
          { { "Repeat Time", "100" } } },
        { "Position",
          { { "MS / TICK", "Ms Per Tick", "0.25" }, { "SENSITIVITY", "Sensitivity", "2.5" }, { "STOP TIMER", "Repeat Time", "40" } },
          { { "Has Null Value", "off" },
            { "Sensitivity", "2.5" },
            { "Move till Stop", "on" },
            { "Ms Per Tick", "0.25" },
            { "Built-in Period", "0" } },
          { { "Repeat Time", "40" } } },
        // Each value range wider than the tick editors can show gives them their end.
        { "Basic",
          {},
          { { "Backward Value Range", "0 16383" },
            { "Backward Tick Increment Range", "-1 -127" },
            { "Forward Value Range", "0 16383" },
            { "Forward Tick Increment Range", "1 127" },
            { "Has Null Value", "off" },
            { "Sensitivity", "1" },
            { "Move till Stop", "on" },
            { "Ticks Per Turn", "300" },
            { "Ms Per Turn", "1800" },
            { "Built-in Period", "0" } },
          { { "Repeat Time", "100" } } },
        { "Bidirectional",
          { { "FORWARD", "Forward Value Range", "65 127" },
            { "BACKWARD", "Backward Value Range", "63 0" },
            { "TICKS / TURN", "Ticks Per Turn", "1200" },
            { "SENSITIVITY", "Sensitivity", "0.5" } },
          { { "Backward Value Range", "63 0" },
            { "Backward Tick Increment Range", "-1 -64" },
            { "Forward Value Range", "65 127" },
            { "Forward Tick Increment Range", "1 63" },
            { "Has Null Value", "off" },
            { "Sensitivity", "0.5" },
            { "Move till Stop", "on" },
            { "Ticks Per Turn", "1200" },
            { "Ms Per Turn", "1800" },
            { "Built-in Period", "0" } },
          { { "Repeat Time", "100" } } },
        { "Touch Position",
          { { "FREE SPIN?", "Move till Stop", "on" }, { "NO TOUCH = BEND", "Pitch Bend when No Touch", "on" } },
          { { "Has Null Value", "off" },
            { "Sensitivity", "1" },
            { "Move till Stop", "on" },
            { "Ms Per Tick", "1" },
            { "Built-in Period", "0" },
            { "Pitch Bend when No Touch", "on" } },
          { { "Repeat Time", "100" } } },
        { "Touch",
          { { "FORWARD", "Forward Value Range", "127 120" }, { "BACKWARD", "Backward Value Range", "1 1" } },
          { { "Backward Value Range", "1 1" },
            { "Backward Tick Increment Range", "-1 -1" },
            { "Forward Value Range", "127 120" },
            { "Forward Tick Increment Range", "1 8" },
            { "Has Null Value", "off" },
            { "Sensitivity", "1" },
            { "Move till Stop", "off" },
            { "Ticks Per Turn", "300" },
            { "Ms Per Turn", "1800" },
            { "Built-in Period", "0" },
            { "Pitch Bend when No Touch", "off" } },
          { { "Repeat Time", "100" } } },
        { "Touch Alt.",
          { { "FREE SPIN?", "Move till Stop", "on" }, { "STOP TIMER", "Repeat Time", "250" } },
          { { "Backward Value Range", "0 16383" },
            { "Backward Tick Increment Range", "-1 -127" },
            { "Forward Value Range", "0 16383" },
            { "Forward Tick Increment Range", "1 127" },
            { "Has Null Value", "off" },
            { "Sensitivity", "1" },
            { "Move till Stop", "on" },
            { "Ticks Per Turn", "300" },
            { "Ms Per Turn", "1800" },
            { "Built-in Period", "0" },
            { "Pitch Bend when No Touch", "off" } },
          { { "Repeat Time", "250" } } },
        { "Bidirectional Touch",
          { { "FORWARD", "Forward Value Range", "1 127" },
            { "BACKWARD", "Backward Value Range", "1 64" },
            { "NO TOUCH = BEND", "Pitch Bend when No Touch", "on" } },
          { { "Backward Value Range", "1 64" },
            { "Backward Tick Increment Range", "-1 -64" },
            { "Forward Value Range", "1 127" },
            { "Forward Tick Increment Range", "1 127" },
            { "Has Null Value", "off" },
            { "Sensitivity", "1" },
            { "Move till Stop", "off" },
            { "Ticks Per Turn", "300" },
            { "Ms Per Turn", "1800" },
            { "Built-in Period", "0" },
            { "Pitch Bend when No Touch", "on" } },
          { { "Repeat Time", "100" } } },
    };
    return cases;
}
} // namespace

TEST (JogPresetOptions, StoreWritesTheJogAndStopTimerMapsExactly)
{
    for (const auto& c : storeCases())
    {
        SCOPED_TRACE (std::string (c.name) + " with " + std::to_string (c.settings.size()) + " settings");
        auto preset = makerOf (c.name)();
        createAllEditors (*preset);
        for (const auto& [title, key, value] : c.settings)
            setOption (*preset, title, key, value);

        mapping::PresetInstance instance;
        instance.getParameters().setValue ("old", "key", "value");
        preset->fillInstance (instance);
        EXPECT_EQ (instance.getParameters().getObjectCount(), 2);
        EXPECT_EQ (storedUnder (instance, "jog"), c.jog);
        EXPECT_EQ (storedUnder (instance, "stop timer"), c.stopTimer);
    }
}

TEST (JogPresetOptions, LoadSetsEveryEditorSoThatTheNextStoreGivesTheSameMaps)
{
    // Each stored map of the store table, loaded into fresh editors of a second
    // preset of the kind, stores back unchanged.
    for (const auto& c : storeCases())
    {
        SCOPED_TRACE (c.name);
        auto preset = makerOf (c.name)();
        createAllEditors (*preset);
        mapping::PresetInstance instance;
        instance.setPreset (preset.get());
        instance.getParameters().setObjectParameters ("jog", c.jog);
        instance.getParameters().setObjectParameters ("stop timer", c.stopTimer);
        preset->loadParameters (instance);

        mapping::PresetInstance stored;
        preset->fillInstance (stored);
        EXPECT_EQ (storedUnder (stored, "jog"), c.jog);
        EXPECT_EQ (storedUnder (stored, "stop timer"), c.stopTimer);
    }
}

TEST (JogPresetOptions, LoadFillsEachEditorFromItsObjectAndDerivesTheTickRanges)
{
    struct Case
    {
        const char* name;
        circuit_testing::ParameterList parameters;
        /** (option title, the map its editor then stores) */
        std::vector<std::pair<const char*, ObjectParameters>> editors;
        const char* backwardTicks; // nullptr: a position preset
        const char* forwardTicks;
    };
    const Case cases[] = {
        // The hidden ranges follow the value ranges, whatever the map held for them.
        { "Basic",
          { { "jog", "Backward Value Range", "63 0" },
            { "jog", "Backward Tick Increment Range", "-5 -9" },
            { "jog", "Forward Value Range", "65 127" },
            { "jog", "Forward Tick Increment Range", "3 4" },
            { "jog", "Ticks Per Turn", "450" },
            { "jog", "Sensitivity", "3" },
            { "stop timer", "Repeat Time", "20" } },
          { { "BACKWARD", { { "Backward Value Range", "63 0" } } },
            { "FORWARD", { { "Forward Value Range", "65 127" } } },
            { "TICKS / TURN", { { "Ticks Per Turn", "450" } } },
            { "SENSITIVITY", { { "Sensitivity", "3" } } },
            { "STOP TIMER", { { "Repeat Time", "20" } } } },
          "-1 -64",
          "1 63" },
        // A turn of no ticks, or fewer, is refused: the editor holds its least, 1.
        { "Bidirectional",
          { { "jog", "Ticks Per Turn", "0" } },
          { { "TICKS / TURN", { { "Ticks Per Turn", "1" } } } },
          "-1 -127",
          "1 127" },
        { "Touch", { { "jog", "Ticks Per Turn", "-300" } }, { { "TICKS / TURN", { { "Ticks Per Turn", "1" } } } }, "-1 -127", "1 127" },
        // Keys the map lacks leave their editors as made; a missing bend key reads as off.
        { "Touch Position",
          { { "jog", "Move till Stop", "on" }, { "jog", "Ms Per Tick", "0.5" } },
          { { "MS / TICK", { { "Ms Per Tick", "0.5" } } },
            { "SENSITIVITY", { { "Sensitivity", "1" } } },
            { "FREE SPIN?", { { "Move till Stop", "on" } } },
            { "STOP TIMER", { { "Repeat Time", "100" } } },
            { "NO TOUCH = BEND", { { "Pitch Bend when No Touch", "off" } } } },
          nullptr,
          nullptr },
        { "Touch Alt.",
          { { "jog", "Pitch Bend when No Touch", "on" }, { "jog", "Forward Value Range", "70 80" } },
          { { "NO TOUCH = BEND", { { "Pitch Bend when No Touch", "on" } } },
            { "FREE SPIN?", { { "Move till Stop", "off" } } },
            { "FORWARD", { { "Forward Value Range", "70 80" } } } },
          "-1 -127",
          "1 11" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = makerOf (c.name)();
        createAllEditors (*preset);
        if (optionIndex (*preset, "NO TOUCH = BEND") >= 0)
            logicTitled (*preset, "NO TOUCH = BEND").getToggle().setToggleState (true);
        preset->loadParameters (instanceOf (preset.get(), c.parameters));

        for (const auto& [title, values] : c.editors)
            EXPECT_EQ (storedBy (editorTitled (*preset, title)), values) << title;
        if (c.backwardTicks == nullptr)
        {
            EXPECT_EQ (preset->getBackwardTicksEditor(), nullptr);
            EXPECT_EQ (preset->getForwardTicksEditor(), nullptr);
            continue;
        }
        ASSERT_NE (preset->getBackwardTicksEditor(), nullptr);
        EXPECT_EQ (storedBy (*preset->getBackwardTicksEditor()), (ObjectParameters { { "Backward Tick Increment Range", c.backwardTicks } }));
        EXPECT_EQ (storedBy (*preset->getForwardTicksEditor()), (ObjectParameters { { "Forward Tick Increment Range", c.forwardTicks } }));
    }
}

TEST (JogPresetOptions, TheHiddenTickEditorsComeWithTheFirstEditorAndOutliveTheOthers)
{
    for (const auto& kind : allPresets())
    {
        auto preset = kind.make();
        SCOPED_TRACE (preset->getName());
        const bool ticks = preset->getName() != "Position" && preset->getName() != "Touch Position";
        EXPECT_EQ (preset->getBackwardTicksEditor(), nullptr);

        // The last option first: the hidden pair does not wait for the first index.
        ASSERT_NE (preset->getOrCreateOptionEditor (preset->getOptionCount() - 1), nullptr);
        EXPECT_EQ (preset->getBackwardTicksEditor() != nullptr, ticks);
        EXPECT_EQ (preset->getForwardTicksEditor() != nullptr, ticks);
        if (! ticks)
            continue;

        auto* backward = preset->getBackwardTicksEditor();
        EXPECT_EQ (backward->getTitle(), "BW TICKS");
        EXPECT_EQ (preset->getForwardTicksEditor()->getTitle(), "FW TICKS");
        // Not among the offered editors.
        createAllEditors (*preset);
        for (int i = 0; i < preset->getOptionEditorSlotCount(); ++i)
            EXPECT_NE (preset->getOptionEditor (i), backward);
        EXPECT_EQ (optionIndex (*preset, "BW TICKS"), -1);

        preset->deleteOptionEditors();
        EXPECT_EQ (preset->getOptionEditorSlotCount(), 0);
        EXPECT_EQ (preset->getBackwardTicksEditor(), backward);
        // A new window's editors keep the same hidden pair.
        createAllEditors (*preset);
        EXPECT_EQ (preset->getBackwardTicksEditor(), backward);
    }
}

TEST (JogPresetOptions, StopTimerIsEnabledExactlyWhileFreeSpinIsOn)
{
    struct Case
    {
        const char* name;
        bool coupled;
    };
    const Case cases[] = { { "Position", false },      { "Basic", false }, { "Bidirectional", false },
                           { "Touch Position", true }, { "Touch", true },  { "Touch Alt.", true },
                           { "Bidirectional Touch", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made in both orders: the coupling holds once both exist.
        for (const bool stopTimerFirst : { false, true })
        {
            auto preset = makerOf (c.name)();
            createAllEditors (*preset);
            const auto stopIndex = optionIndex (*preset, "STOP TIMER");
            const auto spinIndex = optionIndex (*preset, "FREE SPIN?");
            preset->deleteOptionEditors();
            if (stopTimerFirst)
                preset->getOrCreateOptionEditor (stopIndex);
            if (spinIndex >= 0)
                preset->getOrCreateOptionEditor (spinIndex);
            createAllEditors (*preset);

            auto& stopTimer = editorTitled (*preset, "STOP TIMER");
            EXPECT_EQ (stopTimer.isEnabled(), ! c.coupled);
            if (! c.coupled)
                continue;

            auto& freeSpin = logicTitled (*preset, "FREE SPIN?");
            freeSpin.getToggle().getButton().setToggleState (true, juce::sendNotificationSync);
            EXPECT_TRUE (stopTimer.isEnabled());
            freeSpin.getToggle().getButton().setToggleState (false, juce::sendNotificationSync);
            EXPECT_FALSE (stopTimer.isEnabled());

            // After a load, from what FREE SPIN? then holds.
            preset->loadParameters (instanceOf (preset.get(), { { "jog", "Move till Stop", "on" } }));
            EXPECT_TRUE (stopTimer.isEnabled());
            preset->loadParameters (instanceOf (preset.get(), { { "jog", "Move till Stop", "off" } }));
            EXPECT_FALSE (stopTimer.isEnabled());
        }
    }
}

// The circuits: what the performer does with the wheel, and the "SetScratch"
// commands that come out.

namespace
{
/** Each case starts this long after the one before: a touch needs a time stamp
    above 0, and the earlier case's timers have all run. */
constexpr double startMs = 1000.0;

struct Gesture
{
    double atMs; // after the case's start
    int index;
    juce::MidiMessage message;
};

/** Which order of feeding the handler a command depends on (see `circuitOrder`). */
enum class When
{
    always,
    touchFirst,
    stopFirst,
    touchOffFirst
};

struct ScratchAt
{
    double atMs; // after the case's start
    bool touch, move, usePosition;
    double position;
    double timeStampMs; // after the case's start
    int pitchBend;
    double speed;
    When when = When::always;
};

juce::MidiMessage touchOn() { return juce::MidiMessage::noteOn (1, 0x30, (juce::uint8) 127); }
juce::MidiMessage touchOff() { return juce::MidiMessage::noteOff (1, 0x30); }
juce::MidiMessage wheel (int value) { return juce::MidiMessage::controllerEvent (1, 0x10, value); }

const circuit_testing::ParameterList tickOptions { { "jog", "Backward Value Range", "63 0" },
                                                   { "jog", "Backward Tick Increment Range", "-1 -64" },
                                                   { "jog", "Forward Value Range", "65 127" },
                                                   { "jog", "Forward Tick Increment Range", "1 63" },
                                                   { "jog", "Has Null Value", "off" },
                                                   { "jog", "Sensitivity", "1" },
                                                   { "jog", "Ticks Per Turn", "300" },
                                                   { "jog", "Ms Per Turn", "1800" },
                                                   { "jog", "Built-in Period", "0" },
                                                   { "stop timer", "Repeat Time", "100" } };

circuit_testing::ParameterList with (circuit_testing::ParameterList list, const circuit_testing::ParameterList& more)
{
    list.insert (list.end(), more.begin(), more.end());
    return list;
}

struct CircuitCase
{
    const char* what;
    const char* preset;
    circuit_testing::ParameterList parameters;
    std::vector<Gesture> gestures;
    double endMs;
    std::vector<ScratchAt> expected;
};

/** A touch of a wheel that had not moved yet, or of one that had. */
ScratchAt touched (double at) { return { at, true, false, false, 0.0, at, 0, 0.0 }; }
ScratchAt touchedAgain (double at) { return { at, true, false, true, 0.0, at, 0, 0.0 }; }
/** The first message of a gesture without a touch sensor, moving nothing. */
ScratchAt primed (double at) { return { at, true, true, true, 0.0, at, 0, 0.0, When::touchFirst }; }
/** The stop timer of a preset without a touch sensor: it ends the move and the
    touch, in the order in which its trigger feeds the handler. */
std::vector<ScratchAt> stopped (double at, double position, double speed)
{
    return { { at, true, false, true, position, at, 0, speed, When::stopFirst },
             { at, false, true, true, position, at, 0, speed, When::touchOffFirst },
             { at, false, false, true, position, at, 0, speed } };
}

std::vector<ScratchAt> with (std::vector<ScratchAt> list, const std::vector<ScratchAt>& more)
{
    list.insert (list.end(), more.begin(), more.end());
    return list;
}

const std::vector<CircuitCase>& circuitCases()
{
    const auto freeSpinOff = with (tickOptions, { { "jog", "Move till Stop", "off" }, { "jog", "Pitch Bend when No Touch", "off" } });
    const auto freeSpinOn = with (tickOptions, { { "jog", "Move till Stop", "on" }, { "jog", "Pitch Bend when No Touch", "off" } });
    const auto noTouchSensor = with (tickOptions, { { "jog", "Move till Stop", "on" } });
    const double tick128 = 1800.0 / 128.0;

    static const std::vector<CircuitCase> cases {
        // Without a touch sensor each gesture below starts with a message that moves
        // nothing: whether that first message also reaches the handler as a movement
        // (after the touch it starts) depends on the order in which the event's output
        // feeds its inputs, so its command is marked `touchFirst`.
        // The graph's own ranges: 65 is 1 tick, 127 is 63, 64 none, 0 is 64 back; 128
        // ticks a turn; the graph keeps "Move till Stop" off, so the stop timer's
        // touch off ends the move too.
        { "graph ranges",
          "Basic",
          {},
          { { 0, 0, wheel (64) }, { 10, 0, wheel (65) }, { 20, 0, wheel (127) }, { 30, 0, wheel (64) }, { 40, 0, wheel (0) } },
          300,
          { touched (0),
            primed (0),
            { 10, true, true, true, tick128, 10, 0, tick128 / 10 },
            { 20, true, true, true, 64 * tick128, 20, 0, 63 * tick128 / 10 },
            { 30, true, true, true, 64 * tick128, 30, 0, 0.0 },
            { 40, true, true, true, 0.0, 40, 0, -64 * tick128 / 10 },
            { 140, false, false, true, 0.0, 140, 0, -64 * tick128 / 10 } } },
        // Stored ranges at 300 ticks a turn: 6 ms a tick. A value outside both ranges
        // moves nothing but commits; the stop timer ends the move and the touch.
        { "stored ranges",
          "Basic",
          noTouchSensor,
          { { 0, 0, wheel (64) },
            { 10, 0, wheel (66) },
            { 20, 0, wheel (62) },
            { 30, 0, wheel (65) },
            { 40, 0, wheel (65) },
            { 45, 0, wheel (64) } },
          300,
          with ({ touched (0),
                  primed (0),
                  { 10, true, true, true, 12.0, 10, 0, 1.2 },
                  { 20, true, true, true, 0.0, 20, 0, -1.2 },
                  { 30, true, true, true, 6.0, 30, 0, 0.6 },
                  { 40, true, true, true, 12.0, 40, 0, 0.6 },
                  { 45, true, true, true, 12.0, 45, 0, 0.0 } },
                stopped (145, 12.0, 0.0)) },
        // Every gesture starts a new touch: position and speed start from 0 again.
        { "two gestures, sensitivity 2, stop timer 50",
          "Basic",
          with (noTouchSensor, { { "jog", "Sensitivity", "2" }, { "stop timer", "Repeat Time", "50" } }),
          { { 0, 0, wheel (64) }, { 10, 0, wheel (65) }, { 100, 0, wheel (64) }, { 110, 0, wheel (66) } },
          300,
          with (with (with ({ touched (0), primed (0), { 10, true, true, true, 12.0, 10, 0, 1.2 } }, stopped (60, 12.0, 1.2)),
                      { touchedAgain (100), primed (100), { 110, true, true, true, 24.0, 110, 0, 2.4 } }),
                stopped (160, 24.0, 2.4)) },
        // Ranges of unequal length, as a mapping file may hold them: whole ticks,
        // truncated toward zero (96 is 2.5 ticks forward, 40 is -2.1 back).
        { "truncated ticks",
          "Basic",
          { { "jog", "Backward Value Range", "63 0" },
            { "jog", "Backward Tick Increment Range", "-1 -4" },
            { "jog", "Forward Value Range", "65 127" },
            { "jog", "Forward Tick Increment Range", "1 4" },
            { "jog", "Ticks Per Turn", "300" },
            { "jog", "Move till Stop", "on" } },
          { { 0, 0, wheel (64) }, { 10, 0, wheel (96) }, { 20, 0, wheel (40) } },
          300,
          with ({ touched (0),
                  primed (0),
                  { 10, true, true, true, 12.0, 10, 0, 1.2 },
                  { 20, true, true, true, 0.0, 20, 0, -1.2 } },
                stopped (120, 0.0, -1.2)) },
        // A turn of no ticks, or fewer, counts as 128 ticks: finite travel, never a
        // division by 0.
        { "no ticks per turn",
          "Basic",
          { { "jog", "Ticks Per Turn", "0" } },
          { { 0, 0, wheel (64) }, { 10, 0, wheel (65) } },
          50,
          { touched (0), primed (0), { 10, true, true, true, tick128, 10, 0, tick128 / 10 } } },
        { "negative ticks per turn",
          "Basic",
          { { "jog", "Ticks Per Turn", "-300" } },
          { { 0, 0, wheel (64) }, { 10, 0, wheel (66) } },
          50,
          { touched (0), primed (0), { 10, true, true, true, 2 * tick128, 10, 0, 2 * tick128 / 10 } } },
        // Forward and backward messages, each read in its own direction.
        { "separate directions",
          "Bidirectional",
          noTouchSensor,
          { { 0, 0, wheel (64) }, { 10, 0, wheel (66) }, { 20, 1, wheel (62) }, { 30, 1, wheel (63) } },
          300,
          with ({ touched (0),
                  primed (0),
                  { 10, true, true, true, 12.0, 10, 0, 1.2 },
                  { 20, true, true, true, 0.0, 20, 0, -1.2 },
                  { 30, true, true, true, -6.0, 30, 0, -0.6 } },
                stopped (130, -6.0, -0.6)) },
        // Absolute positions: a large step against the direction the wheel was
        // turning is the wheel passing its end (124 to 4 is 8 forward, 3 to 125 is 6
        // back); a small one is a plain reversal.
        { "position wraps both ways",
          "Position",
          { { "jog", "Has Null Value", "off" },
            { "jog", "Sensitivity", "1" },
            { "jog", "Move till Stop", "on" },
            { "jog", "Ms Per Tick", "1" },
            { "jog", "Built-in Period", "0" },
            { "stop timer", "Repeat Time", "100" } },
          { { 0, 0, wheel (0) },
            { 10, 0, wheel (31) },
            { 20, 0, wheel (62) },
            { 30, 0, wheel (93) },
            { 40, 0, wheel (124) },
            { 50, 0, wheel (4) },
            { 60, 0, wheel (3) },
            { 70, 0, wheel (125) } },
          300,
          with ({ touched (0),
                  primed (0),
                  { 10, true, true, true, 31.0, 10, 0, 3.1 },
                  { 20, true, true, true, 62.0, 20, 0, 3.1 },
                  { 30, true, true, true, 93.0, 30, 0, 3.1 },
                  { 40, true, true, true, 124.0, 40, 0, 3.1 },
                  { 50, true, true, true, 132.0, 50, 0, 0.8 },
                  { 60, true, true, true, 131.0, 60, 0, -0.1 },
                  { 70, true, true, true, 125.0, 70, 0, -0.6 } },
                stopped (170, 125.0, -0.6)) },
        // A gesture measures from the value the one before ended on.
        { "position, 2 ms a step, second gesture",
          "Position",
          { { "jog", "Ms Per Tick", "2" }, { "jog", "Move till Stop", "on" }, { "stop timer", "Repeat Time", "20" } },
          { { 0, 0, wheel (0) }, { 10, 0, wheel (3) }, { 100, 0, wheel (3) }, { 110, 0, wheel (5) } },
          300,
          with (with (with ({ touched (0), primed (0), { 10, true, true, true, 6.0, 10, 0, 0.6 } }, stopped (30, 6.0, 0.6)),
                      { touchedAgain (100), primed (100), { 110, true, true, true, 4.0, 110, 0, 0.4 } }),
                stopped (130, 4.0, 0.4)) },
        // FREE SPIN? off: a movement before the touch is ignored; the release ends touch
        // and move at once, and the stop timer then sends nothing.
        { "touch, free spin off",
          "Touch",
          freeSpinOff,
          { { 0, 1, wheel (66) }, { 10, 0, touchOn() }, { 20, 1, wheel (66) }, { 30, 1, wheel (65) }, { 40, 0, touchOff() } },
          300,
          { touched (10),
            { 20, true, true, true, 12.0, 20, 0, 1.2 },
            { 30, true, true, true, 18.0, 30, 0, 0.6 },
            { 40, false, false, true, 18.0, 40, 0, 0.6 } } },
        // FREE SPIN? on: the release ends the touch only; the move ends STOP TIMER ms
        // after the last movement.
        { "touch, free spin on",
          "Touch",
          freeSpinOn,
          { { 10, 0, touchOn() }, { 20, 1, wheel (66) }, { 30, 1, wheel (65) }, { 40, 0, touchOff() } },
          300,
          { touched (10),
            { 20, true, true, true, 12.0, 20, 0, 1.2 },
            { 30, true, true, true, 18.0, 30, 0, 0.6 },
            { 40, false, true, true, 18.0, 40, 0, 0.6 },
            { 130, false, false, true, 18.0, 130, 0, 0.6 } } },
        // A touch while still spinning keeps position and speed.
        { "touch again while spinning",
          "Touch",
          freeSpinOn,
          { { 10, 0, touchOn() }, { 20, 1, wheel (66) }, { 30, 0, touchOff() }, { 50, 0, touchOn() }, { 60, 1, wheel (65) } },
          300,
          { touched (10),
            { 20, true, true, true, 12.0, 20, 0, 1.2 },
            { 30, false, true, true, 12.0, 30, 0, 1.2 },
            { 50, true, true, true, 12.0, 50, 0, 1.2 },
            { 60, true, true, true, 18.0, 60, 0, 0.6 },
            { 160, true, false, true, 18.0, 160, 0, 0.6 } } },
        // NO TOUCH = BEND: an untouched wheel bends; 20 ms after the last such message
        // the bend ends with the real touch state.
        { "untouched bend",
          "Touch",
          with (freeSpinOff, { { "jog", "Pitch Bend when No Touch", "on" } }),
          { { 0, 1, wheel (66) }, { 10, 1, wheel (65) } },
          300,
          { { 0, true, true, true, 12.0, 0, 1, 1.2 },
            { 10, true, true, true, 18.0, 10, 1, 0.6 },
            { 30, false, true, true, 18.0, 10, 0, 0.6 } } },
        { "alternate movement message",
          "Touch Alt.",
          freeSpinOff,
          { { 10, 0, touchOn() }, { 20, 1, wheel (66) }, { 30, 2, wheel (62) }, { 40, 0, touchOff() } },
          300,
          { touched (10),
            { 20, true, true, true, 12.0, 20, 0, 1.2 },
            { 30, true, true, true, 0.0, 30, 0, -1.2 },
            { 40, false, false, true, 0.0, 40, 0, -1.2 } } },
        // The backward message reads its value backward even where the forward range
        // holds it too.
        { "touch with separate directions",
          "Bidirectional Touch",
          with (freeSpinOn,
                { { "jog", "Forward Value Range", "1 127" },
                  { "jog", "Forward Tick Increment Range", "1 127" },
                  { "jog", "Backward Value Range", "1 127" },
                  { "jog", "Backward Tick Increment Range", "-1 -127" } }),
          { { 10, 0, touchOn() }, { 20, 1, wheel (1) }, { 30, 2, wheel (3) }, { 40, 0, touchOff() } },
          300,
          { touched (10),
            { 20, true, true, true, 6.0, 20, 0, 0.6 },
            { 30, true, true, true, -12.0, 30, 0, -1.8 },
            { 40, false, true, true, -12.0, 40, 0, -1.8 },
            { 130, false, false, true, -12.0, 130, 0, -1.8 } } },
        { "touch position",
          "Touch Position",
          { { "jog", "Move till Stop", "off" }, { "jog", "Ms Per Tick", "1" }, { "jog", "Built-in Period", "0" } },
          { { 0, 1, wheel (100) }, { 10, 0, touchOn() }, { 20, 1, wheel (104) }, { 30, 0, touchOff() } },
          300,
          { touched (10), { 20, true, true, true, 4.0, 20, 0, 0.4 }, { 30, false, false, true, 4.0, 30, 0, 0.4 } } },
    };
    return cases;
}

/** The order in which a circuit without a touch sensor feeds its handler (output
    pins feed their inputs in the order of the document's wires): whether a movement
    message reaches the touch before the movement input, and whether the stop timer
    stops the move before it ends the touch. */
struct CircuitOrder
{
    bool touchFirst = true;
    bool stopFirst = true;
};

CircuitOrder circuitOrder (const mapping::PresetCircuit& circuit)
{
    CircuitOrder order;
    auto* jog = circuit.findChip ("jog");
    auto* touchStamp = circuit.findChip ("Untitled-7");
    if (jog == nullptr || touchStamp == nullptr)
        return order;

    const mapping::ChipPin* movements[] = { jog->getInputPin ("Midi"), jog->getInputPin ("Midi Forward"),
                                            jog->getInputPin ("Midi Backward") };
    for (auto* pin : circuit.findChip ("event-0")->getOutputPin ("output")->getConnections())
    {
        if (pin == touchStamp->getInputPin ("incoming"))
            break;
        if (std::find (std::begin (movements), std::end (movements), pin) != std::end (movements))
        {
            order.touchFirst = false;
            break;
        }
    }
    for (auto* pin : circuit.findChip ("stop timer")->getOutputPin ("Trigger")->getConnections())
    {
        if (pin == jog->getInputPin ("Stop"))
            break;
        if (pin == jog->getInputPin ("Touch Off"))
        {
            order.stopFirst = false;
            break;
        }
    }
    return order;
}

std::vector<ScratchAt> inOrder (const std::vector<ScratchAt>& expected, CircuitOrder order)
{
    std::vector<ScratchAt> kept;
    for (const auto& e : expected)
        if (e.when == When::always || (e.when == When::touchFirst && order.touchFirst)
            || (e.when == When::stopFirst && order.stopFirst) || (e.when == When::touchOffFirst && ! order.stopFirst))
            kept.push_back (e);
    return kept;
}

class JogPresetCircuits : public ::testing::Test, public MidiPresetFixture
{
protected:
    void play (mapping::PresetCircuit& circuit, const std::vector<Gesture>& gestures, double endMs)
    {
        for (const auto& gesture : gestures)
        {
            clock.advance (base + gesture.atMs - clock.getMillisecondCounterHiRes());
            auto message = gesture.message;
            message.setTimeStamp (clock.getMillisecondCounterHiRes() / 1000.0);
            circuit.fire (midi::MidiEvent (message), gesture.index);
        }
        clock.advance (base + endMs - clock.getMillisecondCounterHiRes());
    }

    void expectScratches (const CommandRecorder& recorder, const std::vector<ScratchAt>& expected)
    {
        std::string sent;
        for (const auto& entry : recorder.entries)
            sent += std::to_string (entry.timeMs - base) + " " + entry.command.getAction().getArgument().toString().toStdString() + "\n";
        SCOPED_TRACE (sent);
        ASSERT_EQ (recorder.entries.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE ("command " + std::to_string (i));
            const auto& [time, command] = recorder.entries[i];
            const auto& e = expected[i];
            EXPECT_DOUBLE_EQ (time, base + e.atMs);
            EXPECT_EQ (command.getAddress(), target);
            EXPECT_EQ (command.getAction().getKind(), ControlAction::SetScratch);
            const auto& argument = command.getAction().getArgument();
            ASSERT_TRUE (argument.isScratch());
            const auto s = argument.getScratch();
            EXPECT_EQ (s.touch, e.touch);
            EXPECT_EQ (s.move, e.move);
            EXPECT_EQ (s.usePosition, e.usePosition);
            EXPECT_NEAR (s.position, e.position, 1e-9);
            EXPECT_DOUBLE_EQ (s.timeStamp, base + e.timeStampMs);
            EXPECT_EQ (s.pitchBend, e.pitchBend);
            EXPECT_NEAR (s.speed, e.speed, 1e-9);
            EXPECT_TRUE (std::isfinite (s.speed) && std::isfinite (s.position));
        }
    }

    double base = 0.0;
};
} // namespace

TEST_F (JogPresetCircuits, GesturesSendTheScratchCommandsOfEachPreset)
{
    for (const auto& c : circuitCases())
    {
        SCOPED_TRACE (std::string (c.preset) + ": " + c.what);
        auto preset = makerOf (c.preset)();
        CommandRecorder recorder (clock);
        auto circuit = buildCircuit (*preset, c.parameters, recorder,
                                     { midi::MidiEvent (touchOn()), midi::MidiEvent (wheel (0)),
                                       midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 0x11, 0)) });
        ASSERT_TRUE (circuit->isLoaded());
        // Each case on a fresh stretch of the clock, its times counted from there.
        clock.advance (startMs);
        base = clock.getMillisecondCounterHiRes();
        const auto order = circuitOrder (*circuit);
        // The graphs' wires give the touch before the move, and the stop before the end
        // of the touch: the first movement of a gesture moves the wheel, in every run.
        EXPECT_TRUE (order.touchFirst);
        EXPECT_TRUE (order.stopFirst);
        SCOPED_TRACE (std::string ("touch first: ") + (order.touchFirst ? "yes" : "no") + ", stop first: "
                      + (order.stopFirst ? "yes" : "no"));
        play (*circuit, c.gestures, c.endMs);
        expectScratches (recorder, inOrder (c.expected, order));
    }
}

TEST_F (JogPresetCircuits, EveryPresetTurnsItsEventsIntoScratchCommands)
{
    // Each preset through all its events with the values its editors store as made.
    for (const auto& kind : allPresets())
    {
        auto preset = kind.make();
        SCOPED_TRACE (preset->getName());
        createAllEditors (*preset);
        mapping::PresetInstance instance;
        preset->fillInstance (instance);

        CommandRecorder recorder (clock);
        mapping::PresetCircuit circuit (instance);
        ASSERT_TRUE (circuit.isLoaded());
        circuit.setCommand (control::ControlCommand (target), 0);
        recorder.listenTo (circuit);

        const bool touchSensor = preset->getEventName (0) == "Touch";
        double lastMessageMs = 0.0;
        clock.advance (startMs);
        base = clock.getMillisecondCounterHiRes();
        const auto at = [&] (double ms, int index, juce::MidiMessage message) {
            clock.advance (base + ms - clock.getMillisecondCounterHiRes());
            message.setTimeStamp (clock.getMillisecondCounterHiRes() / 1000.0);
            circuit.fire (midi::MidiEvent (message), index);
            lastMessageMs = clock.getMillisecondCounterHiRes();
        };
        if (touchSensor)
            at (0, 0, touchOn());
        for (int index = touchSensor ? 1 : 0; index < preset->getEventCount(); ++index)
        {
            at (10.0 * (index + 1), index, wheel (10));
            at (10.0 * (index + 1) + 5, index, wheel (12));
        }
        if (touchSensor)
            at (100, 0, touchOff());
        clock.advance (400);

        // A touch, then one moving command per movement message, then the end of the
        // gesture; without a touch sensor the first message moves only when it reaches
        // the handler after the touch it starts.
        auto moves = (size_t) (touchSensor ? preset->getEventCount() - 1 : preset->getEventCount()) * 2;
        if (! touchSensor && ! circuitOrder (circuit).touchFirst)
            --moves;
        ASSERT_GE (recorder.entries.size(), moves + 2);
        for (const auto& entry : recorder.entries)
        {
            EXPECT_EQ (entry.command.getAction().getKind(), ControlAction::SetScratch);
            EXPECT_TRUE (entry.command.getAction().getArgument().isScratch());
        }
        const auto first = recorder.entries.front().command.getAction().getArgument().getScratch();
        EXPECT_TRUE (first.touch);
        EXPECT_FALSE (first.move);
        const auto last = recorder.entries.back().command.getAction().getArgument().getScratch();
        EXPECT_FALSE (last.touch);
        EXPECT_FALSE (last.move);
        size_t moving = 0;
        for (const auto& entry : recorder.entries)
            if (entry.timeMs <= lastMessageMs && entry.command.getAction().getArgument().getScratch().move)
                ++moving;
        EXPECT_EQ (moving, moves);
    }
}
