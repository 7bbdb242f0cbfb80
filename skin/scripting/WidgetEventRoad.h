#pragma once

#include "control/addresses/ControlAddress.h"
#include "skin/core/LayoutComponent.h"
#include "skin/widgets/StylableImageButtonComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace control
{
class AliasTranslator;
class ControlAction;
} // namespace control

namespace sorvane
{
/** The road from widget events to the skin's scripts and to the control centre. Skin
    elements name what a widget event does: a handler text (onClick, onMouseUp,
    onValueChanged, ...) and control addresses to drive (the on...ControlAddressOut
    attributes), both stored on the element's layout component. The road hears the event,
    runs the handler text or builds a call of the handler function from the event's data,
    and sends the control action that the output control's value type calls for.

    The script manager owns one road and registers it as listener of layout components
    and widgets:

        WidgetEventRoad road ([&] (auto& code, auto& event) { manager.runLater (code, event); },
                              [] (auto& text, int level) { console.addMessage (text, level); });
        layoutComponent->addListener (&road);
        slider->addListener (&road);

    Scripts never run here: every script text goes to the runner given at construction,
    which queues it for the script thread, so an event never waits for script code. The
    event name given with it ("clicked", "LMouseUp", ...) names the run. Every text taken
    from a widget (editor texts, component ids) enters a script call as an escaped string
    literal, so it reaches the handler as exactly that text and never becomes code.

    Control actions go at once to the program's control centre (nothing is sent while
    there is none). Output texts resolve as canonical addresses first, then, where the
    event allows, through the alias translator.

    Threads: message thread only, like the widget listener calls it implements. */
class WidgetEventRoad : public LayoutComponent::Listener,
                        public juce::ComponentListener,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public juce::TextEditor::Listener,
                        public StylableImageButtonComponent::Listener
{
public:
    /** Queues script code to run asynchronously; the event name names the run. */
    using ScriptRunner = std::function<void (const juce::String& code, const juce::String& eventName)>;
    /** Writes a developer-console line at a level (3 warnings, 4 errors). */
    using ConsoleWriter = std::function<void (const juce::String& text, int level)>;
    /** Where the mouse is, in the component's own coordinates. */
    using MousePositionSource = std::function<juce::Point<float> (const juce::Component&)>;

    WidgetEventRoad (ScriptRunner runScript, ConsoleWriter console);
    ~WidgetEventRoad() override;

    /** The translator that turns alias texts into addresses (may be null). */
    void setAliasTranslator (control::AliasTranslator* translator) noexcept { aliasTranslator = translator; }
    control::AliasTranslator* getAliasTranslator() const noexcept { return aliasTranslator; }

    /** Drags read the live mouse position unless a source is given (null restores it). */
    void setMousePositionSource (MousePositionSource source);

    /** The text as a canonical address, else (with a translator) as an alias; the invalid
        address when it names no control. */
    control::ControlAddress resolveAddress (const juce::String& text) const;

    /** A Logic control takes SetLogic (value > 0), an Integer control SetInteger (value);
        false, sending nothing, for other controls and without a control centre. */
    bool sendIntegerToAddress (int value, const control::ControlAddress& address);

    /** A drag at a point of a component as the handler receives it: x from 0 at the left
        edge to 1 at the right, y from 1 at the top to 0 at the bottom, not clamped. */
    static juce::Point<double> dragFraction (juce::Point<float> position, int width, int height) noexcept;

    /** A number as script calls write it: six significant digits, shortest form, the
        same whatever the locale. */
    static juce::String scriptNumber (double value);

    // LayoutComponent::Listener
    void layoutComponentLMouseUp (LayoutComponent&) override;
    void layoutComponentLMouseDown (LayoutComponent&) override;
    void layoutComponentRMouseUp (LayoutComponent&) override;
    void layoutComponentRMouseDown (LayoutComponent&) override;
    void layoutComponentMouseEnter (LayoutComponent&) override;
    void layoutComponentMouseExit (LayoutComponent&) override;
    void layoutComponentMouseDoubleClick (LayoutComponent&) override;
    void layoutComponentMouseDrag (LayoutComponent&) override;
    void layoutComponentItemDragEnter (LayoutComponent&) override;
    void layoutComponentItemDragExit (LayoutComponent&) override;

    // juce::ComponentListener: the layout component itself is listened to.
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;

    // juce::Button::Listener
    void buttonClicked (juce::Button*) override;
    /** An option button's selection changed; 0 means no option is selected. The image
        button widget calls it from its own listener interface. */
    void buttonValueChanged (juce::Button* button, int firstSelectedOptionId);

    // StylableImageButtonComponent::Listener: the image button finds the road behind the
    // host's button listener and tells it of each selection made with notification.
    void buttonValueChanged (StylableImageButtonComponent& button) override;

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider* slider) override;
    /** A slider moved: its value-changed outputs are sent (when sendControls), then its
        onValueChanged function is called (when runScript). A value that came from the
        control centre runs the script without sending the outputs back. */
    virtual void sliderValueChanged (juce::Slider* slider, bool runScript, bool sendControls);

    // juce::TextEditor::Listener
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    /** The names under which an image button's widget properties carry its parameters
        (`juce::Component::getProperties`). */
    static const juce::Identifier controlValueDeltaProperty;
    static const juce::Identifier normalControlValueDeltaProperty;
    static const juce::Identifier realControlValueDeltaProperty;
    static const juce::Identifier firstSelectedOptionIdProperty;

private:
    enum class MouseOutput
    {
        press,
        release,
        doubleClick,
        presence
    };

    void runHandler (const juce::String& code, const juce::String& eventName);
    void mouseEvent (const juce::String& handler, const juce::String& output, MouseOutput kind, const char* eventName);
    void sendMouseOutput (const juce::String& output, MouseOutput kind);
    void sendClickOutput (juce::Button& button, const juce::String& output);
    void sendImageButtonClick (juce::Button& button, const control::ControlAddress& address, int32_t valueType);
    void sendEditorOutputs (LayoutComponent& component, juce::TextEditor& editor);
    void runEditorHandler (juce::TextEditor& editor, const juce::String& handler, const char* eventName, bool runWhenCall);
    bool send (const control::ControlAddress& address, const control::ControlAction& action);
    int32_t getValueType (const control::ControlAddress& address) const;

    ScriptRunner runScript;
    ConsoleWriter console;
    MousePositionSource mousePosition;
    control::AliasTranslator* aliasTranslator = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetEventRoad)
};
} // namespace sorvane
