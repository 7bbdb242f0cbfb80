#include "skin/widgets/StylableEditComponent.h"

#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/TimedRepainter.h"

#include <locale>
#include <map>
#include <sstream>

namespace sorvane
{
namespace
{
/** Tempo entry: a comma becomes a point, and only digits, points and minus signs stay. */
class BpmFormater final : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override
    {
        if (newInput.isEmpty())
            return newInput;
        return newInput.replaceCharacter (',', '.').retainCharacters ("0123456789.-");
    }
};

/** `value` with that many significant digits, in the notation a C stream chooses. */
juce::String withSignificantDigits (double value, int digits)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (digits);
    out << value;
    return out.str();
}
} // namespace

/** JUCE tells a component only of its own visibility changes: this hears those of its
    ancestors as well. */
class StylableEditComponent::ShowingWatcher final : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher (StylableEditComponent& watched) : juce::ComponentMovementWatcher (&watched), owner (watched) {}

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override { owner.closePopoverWhenHidden(); }
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    StylableEditComponent& owner;
};

StylableEditComponent::StylableEditComponent()
    : juce::TextEditor (juce::String(), 0), showingWatcher (std::make_unique<ShowingWatcher> (*this))
{
    setPaintingIsUnclipped (true);
    // Values for this widget may be posted from other threads, which take weak references
    // to it: the anchor has to exist before they do.
    TimedRepainter::prepareForRequests (*this);
    onTextChange = [this] { rememberText(); };
}

StylableEditComponent::~StylableEditComponent()
{
    deletePopover();
    if (lookAndFeel != nullptr)
        setLookAndFeel (nullptr);
}

void StylableEditComponent::deletePopover()
{
    deletePopoverAndContent (popover, popoverContent.getComponent());
}

//==============================================================================
juce::String StylableEditComponent::getText() const
{
    return juce::TextEditor::getText();
}

void StylableEditComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                   SkinSource* skin, ScriptHost* actions, const juce::XmlElement* element)
{
    if (element != nullptr)
        for (const auto* child : element->getChildWithTagNameIterator ("popover"))
            buildPopover (*child);

    applyStyle (style, skin, false);

    if (element != nullptr)
        readParameters (*element);

    if (actions != nullptr)
        addListener (&actions->getTextEditorListener());

    showText (elementText, true);
    setCaretPosition (getTotalNumChars());
}

void StylableEditComponent::buildPopover (const juce::XmlElement& element)
{
    // A later "popover" element replaces an earlier one.
    deletePopover();

    LayoutComponent* content = nullptr;
    if (auto* manager = LayoutManager::getInstanceWithoutCreating())
    {
        content = buildPopoverContent (*manager, element);

        popoverContent = content;
        manager->applyStyleClassList (popoverStyle, element.getStringAttribute ("class"));
        // Laid out once on its own, with no parent: the box is not part of the page's tree,
        // and the page may still be loading, its layout suspended meanwhile.
        if (content != nullptr)
            manager->getLayoutComputation().layoutComponent (juce::Time::getMillisecondCounter(), *content, false,
                                                             nullptr, true, true);
    }

    popover = std::make_unique<StylableCalloutBox> (content, popoverStyle);
}

void StylableEditComponent::readParameters (const juce::XmlElement& element)
{
    for (const auto* param : element.getChildWithTagNameIterator ("param"))
    {
        if (! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
            continue;

        const auto name = param->getStringAttribute ("name");
        const auto value = param->getStringAttribute ("value");

        if (name == "textToShowWhenEmpty")
            setTextToShowWhenEmpty (value, lookAndFeel->findColour (juce::TextEditor::outlineColourId));
        else if (name == "setMultiLine")
            setMultiLine (param->getBoolAttribute ("value"), true);
        else if (name == "needsModifierToCreateNewline")
            needsModifierToCreateNewline = param->getBoolAttribute ("value");
        else if (name == "numberOfDecimalPlaces")
            numberOfDecimalPlaces = value.getIntValue();
        else if (name == "formater" && value == "BpmFormater")
            setInputFilter (new BpmFormater(), true);
    }
}

//==============================================================================
void StylableEditComponent::applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow)
{
    // The editor changes to the new look-and-feel before the old one goes: it is never
    // left holding a deleted one.
    auto made = std::make_unique<juce::LookAndFeel_V3>();
    fontHeight = style.fontHeight;

    made->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    if (style.backgroundColor.isSet)
    {
        made->setColour (juce::TextEditor::backgroundColourId, style.backgroundColor.getValue());
        made->setColour (juce::TextEditor::highlightedTextColourId, style.backgroundColor.getValue());
    }
    if (style.color.isSet)
    {
        made->setColour (juce::TextEditor::textColourId, style.color.getValue());
        made->setColour (juce::CaretComponent::caretColourId, style.color.getValue());
    }
    if (style.colorActive.isSet)
        made->setColour (juce::TextEditor::highlightColourId, style.colorActive.getValue());
    made->setColour (juce::TextEditor::outlineColourId,
                     style.borderColor.isSet ? style.borderColor.getValue() : juce::Colours::transparentBlack);
    made->setColour (juce::TextEditor::focusedOutlineColourId,
                     style.borderColorActive.isSet ? style.borderColorActive.getValue() : juce::Colours::transparentBlack);

    if (style.fontHeight.isSet && style.fontHeight.isPixels())
        setFont (juce::Font ((float) style.fontHeight.getValue()));

    auto previous = std::move (lookAndFeel);
    lookAndFeel = std::move (made);
    setLookAndFeel (lookAndFeel.get());
    previous.reset();

    // The editor keeps a colour with each run of text it holds: the text already there
    // takes the style's colour too.
    if (style.color.isSet)
        applyColourToAllText (style.color.getValue(), false);

    if (popover != nullptr)
        popover->applyStyle (popoverStyle, skin, repaintNow);

    if (repaintNow)
        sorvane::requestRepaint (this);
}

