/*
 * Makes a JUCE button into a skin control with options, control values, a popover and presses that
 * slide between buttons of a group. Incoming control states are brought to the message thread and
 * end as a toggle state, a selected option or a text; a choice by the user goes through
 * setSelectedId to the data source, the listeners and the option's script. Both directions renew a
 * locked copy of the control value for other threads. Painting may reuse cached looks, which have
 * to be cleared when something drawn changes. Listeners may delete the widget, so a weak pointer
 * is checked before members are used again.
 */
#include "skin/widgets/StylableImageButtonComponent.h"

#include "skin/core/DataSourceBase.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"
#include "skin/widgets/StateDelivery.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/TimedRepainter.h"

#include <cmath>
#include <typeinfo>
#include <utility>

namespace sorvane
{
namespace
{
/** A message the widget posts to itself: its kind and an option id. */
struct ButtonMessage final : juce::Message
{
    ButtonMessage (int k, int id) : kind (k), optionId (id) {}
    const int kind;
    const int optionId;
};

/** The names under which the script manager reads the click's parameters from the widget's
    component properties. */
const juce::Identifier controlValueDeltaProperty ("controlValueDelta");
const juce::Identifier normalControlValueDeltaProperty ("normalControlValueDelta");
const juce::Identifier realControlValueDeltaProperty ("realControlValueDelta");
const juce::Identifier firstSelectedOptionIdProperty ("firstSelectedOptionId");

constexpr int flashDurationMs = 100;

/** A value text as the skin's control values take it: Normal with a point, else Integer. */
std::unique_ptr<control::ControlValue> controlValueFromText (const juce::String& text)
{
    // The point alone decides the type: "0.5" gives Normal 0.5, "3" gives Integer 3, and "1.0" is
    // a Normal, not an Integer. A text without a number reads as 0.
    if (text.containsChar ('.'))
        return std::make_unique<control::ControlValue> (control::ControlValue::normal (text.getDoubleValue()));
    return std::make_unique<control::ControlValue> (control::ControlValue::integer (text.getIntValue()));
}
} // namespace

/** JUCE tells a component only of its own visibility changes: this hears those of its
    ancestors as well. */
class StylableImageButtonComponent::ShowingWatcher final : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher (StylableImageButtonComponent& watched)
        : juce::ComponentMovementWatcher (&watched), owner (watched)
    {
    }

    // JUCE's watcher declares these as pure virtual, so they have to exist; a move or a change of
    // window does not concern the popover.
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override { owner.closePopoverWhenHidden(); }
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    StylableImageButtonComponent& owner;
};

/** The toggle state's value source: as JUCE's own, except that a change the widget makes
    itself while applying a control state is told to nobody when juce::Button alone
    listens. The button answers every change of its toggle value, through a posted message,
    by setting the state it has already taken: for a pad fed a control stream that is a
    message for each toggle, and nothing else. Another `juce::Value` sharing the source and
    listening hears every change as JUCE tells it. Message thread. */
class StylableImageButtonComponent::QuietToggleSource final : public juce::Value::ValueSource
{
public:
    juce::var getValue() const override { return value; }

    void setValue (const juce::var& newValue) override
    {
        // Setting the value it already has sends nothing. The type counts too, so an integer 1
        // replacing a bool true is a change.
        if (newValue.equalsWithSameType (value))
            return;
        value = newValue;
        // The button's own toggle value is one of the listening values, so more than one means
        // that somebody else wants to hear. The message is sent with false, that is, posted rather
        // than delivered inside this call.
        if (! quiet || valuesWithListeners.size() > 1)
            sendChangeMessage (false);
    }

    // True just for the length of the call in setToggleFromState; changes from clicks or
    // parameters find it false.
    bool quiet = false;

private:
    juce::var value;
};

std::atomic<int> StylableImageButtonComponent::liveCount { 0 };

StylableImageButtonComponent::StylableImageButtonComponent()
    : juce::Button (juce::String()), showingWatcher (std::make_unique<ShowingWatcher> (*this)),
      toggleSource (new QuietToggleSource())
{
    ++liveCount;
    setPaintingIsUnclipped (true);
    // The click comes with the press instead of the release. showPopover relies on this when it
    // decides whether JUCE is about to click a second time.
    setTriggeredOnMouseDown (true);
    // Values and repaints may be posted from other threads, which take weak references to
    // the widget: both anchors have to exist before they do.
    TimedRepainter::prepareForRequests (*this);
    const juce::WeakReference<juce::MessageListener> listenerAnchor (this);
    juce::ignoreUnused (listenerAnchor);
    textPainter.setOwner (this);
    // From here on the toggle state lives in the quiet source. setToggleFromState compares against
    // it before it silences anything.
    getToggleStateValue().referTo (juce::Value (toggleSource.get()));
    // The component owns its cached image; the widget finds it again by a cast, so a cache
    // replaced by another one is simply no longer cleared.
    setCachedComponentImage (new LookCache (*this, *this));
    // Gives other threads a proper value to read before any state or parameter has arrived.
    rememberControlValue();
}

StylableImageButtonComponent::~StylableImageButtonComponent()
{
    // The menu's end callback holds the widget weakly and is not called once it is gone.
    if (menuShown)
        juce::PopupMenu::dismissAllActiveMenus();
    // An update still pending would call the listeners for a widget that is half destroyed.
    cancelPendingUpdate();
    deletePopover();
    removeListener (this);
    // The source may live longer than the widget and must not go on notifying it.
    if (auto* source = getDataSource())
        source->removeListener (*this);
    --liveCount;
}

void StylableImageButtonComponent::deletePopover()
{
    // The content is held weakly, so content that was already deleted elsewhere arrives here as
    // null instead of a dangling pointer.
    deletePopoverAndContent (popoverBox, popoverContent.getComponent());
}

//==============================================================================
void StylableImageButtonComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                          SkinSource* skin, ScriptHost* actions,
                                                          const juce::XmlElement* element)
{
    skinSource = skin;
    scriptHost = actions;

    if (actions != nullptr)
    {
        // Added before the parameters are read, so the host's listener also hears a starting
        // toggle state that they set.
        addListener (&actions->getButtonListener());
        // The script manager hears selections through this widget's own interface too.
        if (auto* valueListener = dynamic_cast<Listener*> (&actions->getButtonListener()))
            addButtonListener (valueListener);
    }

    // Removing first keeps the widget listed once as its own listener, behind the host's, even
    // when it is initialised again.
    removeListener (this);
    addListener (this);
    noSelection = false;
    // The element's text is also the fallback: setText shows it for an empty text, and
    // setSelectedId for an id without an option.
    name = elementText;
    setButtonText (elementText);
    textPainter.setText (elementText, false);

    if (element != nullptr)
        readParameters (*element);

    // The style comes after the parameters because a "background-image" parameter overrides the
    // style's image. The control value is copied last, when the parameters have settled it.
    applyStyle (style, skinSource, false);
    rememberControlValue();
}

