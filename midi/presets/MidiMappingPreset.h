#pragma once

#include "mapping/core/MappingPreset.h"
#include "mapping/editors/LogicOptionEditors.h"

#include <functional>
#include <memory>
#include <vector>

namespace midi
{
/** A MIDI preset: a named chip graph (compiled into the program) that turns one
    controller event, or several for the jog presets, into control commands, and the
    options that adjust it. One object per kind of preset, made at start-up and kept in
    `MidiPresetRegistry`; a mapping keeps only the preset's name and its option values.

    Each option has an editor that writes its keys into the parameters of one graph
    object. `storeParameters` goes through the target objects in the preset's store
    order: the editors of the options on that object fill one map, which is stored
    under the object's name (once: a name already stored keeps its first map); a
    preset with a mode then adds its fixed entries (`storeFixedEntries`).

    The mirror option ("Auto MIDI OUT", key "AutoMirrorMidiOut") asks the output
    mapping set to light the controller from the mapped control. Only the presets that
    override `offersMirrorOption` can have it, and only once a preset list has made it
    available through `setMirrorState`. Its editor lives as long as the preset.

    Message thread only, like the option editors. */
class MidiMappingPreset : public mapping::MappingPreset
{
public:
    /** What a single-event preset listens to (`getInputEventKind`). */
    enum InputEventKind
    {
        programChangeEvents = 0,
        /** Note on and note off. */
        noteEvents = 1,
        /** Controllers and the pitch wheel. */
        controllerEvents = 2
    };

    /** Whether an event of that status byte is one that kind of preset listens to. */
    static bool acceptsStatus (int inputEventKind, int statusByte) noexcept;

    /** One option: the graph object whose ports its editor sets, and how to make the
        editor. */
    struct Option
    {
        juce::String objectName;
        std::function<std::unique_ptr<mapping::MappingOptionEditor>()> createEditor;
    };

    static constexpr const char* mirrorKey = "AutoMirrorMidiOut";
    static constexpr const char* mirrorTitle = "Auto MIDI OUT";

    MidiMappingPreset (const juce::String& name, trelm::Id id, const juce::String& graphText, int inputEventKind,
                       int controlKind, std::vector<Option> options);
    ~MidiMappingPreset() override;

    int getInputEventKind() const override { return inputEventKind; }
    int getControlKind() const override { return controlKind; }
    int getOptionCount() const override { return (int) options.size(); }

    /** The graph object of option `index`; empty beyond the options. */
    juce::String getOptionObjectName (int index) const;

    void storeParameters (mapping::PresetInstance& instance) override;
    /** Each existing option editor loads the map stored under its object's name (an
        empty map for an object the parameters do not mention); nothing at all for a
        preset that loads only from parameters holding an object, when they hold none. */
    void loadParameters (const mapping::PresetInstance& instance) override;

    /** The mirror-available flag, for the presets that offer the option; false for
        every other. */
    bool hasMirrorOption() const override { return offersMirrorOption() && mirrorAvailable; }
    /** Made on the first call, then loaded with the mirror value each call. */
    mapping::MappingOptionEditor* getMirrorOptionEditor() override;

    /** Whether the mirror option is available for the mapping being edited, and its
        value; reloads the mirror editor when it exists. */
    void setMirrorState (bool available, bool value) override;
    bool getMirrorValue() const noexcept { return mirrorValue; }
    /** With the editor made and the option on offer: hands the editor the mirror value. */
    void loadMirrorOption();
    /** With the editor made and the option on offer: the instance's mirror option
        becomes present, on exactly when the editor holds "on". */
    void readMirrorOption (mapping::PresetInstance& instance) const override;

    /** The compiled-in graph document "midi/presets/<fileName>". */
    static juce::String graphResource (const char* fileName);

    /** The fixed entry of the presets whose mode reads a controller as a note:
        "interpretCCasNote" = "on" or "off" under "dispatch" (once, like every object). */
    static void storeInterpretControllerAsNote (mapping::PresetParameters& parameters, bool asNote);

    /** Stores a map under an object's name unless that name is stored already. */
    static void storeObjectOnce (mapping::PresetParameters& parameters, const juce::String& objectName,
                                 const mapping::PresetParameters::ObjectParameters& values);

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override;

    /** The three presets with an "Auto MIDI OUT" option say so. */
    virtual bool offersMirrorOption() const { return false; }
    /** After the options: the entries a preset with a mode always stores. */
    virtual void storeFixedEntries (mapping::PresetParameters&) const {}

    /** The objects in the order the options are stored; at first, each option's object
        where it first appears. */
    void setStoreOrder (std::vector<juce::String> objectNames) { storeOrder = std::move (objectNames); }
    /** Loading skips parameters that hold no object at all (the editors keep what they
        show). */
    void setLoadsOnlyFromStoredObjects() noexcept { loadsOnlyFromStoredObjects = true; }

private:
    const int inputEventKind;
    const int controlKind;
    const std::vector<Option> options;
    std::vector<juce::String> storeOrder;
    bool loadsOnlyFromStoredObjects = false;

    bool mirrorAvailable = false;
    bool mirrorValue = false;
    std::unique_ptr<mapping::LogicOptionEditor> mirrorEditor;

    JUCE_LEAK_DETECTOR (MidiMappingPreset)
};
} // namespace midi
