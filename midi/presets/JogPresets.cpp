/*
 * Builds the jog wheel presets out of one shared base and a small table of option positions per
 * preset. The table decides which option editors exist, whether the hidden tick editors are made
 * and whether the touch options take part. Editors are made on demand. Storing first derives the
 * tick ranges from the value ranges, then writes one map for the jog object and one for the stop
 * timer; loading fills the editors and derives the ranges again. In touch presets, a change of the
 * free spin option goes through optionChanged to enable or disable the stop timer editor.
 */
#include "midi/presets/JogPresets.h"

#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"

#include <cmath>

namespace midi
{
namespace
{
// These strings are the keys under which values sit in a stored mapping. Changing one leaves the
// values already stored under the old text unread.
const juce::String backwardValueRangeKey ("Backward Value Range");
const juce::String forwardValueRangeKey ("Forward Value Range");
const juce::String backwardTicksKey ("Backward Tick Increment Range");
const juce::String forwardTicksKey ("Forward Tick Increment Range");
const juce::String moveTillStopKey ("Move till Stop");
const juce::String pitchBendKey ("Pitch Bend when No Touch");

using EditorPointer = std::unique_ptr<mapping::MappingOptionEditor>;

// When an initial value is given, it is loaded under the editor's own key, the same way a stored
// value would arrive. A null initialValue leaves the editor as its constructor set it.
EditorPointer valueEditor (const char* title, const char* key, double minimum, double maximum, double interval,
                           const char* initialValue = nullptr)
{
    auto editor = std::make_unique<mapping::ValueOptionEditor> (title, key, minimum, maximum, interval, 1.0);
    if (initialValue != nullptr)
        editor->loadParameters ({ { key, initialValue } });
    return editor;
}

// The limits span 0 to 0x3fff (16383), the full range of a 14-bit value. The pair is unordered, so
// the first end may be the larger one, and code reading it must not assume otherwise.
EditorPointer valueRangeEditor (const char* title, const juce::String& key)
{
    return std::make_unique<mapping::HexaValue2OptionEditor> (title, key, 0, 0x3fff, mapping::Value2OptionEditorBase::unordered,
                                                              false);
}

/** The two ends of a pair editor, as whole numbers. */
std::pair<int, int> pairOf (const mapping::MappingOptionEditor* editor)
{
    // Only pair editors may be passed here, which in this code means those made by
    // valueRangeEditor. The ends come back in slider order, not sorted.
    const auto* pair = dynamic_cast<const mapping::Value2OptionEditorBase*> (editor);
    jassert (pair != nullptr);
    return { juce::roundToInt (pair->getFirstSlider().getValue()), juce::roundToInt (pair->getSecondSlider().getValue()) };
}

// Both ends count and their order does not matter: 65 to 127 gives |127 - 65| + 1 = 63, and so
// does 127 to 65. Two equal ends give 1, so the result is never below 1.
int valueCount (const mapping::MappingOptionEditor* editor)
{
    const auto [first, second] = pairOf (editor);
    return std::abs (second - first) + 1;
}

// Reads the editor through what it would store, using a scratch map, so no mapping is touched.
// Only the exact text "on" counts; a missing key or other text gives false.
bool storesOn (const mapping::MappingOptionEditor& editor, const juce::String& key)
{
    mapping::PresetParameters::ObjectParameters values;
    editor.storeParameters (values);
    const auto found = values.find (key);
    return found != values.end() && found->second == "on";
}
} // namespace

// The option list is built from the presetLayout argument because the base class is constructed
// before the layout member exists. For the same reason makeOptions is static and must not touch
// members.
JogPresetBase::JogPresetBase (const juce::String& presetName, trelm::Id presetId, const juce::String& graphText,
                              std::vector<juce::String> names, const Layout& presetLayout)
    // The single-event lists read these two; they never show a complex preset.
    : MidiMappingPreset (presetName, presetId, graphText, programChangeEvents, triggerControl, makeOptions (presetLayout)),
      eventNames (std::move (names)),
      layout (presetLayout)
{
}

JogPresetBase::~JogPresetBase()
{
    // The FREE SPIN? editor calls back into this preset: it must go while the preset
    // is still whole.
    deleteOptionEditors();
}

std::vector<MidiMappingPreset::Option> JogPresetBase::makeOptions (const Layout& layout)
{
    // Seven slots fit the largest layouts, the touch tick ones, which use positions 0 to 6. A
    // layout with a higher position needs more slots here, since put does not check the upper
    // bound.
    std::vector<Option> options (7);
    // A position of -1 marks an option this preset lacks, and it is skipped. Two options must not
    // share a position, or the later one replaces the earlier.
    const auto put = [&options] (int index, const char* object, std::function<EditorPointer()> create) {
        if (index >= 0)
            options[(size_t) index] = { object, std::move (create) };
    };

    put (layout.backward, jogObject, [] { return valueRangeEditor ("BACKWARD", backwardValueRangeKey); });
    put (layout.forward, jogObject, [] { return valueRangeEditor ("FORWARD", forwardValueRangeKey); });
    put (layout.ticksPerTurn, jogObject, [] { return valueEditor ("TICKS / TURN", "Ticks Per Turn", 1.0, 5000.0, 1.0, "300"); });
    put (layout.msPerTick, jogObject, [] { return valueEditor ("MS / TICK", "Ms Per Tick", 0.001, 100.0, 0.001, "1"); });
    put (layout.sensitivity, jogObject, [] { return valueEditor ("SENSITIVITY", "Sensitivity", 0.1, 10.0, 0.1); });
    // This is the one option that targets the stop timer object; the others go to the jog object.
    // storeParameters relies on that split when it fills its two maps.
    put (layout.stopTimer, stopTimerObject, [] { return valueEditor ("STOP TIMER", "Repeat Time", 1.0, 500.0, 1.0, "100"); });
    put (layout.freeSpin, jogObject, [] { return std::make_unique<mapping::LogicOptionEditor> ("FREE SPIN?", moveTillStopKey); });
    put (layout.noTouchBend, jogObject,
         [] { return std::make_unique<mapping::LogicOptionEditor> ("NO TOUCH = BEND", pitchBendKey); });

    // Unused slots at the end are dropped so that the option count is right: a layout using 0, 1
    // and 2 shrinks from seven slots to three. A gap in the middle would stay as an option without
    // an editor, so positions should run on without holes.
    while (! options.empty() && ! options.back().createEditor)
        options.pop_back();
    return options;
}

bool JogPresetBase::acceptsControlKind (const juce::String& controlKind) const
{
    return controlKind == "ScratchJog" || controlKind == "CdJog" || controlKind == "ComboJog";
}

juce::String JogPresetBase::getEventName (int eventIndex) const
{
    return juce::isPositiveAndBelow (eventIndex, (int) eventNames.size()) ? eventNames[(size_t) eventIndex] : juce::String();
}

// Adds to the base's editor what the jog presets need: the hidden tick editors, the listener on
// the free spin editor and the first stop timer state. An index without an option returns null
// before any of this happens.
std::unique_ptr<mapping::MappingOptionEditor> JogPresetBase::createOptionEditor (int index)
{
    auto editor = MidiMappingPreset::createOptionEditor (index);
    if (editor == nullptr)
        return nullptr;

    // The two hidden editors are made together, so testing one pointer stands for both here and
    // elsewhere. Later calls find them in place and keep them.
    if (layout.ticks && backwardTicks == nullptr)
    {
        backwardTicks = std::make_unique<mapping::Value2OptionEditor> ("BW TICKS", backwardTicksKey, -127.0, 0.0, 1.0,
                                                                        mapping::Value2OptionEditorBase::unordered);
        forwardTicks = std::make_unique<mapping::Value2OptionEditor> ("FW TICKS", forwardTicksKey, 0.0, 127.0, 1.0,
                                                                       mapping::Value2OptionEditorBase::unordered);
    }

    // A preset without a touch sensor has -1 here, which cannot match, because the base has
    // already returned null for a negative index.
    if (index == layout.freeSpin)
        editor->addListener (this);
    // The new editor is handed over explicitly because it is still owned by this function, so
    // getOptionEditor cannot return it yet. Whichever of the two coupled editors is made second
    // completes the pair.
    coupleStopTimer (index, editor.get());
    return editor;
}

void JogPresetBase::optionChanged (mapping::MappingOptionEditor* editor)
{
    // Other editors may report changes too; only the free spin editor affects the stop timer. The
    // touch test comes first so that getOptionEditor is not asked for position -1.
    if (hasTouchSensor() && editor != nullptr && editor == getOptionEditor (layout.freeSpin))
        coupleStopTimer();
}

mapping::MappingOptionEditor* JogPresetBase::editorAt (int index, int madeIndex, mapping::MappingOptionEditor* made) const
{
    return index == madeIndex ? made : getOptionEditor (index);
}

// With the default arguments no option is being created: madeIndex is -1, while both positions are
// 0 or more in the touch layouts, so both editors come from the preset. If either does not exist
// yet, nothing changes, and the call made when it is created does the work.
void JogPresetBase::coupleStopTimer (int madeIndex, mapping::MappingOptionEditor* made)
{
    if (! hasTouchSensor())
        return;
    auto* freeSpin = editorAt (layout.freeSpin, madeIndex, made);
    auto* stopTimer = editorAt (layout.stopTimer, madeIndex, made);
    if (freeSpin != nullptr && stopTimer != nullptr)
        stopTimer->setEnabled (storesOn (*freeSpin, moveTillStopKey));
}

// The text holds the two ends separated by a space. FORWARD from 1 to 63 has 63 values and gives
// "1 63"; BACKWARD from 127 to 65 also has 63 and gives "-1 -63". A value range whose editor does
// not exist leaves its tick range as it was.
void JogPresetBase::deriveTickRanges()
{
    if (backwardTicks == nullptr)
        return;
    if (const auto* forward = getOptionEditor (layout.forward))
        forwardTicks->loadParameters ({ { forwardTicksKey, "1 " + juce::String (valueCount (forward)) } });
    if (const auto* backward = getOptionEditor (layout.backward))
        backwardTicks->loadParameters ({ { backwardTicksKey, "-1 " + juce::String (-valueCount (backward)) } });
}

// Without an editor for the option the map is left as it is, so the key is simply absent from what
// gets stored.
void JogPresetBase::storeOption (int index, mapping::PresetParameters::ObjectParameters& values) const
{
    if (const auto* editor = getOptionEditor (index))
        editor->storeParameters (values);
}

// Fills the map for the jog object from editors and fixed entries. In a tick preset both hidden
// editors must exist, since they are used without a test; storeParameters checks this and brings
// their ranges up to date beforehand.
void JogPresetBase::storeJogParameters (mapping::PresetParameters::ObjectParameters& values) const
{
    if (layout.ticks)
    {
        storeOption (layout.backward, values);
        backwardTicks->storeParameters (values);
        storeOption (layout.forward, values);
        forwardTicks->storeParameters (values);
    }
    // No null zone: a tick wheel's resting value lies outside both value ranges,
    // and a position wheel has no resting value.
    values.emplace ("Has Null Value", "off");
    storeOption (layout.sensitivity, values);
    // Without a touch sensor the stop timer is the only end of a gesture.
    if (hasTouchSensor())
        storeOption (layout.freeSpin, values);
    else
        values.emplace (moveTillStopKey, "on");
    // Tick presets describe speed as ticks per turn with a fixed 1800 ms per turn, position
    // presets directly as ms per tick. With 300 ticks per turn, 1800 / 300 makes 6 ms per tick.
    if (layout.ticks)
    {
        storeOption (layout.ticksPerTurn, values);
        values.emplace ("Ms Per Turn", "1800");
    }
    else
    {
        storeOption (layout.msPerTick, values);
    }
    // 0 keeps the handler's own 10 ms for a first message.
    values.emplace ("Built-in Period", "0");
    if (hasTouchSensor())
        storeOption (layout.noTouchBend, values);
}

void JogPresetBase::storeParameters (mapping::PresetInstance& instance)
{
    // The hidden editors exist once any option editor does, and the mapping window
    // makes them all before a store.
    if (layout.ticks && backwardTicks == nullptr)
        return;

    auto& parameters = instance.getParameters();
    // The value range editors may have changed since the last load, so the tick ranges are derived
    // again before they are written.
    deriveTickRanges();

    mapping::PresetParameters::ObjectParameters values;
    storeJogParameters (values);
    storeObjectOnce (parameters, jogObject, values);

    // The map is reused, and clearing it keeps the jog keys out of the stop timer object. If the
    // stop timer editor adds nothing, no empty map is stored, which would otherwise take the name
    // and block a later storeObjectOnce.
    values.clear();
    storeOption (layout.stopTimer, values);
    if (! values.empty())
        storeObjectOnce (parameters, stopTimerObject, values);
}

// The base fills the option editors first, because the coupling and the derived ranges below read
// them. Tick ranges found in the mapping are loaded as well, but the derived ones replace them
// wherever the matching value range editor exists.
void JogPresetBase::loadParameters (const mapping::PresetInstance& instance)
{
    MidiMappingPreset::loadParameters (instance);

    const auto jogValues = instance.getParameters().getObjectParameters (jogObject);
    if (backwardTicks != nullptr)
    {
        backwardTicks->loadParameters (jogValues);
        forwardTicks->loadParameters (jogValues);
    }

    if (hasTouchSensor())
    {
        // A mapping stored before the option existed bends nothing.
        if (auto* bend = getOptionEditor (layout.noTouchBend); bend != nullptr && jogValues.count (pitchBendKey) == 0)
            bend->loadParameters ({ { pitchBendKey, "false" } });
        // Called directly so that the stop timer's state follows the loaded value whether or not
        // loading an editor notifies its listeners.
        coupleStopTimer();
    }
    deriveTickRanges();
}

PositionJogPreset::PositionJogPreset (trelm::Id id)
    : JogPresetBase (displayName, id, graphResource ("position-jog.xml"), { "Position" },
                     { .ticks = false, .msPerTick = 0, .sensitivity = 1, .stopTimer = 2 })
{
}

TickJogPreset::TickJogPreset (trelm::Id id)
    : JogPresetBase (displayName, id, graphResource ("tick-jog.xml"), { "Move" },
                     { .ticks = true, .backward = 0, .forward = 1, .ticksPerTurn = 2, .sensitivity = 3, .stopTimer = 4 })
{
}

// The layout equals that of TickJogPreset; only the graph and the event names differ. The position
// of a name in the list is its event index, so 0 is "Move Forward".
Tick2EventsJogPreset::Tick2EventsJogPreset (trelm::Id id)
    : JogPresetBase (displayName, id, graphResource ("tick-2-events-jog.xml"), { "Move Forward", "Move Backward" },
                     { .ticks = true, .backward = 0, .forward = 1, .ticksPerTurn = 2, .sensitivity = 3, .stopTimer = 4 })
{
}

// Giving freeSpin a position is what makes hasTouchSensor true, and with it the coupling and the
// NO TOUCH = BEND handling.
TouchPositionJogPreset::TouchPositionJogPreset (trelm::Id id)
    : JogPresetBase (displayName, id, graphResource ("touch-position-jog.xml"), { "Touch", "Position" },
                     { .ticks = false, .msPerTick = 0, .sensitivity = 1, .freeSpin = 2, .stopTimer = 3, .noTouchBend = 4 })
{
}

TouchTickJogPreset::TouchTickJogPreset (trelm::Id id)
    : TouchTickJogPreset (displayName, id, graphResource ("touch-tick-jog.xml"), { "Touch", "Move" })
{
}

// The positions set the order of the options, while the designated initialisers must follow the
// order of the Layout members, which is why 6 stands before 4. Values are stored by key, so moving
// an option does not affect stored mappings.
TouchTickJogPreset::TouchTickJogPreset (const juce::String& name, trelm::Id id, const juce::String& graphText,
                                        std::vector<juce::String> names)
    : JogPresetBase (name, id, graphText, std::move (names),
                     { .ticks = true,
                       .backward = 0,
                       .forward = 1,
                       .ticksPerTurn = 2,
                       .sensitivity = 3,
                       .freeSpin = 6,
                       .stopTimer = 4,
                       .noTouchBend = 5 })
{
}

// Reuses the layout of its parent and adds only a third event, so getEventCount gives 3. The name
// displayName here is this class's own constant, which hides the inherited one.
TouchTickWithAlternateEventJogPreset::TouchTickWithAlternateEventJogPreset (trelm::Id id)
    : TouchTickJogPreset (displayName, id, graphResource ("touch-tick-with-alternate-event-jog.xml"),
                          { "Touch", "Move", "Move alt." })
{
}

TouchTick2EventsJogPreset::TouchTick2EventsJogPreset (trelm::Id id)
    : JogPresetBase (displayName, id, graphResource ("touch-tick-2-events-jog.xml"), { "Touch", "Move Forward", "Move Backward" },
                     { .ticks = true,
                       .backward = 0,
                       .forward = 1,
                       .ticksPerTurn = 2,
                       .sensitivity = 3,
                       .freeSpin = 4,
                       .stopTimer = 5,
                       .noTouchBend = 6 })
{
}
} // namespace midi