void StylableImageButtonComponent::readParameters (const juce::XmlElement& element)
{
    // Options of an earlier element are dropped, so reading another one does not add to the old
    // list.
    clearOptions();

    for (const auto* child : element.getChildIterator())
    {
        if (child->hasTagName ("option"))
            readOption (*child);
        else if (child->hasTagName ("param"))
            readParameter (*child);
        else if (child->hasTagName ("popover"))
            buildPopover (*child);
    }

    // On and off texts follow the toggle state the parameters left.
    buttonStateChanged (static_cast<juce::Button*> (this));
}

void StylableImageButtonComponent::readParameter (const juce::XmlElement& param)
{
    // A parameter needs both attributes. An empty value is accepted, a missing one is not.
    if (! param.hasAttribute ("name") || ! param.hasAttribute ("value"))
        return;

    const auto parameter = param.getStringAttribute ("name");
    const auto value = param.getStringAttribute ("value");
    // JUCE's rule for bool attributes applies: a value that begins with 1, t or y, in either case,
    // is true, and anything else is false.
    const auto flag = param.getBoolAttribute ("value");
    auto& properties = getProperties();

    if (parameter == "displayCurrentValue")
        displayCurrentValue = flag;
    else if (parameter == "hideComboIfUnnecessary")
        hideComboIfUnnecessary = flag;
    else if (parameter == "controlValue")
    {
        controlValueText.setText (value);
        // "controlValue" and "realControlValue" share one text, and this flag records which of
        // them gave it last. With arguments still open no value is made here;
        // applyTemplateArguments makes it once they are filled in.
        controlValueTextIsReal = false;
        if (controlValueText.isResolved())
            controlValue = controlValueFromText (controlValueText.getText());
    }
    else if (parameter == "stringControlValue")
    {
        stringControlValueText.setText (value);
        // Unlike the numeric values, this one is made even while arguments are open, and is made
        // anew when they arrive.
        stringControlValue = std::make_unique<control::ControlValue> (control::ControlValue::string (stringControlValueText.getText()));
    }
    else if (parameter == "realControlValue")
    {
        controlValueText.setText (value);
        controlValueTextIsReal = true;
        if (controlValueText.isResolved())
            realControlValue = std::make_unique<control::ControlValue> (control::ControlValue::real (controlValueText.getText().getDoubleValue()));
    }
    else if (parameter == "controlValueDelta")
    {
        controlValueDelta = std::make_unique<control::ControlValue> (control::ControlValue::integer (value.getIntValue()));
        // The delta is kept twice: as a member and as a component property, which is where the
        // script manager looks for it.
        properties.set (controlValueDeltaProperty, value.getIntValue());
    }
    else if (parameter == "realControlValueDelta")
    {
        realControlValueDelta = std::make_unique<control::ControlValue> (control::ControlValue::real (value.getDoubleValue()));
        properties.set (realControlValueDeltaProperty, value.getDoubleValue());
    }
    else if (parameter == "normalControlValueDelta")
    {
        normalControlValueDelta = std::make_unique<control::ControlValue> (control::ControlValue::real (value.getDoubleValue()));
        properties.set (normalControlValueDeltaProperty, value.getDoubleValue());
    }
    else if (parameter == "selectable")
        selectable = flag;
    else if (parameter == "editable")
        editable = flag;
    else if (parameter == "toggleable")
        setClickingTogglesState (true);
    else if (parameter == "toggleState")
    {
        setToggleState (flag, juce::sendNotification);
        setClickingTogglesState (true);
    }
    else if (parameter == "tooltipText")
        setTooltip (value);
    else if (parameter == "dynamicTooltipText")
        dynamicTooltipText = flag;
    else if (parameter == "displayText")
        displayText = flag;
    else if (parameter == "displayIcons")
        displayIcons = flag;
    else if (parameter == "itemHeight")
        itemHeight = value.getIntValue();
    else if (parameter == "autoRepeat")
    {
        // Without "initialDelay" the first wait equals the interval: value 50 alone waits 50 ms
        // and then repeats, starting at 50 ms. JUCE shortens the interval towards "minValue" while
        // the button is held, and the default 0 lets it do so.
        const auto repeatMs = value.getIntValue();
        setRepeatSpeed (param.getIntAttribute ("initialDelay", repeatMs), repeatMs, param.getIntAttribute ("minValue", 0));
    }
    else if (parameter == "selectionOffset")
        selectionOffset = value.getIntValue();
    else if (parameter == "controlOffset")
        controlOffset = value.getIntValue();
    else if (parameter == "mouseGroup")
    {
        mouseGroup = value;
        // A depth of 0 still searches the direct parent, since findGroupSearchRoot climbs at least
        // one level.
        maxDeepSearch = param.getIntAttribute ("maxDeepSearch", 0);
        dragCanBroadcastMouseUpEvent = param.getBoolAttribute ("dragCanBroadcastMouseUpEvent", true);
    }
    else if (parameter == "firstCharacterIsUpperCase")
        firstCharacterIsUpperCase = flag;
    else if (parameter == "background-image")
        setBackgroundImageParameter (value, param.getStringAttribute ("enabled", "true"));
    else if (parameter == "unit")
        unit = value;
    else if (parameter == "preunit")
        preunit = value;
    else if (parameter == "numberOfDecimalPlaces")
        numberOfDecimalPlaces = value.getIntValue();
    else if (parameter == "popoverTriggeredByMouse")
        popoverTriggeredByMouse = flag;
    else if (parameter == "onText")
        onText = value;
    else if (parameter == "offText")
        offText = value;
}

