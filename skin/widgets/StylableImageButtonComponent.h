#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/TemplatedText.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"
#include "skin/widgets/LookCache.h"
#include "skin/widgets/StylableImageButtonOptions.h"
#include "skin/widgets/TextPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace sorvane
{
class StylableCalloutBox;

/** The skin's "button": a push button, a toggle, a value display or a combo box, as the
    element's children and parameters make it.

    - A click (fired on mouse-down) goes to the script manager, which runs the element's
      onClick handler or sends its click output.
    - Its toggle state follows control states, or toggles on click ("toggleable").
    - It shows a control's value as text, framed by "preunit" and "unit", with
      "numberOfDecimalPlaces" decimals.
    - With options ("option" children, or its data source's rows) it shows the selected
      option's text and icon, opens a popup menu of the options when pressed, and maps the
      selection to and from an Integer control value.

    A "popover" child element holds the content of a popover box opened on press; a
    "mouseGroup" parameter lets a press slide from one button onto the next of the same
    group, as on a row of pads.

        StylableImageButtonComponent combo;
        combo.initialiseFromElement (style, "Mode", skin, scripts, &element);  // <option id="1">A</option>...
        combo.setControlState (address, control::ControlValue::integer (1));     // shows option 2
        combo.addButtonListener (&meter);                                        // told of selection changes

    The XY pad's pin and the splitter derive from it and keep its option, selection and
    state behaviour; they override the mouse handlers, `paintButton` and `resized`, calling
    this class's versions.

    Painting: the window draws the widget from an image of each look it has shown (toggle,
    over, enabled, flash; see `LookCache`), painted again only when its style, text, colours
    or size change; a derived widget is painted directly. Control states and flashes repaint
    through the timed repainter's next batch, so a pad fed a fast stream repaints at most
    once a batch, showing the last state it was sent.

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread the value is posted to the widget
    through the shared `StateDelivery`, which holds it weakly, so one deleted meanwhile is
    skipped. `getControlValue` may also
    come from any thread and there reads a copy kept under a lock. The popup menu and the
    removal confirmation are asynchronous: nothing here runs a modal loop. */
class StylableImageButtonComponent : public juce::Button,
                                     public ComponentAdditionalBehaviour,
                                     private juce::Button::Listener,
                                     private juce::AsyncUpdater,
                                     private juce::MessageListener,
                                     private LookCache::Client
{
public:
    /** Hears an option button's selection and press state. The script manager is one. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The selection changed with notification; the listener may delete the button. */
        virtual void buttonValueChanged (StylableImageButtonComponent& button) { juce::ignoreUnused (button); }
        /** The juce button state (normal, over, down) or the toggle state changed. */
        virtual void buttonStateChanged (StylableImageButtonComponent& button) { juce::ignoreUnused (button); }
    };

    /** Asks whether the named data-source row may be removed and calls `answer` once with
        the reply, now or later on the message thread. The default shows an OK/Cancel alert
        window asynchronously. */
    using RemovalConfirmation = std::function<void (const juce::String& rowName, std::function<void (bool confirmed)> answer)>;

    /** The kinds of message the widget posts to itself. */
    enum MessageKind
    {
        refreshMessage = 1,
        selectOptionMessage = 2,
        menuRefreshMessage = 3
    };

    StylableImageButtonComponent();
    ~StylableImageButtonComponent() override;

    juce::String getTypeName() const override { return "button"; }

    //==============================================================================
    // Skin behaviour

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;
    /** False when "editable" is off: the widget then takes no mouse input. */
    bool interceptsMouseClicks() const override { return editable; }

    /** The text as it is drawn. */
    juce::String getText() const override;
    /** Shows preunit + text + unit, or the element text when that is empty. */
    void setText (const juce::String& newText) override;

    void setBackgroundColor (const juce::String& colourText) override;
    void setBackgroundColorActive (const juce::String& colourText) override;
    void setBorderColor (const juce::String& colourText) override;
    void setBorderColorOver (const juce::String& colourText) override;

    bool applyTemplateArguments (const juce::StringPairArray& arguments) override;
    bool hasTemplateArguments() const override;
    void addTemplateArgumentNames (juce::StringArray& names) const override;

    /** Logic: the toggle state (and option 1 or 2); Integer: an option or the toggle; Real:
        the toggle or the number as text; Trigger: a flash; String: the toggle or the option
        of that text. A control state never clicks the button. Any thread. */
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    /** The "controlValue", else without a selection the string, real or toggle value, else
        the selected option's Integer. Any thread. */
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;
    /** "setSelectedId", "setSelectedIdWithoutChangeMessage", "click", "showPopover". */
    void setParameter (const juce::String& methodName, const juce::String& argument) override;

    /** The options are rebuilt from the source's rows. */
    void dataSourceChanged (DataSourceBase& source) override;
    /** The selection follows the source's. */
    void dataSourceSelectionChanged (DataSourceBase& source) override;
    /** Options of unavailable rows are disabled, unless selected. */
    void dataSourceAvailabilityChanged (DataSourceBase& source) override;

    //==============================================================================
    // juce::Component and juce::Button

    /** Mouse groups: a press may slide onto another button of the group. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** A popover open when the button stops showing is closed. */
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    /** Only schedules a repaint: the widget's refresh. */
    void enablementChanged() override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    /** Tells the button listeners `buttonStateChanged`. */
    void buttonStateChanged() override;

    //==============================================================================
    /** Null and listeners already there are ignored. Not owned. */
    void addButtonListener (Listener* listener);
    void removeButtonListener (Listener* listener);

    /** preunit + text + unit, its first character upper-cased with
        "firstCharacterIsUpperCase". */
    juce::String formatDisplayText (const juce::String& text) const;
    /** Repaints through the timed repainter; off the message thread the request is posted. */
    void refresh();

    //==============================================================================
    // Selection

    /** Selects the option with the id (searched in sub-menus too); a disabled option is not
        selected, an id without an option shows the element text and marks no selection.
        Unless dontNotify, the data source, the listeners and the option's onSelected script
        hear of it. */
    void setSelectedId (int id, bool dontNotify);
    /** Selects the first option whose text is exactly `text`, else shows `text`. */
    void selectByText (const juce::String& text, bool dontNotify);
    /** Moves to the next of two options, with notification. */
    void toggleBetweenTwoOptions();
    /** The smallest selected id; 0 without a selection. */
    int getFirstSelectedId() const;
    /** The selected ids that name options; an id without one stands for the Integer
        "controlValue" (else 0) and ends the list. */
    std::set<int> getSelectedOptionIds() const;
    const std::set<int>& getSelectedIds() const noexcept { return selectedIds; }
    /** The last selection named no option. */
    bool hasNoSelection() const noexcept { return noSelection; }
    const juce::String& getCurrentText() const noexcept { return currentText; }

    //==============================================================================
    // Options

    /** Adds an option at insertIndex (appended below 0), in the sub-menu of the top-level
        option `parentId` when that is not 0. Image names are looked up in the look-and-feel
        cache; names holding ".svg" load as drawables. An id of 0 makes a section header. */
    void addOption (const juce::String& text, int id, int parentId, int insertIndex, int dataSourceRow,
                    const juce::String& imageUri, const juce::String& selectedImageUri, const juce::String& onSelected,
                    const juce::String& enabledText, bool enabledOnKeyboardModifier);
    /** A separator, made only by the next option added, so a list never starts or ends with one. */
    void addSeparator (int parentId);
    void addSectionHeader (const juce::String& text);
    /** The option with the id, in the list or a sub-menu; null for 0 or an unknown id. */
    ButtonOption* findOption (int id) const;
    /** A selected option stays enabled whatever `enabled` says. */
    void setOptionEnabled (int id, bool enabled);
    int getNumOptions() const noexcept { return (int) options.size(); }
    /** The top-level option at the position; null past the end. */
    const ButtonOption* getOption (int index) const;

    //==============================================================================
    // Popup menu

    /** Opens the option menu asynchronously; nothing without options or while it is open. */
    void showOptionList();
    /** The menu of the options as `showOptionList` shows it. */
    juce::PopupMenu buildOptionMenu() const;
    /** The options `showOptionList` shows the menu with. */
    juce::PopupMenu::Options getOptionMenuOptions() const;
    bool isMenuShown() const noexcept { return menuShown; }
    /** The end of the menu (0: dismissed). A result that is the option marked for removal
        asks for the confirmation; any other selects the option through a posted message. */
    void menuFinished (int result);
    /** Marks the option whose row a delete button asks to remove. */
    void setPendingRemovalId (int id) noexcept { pendingRemovalId = id; }
    int getPendingRemovalId() const noexcept { return pendingRemovalId; }
    /** Asks to remove the row of the option marked for removal; on a yes the data source
        removes it, if it still holds that row. */
    void confirmPendingRemoval();
    /** Replaces the removal question (null restores the alert window). */
    void setRemovalConfirmation (RemovalConfirmation confirmation);

    //==============================================================================
    // Popover

    /** Opens the popover while the left mouse button is down, when the popover is triggered
        by the mouse or `force` holds; with clickFirst the button clicks first. */
    void showPopover (bool clickFirst, bool force);
    LayoutComponent* getPopoverContent() const noexcept { return popoverContent.getComponent(); }
    StylableCalloutBox* getPopover() const noexcept { return popoverBox.get(); }

    //==============================================================================
    // Parameters as read from the element

    /** The click's deltas; null when the parameter is absent. */
    const control::ControlValue* getControlValueDelta() const noexcept { return controlValueDelta.get(); }
    const control::ControlValue* getRealControlValueDelta() const noexcept { return realControlValueDelta.get(); }
    const control::ControlValue* getNormalControlValueDelta() const noexcept { return normalControlValueDelta.get(); }

    bool isEditable() const noexcept { return editable; }
    bool isSelectable() const noexcept { return selectable; }
    bool getDisplayCurrentValue() const noexcept { return displayCurrentValue; }
    bool getDisplayText() const noexcept { return displayText; }
    bool getDisplayIcons() const noexcept { return displayIcons; }
    bool getHideComboIfUnnecessary() const noexcept { return hideComboIfUnnecessary; }
    bool getPopoverTriggeredByMouse() const noexcept { return popoverTriggeredByMouse; }
    int getItemHeight() const noexcept { return itemHeight; }
    int getSelectionOffset() const noexcept { return selectionOffset; }
    int getControlOffset() const noexcept { return controlOffset; }
    int getNumberOfDecimalPlaces() const noexcept { return numberOfDecimalPlaces; }
    const juce::String& getMouseGroup() const noexcept { return mouseGroup; }
    int getMaxDeepSearch() const noexcept { return maxDeepSearch; }
    bool getDragCanBroadcastMouseUpEvent() const noexcept { return dragCanBroadcastMouseUpEvent; }
    const juce::String& getUnit() const noexcept { return unit; }
    const juce::String& getPreunit() const noexcept { return preunit; }
    const juce::String& getOnText() const noexcept { return onText; }
    const juce::String& getOffText() const noexcept { return offText; }

    static int getLiveCount() noexcept { return liveCount.load(); }

protected:
    /** The press as a member of the mouse group: pressed, and the script manager hears a
        left mouse-down for the button's layout component. */
    void pressInGroup (const juce::MouseEvent& e);
    /** The group member pressed by a slide is released. */
    void releaseCapturedButton (const juce::MouseEvent& e);
    /** Swallows the mouse-down's click when the press that opened the popover clicked first. */
    void internalClickCallback (const juce::ModifierKeys& modifiers) override;

    TextPainter textPainter;
    BorderPainter borderPainter;
    BackgroundPainter backgroundPainter;
    ButtonPainter buttonPainter;
    SkinSource* skinSource = nullptr;

private:
    class ShowingWatcher;
    class QuietToggleSource;

    // juce::Button::Listener: the widget hears itself.
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override;
    void handleAsyncUpdate() override;
    void handleMessage (const juce::Message& message) override;

    void readParameters (const juce::XmlElement& element);
    void readParameter (const juce::XmlElement& param);
    void readOption (const juce::XmlElement& option);
    void buildPopover (const juce::XmlElement& element);
    void deletePopover();
    void closePopoverWhenHidden();
    void setBackgroundImageParameter (const juce::String& text, const juce::String& enabledText);
    void applyTemplatedBackgroundImage();
    bool backgroundImageParameterShown() const;
    void showOnOffText();
    /** Applies a control state; the repaints it causes join the next batch. */
    void applyControlState (const control::ControlValue& value);
    void applyControlStateNow (const control::ControlValue& value);
    /** The toggle state a control state sets, without the posted echo of juce::Button. */
    void setToggleFromState (bool on);
    void flash();
    /** Ends the flash of that serial after the delay, or later if it has not lasted its time. */
    void endFlashAfter (int serial, int delayMs);
    /** What the paint shows for the juce button state it is given. */
    struct Look
    {
        bool enabled, over, active;
    };
    Look lookFor (bool isMouseOver, bool isButtonDown) const;
    std::optional<LookCache::Key> getLookKey() override;
    bool isBatchingRepaints() const override { return batchingRepaints; }
    /** Something drawn other than the state changed: every look is painted again. */
    void clearLooks();
    void pressButton (const juce::MouseEvent& e);
    /** Every option, sub-menu entries included. */
    void forEachOption (const std::function<void (ButtonOption&)>& visit) const;
    void postToSelf (int kind, int optionId);
    void selectionChanged();
    void rememberControlValue();
    control::ControlValue computeControlValue() const;
    void callButtonListeners (void (Listener::*call) (StylableImageButtonComponent&));
    LayoutComponent* findLayoutParent() const;
    void notifyMouseDown (StylableImageButtonComponent& button);
    void notifyMouseUp (StylableImageButtonComponent& button);
    juce::Component* findGroupSearchRoot() const;
    void clearOptions();
    ButtonOption* findTopLevelOption (int id) const;
    bool dataSourceAllowsSeveral() const;
    void addOptionToMenu (juce::PopupMenu& menu, const ButtonOption& option, const std::set<int>& selection) const;
    void removeRowIfConfirmed (const juce::String& rowName, int row, bool confirmed);

    ScriptHost* scriptHost = nullptr;
    bool fitWidthToText = false;

    std::vector<std::unique_ptr<ButtonOption>> options;
    std::unique_ptr<juce::PopupMenu> popupMenu;
    bool menuShown = false;
    bool headerPending = false;
    std::map<int, bool> separatorPending;
    int pendingRemovalId = -1;
    RemovalConfirmation removalConfirmation;

    bool displayCurrentValue = true, selectable = true, editable = true, displayIcons = false, displayText = true,
         hideComboIfUnnecessary = false, firstCharacterIsUpperCase = false, dynamicTooltipText = false,
         popoverTriggeredByMouse = true, dragCanBroadcastMouseUpEvent = true;
    int itemHeight = -1, selectionOffset = 0, controlOffset = 0, maxDeepSearch = 1, numberOfDecimalPlaces = 2;
    juce::String mouseGroup, unit, preunit, onText, offText;
    juce::String name, currentText;

    std::set<int> selectedIds;
    bool noSelection = false;

    std::unique_ptr<control::ControlValue> controlValue, stringControlValue, realControlValue, controlValueDelta,
        realControlValueDelta, normalControlValueDelta;
    TemplatedText controlValueText, stringControlValueText;
    bool controlValueTextIsReal = false;
    int lastInteger = 0;
    double lastReal = 0.0;
    juce::String lastString;

    TemplatedText backgroundImageText, backgroundImageEnabledText;

    juce::Component::SafePointer<LayoutComponent> popoverContent;
    LayoutComponentStyle popoverStyle;
    std::unique_ptr<StylableCalloutBox> popoverBox;
    std::unique_ptr<ShowingWatcher> showingWatcher;
    juce::ReferenceCountedObjectPtr<QuietToggleSource> toggleSource;

    bool pressedInGroup = false;
    bool handlingMouseDown = false, clickDoneByPopover = false;
    bool flashing = false;
    int flashSerial = 0;
    double flashEndMs = 0.0;
    bool batchingRepaints = false;
    // The text the cached looks show: a change that came without a refresh still drops them.
    juce::String lookText;
    juce::Component::SafePointer<StylableImageButtonComponent> capturedButton;

    std::vector<Listener*> buttonListeners;

    // Script thread (getControlValue) <- message thread (every change of selection, toggle
    // or value parameters): the control value as the message thread last computed it.
    mutable std::mutex controlValueLock;
    control::ControlValue controlValueCopy;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableImageButtonComponent)
};
} // namespace sorvane
