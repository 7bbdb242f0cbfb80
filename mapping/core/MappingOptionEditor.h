#pragma once

#include "mapping/core/PresetParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mapping
{
/** The editor of one option of a preset (an inverted button, an auto-repeat, a
    value range): a small titled panel that moves its values to and from the
    key/value map of one graph object.

    Presets create their editors on request and own them while they hold them
    (see `MappingPreset`); the learn windows show them. The kinds derive from this
    class. Message thread only, like every component. */
class MappingOptionEditor : public juce::Component
{
public:
    /** The title is shown in the editor's title strip, for example "INVERT"; it is
        also the component's accessible title. */
    explicit MappingOptionEditor (const juce::String& title);

    /** Writes each of this editor's keys with its value text. Never replaces a key
        the map already holds: the preset starts each object with an empty map. */
    virtual void storeParameters (PresetParameters::ObjectParameters& values) const = 0;

    /** Sets the controls from the texts found under this editor's keys. */
    virtual void loadParameters (const PresetParameters::ObjectParameters& values) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingOptionEditor)
};
} // namespace mapping