void StylableImageButtonComponent::buildPopover (const juce::XmlElement& element)
{
    // An element without children builds nothing and leaves a popover made earlier in place. The
    // same goes for "autoCreate" set to false; when that attribute is missing, the popover is
    // built.
    if (element.getNumChildElements() == 0)
        return;
    if (element.hasAttribute ("autoCreate") && ! element.getBoolAttribute ("autoCreate"))
        return;

    // A later "popover" element replaces an earlier one.
    deletePopover();

    // Stays null when there is no layout manager. The box is still made then, but showPopover
    // declines to open it without content.
    LayoutComponent* content = nullptr;
    if (auto* manager = LayoutManager::getInstanceWithoutCreating())
    {
        content = buildPopoverContent (*manager, element);

        popoverContent = content;
        // The classes have to be in popoverStyle before the box is constructed from it below.
        manager->applyStyleClassList (popoverStyle, element.getStringAttribute ("class"));
        // Laid out once on its own: the box is not part of the page's tree, and the page
        // may still be loading, its layout suspended meanwhile.
        if (content != nullptr)
            manager->getLayoutComputation().layoutComponent (juce::Time::getMillisecondCounter(), *content, false,
                                                             nullptr, true, true);
    }

    popoverBox = std::make_unique<StylableCalloutBox> (content, popoverStyle);
}

//==============================================================================
void StylableImageButtonComponent::setBackgroundImageParameter (const juce::String& text, const juce::String& enabledText)
{
    // Both texts are stored before binding, because the test for showing the image reads the name
    // and the condition together.
    backgroundImageText.setText (text);
    backgroundImageEnabledText.setText (enabledText);
    applyTemplatedBackgroundImage();
}

void StylableImageButtonComponent::applyTemplatedBackgroundImage()
{
    // A plain name is the style's business (applyStyle); only a templated one is bound here.
    if (! backgroundImageText.hasArgumentNames() || ! backgroundImageParameterShown())
        return;
    // The cached looks are thrown away and drawn again only when the painter reports a different
    // image.
    if (backgroundPainter.setBackgroundImage (backgroundImageText.getText(), skinSource))
        refresh();
}

bool StylableImageButtonComponent::backgroundImageParameterShown() const
{
    // An exact "false" hides the image; "False" or "0" do not.
    return backgroundImageText.isNotEmpty() && backgroundImageText.isResolved()
           && backgroundImageEnabledText.getText() != "false";
}

void StylableImageButtonComponent::applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow)
{
    // Kept for setText, which asks for a new layout when the text decides the width.
    fitWidthToText = style.width.getKind() == LayoutPosition::text;

    if (backgroundImageParameterShown())
    {
        // The style passed in is const, so the parameter's image is set in a copy and wins over
        // the style's own.
        auto withImage = style;
        withImage.backgroundImage.setValue (backgroundImageText.getText());
        backgroundPainter.applyStyle (withImage, skin);
    }
    else
    {
        backgroundPainter.applyStyle (style, skin);
    }

    textPainter.applyStyle (style);
    borderPainter.applyStyle (style);
    buttonPainter.applyStyle (style, skin);

    // The box follows its own style, collected from the classes of the "popover" element, and not
    // the style of the button.
    if (popoverBox != nullptr)
        popoverBox->applyStyle (popoverStyle, skin, repaintNow);

    if (style.opacity.isSet)
        setAlpha (style.opacity.getValue());

    // Needed even when no repaint is wanted now: the next paint would otherwise show looks drawn
    // in the old style.
    clearLooks();
    if (repaintNow)
        refresh();
}

void StylableImageButtonComponent::refresh()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        clearLooks();
        requestRepaint (this);
    }
    else
    {
        // The cached looks belong to the message thread, so another thread just posts the wish,
        // and handleMessage calls this method again over there. The option id is not used for this
        // kind.
        postToSelf (refreshMessage, 0);
    }
}

void StylableImageButtonComponent::clearLooks()
{
    if (auto* cache = dynamic_cast<LookCache*> (getCachedComponentImage()))
        cache->clear();
}

StylableImageButtonComponent::Look StylableImageButtonComponent::lookFor (bool isMouseOver, bool isButtonDown) const
{
    const auto enabled = isEnabled();
    // A disabled button shows neither hover nor press, but it does show its toggle state: disabled
    // and on gives not enabled, not over, active. The cache key and paintButton both come through
    // here; if they differed, a cached picture would appear for the wrong state.
    const auto down = enabled && (isButtonDown || flashing);
    return { enabled, enabled && isMouseOver, down || getToggleState() };
}

std::optional<LookCache::Key> StylableImageButtonComponent::getLookKey()
{
    // A derived widget paints from state of its own; scrolling text moves with time; a
    // pressed juce button releases a triggered click only once it is really painted.
    if (typeid (*this) != typeid (StylableImageButtonComponent) || textPainter.isScrolling() || getState() == buttonDown)
        return std::nullopt;

    // The text is not part of the key, so a new text has to empty the cache, or the old words
    // would come back with a known key.
    if (textPainter.getText() != lookText)
    {
        clearLooks();
        lookText = textPainter.getText();
    }

    // As juce::Button::paint passes them to paintButton.
    const auto look = lookFor (getState() != buttonNormal, false);
    // One bit for each thing that paintButton reads: enabled 1, over 2, active 4, no selection 8.
    // An enabled, hovered button that is on and has a selection gets 1 + 2 + 4 = 7. A new
    // influence on painting needs a bit here or a call to clearLooks.
    return (LookCache::Key) ((look.enabled ? 1 : 0) | (look.over ? 2 : 0) | (look.active ? 4 : 0) | (noSelection ? 8 : 0));
}

//==============================================================================
juce::String StylableImageButtonComponent::formatDisplayText (const juce::String& text) const
{
    // The capital letter goes to the framed text: "mono" with the unit " mode" becomes "Mono
    // mode", while with the preunit "in " it is the "i" that changes. The check for an empty text
    // protects the access to the first character.
    auto shown = preunit + text + unit;
    if (firstCharacterIsUpperCase && shown.isNotEmpty())
        shown = juce::String::charToString (juce::CharacterFunctions::toUpperCase (shown[0])) + shown.substring (1);
    return shown;
}

juce::String StylableImageButtonComponent::getText() const
{
    return textPainter.getText();
}

void StylableImageButtonComponent::setText (const juce::String& newText)
{
    auto shown = formatDisplayText (newText);
    // The fallback looks at the framed text, so an empty text with the unit " dB" shows " dB" and
    // not the name.
    if (shown.isEmpty() && name.isNotEmpty())
        shown = name;

    setButtonText (shown);
    textPainter.setText (shown, false);
    if (dynamicTooltipText)
        setTooltip (textPainter.getText());
    refresh();

    // The direct parent has to be a layout component for this; one further up is not looked for.
    if (fitWidthToText)
        if (auto* enclosing = dynamic_cast<LayoutComponent*> (getParentComponent()))
            if (auto* host = LayoutComponentHost::getCurrent())
                host->updateLayout (enclosing, true, juce::Time::getMillisecondCounter());
}

