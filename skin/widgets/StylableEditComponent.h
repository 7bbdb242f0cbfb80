#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>

namespace sorvane
{
class StylableCalloutBox;

/** The skin's "edit": a text field whose colours and font come from the skin style, bound
    to a String control (the text) or a Real control (the text read as a number).

    Element parameters (`param` children with "name" and "value"), read once when the
    widget initialises: "textToShowWhenEmpty" (drawn in the style's border colour),
    "setMultiLine", "needsModifierToCreateNewline" (a multi-line editor then starts a new
    line only on Return with Shift, Ctrl or Alt), "numberOfDecimalPlaces" (0 or more makes
    the control value a Real shown with that many decimals) and "formater" ("BpmFormater"
    keeps only what a tempo can be made of, a comma becoming a point). A "popover" child
    element holds the content of a popover box opened by a double-click; its "class"
    attribute styles the box.

        StylableEditComponent edit;
        edit.initialiseFromElement (style, "120", skin, scripts, &element);
        edit.setControlState (address, control::ControlValue::real (98.5));

    The script manager hears it as a text-editor listener (return, escape, text changes);
    the script method "click" gives it the keyboard focus.

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    and `setParameter` may come from any thread: off the message thread they are posted to
    the message thread holding the widget weakly (one deleted meanwhile is skipped).
    `getControlValue` may come from any thread and reads a locked copy of the text there,
    which a value set from that thread replaces at once. */
class StylableEditComponent : public juce::TextEditor,
                              public ComponentAdditionalBehaviour
{
public:
    StylableEditComponent();
    ~StylableEditComponent() override;

    juce::String getTypeName() const override { return "edit"; }
    bool interceptsMouseClicks() const override { return true; }
    juce::String getText() const override;
    using juce::TextEditor::setText;

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** Every call makes a new look-and-feel with the style's colours. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** String: the text; Real: the number shown with the widget's decimals; Logic: true
        selects all the text, false puts the caret at the end. Other types are ignored. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** A String with the text, or with decimals set a Real read from it (0 without a
        leading number). */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;
    /** "click" takes the keyboard focus; other methods are ignored. */
    void setParameter (const juce::String& methodName, const juce::String& argument) override;

    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void resized() override;

    /** The text of a Real value: `places` decimals from 1 to 6, up to 6 significant digits
        for 0 or fewer, `places` significant digits for 7 or more; a text without a point
        gets one, followed by `places` zeros. */
    static juce::String formatReal (double value, int places);

    int getNumberOfDecimalPlaces() const noexcept { return numberOfDecimalPlaces; }
    bool getNeedsModifierToCreateNewline() const noexcept { return needsModifierToCreateNewline; }
    LayoutComponent* getPopoverContent() const noexcept { return popoverContent.getComponent(); }
    StylableCalloutBox* getPopover() const noexcept { return popover.get(); }
    const juce::LookAndFeel_V3* getStyleLookAndFeel() const noexcept { return lookAndFeel.get(); }

private:
    class ShowingWatcher;

    /** An open popover closes when the editor stops showing, itself or through an ancestor. */
    void closePopoverWhenHidden();
    void buildPopover (const juce::XmlElement& element);
    void deletePopover();
    void readParameters (const juce::XmlElement& element);
    void showText (const juce::String& newText, bool sendChangeMessage);
    void rememberText();
    void rememberText (const juce::String& text);

    juce::Component::SafePointer<LayoutComponent> popoverContent;
    LayoutComponentStyle popoverStyle;
    std::unique_ptr<StylableCalloutBox> popover;
    LayoutPosition fontHeight;
    std::unique_ptr<juce::LookAndFeel_V3> lookAndFeel;
    std::unique_ptr<ShowingWatcher> showingWatcher;
    int numberOfDecimalPlaces = -1;
    bool needsModifierToCreateNewline = true;

    // Script thread (getControlValue) <- message thread (every text change): the text,
    // copied under the lock because juce::String copies are not safe against a writer.
    mutable std::mutex textLock;
    juce::String textCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableEditComponent)
};
} // namespace sorvane
