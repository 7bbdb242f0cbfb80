#pragma once

#include "foundation/core/Notifier.h"
#include "mapping/core/ParameterEditor.h"
#include "mapping/core/PresetParameters.h"
#include "ui_kit/layout/LayoutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace mapping
{
class MappingOptionEditor;

/** Told of every change of a value in an option editor: the preset options panel,
    and presets whose options depend on each other. */
class MappingOptionEditorListener
{
public:
    virtual ~MappingOptionEditorListener() = default;
    virtual void optionChanged (MappingOptionEditor* editor) = 0;
};

/** The editor of one option of a preset (an inverted button, an auto-repeat, a
    value range): a small titled panel with its controls stacked in a centred
    column, 120 pixels wide, that moves its values to and from the key/value map of
    one graph object.

    Presets create their editors on request and own them while they hold them
    (see `MappingPreset`); the learn windows show them. The kinds derive from this
    class and add their controls with `addParameterEditor`, keeping plain pointers
    to them: the editor owns the controls. Message thread only, like every
    component; listeners are called synchronously. */
class MappingOptionEditor : public juce::Component,
                            public ParameterEditorListener
{
public:
    /** The title is shown in the editor's title strip, for example "INVERT"; it is
        also the component's accessible title. */
    explicit MappingOptionEditor (const juce::String& title);

    /** Writes each of this editor's keys with its value text. Never replaces a key
        the map already holds: the preset starts each object with an empty map. */
    virtual void storeParameters (PresetParameters::ObjectParameters& values) const = 0;

    /** Sets the controls from the texts found under this editor's keys; a key that
        is missing leaves its control as it is. */
    virtual void loadParameters (const PresetParameters::ObjectParameters& values) = 0;

    /** Appends a control to the column, in a holder with the caption above it when
        the caption is not empty (35 pixels high, 25 without), and listens to it. */
    template <typename Control>
    Control* addParameterEditor (std::unique_ptr<Control> control, const juce::String& caption)
    {
        auto* added = control.get();
        addParameterComponent (std::move (control), caption);
        return added;
    }

    int getNumParameterComponents() const noexcept { return (int) components.size(); }
    ParameterComponent* getParameterComponent (int index) const;

    void addListener (MappingOptionEditorListener* listener) { listeners.addListener (listener); }
    void removeListener (MappingOptionEditorListener* listener) { listeners.removeListener (listener); }

    /** Tells the listeners; kinds that react to their own controls override it and
        call this before or after they react. */
    void parameterChanged (ParameterEditor* control) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int titleHeight = 20;
    static constexpr int columnWidth = 120;

protected:
    void notifyOptionChanged();

private:
    void addParameterComponent (std::unique_ptr<ParameterEditor> control, const juce::String& caption);

    std::vector<std::unique_ptr<ParameterComponent>> components;
    kelt::HorizontallyCentredLayoutManager centring;
    kelt::VerticalLayoutManager* column = nullptr; // owned by the centring layout
    core::Notifier<MappingOptionEditor, MappingOptionEditorListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingOptionEditor)
};
} // namespace mapping