void StylableImageButtonComponent::setBackgroundColor (const juce::String& colourText)
{
    // The colour is part of the cached looks, so the colour setters go through refresh, which
    // clears them, and do not merely ask for a repaint.
    backgroundPainter.setColourText (colourText);
    refresh();
}

void StylableImageButtonComponent::setBackgroundColorActive (const juce::String& colourText)
{
    backgroundPainter.setActiveColourText (colourText);
    refresh();
}

void StylableImageButtonComponent::setBorderColor (const juce::String& colourText)
{
    borderPainter.setColourText (colourText);
    refresh();
}

void StylableImageButtonComponent::setBorderColorOver (const juce::String& colourText)
{
    borderPainter.setOverColourText (colourText);
    refresh();
}

//==============================================================================
bool StylableImageButtonComponent::applyTemplateArguments (const juce::StringPairArray& arguments)
{
    auto changed = textPainter.applyTemplateArguments (arguments);

    if (backgroundImageText.hasArgumentNames() || backgroundImageEnabledText.hasArgumentNames())
    {
        // The call is evaluated in any case and its result merged in, so each text gets the
        // arguments even when an earlier one has already changed.
        changed = backgroundImageText.setArguments (arguments) | changed;
        changed = backgroundImageEnabledText.setArguments (arguments) | changed;
        applyTemplatedBackgroundImage();
    }

    if (stringControlValueText.hasArgumentNames())
    {
        changed = stringControlValueText.setArguments (arguments) | changed;
        stringControlValue = std::make_unique<control::ControlValue> (control::ControlValue::string (stringControlValueText.getText()));
        // The last string received is compared again with the new value. With no other value
        // declared, a button whose "{{x}}" becomes "a" turns on now if "a" had arrived before the
        // argument did.
        applyControlState (control::ControlValue::string (lastString));
    }

    if (controlValueText.hasArgumentNames())
    {
        changed = controlValueText.setArguments (arguments) | changed;
        if (controlValueText.isResolved())
        {
            const auto& text = controlValueText.getText();
            // The text belongs to whichever parameter gave it: a templated real value stays real.
            if (controlValueTextIsReal)
            {
                realControlValue = std::make_unique<control::ControlValue> (control::ControlValue::real (text.getDoubleValue()));
                applyControlState (control::ControlValue::real (lastReal));
            }
            else
            {
                // Numbers received while no control value existed were not kept in lastInteger or
                // lastReal, so there is nothing to replay for a value made here for the first
                // time. A replaced one is compared with the last number of its own kind.
                const auto existed = controlValue != nullptr;
                controlValue = controlValueFromText (text);
                if (existed)
                    applyControlState (controlValue->isNormal() ? control::ControlValue::normal (lastReal)
                                                                : control::ControlValue::integer (lastInteger));
            }
        }
    }

    forEachOption ([&] (ButtonOption& option)
    {
        // The script and the enabled condition of an option may hold arguments too; filling them
        // in can change what setSelectedId accepts and what it runs.
        changed = option.onSelected.setArguments (arguments) | changed;
        changed = option.enabledText.setArguments (arguments) | changed;
    });

    // Has to come after the values were remade, or other threads would go on reading the one from
    // before the arguments.
    rememberControlValue();
    if (changed)
        refresh();
    return changed;
}

bool StylableImageButtonComponent::hasTemplateArguments() const
{
    auto any = textPainter.hasTemplateArguments() || backgroundImageText.hasArgumentNames()
               || backgroundImageEnabledText.hasArgumentNames() || stringControlValueText.hasArgumentNames()
               || controlValueText.hasArgumentNames();
    forEachOption ([&] (const ButtonOption& option)
    {
        any = any || option.onSelected.hasArgumentNames() || option.enabledText.hasArgumentNames();
    });
    return any;
}

void StylableImageButtonComponent::addTemplateArgumentNames (juce::StringArray& names) const
{
    names.addArray (textPainter.getTemplateArgumentNames());
    // Names are collected without removing duplicates, so an argument used in several texts is
    // listed several times.
    names.addArray (backgroundImageText.getArgumentNames());
    names.addArray (backgroundImageEnabledText.getArgumentNames());
    names.addArray (stringControlValueText.getArgumentNames());
    names.addArray (controlValueText.getArgumentNames());
    forEachOption ([&] (const ButtonOption& option)
    {
        names.addArray (option.onSelected.getArgumentNames());
        names.addArray (option.enabledText.getArgumentNames());
    });
}

//==============================================================================
void StylableImageButtonComponent::setParameter (const juce::String& methodName, const juce::String& argument)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script thread -> message thread: selections and clicks are the message thread's.
        juce::Component::SafePointer<StylableImageButtonComponent> weak (this);
        juce::MessageManager::callAsync ([weak, methodName, argument]
        {
            if (auto* widget = weak.getComponent())
                widget->setParameter (methodName, argument);
        });
        return;
    }

    // An argument without a number reads as id 0. The two selection methods differ in whether the
    // data source, the listeners and the script are told. A popover asked for here skips the click
    // and does not depend on popoverTriggeredByMouse.
    if (methodName == "setSelectedId")
        setSelectedId (argument.getIntValue(), false);
    else if (methodName == "setSelectedIdWithoutChangeMessage")
        setSelectedId (argument.getIntValue(), true);
    else if (methodName == "click")
        triggerClick();
    else if (methodName == "showPopover")
        showPopover (false, true);
}

//==============================================================================
control::ControlValue StylableImageButtonComponent::getControlValue (const control::ControlAddress&) const
{
    // The message thread gets a fresh result; any other thread gets the copy from the last
    // rememberControlValue, which may be slightly older.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return computeControlValue();

    const std::lock_guard<std::mutex> guard (controlValueLock);
    return controlValueCopy;
}

control::ControlValue StylableImageButtonComponent::computeControlValue() const
{
    // A declared Normal or Integer value comes first and is returned whatever the toggle state or
    // the selection. Next, without a selection, come the declared string, the declared real and
    // finally the toggle state as Logic.
    if (controlValue != nullptr && (controlValue->isNormal() || controlValue->isInteger()))
        return *controlValue;

    if (selectedIds.empty())
    {
        if (stringControlValue != nullptr)
            return control::ControlValue::string (stringControlValue->getString());
        if (realControlValue != nullptr)
            return control::ControlValue::real (realControlValue->getReal());
        return control::ControlValue::logic (getToggleState());
    }

    // Option ids count from 1, the reported value from selectionOffset: id 3 gives 2 with an
    // offset of 0, and 12 with an offset of 10.
    return control::ControlValue::integer (getFirstSelectedId() + selectionOffset - 1);
}

