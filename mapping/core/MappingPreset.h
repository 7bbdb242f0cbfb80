#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"
#include "mapping/core/MappingOptionEditor.h"
#include "mapping/core/PresetInstance.h"

#include <memory>
#include <vector>

namespace mapping
{
/** A named recipe for one controller mapping: the chip graph document that turns a
    controller event into a control command, and the options with which the
    performer adjusts it.

    A mapping stores no circuit: it names its preset and keeps the option values of
    that use (`PresetInstance`). The concrete MIDI and keyboard presets derive from
    this class; they belong to their registries and live until shutdown.

    Option editors are created on demand (`getOrCreateOptionEditor`) while a live
    mapper shows them, and the preset owns them until `deleteOptionEditors`, which
    the live mapper calls when it goes. Presets and their editors are used on the
    message thread. */
class MappingPreset : public core::RefCounted
{
public:
    /** Kinds of control a preset drives (`getControlKind`). */
    enum ControlKind
    {
        triggerControl = 0,
        integerControl = 1,
        logicControl = 2,
        normalControl = 3,
        polarControl = 4,
        modifierControl = 5
    };

    MappingPreset (const juce::String& name, trelm::Id id, const juce::String& graphText);
    /** Deletes any editor still held: a preset owns the editors in its list. */
    ~MappingPreset() override;

    MappingPreset (const MappingPreset&) = delete;
    MappingPreset& operator= (const MappingPreset&) = delete;

    const juce::String& getName() const noexcept { return name; }
    trelm::Id getId() const noexcept { return id; }
    /** The chip graph document (element "graph", plug-in "mapped"). */
    const juce::String& getGraphText() const noexcept { return graphText; }

    /** True for presets that decode several controller events together (the jog
        presets); the single-event preset lists leave them out. */
    virtual bool isComplex() const { return false; }
    /** Whether the preset suits a control of that kind, such as "ScratchJog". */
    virtual bool acceptsControlKind (const juce::String& controlKind) const;
    /** The named events of a several-event preset. */
    virtual int getEventCount() const { return 0; }
    virtual juce::String getEventName (int eventIndex) const;
    /** The kind of controller event decoded: 0 program change, 1 note on and off
        (and keys), 2 controller or pitch wheel. */
    virtual int getInputEventKind() const = 0;
    /** One of `ControlKind`. */
    virtual int getControlKind() const = 0;
    virtual int getOptionCount() const = 0;
    /** Entries in the editor list: zero until an editor was first asked for. */
    virtual int getOptionEditorSlotCount() const { return (int) optionEditors.size(); }

    /** Writes the values of the option editors into the instance's parameters.
        Called only while the editor of every option exists. */
    virtual void storeParameters (PresetInstance& instance) = 0;
    /** Sets the option editors from the instance's parameters; the same condition. */
    virtual void loadParameters (const PresetInstance& instance) = 0;

    /** The hidden mirror option of MIDI presets. */
    virtual bool hasMirrorOption() const { return false; }
    virtual MappingOptionEditor* getMirrorOptionEditor() { return nullptr; }
    /** A preset list tells a listed preset whether the target control has a state to
        mirror and whether the mapping mirrors it; a preset without the option ignores it. */
    virtual void setMirrorState (bool /*available*/, bool /*value*/) {}
    /** Copies the mirror editor's value into the instance; nothing without the option. */
    virtual void readMirrorOption (PresetInstance&) const {}

    /** The editor at that index; null beyond the list or when not created. */
    MappingOptionEditor* getOptionEditor (int index) const;
    /** The editor at that index, created and kept when it is missing. */
    MappingOptionEditor* getOrCreateOptionEditor (int index);
    /** True when the editor of every option exists. */
    bool hasAllOptionEditors() const;
    /** Deletes the editors from the last to the first and empties the list. */
    void deleteOptionEditors();

    /** Makes the instance a use of this preset: sets the preset, clears the
        parameters (the mirror option stays) and stores the editors' values when the
        editor of every option exists. A preset whose editors were never shown, or
        were shown only in part, gives no parameters: every port keeps its graph
        default. */
    void fillInstance (PresetInstance& instance);

protected:
    /** Makes the editor of one option; null when the option has none. */
    virtual std::unique_ptr<MappingOptionEditor> createOptionEditor (int index) = 0;

private:
    const juce::String name;
    const trelm::Id id;
    const juce::String graphText;
    std::vector<std::unique_ptr<MappingOptionEditor>> optionEditors;

    JUCE_LEAK_DETECTOR (MappingPreset)
};
} // namespace mapping
