#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// The property-panel rows through which a user edits a skin's parameters: colour rows with a
// colour pop-up (optionally a strip of swatches), check boxes and buttons. Each row tells its
// change listeners (the skin manager) when the user changed it. Message thread only.
namespace sorvane
{
/** Anything that offers a colour to read. */
class ColorGetter
{
public:
    virtual ~ColorGetter() = default;
    virtual juce::Colour getColour() const = 0;
};

/** A colour swatch: paints its colour over a checkerboard; shows a colour pop-up when clicked.
    Subclasses hold the colour. */
class ColourEditorComponent : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr int popupItemId = 1234;

    explicit ColourEditorComponent (bool canResetToDefault);

    virtual void setColour (juce::Colour newColour) = 0;
    virtual void resetToDefault() = 0;
    virtual juce::Colour getColour() const = 0;
    virtual juce::Colour getDefaultColour() const = 0;

    void setSwatches (const juce::Array<juce::Colour>& newSwatches);
    const juce::Array<juce::Colour>& getSwatches() const noexcept { return swatches; }
    bool usesSwatches() const noexcept { return useSwatches; }
    /** Repaints when the colour differs from the one painted last. */
    void refresh();
    /** The pop-up's selector, as shown by a click; it is owned by the pop-up menu. */
    std::unique_ptr<juce::Component> createSelector();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    juce::Colour lastPaintedColour;
    juce::Array<juce::Colour> swatches;
    bool canResetToDefault;
    bool useSwatches = false;
};

/** The pop-up content of a colour editor: the full colour selector, or the editor's swatches
    in a strip, and a "Reset to Default" button when the editor allows it. Changes go to the
    editor as change messages.

    The pop-up menu owns it and may outlive the editor (a panel rebuilt while the menu is
    open): it reaches the editor only through a weak reference, and once the editor is gone
    its changes and its reset button do nothing. */
class ColourSelectorComp : public juce::Component, public juce::Button::Listener, public juce::ChangeBroadcaster
{
public:
    class ColourSelectorWithSwatches : public juce::ColourSelector, public ColorGetter
    {
    public:
        explicit ColourSelectorWithSwatches (const juce::Array<juce::Colour>& swatches);
        int getNumSwatches() const override { return swatches.size(); }
        juce::Colour getSwatchColour (int index) const override { return swatches[index]; }
        void setSwatchColour (int, const juce::Colour&) override {}
        juce::Colour getColour() const override { return getCurrentColour(); }

    private:
        const juce::Array<juce::Colour> swatches;
    };

    class SwatchesColourSelector : public juce::Component, public juce::ChangeBroadcaster, public ColorGetter
    {
    public:
        void setSwatches (const juce::Array<juce::Colour>& colours);
        void setColour (juce::Colour newColour, bool notify);
        juce::Colour getColour() const override { return colour; }
        int getNumSwatches() const noexcept { return swatchComponents.size(); }
        juce::Component* getSwatch (int index) const;

    private:
        class SwatchComponent;
        juce::OwnedArray<SwatchComponent> swatchComponents;
        juce::Colour colour;
    };

    ColourSelectorComp (ColourEditorComponent& owner, bool canResetToDefault, bool useSwatches);

    /** The selector shown: the swatch strip or the full colour selector. */
    ColorGetter& getShownSelector() noexcept;
    juce::Component& getShownSelectorComponent() noexcept;
    juce::TextButton* getResetButton() noexcept { return resetButton.get(); }

    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    /** Hands the selectors' change messages to the editor while it exists. */
    struct EditorLink : juce::ChangeListener
    {
        explicit EditorLink (ColourEditorComponent& e) : editor (&e) {}
        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            if (editor != nullptr)
                editor->changeListenerCallback (source);
        }
        juce::Component::SafePointer<ColourEditorComponent> editor;
    };

    EditorLink owner; // before the selectors: they still hold it while they go
    ColourSelectorWithSwatches fullSelector;
    SwatchesColourSelector swatchSelector;
    std::unique_ptr<juce::TextButton> resetButton;
    const bool useSwatches;
};

/** A property row holding one colour, read from hexadecimal text: six digits are RGB (opaque),
    anything else ARGB. An empty value text means the default. */
class ColourPropertyComponent : public juce::PropertyComponent, public juce::ChangeBroadcaster
{
public:
    ColourPropertyComponent (const juce::String& displayName, bool canResetToDefault, const juce::String& valueText,
                             const juce::String& defaultText, const juce::Array<juce::Colour>& swatches = {});

    virtual void setColour (juce::Colour newColour);
    virtual juce::Colour getColour() const { return colour; }
    virtual juce::Colour getDefaultColour() const { return defaultColour; }
    virtual void resetToDefault() { setColour (defaultColour); }
    void refresh() override;

    ColourEditorComponent& getEditor() noexcept { return editor; }
    static juce::Colour parseColourText (const juce::String& text);

    class ColourPropEditorComponent : public ColourEditorComponent
    {
    public:
        ColourPropEditorComponent (ColourPropertyComponent& owner, bool canResetToDefault);
        void setColour (juce::Colour newColour) override { owner.setColour (newColour); }
        void resetToDefault() override { owner.resetToDefault(); }
        juce::Colour getColour() const override { return owner.getColour(); }
        juce::Colour getDefaultColour() const override { return owner.getDefaultColour(); }

    private:
        ColourPropertyComponent& owner;
    };

private:
    juce::Colour colour, defaultColour;
    ColourPropEditorComponent editor;
};

/** A button row; its button shows the row's name and is triggered on mouse-down. */
class ComponentButtonProperty : public juce::ButtonPropertyComponent, public juce::ChangeBroadcaster
{
public:
    explicit ComponentButtonProperty (const juce::String& displayName);
    void buttonClicked() override { sendChangeMessage(); }
    juce::String getButtonText() const override { return getName(); }
};

/** A check-box row over its own value; a change of the value is a change message. */
class ComponentCheckProperty : public juce::BooleanPropertyComponent,
                               public juce::ChangeBroadcaster,
                               private juce::Value::Listener
{
public:
    ComponentCheckProperty (const juce::String& displayName, bool initialState, const juce::String& buttonText);
    ~ComponentCheckProperty() override;

    void setState (bool newState) override;
    bool getState() const override { return (bool) value.getValue(); }
    juce::Value& getValueObject() noexcept { return value; }

private:
    void valueChanged (juce::Value&) override { sendChangeMessage(); }

    juce::Value value;
};
} // namespace sorvane