void StylableImageButtonComponent::rememberControlValue()
{
    // Computed before the lock is taken, so another thread waits for no more than the assignment.
    // Code that changes the toggle state, the selection or a declared value has to call this
    // method afterwards.
    auto value = computeControlValue();
    const std::lock_guard<std::mutex> guard (controlValueLock);
    controlValueCopy = std::move (value);
}

bool StylableImageButtonComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Control centre or script thread -> message thread: the button is a message-thread
        // object, so the value travels as a copy, with the states of the other widgets; the
        // delivery finds the widget through a weak reference whose anchor was made at
        // construction.
        StateDelivery::getInstance().post (*this, [] (juce::Component& widget, const control::ControlAddress&,
                                                      const control::ControlValue& posted)
        {
            static_cast<StylableImageButtonComponent&> (widget).applyControlState (posted);
        }, address, value);
        // Accepted, not yet applied: a read straight after this may still return the previous
        // value.
        return true;
    }

    applyControlState (value);
    return true;
}

void StylableImageButtonComponent::applyControlState (const control::ControlValue& value)
{
    // A control stream may change the state many times a batch: the juce toggle's own
    // repaint and the widget's refreshes wait for the batch, which draws the last state.
    const juce::Component::SafePointer<StylableImageButtonComponent> self (this);
    // The previous setting is put back rather than false, so a nested call does not end the
    // batching of the outer one.
    const auto wasBatching = std::exchange (batchingRepaints, true);
    applyControlStateNow (value);
    if (self != nullptr)
        batchingRepaints = wasBatching;
}

void StylableImageButtonComponent::applyControlStateNow (const control::ControlValue& value)
{
    const juce::Component::SafePointer<StylableImageButtonComponent> self (this);

    // The order of the cases matters. An Integer goes to the option list first if there is more
    // than one option (3 with a controlOffset of 1 selects id 4), then to the declared
    // controlValue, and last to the option texts. A String tries the declared string value before
    // the texts.
    if (value.isLogic())
    {
        // For a list without a data source, off stands for option 1 and on for option 2; the
        // selection is made without telling anybody.
        setToggleFromState (value.getLogic());
        if (! options.empty() && getDataSource() == nullptr)
            setSelectedId (value.getLogic() ? 2 : 1, true);
    }
    else if (value.isInteger() && options.size() > 1)
        setSelectedId (controlOffset + value.getInteger(), true);
    else if (value.isInteger() && controlValue != nullptr)
    {
        // Kept even when it does not match, so that applyTemplateArguments can compare it again
        // with a value that is filled in later.
        lastInteger = value.getInteger();
        setToggleFromState (controlValue->isInteger() && controlValue->getInteger() == lastInteger);
    }
    else if (value.isNormal() && controlValue != nullptr)
    {
        lastReal = value.getNormal();
        setToggleFromState (controlValue->isNormal() && controlValue->getNormal() == lastReal);
    }
    else if (value.isReal())
    {
        if (realControlValue != nullptr)
        {
            // The comparison is exact, with no tolerance: a stream that comes close to the
            // declared value without hitting it leaves the button off.
            lastReal = value.getReal();
            setToggleFromState (lastReal == realControlValue->getReal());
        }
        else
        {
            // The parameter takes the number of decimals as written, so a negative one is raised
            // to 0 here.
            setText (juce::String (value.getReal(), juce::jmax (0, numberOfDecimalPlaces)));
        }
    }
    else if (value.getType() == control::ControlValue::Trigger)
        flash();
    else if (value.isString() && stringControlValue != nullptr)
    {
        lastString = value.getString();
        setToggleFromState (lastString == stringControlValue->getString());
    }
    else if (value.isString() || value.isInteger())
    {
        // A text that matches no option is simply shown, and an Integer is matched by its digits:
        // 3 finds the option "3".
        selectByText (value.isString() ? value.getString() : juce::String (value.getInteger()), true);
        if (self == nullptr)
            return;
        // The enclosing layout component gets the text as the button shows it, frame included, so
        // this has to wait until the selection has set it.
        if (auto* enclosing = dynamic_cast<LayoutComponent*> (getParentComponent()))
            enclosing->setText (getText());
    }

    if (self == nullptr)
        return;

    // With a controlValue declared, the toggle state ends as whether this value equals it,
    // whatever the branches above set. A Logic value already says on or off by itself.
    if (controlValue != nullptr && ! value.isLogic())
        setToggleFromState (value == *controlValue);

    // The on and off texts depend on the final toggle state, and the copied value does too, so
    // both come last.
    showOnOffText();
    rememberControlValue();
}

void StylableImageButtonComponent::setToggleFromState (bool on)
{
    // The source is kept alive here: a listener told of the state change may delete the
    // widget, and its toggle value with it.
    const juce::ReferenceCountedObjectPtr<QuietToggleSource> source (toggleSource);
    // Silenced only while the button still uses this source. If other code made the toggle value
    // refer to another one, that one behaves as JUCE has it. The setter restores the flag when the
    // method ends.
    const juce::ScopedValueSetter<bool> quiet (source->quiet, &getToggleStateValue().getValueSource() == source.get());
    // No click is sent, but JUCE still calls the virtual buttonStateChanged on a change, which
    // renews the copied value and tells the button listeners.
    setToggleState (on, juce::dontSendNotification);
}

void StylableImageButtonComponent::flash()
{
    if (! isEnabled())
        return;
    // The pressed look alone: the juce button state stays, so a flash neither presses the
    // button (no menu, no popover) nor tells its listeners anything. Only the look changes,
    // so the cached looks stay; both ends of the flash are drawn by the batch after them,
    // with the other repaints of the page.
    flashing = true;
    // A flash during a flash extends it. With flashes at 0 and 60 ms, the first timer finds a
    // newer serial at 100 ms and does nothing, and the look returns to normal at 160 ms.
    flashEndMs = juce::Time::getMillisecondCounterHiRes() + flashDurationMs;
    requestRepaint (this, true);
    endFlashAfter (++flashSerial, flashDurationMs);
}

