#pragma once

#include "foundation/core/Notifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mapping
{
class ParameterEditor;

/** Told when the value of a parameter control changed. */
class ParameterEditorListener
{
public:
    virtual ~ParameterEditorListener() = default;
    virtual void parameterChanged (ParameterEditor* control) = 0;
};

/** One small control of an option editor (a knob with a value box, a toggle) that
    gives and takes its value as a pin text and tells its listeners when the value
    changed. The concrete controls live with the option editors; the option editor
    base only needs this face of them. Message thread only. */
class ParameterEditor : public juce::Component
{
public:
    explicit ParameterEditor (const juce::String& componentName);

    /** The value as a pin text ("on"/"off", or a number). */
    virtual juce::String getValueText() const = 0;
    /** Sets the value from a pin text; whether listeners hear of it is the control's
        rule (a knob tells them later, a toggle never). */
    virtual void setValueText (const juce::String& text) = 0;

    void addListener (ParameterEditorListener* listener) { listeners.addListener (listener); }
    void removeListener (ParameterEditorListener* listener) { listeners.removeListener (listener); }

protected:
    void notifyParameterChanged();

private:
    core::Notifier<ParameterEditor, ParameterEditorListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterEditor)
};

/** One control with an optional caption above it: the unit that an option editor
    stacks in its column. Owns the control and the caption. Message thread only. */
class ParameterComponent : public juce::Component
{
public:
    explicit ParameterComponent (std::unique_ptr<ParameterEditor> control);

    /** Adds (or replaces) the caption: a label named by the caption text, which shows
        it followed by a colon, small, italic and centred. */
    void setCaption (const juce::String& caption);

    ParameterEditor& getControl() const noexcept { return *control; }
    /** The caption label; null when none was set. */
    juce::Label* getCaption() const noexcept { return caption.get(); }

    void resized() override;

private:
    std::unique_ptr<ParameterEditor> control;
    std::unique_ptr<juce::Label> caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterComponent)
};
} // namespace mapping