//==============================================================================
juce::String StylableEditComponent::formatReal (double value, int places)
{
    // JUCE fixes the decimals for any positive count; from seven on the count is of
    // significant digits.
    auto shown = places > 6 ? withSignificantDigits (value, places) : juce::String (value, places);
    if (! shown.containsChar ('.'))
        shown << "." << juce::String::repeatedString ("0", juce::jmax (0, places));
    return shown;
}

bool StylableEditComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (! value.isString() && ! value.isLogic() && ! value.isReal())
            return false;
        // Readers on other threads see the new text at once, as the caller's next read
        // expects; the message thread shows it when the message arrives. The decimals are
        // fixed before the widget is reachable from other threads.
        if (value.isString())
            rememberText (value.getString());
        else if (value.isReal())
            rememberText (formatReal (value.getReal(), numberOfDecimalPlaces));

        // Script or engine thread -> message thread: the editor is a message-thread object,
        // so the value travels by copy; the widget is held weakly (its anchor was made at
        // construction), so one deleted meanwhile is skipped.
        juce::Component::SafePointer<StylableEditComponent> weak (this);
        juce::MessageManager::callAsync ([weak, address, value]
        {
            if (auto* widget = weak.getComponent())
                widget->setControlState (address, value);
        });
        return true;
    }

    if (value.isString())
        showText (value.getString(), false);
    else if (value.isLogic())
    {
        if (value.getLogic())
            selectAll();
        else
            setCaretPosition (getTotalNumChars());
    }
    else if (value.isReal())
        showText (formatReal (value.getReal(), numberOfDecimalPlaces), false);
    else
        return false;
    return true;
}

control::ControlValue StylableEditComponent::getControlValue (const control::ControlAddress&) const
{
    juce::String text;
    if (juce::MessageManager::existsAndIsCurrentThread())
        text = getText();
    else
    {
        const std::lock_guard<std::mutex> guard (textLock);
        text = textCopy;
    }

    if (numberOfDecimalPlaces == -1)
        return control::ControlValue::string (text);
    return control::ControlValue::real (text.getDoubleValue());
}

void StylableEditComponent::setParameter (const juce::String& methodName, const juce::String&)
{
    if (methodName != "click")
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script thread -> message thread: keyboard focus is the message thread's.
        juce::Component::SafePointer<StylableEditComponent> weak (this);
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* widget = weak.getComponent())
                widget->grabKeyboardFocus();
        });
        return;
    }
    grabKeyboardFocus();
}

void StylableEditComponent::showText (const juce::String& newText, bool sendChangeMessage)
{
    juce::TextEditor::setText (newText, sendChangeMessage);
    // The editor's text value tells the editor of the new text later, and the editor then
    // takes that value again: an edit made before that message would be undone. Told now,
    // the value finds the text it holds and changes nothing.
    getTextValue().getValueSource().sendChangeMessage (true);
    rememberText();
}

void StylableEditComponent::rememberText()
{
    rememberText (getText());
}

void StylableEditComponent::rememberText (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (textLock);
    textCopy = text;
}

//==============================================================================
bool StylableEditComponent::keyPressed (const juce::KeyPress& key)
{
    if (isMultiLine() && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        const auto& modifiers = key.getModifiers();
        if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || ! needsModifierToCreateNewline)
            insertTextAtCaret ("\n");
    }
    // Return also does what the editor does with it: its listeners hear of it.
    return juce::TextEditor::keyPressed (key);
}

void StylableEditComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseDoubleClick (e);
    if (popoverContent.getComponent() != nullptr && popover != nullptr)
        popover->launchAsynchronously (this, nullptr, true);
}

void StylableEditComponent::visibilityChanged()
{
    juce::TextEditor::visibilityChanged();
    closePopoverWhenHidden();
}

void StylableEditComponent::closePopoverWhenHidden()
{
    auto* content = popoverContent.getComponent();
    if (content == nullptr || isShowing() || ! content->isShowing())
        return;
    // The editor went out of sight with its popover open: the box closes itself.
    if (auto* box = content->getParentComponent())
        box->inputAttemptWhenModal();
}

void StylableEditComponent::resized()
{
    if (fontHeight.isSet)
    {
        // "auto" is a percentage of -1: no height to follow.
        if (fontHeight.getKind() == LayoutPosition::percent && ! fontHeight.isAuto())
            applyFontToAllText (juce::Font ((float) (getHeight() * fontHeight.getValue()) / 100.0f), true);
        else if (fontHeight.isPixels())
            applyFontToAllText (juce::Font ((float) fontHeight.getValue()), true);
    }
    juce::TextEditor::resized();
}
} // namespace sorvane