void StylableImageButtonComponent::endFlashAfter (int serial, int delayMs)
{
    const juce::Component::SafePointer<StylableImageButtonComponent> weak (this);
    juce::Timer::callAfterDelay (delayMs, [weak, serial]
    {
        auto* widget = weak.getComponent();
        // The widget is gone, or a later flash has taken over and its own timer will end it.
        if (widget == nullptr || widget->flashSerial != serial)
            return;

        // JUCE's timer thread counts the time it had been waiting before a timer started
        // against that timer, so the delay may end early: the flash still lasts its time.
        const auto left = widget->flashEndMs - juce::Time::getMillisecondCounterHiRes();
        // The timer counts whole milliseconds, so less than one left counts as over. Otherwise the
        // rest is rounded up: 3.2 ms left waits another 4.
        if (left >= 1.0)
        {
            widget->endFlashAfter (serial, (int) std::ceil (left));
            return;
        }
        widget->flashing = false;
        requestRepaint (widget, true);
    });
}

void StylableImageButtonComponent::showOnOffText()
{
    // An empty onText or offText leaves the shown text alone. The texts go through setText and so
    // get the preunit and unit like any other.
    if (onText.isNotEmpty() && getToggleState())
        setText (onText);
    else if (offText.isNotEmpty() && ! getToggleState())
        setText (offText);
}

void StylableImageButtonComponent::postToSelf (int kind, int optionId)
{
    // JUCE takes ownership of the message and drops it if the widget is gone by the time it is
    // delivered.
    postMessage (new ButtonMessage (kind, optionId));
}

void StylableImageButtonComponent::handleMessage (const juce::Message& message)
{
    const auto* posted = dynamic_cast<const ButtonMessage*> (&message);
    if (posted == nullptr)
        return;

    switch (posted->kind)
    {
        case refreshMessage: refresh(); break;
        // A choice that comes in as a message counts as the user's own, so it notifies, unlike the
        // selections made from control states.
        case selectOptionMessage: setSelectedId (posted->optionId, false); break;
        case menuRefreshMessage: enablementChanged(); break;
        default: break;
    }
}

//==============================================================================
void StylableImageButtonComponent::setSelectedId (int id, bool dontNotify)
{
    // A disabled option is refused before anything changes. An id without an option is accepted:
    // the button then shows its name and is marked as having no selection.
    auto* option = findOption (id);
    if (option != nullptr && ! option->isEnabled())
        return;

    noSelection = option == nullptr;
    currentText = formatDisplayText (option != nullptr ? option->text : name);

    const auto several = dataSourceAllowsSeveral();
    // Without a multiple selection the new id replaces the old one; with it, ids gather in the
    // set.
    if (! several)
        selectedIds.clear();
    selectedIds.insert (id);
    // Comes before the early return below, so the property and the copied value are right even
    // when the text stays the same.
    selectionChanged();

    // Choosing what is already shown ends here for a selectable button with a single selection: no
    // listener hears it and no script runs.
    if (textPainter.getText() == currentText && selectable && ! several)
        return;

    textPainter.setText (currentText, false);
    // An option without an icon shows none, rather than the icon of the one before.
    textPainter.setIcon (option != nullptr ? option->selectedImage : juce::Image());
    textPainter.setIconDrawable (option != nullptr ? option->getSelectedDrawable() : nullptr);

    if (! dontNotify)
    {
        const juce::Component::SafePointer<StylableImageButtonComponent> self (this);
        // The listeners are called directly further down; an update still pending would tell them
        // a second time.
        cancelPendingUpdate();

        if (auto* source = getDataSource())
        {
            // Ids count from 1 and the source's entries from 0: id 3 selects index 2. The lower
            // limit keeps id 0 from asking for index -1.
            source->setSelected (juce::jmax (0, id - 1), true, true);
            dataSourceSelectionChanged (*source);
        }

        // The onSelected text is read before the listeners run: one of them may delete the
        // widget, and the option with it.
        const auto onSelected = option != nullptr ? option->onSelected.getText() : juce::String();
        // Copied to a local because the listeners may delete the widget, while the script still
        // has to run afterwards.
        auto* host = scriptHost;
        callButtonListeners (&Listener::buttonValueChanged);

        if (onSelected.isNotEmpty() && host != nullptr)
        {
            juce::String unused;
            host->executeScript (onSelected, unused, "buttonValueChanged", 0, false);
        }

        // The script or a listener may have deleted the widget, so nothing of it is touched until
        // this check has passed.
        if (self == nullptr)
            return;
    }

    refresh();
}

void StylableImageButtonComponent::selectByText (const juce::String& text, bool dontNotify)
{
    // The first match wins when two options share a text, and upper and lower case differ.
    for (const auto& option : options)
    {
        // Separators and headers share id 0 and are never chosen.
        if (option->id != 0 && option->text == text)
        {
            setSelectedId (option->id, dontNotify);
            return;
        }
    }
    // No option matched: the text is shown as it is and the selection stays.
    setText (text);
}

void StylableImageButtonComponent::toggleBetweenTwoOptions()
{
    // Works on the ids 1 and 2: 1 goes to 2, 2 goes to 3 and so back to 1, and no selection (0)
    // goes to 1.
    auto next = getFirstSelectedId() + 1;
    if (next >= 3)
        next = 1;
    setSelectedId (next, false);
}

int StylableImageButtonComponent::getFirstSelectedId() const
{
    if (selectedIds.empty())
        return 0;
    // The set is sorted, so the first id is the smallest, not the one chosen first. If no option
    // carries it, an Integer controlValue stands in, or else 0.
    const auto first = *selectedIds.begin();
    if (findOption (first) != nullptr)
        return first;
    return controlValue != nullptr && controlValue->isInteger() ? controlValue->getInteger() : 0;
}

std::set<int> StylableImageButtonComponent::getSelectedOptionIds() const
{
    std::set<int> ids;
    for (const auto id : selectedIds)
    {
        if (findOption (id) != nullptr)
        {
            ids.insert (id);
            continue;
        }
        ids.insert (controlValue != nullptr && controlValue->isInteger() ? controlValue->getInteger() : 0);
        break;
    }
    return ids;
}

void StylableImageButtonComponent::selectionChanged()
{
    // The script manager reads the selection for the click's output from the properties.
    getProperties().set (firstSelectedOptionIdProperty, getFirstSelectedId());
    rememberControlValue();
}

