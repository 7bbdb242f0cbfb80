#pragma once

#include "mapping/core/MappingPreset.h"

#include <memory>
#include <vector>

namespace control
{
/** A keyboard preset: a named chip graph (compiled into the program) that turns the
    press and release of one key combination into commands, and the options that
    adjust it. Each option has one editor, which writes its values into the
    parameters of one graph object.

    The concrete presets (KeyboardPresets.h) give their name, graph, control kind and
    options; the keyboard preset registry keeps them for the whole run. Message
    thread only, like their option editors. */
class KeyboardMappingPreset : public mapping::MappingPreset
{
public:
    /** One option: the graph object whose ports its editor sets, and how to make
        the editor. */
    struct Option
    {
        const char* objectName;
        std::unique_ptr<mapping::MappingOptionEditor> (*createEditor)();
    };

    KeyboardMappingPreset (const juce::String& name, trelm::Id id, const juce::String& graphText, int controlKind,
                           std::vector<Option> options);

    /** 1: button events, a press and a release. */
    int getInputEventKind() const override { return 1; }
    int getControlKind() const override { return controlKind; }
    int getOptionCount() const override { return (int) options.size(); }

    /** The graph object of option `index`; empty beyond the options. */
    juce::String getOptionObjectName (int index) const;

    /** Writes each option editor's values under its graph object's name; an option
        whose editor does not exist writes nothing. */
    void storeParameters (mapping::PresetInstance& instance) override;
    /** Gives each existing option editor the values stored under its object's name. */
    void loadParameters (const mapping::PresetInstance& instance) override;

protected:
    /** A new editor for an option; null for other indexes. */
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override;

private:
    const int controlKind;
    const std::vector<Option> options;
};
} // namespace control