bool StylableImageButtonComponent::dataSourceAllowsSeveral() const
{
    const auto* source = getDataSource();
    // Without a data source the selection is a single one.
    return source != nullptr && source->isMultipleSelection();
}

//==============================================================================
void StylableImageButtonComponent::addButtonListener (Listener* listener)
{
    // Null is ignored, and a listener added twice is kept, and called, once.
    if (listener != nullptr && std::find (buttonListeners.begin(), buttonListeners.end(), listener) == buttonListeners.end())
        buttonListeners.push_back (listener);
}

void StylableImageButtonComponent::removeButtonListener (Listener* listener)
{
    buttonListeners.erase (std::remove (buttonListeners.begin(), buttonListeners.end(), listener), buttonListeners.end());
}

void StylableImageButtonComponent::callButtonListeners (void (Listener::*call) (StylableImageButtonComponent&))
{
    // A listener may delete the widget, or remove itself or another listener.
    const juce::Component::SafePointer<StylableImageButtonComponent> self (this);
    // The round runs over a copy, so changes to the list cannot invalidate it. The live list is
    // asked before each call: a listener removed meanwhile is skipped, and one added meanwhile
    // waits for the next round.
    const auto listeners = buttonListeners;
    for (auto* listener : listeners)
    {
        if (self == nullptr)
            return;
        if (std::find (buttonListeners.begin(), buttonListeners.end(), listener) != buttonListeners.end())
            (listener->*call) (*this);
    }
}

void StylableImageButtonComponent::buttonStateChanged()
{
    // The copy is renewed before the listeners run, since one of them may delete the widget or let
    // another thread read the value.
    rememberControlValue();
    callButtonListeners (&Listener::buttonStateChanged);
}

void StylableImageButtonComponent::handleAsyncUpdate()
{
    callButtonListeners (&Listener::buttonValueChanged);
}

void StylableImageButtonComponent::buttonStateChanged (juce::Button*)
{
    // The widget hears its own presses as a button listener, registered in initialiseFromElement.
    // A press on a button that is not editable opens nothing.
    if (getState() == juce::Button::buttonDown && editable)
    {
        const juce::Component::SafePointer<StylableImageButtonComponent> self (this);
        // Options without a text do not count. With exactly two that have one, a press can flip
        // between them instead of opening the list.
        const auto withText = std::count_if (options.begin(), options.end(), [] (const auto& o) { return o->text.isNotEmpty(); });
        if (selectable && hideComboIfUnnecessary && withText == 2)
            toggleBetweenTwoOptions();
        else
            showOptionList();
        if (self == nullptr)
            return;
        // Clicks first, so the listeners have run when the popover appears, and respects
        // popoverTriggeredByMouse.
        showPopover (true, false);
        if (self == nullptr)
            return;
    }
    showOnOffText();
}

void StylableImageButtonComponent::internalClickCallback (const juce::ModifierKeys& modifiers)
{
    // The press that opened the popover clicked already: the mouse-down's own click would
    // be a second one.
    if (std::exchange (clickDoneByPopover, false))
        return;
    juce::Button::internalClickCallback (modifiers);
}

//==============================================================================
void StylableImageButtonComponent::showPopover (bool clickFirst, bool force)
{
    if (popoverContent == nullptr || popoverBox == nullptr)
        return;
    if (! popoverTriggeredByMouse && ! force)
        return;
    // A pressed state can also come from the keyboard or from code; the popover opens only while
    // the left mouse button is really held.
    if (! juce::ModifierKeys::currentModifiers.isLeftButtonDown())
        return;

    if (clickFirst)
    {
        const juce::Component::SafePointer<StylableImageButtonComponent> self (this);
        // Calls JUCE's version directly: the override would test clickDoneByPopover, which is
        // meant for the click that comes after this one.
        juce::Button::internalClickCallback (juce::ModifierKeys());
        if (self == nullptr)
            return;
        // Set only when a mouse press is being handled and the button clicks on the press, because
        // JUCE then clicks once more by itself. In any other case the flag would stay and swallow
        // a later, real click.
        clickDoneByPopover = handlingMouseDown && getTriggeredOnMouseDown();
    }

    popoverBox->launchAsynchronously (this, nullptr, true);
    enablementChanged();
}

void StylableImageButtonComponent::visibilityChanged()
{
    juce::Button::visibilityChanged();
    // JUCE reports the widget's own visibility here; that of its ancestors comes through
    // ShowingWatcher, and both end in the same check.
    closePopoverWhenHidden();
}

void StylableImageButtonComponent::closePopoverWhenHidden()
{
    auto* content = popoverContent.getComponent();
    // Nothing to do without content, while the button can still be seen, or when the popover is
    // not open.
    if (content == nullptr || isShowing() || ! content->isShowing())
        return;
    // The button went out of sight with its popover open: the box closes as on a click
    // outside it.
    if (auto* box = content->getParentComponent())
        box->inputAttemptWhenModal();
}

//==============================================================================
LayoutComponent* StylableImageButtonComponent::findLayoutParent() const
{
    return findParentComponentOfClass<LayoutComponent>();
}

void StylableImageButtonComponent::notifyMouseDown (StylableImageButtonComponent& button)
{
    // The host of this widget is told, though the button may be a neighbour reached by a drag. A
    // button outside any layout component is not reported.
    if (scriptHost != nullptr)
        if (auto* component = button.findLayoutParent())
            scriptHost->getLayoutComponentListener().layoutComponentLMouseDown (*component);
}

void StylableImageButtonComponent::notifyMouseUp (StylableImageButtonComponent& button)
{
    if (scriptHost != nullptr)
        if (auto* component = button.findLayoutParent())
            scriptHost->getLayoutComponentListener().layoutComponentLMouseUp (*component);
}

void StylableImageButtonComponent::pressInGroup (const juce::MouseEvent& e)
{
    // Used when a drag enters the button rather than a press starting on it. Unlike a plain
    // mouseDown it also tells the layout listener, since this button got no press of its own.
    pressedInGroup = true;
    pressButton (e);
    notifyMouseDown (*this);
}

void StylableImageButtonComponent::pressButton (const juce::MouseEvent& e)
{
    // Lets showPopover see that it runs inside a mouse press; the old setting comes back when JUCE
    // has finished with the press.
    const juce::ScopedValueSetter<bool> pressing (handlingMouseDown, true);
    juce::Button::mouseDown (e);
}

void StylableImageButtonComponent::releaseCapturedButton (const juce::MouseEvent& e)
{
    auto* captured = capturedButton.getComponent();
    // Forgotten before the release is passed on, so a call that comes back here meanwhile finds
    // nothing to release twice.
    capturedButton = nullptr;
    if (captured == nullptr)
        return;
    captured->mouseUp (e.getEventRelativeTo (captured));
    if (dragCanBroadcastMouseUpEvent)
        notifyMouseUp (*captured);
}

juce::Component* StylableImageButtonComponent::findGroupSearchRoot() const
{
    auto* root = const_cast<StylableImageButtonComponent*> (this);
    juce::Component* current = root;
    // Climbs maxDeepSearch levels but at least one, and stops at the topmost component: 0 and 1
    // both give the parent, 3 the parent's grandparent.
    for (int level = 0; level < juce::jmax (1, maxDeepSearch); ++level)
    {
        auto* parent = current->getParentComponent();
        if (parent == nullptr)
            break;
        current = parent;
    }
    return current;
}

void StylableImageButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    pressedInGroup = true;
    pressButton (e);
}

void StylableImageButtonComponent::mouseDrag (const juce::MouseEvent& e)
{
    // JUCE sends the whole drag to the component where the press began, even when the pointer is
    // over another one. Without a group there is nobody to pass it on to.
    if (mouseGroup.isEmpty())
    {
        if (! pressedInGroup)
            pressInGroup (e);
        juce::Button::mouseDrag (e);
        return;
    }

    const auto dragOverThis = [this, &e]
    {
        // The pointer has come back from a neighbour: that one is released before this button is
        // pressed again, so the two are not held together.
        if (capturedButton != nullptr)
        {
            releaseCapturedButton (e);
            pressInGroup (e);
            return;
        }
        if (! pressedInGroup)
            pressInGroup (e);
        juce::Button::mouseDrag (e);
    };

    if (getLocalBounds().contains (e.getPosition()))
    {
        dragOverThis();
        return;
    }

    auto* root = findGroupSearchRoot();
    // Searched from the common ancestor in its own coordinates, because a neighbour may sit in
    // another branch of the tree.
    auto* under = root->getComponentAt (e.getEventRelativeTo (root).getPosition());
    if (under == this)
    {
        dragOverThis();
        return;
    }

    auto* other = dynamic_cast<StylableImageButtonComponent*> (under);
    // Just a button with the same group name takes over the press; anything else under the pointer
    // counts as outside.
    if (other != nullptr && other->mouseGroup == mouseGroup)
    {
        if (! dragCanBroadcastMouseUpEvent)
            juce::Button::mouseUp (e);
        // pressedInGroup is cleared right after this, so the move to a neighbour is reported once
        // and not at each drag event.
        if (pressedInGroup && dragCanBroadcastMouseUpEvent)
            notifyMouseUp (*this);
        pressedInGroup = false;

        // Still over the same neighbour: it is already pressed, so it merely gets the drag in its
        // own coordinates.
        if (other == capturedButton.getComponent())
        {
            other->mouseDrag (e.getEventRelativeTo (other));
            return;
        }
        // From one neighbour to the next, the old one is released before the new one is pressed.
        // Dragging from A over B to C thus gives A up, B down, B up, C down when releases are
        // broadcast.
        releaseCapturedButton (e);
        capturedButton = other;
        other->mouseDown (e.getEventRelativeTo (other));
        notifyMouseDown (*other);
        return;
    }

    // Left the group: the button is released once, not again at every move outside.
    const auto wasPressed = pressedInGroup;
    pressedInGroup = false;
    juce::Button::mouseUp (e);
    if (wasPressed && dragCanBroadcastMouseUpEvent)
        notifyMouseUp (*this);
}

void StylableImageButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    auto* captured = capturedButton.getComponent();
    const auto hadCaptured = captured != nullptr;
    // Cleared before the neighbour's release runs, so the gesture is over for this button whatever
    // the listeners do.
    capturedButton = nullptr;
    if (captured != nullptr && captured != this)
    {
        // The neighbour holding the press is released first, in its own coordinates; this button
        // follows, because JUCE started the gesture on it.
        captured->mouseUp (e.getEventRelativeTo (captured));
        notifyMouseUp (*captured);
    }

    pressedInGroup = false;
    juce::Button::mouseUp (e);
    // After a plain click without a neighbour no release is reported here.
    if (hadCaptured)
        notifyMouseUp (*this);
}

//==============================================================================
bool StylableImageButtonComponent::hitTest (int, int)
{
    // Returning false lets the mouse go through to whatever lies behind a button that is not
    // editable.
    return editable;
}

void StylableImageButtonComponent::enablementChanged()
{
    // Also called to redraw after the popover or the menu, with the enabled state unchanged.
    refresh();
}

void StylableImageButtonComponent::resized()
{
    // The cached looks were drawn at the old size.
    clearLooks();
    const auto w = getWidth(), h = getHeight();
    textPainter.setSize (w, h);
    borderPainter.setSize (w, h);
    backgroundPainter.setSize (w, h);
    buttonPainter.setSize (w, h);
}

void StylableImageButtonComponent::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto hasBorder = borderPainter.hasBorder();
    // Clipped before anything is drawn, so the background, picture and text stay inside a rounded
    // outline.
    if (hasBorder)
        borderPainter.clipToOutline (g);

    const auto [enabled, over, active] = lookFor (isMouseOver, isButtonDown);

    // Both painters are told the state before they draw, and the button's picture comes second, on
    // top of the background.
    for (auto* painter : { static_cast<BackgroundPainter*> (&backgroundPainter), static_cast<BackgroundPainter*> (&buttonPainter) })
    {
        painter->setActive (active);
        painter->setEnabled (enabled);
        painter->setOver (over);
        painter->paint (g);
    }

    // An icon alone is not drawn: without a text the painter does not run at all.
    // displayCurrentValue hides both, while displayText and displayIcons choose between them.
    if (textPainter.getText().isNotEmpty() && displayCurrentValue)
    {
        // The text is also dimmed while no option is selected, which is why noSelection has its
        // own bit in the cache key.
        textPainter.setDisabled (! enabled || noSelection);
        textPainter.setOverAndActive (over, active);
        textPainter.paint (g, displayText, displayIcons);
    }

    if (hasBorder)
    {
        // The border comes last so that it covers the edges of what was drawn before.
        borderPainter.setActive (active);
        borderPainter.setEnabled (enabled);
        borderPainter.setOver (over);
        borderPainter.paint (g);
    }
}
} // namespace sorvane
