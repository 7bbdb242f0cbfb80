/*
 * Turns the XML elements of a skin page into a tree of layout components and keeps the manager's
 * lookup indexes in step with that tree. For each element, the build filters it, applies its style
 * classes, has the factory create the component, reads its attributes, attaches and indexes it,
 * and then recurses into its children; an element with a source pulls in another skin file at that
 * point. The indexes hold raw pointers keyed by texts taken from the component, so registering and
 * unregistering must mirror each other. Alias addresses are rebound in a separate pass once
 * components are indexed. Switches show one case at a time, and widgets move between cases instead
 * of being built twice.
 */
#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "foundation/core/GuardedXml.h"
#include "framework/program/FeatureSwitches.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/InternalSettings.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"
#include "skin/core/SkinSource.h"
#include "skin/core/StyleSheets.h"

namespace sorvane
{
namespace
{
// Elements the widget of their parent reads as its options.
bool isWidgetOption (const juce::XmlElement& element)
{
    // These elements are skipped when children are built, so they never become layout components
    // themselves. A tag added here also stops its own children from being built.
    for (auto* name : { "option", "param", "popover", "pad-pin" })
        if (element.hasTagName (name))
            return true;
    return false;
}

juce::String elementText (const juce::XmlElement& element)
{
    // Text counts only when it is the very first child: "Play <b/>" gives "Play", while "<b/>
    // Play" gives an empty string. Just the four characters listed are trimmed from the ends, so
    // line breaks and spacing inside the text stay.
    auto* first = element.getFirstChildElement();
    if (first == nullptr || ! first->isTextElement())
        return {};
    return first->getText().trimCharactersAtStart (" \t\r\n").trimCharactersAtEnd (" \t\r\n");
}

juce::StringArray splitAddresses (const juce::String& text)
{
    // Quotes do not protect a semicolon, since no quote characters are passed. For example "a ;
    // ;b" splits into "a ", " " and "b", and ends as the two entries "a" and "b". An empty text
    // gives an empty list.
    juce::StringArray list;
    list.addTokens (text, ";", "");
    list.trim();
    list.removeEmptyStrings();
    return list;
}

bool isTrue (const juce::XmlElement& element, const char* name)
{
    // A missing attribute counts as false. JUCE looks at the first non-blank character of the
    // value, so "1", "true" and "yes" all switch it on.
    return element.hasAttribute (name) && element.getBoolAttribute (name);
}
} // namespace

//==============================================================================
bool LayoutManager::evaluateCondition (const juce::String& condition) const
{
    // Comparisons are exact and case-sensitive, and a condition that matches none of the forms
    // below is false. A misspelt condition therefore leaves its content out instead of raising an
    // error.
    if (condition == "win" || condition == "windows")
        return true;

    // Video is never allowed in this program, so its skins' video parts stay out.
    if (condition == "plugin-video")
        return false;

    // A query installed on the manager takes over completely: when it is set, the program's own
    // switches are not consulted, even if it answers false.
    auto featureIsOn = [this] (const juce::String& name)
    {
        if (featureQuery)
            return featureQuery (name);
        return program::FeatureSwitches::getInstance().isEnabled (name);
    };

    if (condition.startsWith ("feature="))
        return featureIsOn (condition.fromFirstOccurrenceOf ("feature=", false, false));
    // The text after "feature=" is taken, which drops the exclamation mark along with the prefix:
    // "!feature=mixer" asks about "mixer" and inverts the answer.
    if (condition.startsWith ("!feature="))
        return ! featureIsOn (condition.fromFirstOccurrenceOf ("feature=", false, false));
    return false;
}

bool LayoutManager::isElementEnabled (const juce::XmlElement& element) const
{
    // Both attributes are checked when both are present, so the element is kept only if its
    // feature is on and its notFeature is off. An element with neither is enabled.
    if (element.hasAttribute ("feature") && ! evaluateCondition ("feature=" + element.getStringAttribute ("feature")))
        return false;
    if (element.hasAttribute ("notFeature") && evaluateCondition ("feature=" + element.getStringAttribute ("notFeature")))
        return false;
    return true;
}

void LayoutManager::applyStyleClassList (LayoutComponentStyle& style, const juce::String& classText)
{
    styleSheets->applyClassText (style, classText, true);
}

//==============================================================================
LayoutComponent* LayoutManager::readChildElements (const juce::XmlElement& parent, LayoutComponent* parentComponent,
                                                   std::map<juce::String, juce::String>& variables, bool visible,
                                                   int childIndex, bool index)
{
    // Recursion runs through buildElement for nested elements and through readInclude for included
    // bodies, and both share elementDepth. Returns the given parent, or, when there is none, the
    // first component built directly here, which may be null.
    JUCE_ASSERT_MESSAGE_THREAD
    LayoutComponent* first = nullptr;

    // The check comes before the counter is raised, so this early return leaves the depth
    // balanced. The element itself has already been built by then; just its children are dropped.
    if (elementDepth >= maxElementDepth)
    {
        report ("Elements nested too deeply, not built below: " + parent.getTagName(), errorSeverity);
        return parentComponent;
    }

    ++elementDepth;
    for (auto* child : parent.getChildIterator())
    {
        if (child->isTextElement() || isWidgetOption (*child))
            continue;
        // Disabled elements are dropped before their source is looked at, so a switched-off
        // feature does not even load its include.
        if (isTrue (*child, "disabled") || ! isElementEnabled (*child))
            continue;
        // When the include could not be read, the call returns false and the element falls through
        // to be built as an ordinary component. A successful include replaces the element, so its
        // own tag and attributes build nothing.
        if (child->hasAttribute ("source") && readInclude (*child, parentComponent, variables))
            continue;

        // Each child gets its own copy because buildElement can turn the flag off. Sharing one
        // variable would make a hidden switch case hide the siblings that follow it.
        bool childVisible = visible;
        auto* built = buildElement (*child, parentComponent, variables, childVisible, childIndex, index);
        if (built == nullptr)
            continue;
        // The insert position moves on only for components really built. Starting at 2 with three
        // elements of which the second is disabled, the others land at 2 and 3.
        if (first == nullptr)
            first = built;
        // Later siblings go after this one when a position was asked for.
        if (childIndex >= 0)
            ++childIndex;
    }
    --elementDepth;

    return parentComponent != nullptr ? parentComponent : first;
}

bool LayoutManager::readInclude (const juce::XmlElement& element, LayoutComponent* parentComponent,
                                 std::map<juce::String, juce::String>& variables)
{
    const auto url = element.getStringAttribute ("source");

    // Returning true tells the caller the element is dealt with, so an include cut off at the
    // limit does not come back as an empty component. The two failure returns further down give
    // false and do let the element be built.
    if (includeDepth >= maxIncludeDepth)
    {
        // A module that includes itself, directly or round a loop, ends here.
        report ("Include nested too deeply, not read: " + url, errorSeverity);
        return true;
    }

    const auto text = readSkinFile (url);
    if (text.isEmpty())
        return false;

    // Recorded before parsing, so a file that was read but refused by the parser is still listed.
    includedFiles.add (url);
    auto parsed = core::GuardedXml::parse (text);
    if (parsed.root == nullptr)
    {
        report (url + ", " + parsed.refusal, errorSeverity);
        return false;
    }

    // The head is read before the body so that what it contributes is in place when the body's
    // elements are built. The depth counter spans both, and there is no early return between
    // raising and lowering it; keep it so, or later includes would hit the limit too soon.
    ++includeDepth;
    if (auto* head = parsed.root->getChildByName ("head"))
        readHeadContent (*head, url, true, true, true);
    if (auto* body = parsed.root->getChildByName ("body"))
        readChildElements (*body, parentComponent, variables, true, -1, true);
    --includeDepth;
    return true;
}

LayoutComponent* LayoutManager::buildElement (const juce::XmlElement& element, LayoutComponent* parentComponent,
                                              std::map<juce::String, juce::String>& variables, bool& visible,
                                              int childIndex, bool index)
{
    // The order of steps matters throughout. The style must be complete before the factory gets
    // it, attributes must be read before the component is indexed by them, and the component must
    // be attached and indexed before its children and its onLoad script run. Returns null, with
    // the children left unbuilt, when the factory makes no component.
    const auto id = element.getStringAttribute ("id");
    const auto text = elementText (element);

    LayoutComponentStyle style;
    if (element.hasAttribute ("class"))
        styleSheets->applyClassText (style, element.getStringAttribute ("class"), true);

    juce::String switchId, switchCaseId;
    if (element.hasAttribute ("switchId"))
    {
        switchId = element.getStringAttribute ("switchId");
        switchCaseId = element.getStringAttribute ("switchCaseId");
        // The first case built decides the state if the switch has none yet. With no state, cases
        // "a" then "b" record "a" and hide "b"; if "b" was already recorded, "a" is the one
        // hidden.
        if (switchStates.find (switchId) == switchStates.end())
            switchStates[switchId] = switchCaseId;
        if (isTrue (element, "defaultCase"))
            variables[switchId] = switchCaseId;
        if (switchStates[switchId] != switchCaseId)
        {
            // The flag is a reference handed on to the factory and then to the children, so
            // everything nested in a hidden case is built as hidden. The style carries the same
            // decision for this component, and switchTo reverses it there later.
            visible = false;
            style.visible.setValue (false);
        }
    }

    auto* component = getFactory().createComponent (element.getTagName(), id, text, style, currentSource, actionManager,
                                                    &element, visible);
    if (component == nullptr)
        return nullptr;

    component->switchId = switchId;
    component->switchCaseId = switchCaseId;
    component->setName (id);
    // Kept on the component because later steps read it from there: registerComponent looks up the
    // persistence flag in it, and switchTo changes its visibility.
    component->describedStyle = style;
    if (style.persistantState.isSet && style.persistantState.getValue())
        component->restorePersistentState (internalSettings->getXmlValue (component->getComponentID()).get());

    // The script handlers come before the highlight classes because they create the drag and drop
    // painters those classes style. The control attributes come before resolveInputAddresses,
    // which walks the input list they fill.
    readControlAttributes (*component, element, false);
    readScriptHandlers (*component, element, false);
    readDragHighlightClasses (*component, element);
    readDataSourceAttribute (*component, element);
    resolveInputAddresses (*component);

    if (actionManager != nullptr)
    {
        component->addListener (&actionManager->getLayoutComponentListener());
        // The second listener is attached just for components that have a resize or visibility
        // handler, so the rest do not pay for those callbacks. Both handler texts were already
        // stored by readScriptHandlers.
        if (element.hasAttribute ("onResized") || element.hasAttribute ("onVisibilityChanged"))
            component->addComponentListener (&actionManager->getComponentListener());
    }

    if (parentComponent != nullptr)
    {
        // A childIndex of -1 appends, which is what nested children get; a position of zero or
        // more inserts among the existing children.
        parentComponent->addAndMakeVisible (component, childIndex);
        component->notifyAddedToParent();
    }

    // Aliases are not resolved per element, because each resolving pass goes through all address
    // indexes. Whoever builds a tree has to call resolveControlAddresses once it is complete.
    if (index)
        registerComponent (*component, false);

    readChildElements (element, component, variables, visible, -1, index);

    // Runs after the whole subtree exists, so the script can find its children. It follows that a
    // child's onLoad runs before its parent's.
    if (element.hasAttribute ("onLoad"))
        evaluateScript (element.getStringAttribute ("onLoad"), "onLoad", 0);

    return component;
}

void LayoutManager::resolveInputAddresses (LayoutComponent& component)
{
    // Gives a freshly built widget its current values, so it need not wait for the next change.
    // Components without a behaviour are skipped, and so is the whole step while no alias resolver
    // is set.
    if (component.getBehaviour() == nullptr || aliasResolver == nullptr)
        return;

    for (auto& text : component.bindings.inputAddresses)
    {
        control::ControlAddress address;
        const bool resolved = aliasResolver->textToAddress (text, address) && address.isValid();
        // An address in the Application space takes the warning branch too, even when it resolves.
        if (resolved && address.getSpace() != control::ControlAddress::Application)
        {
            control::ControlValue value;
            // Fetched without creating it, so building a skin does not start the control centre as
            // a side effect. If it is absent or has no value for the address, nothing is
            // dispatched and no warning is given.
            if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
                if (centre->getControlValue (address, value))
                    component.dispatchControlValue (address, value);
        }
        else
        {
            report (unregisteredControlMessage + text, warningSeverity);
        }
    }
}

//==============================================================================
void LayoutManager::readControlAttributes (LayoutComponent& component, const juce::XmlElement& element, bool clear)
{
    // Works in two modes over the same attribute names. Normally each attribute present fills its
    // fields; with clear set, each attribute present empties them, and fields whose attribute is
    // absent are left alone. General attributes are read before specific ones, so the later,
    // narrower one wins where both are given.
    auto& b = component.bindings;
    auto has = [&element] (const char* name) { return element.hasAttribute (name); };
    auto get = [&element] (const char* name) { return element.getStringAttribute (name); };

    // Each attribute present either sets its fields or, clearing, empties them.
    auto set = [clear] (juce::String& field, const juce::String& value) { field = clear ? juce::String() : value; };
    // Setting adds to what the list already holds, so controlAddress="a;b" with
    // controlAddressIn="c" gives inputs a, b and c. Clearing empties the whole list, whichever
    // attribute put the entries there.
    auto append = [clear] (juce::StringArray& list, const juce::String& value)
    {
        if (clear)
            list.clear();
        else
            list.addArray (splitAddresses (value));
    };
    // Fills the hint only while it is empty. An explicit mappingHint attribute is read later and
    // replaces it.
    auto holderHint = [&component, clear]
    {
        if (! clear && component.mappingHint.isEmpty())
            component.mappingHint = "Holder Button";
    };

    // One attribute serves both directions: its addresses are split into the input list, while the
    // click field takes the unsplit text. onClickControlAddressOut, read below, can replace the
    // click part without touching the inputs.
    if (has ("controlAddress"))
    {
        append (b.inputAddresses, get ("controlAddress"));
        set (b.clickAddress, get ("controlAddress"));
    }
    if (has ("controlAddressIn"))
        append (b.inputAddresses, get ("controlAddressIn"));
    if (has ("onClickControlAddressOut"))
        set (b.clickAddress, get ("onClickControlAddressOut"));
    if (has ("onDblClickControlAddressOut"))
        set (b.doubleClickAddress, get ("onDblClickControlAddressOut"));
    if (has ("onMouseUpControlAddressOut"))
    {
        set (b.leftButtonUpAddress, get ("onMouseUpControlAddressOut"));
        set (b.rightButtonUpAddress, get ("onMouseUpControlAddressOut"));
        holderHint();
    }
    if (has ("onMouseDownControlAddressOut"))
    {
        set (b.leftButtonDownAddress, get ("onMouseDownControlAddressOut"));
        set (b.rightButtonDownAddress, get ("onMouseDownControlAddressOut"));
    }
    // A holder address covers both press and release of the button, so the separate left up and
    // down attributes are ignored when it is present. It also overrides what the two-button
    // attributes above wrote for the left side. The right button follows the same rule.
    if (has ("onLeftHolderControlAddressOut"))
    {
        set (b.leftButtonUpAddress, get ("onLeftHolderControlAddressOut"));
        set (b.leftButtonDownAddress, get ("onLeftHolderControlAddressOut"));
    }
    else
    {
        if (has ("onLeftMouseUpControlAddressOut"))
        {
            set (b.leftButtonUpAddress, get ("onLeftMouseUpControlAddressOut"));
            holderHint();
        }
        if (has ("onLeftMouseDownControlAddressOut"))
            set (b.leftButtonDownAddress, get ("onLeftMouseDownControlAddressOut"));
    }
    if (has ("onRightHolderControlAddressOut"))
    {
        set (b.rightButtonDownAddress, get ("onRightHolderControlAddressOut"));
        set (b.rightButtonUpAddress, get ("onRightHolderControlAddressOut"));
    }
    else
    {
        if (has ("onRightMouseDownControlAddressOut"))
            set (b.rightButtonDownAddress, get ("onRightMouseDownControlAddressOut"));
        if (has ("onRightMouseUpControlAddressOut"))
            set (b.rightButtonUpAddress, get ("onRightMouseUpControlAddressOut"));
    }
    if (has ("onMouseDragControlAddressOut"))
        set (component.mouseDragAddress, get ("onMouseDragControlAddressOut"));
    if (has ("onMouseEnterControlAddressOut"))
        set (component.mouseEnterAddress, get ("onMouseEnterControlAddressOut"));
    if (has ("onMouseExitControlAddressOut"))
        set (component.mouseExitAddress, get ("onMouseExitControlAddressOut"));
    if (has ("onItemDragEnterControlAddressOut"))
        set (component.itemDragEnterAddress, get ("onItemDragEnterControlAddressOut"));
    if (has ("onItemDragExitControlAddressOut"))
        set (component.itemDragExitAddress, get ("onItemDragExitControlAddressOut"));
    if (has ("onValueChangedControlAddressOut"))
        append (component.valueChangedAddresses, get ("onValueChangedControlAddressOut"));
    if (has ("mappingHint"))
        set (component.mappingHint, get ("mappingHint"));
    // Clearing goes back to true, the same value an unreadable or missing setting would default
    // to, rather than to false.
    if (has ("learnable"))
        component.learnable = clear ? true : element.getBoolAttribute ("learnable", true);

    // Last on purpose: it applies only if neither the holder hint nor the attribute has supplied a
    // text. With onMouseUpControlAddressOut alone, the hint is already "Holder Button" and stays
    // so.
    if (! clear && component.mappingHint.isEmpty())
        component.mappingHint = "Toggler Button";
}

void LayoutManager::readScriptHandlers (LayoutComponent& component, const juce::XmlElement& element, bool clear)
{
    // Every value passes through this helper, which turns into an empty text when clearing, so the
    // code below serves both modes.
    auto value = [&element, clear] (const char* name) { return clear ? juce::String() : element.getStringAttribute (name); };
    auto has = [&element] (const char* name) { return element.hasAttribute (name); };
    // Button handlers are read only when they say something (an empty one keeps the other's).
    auto hasText = [&element, clear] (const char* name)
    { return element.hasAttribute (name) && (clear || element.getStringAttribute (name).isNotEmpty()); };

    struct Plain
    {
        const char* name;
        juce::String LayoutComponent::*field;
    };
    // Holds the handlers that are plain strings and need no special rule; a new one of that kind
    // needs just a row here. An empty attribute overwrites the field, unlike the button handlers
    // below. Handlers stored through setText cannot go in this table, as the member pointer type
    // does not fit them.
    static const Plain plain[] = {
        { "onResized", &LayoutComponent::onResized },
        { "onVisibilityChanged", &LayoutComponent::onVisibilityChanged },
        { "onDblClick", &LayoutComponent::onDblClick },
        { "onMouseEnter", &LayoutComponent::onMouseEnter },
        { "onMouseExit", &LayoutComponent::onMouseExit },
        { "onMouseDrag", &LayoutComponent::onMouseDrag },
        { "onItemDragEnter", &LayoutComponent::onItemDragEnter },
        { "onItemDragExit", &LayoutComponent::onItemDragExit },
        { "onValueChanged", &LayoutComponent::onValueChanged },
        { "onSubmit", &LayoutComponent::onSubmit },
        { "onEscape", &LayoutComponent::onEscape },
        { "onDropped", &LayoutComponent::onDropped },
        { "onFileDropped", &LayoutComponent::onFileDropped },
        { "canDrag", &LayoutComponent::canDrag },
        { "isInterestedInDrop", &LayoutComponent::isInterestedInDrop },
        { "isInterestedInFileDrop", &LayoutComponent::isInterestedInFileDrop },
    };
    for (auto& entry : plain)
        if (has (entry.name))
            component.*entry.field = value (entry.name);

    if (has ("onClick"))
        component.onClick.setText (value ("onClick"));
    // Sets both buttons first, so the left and right attributes below can replace one side.
    // onMouseUp="A" with onLeftMouseUp="B" gives B on the left and A on the right; with
    // onLeftMouseUp="" both keep A.
    if (hasText ("onMouseUp"))
    {
        component.onLMouseUp.setText (value ("onMouseUp"));
        component.onRMouseUp.setText (value ("onMouseUp"));
    }
    if (hasText ("onMouseDown"))
    {
        component.onLMouseDown = value ("onMouseDown");
        component.onRMouseDown = value ("onMouseDown");
    }
    if (hasText ("onLeftMouseUp"))
        component.onLMouseUp.setText (value ("onLeftMouseUp"));
    if (hasText ("onLeftMouseDown"))
        component.onLMouseDown = value ("onLeftMouseDown");
    if (hasText ("onRightMouseUp"))
        component.onRMouseUp.setText (value ("onRightMouseUp"));
    if (hasText ("onRightMouseDown"))
        component.onRMouseDown = value ("onRightMouseDown");
    if (has ("dragDescription"))
        component.dragDescription.setText (value ("dragDescription"));

    // Painters exist only for components that can be dragged or dropped on, and
    // readDragHighlightClasses depends on them being there. Clearing the handlers does not remove
    // painters or restore the mouse setting.
    if (! clear && has ("dragDescription"))
        component.createDragImagePainter();
    if (! clear && (has ("isInterestedInDrop") || has ("isInterestedInFileDrop")))
        component.createDropPainters();

    // A drag source or drop target takes clicks itself and still lets its children have theirs.
    if (! clear && (has ("dragDescription") || has ("isInterestedInDrop") || has ("isInterestedInFileDrop")))
        component.setInterceptsMouseClicks (true, true);
}

void LayoutManager::readDragHighlightClasses (LayoutComponent& component, const juce::XmlElement& element)
{
    // The class text is stored before it is applied, so it survives on a component that has no
    // drop painter yet. A later read that adds drop handlers then finds it in the second branch
    // and styles the new painter.
    if (element.hasAttribute ("dropHighlightClass"))
    {
        component.dropHighlightClass = element.getStringAttribute ("dropHighlightClass");
        applyDropHighlightClass (component);
    }
    // Classes given while the component took no drops style the painters it has now.
    else if (component.dropHighlightClass.isNotEmpty())
    {
        applyDropHighlightClass (component);
    }
    // Unlike the drop class, this text is not kept on the component, so it takes effect only if
    // the drag painter already exists at this moment.
    if (component.getDragImagePainter() != nullptr && element.hasAttribute ("dragHighlighClass"))
    {
        LayoutComponentStyle dragImage;
        styleSheets->applyClassText (dragImage, element.getStringAttribute ("dragHighlighClass"), true);
        component.setDragImageStyle (dragImage, currentSource);
    }
}

void LayoutManager::applyDropHighlightClass (LayoutComponent& component)
{
    // Without a painter there is nothing to style, and the class name stays waiting on the
    // component. The style starts fresh, so the highlight takes nothing from the component's own
    // describedStyle.
    if (component.getDropBackgroundPainter() == nullptr)
        return;
    LayoutComponentStyle highlight;
    styleSheets->applyClassText (highlight, component.dropHighlightClass, true);
    component.setDropHighlightStyle (highlight, currentSource);
}

void LayoutManager::readDataSourceAttribute (LayoutComponent& component, const juce::XmlElement& element)
{
    if (! element.hasAttribute ("dataSource"))
        return;
    // The field must be set before binding, as bindDataSource receives no argument. An absent
    // attribute leaves an earlier binding as it is.
    component.dataSource = element.getStringAttribute ("dataSource");
    component.bindDataSource();
}

//==============================================================================
void LayoutManager::registerComponent (LayoutComponent& component, bool resolveNow)
{
    // Files the component under its id text, its component ID and its addresses. The behaviour is
    // filed under its own pointer, not the component's, so that entry remains right when a widget
    // moves to another component. Each index added to here needs a matching removal in
    // removeFromIndexes.
    JUCE_ASSERT_MESSAGE_THREAD
    addToTextIndex<juce::Component> (&component, component.id.getText(), indexes.byName);
    addToTextIndex<juce::Component> (&component, component.getComponentID(), indexes.byIdentifier);
    if (auto* behaviour = component.getBehaviour())
        addToTextIndex<ComponentAdditionalBehaviour> (behaviour, behaviour->getTypeName(), indexes.byType);

    const auto& b = component.bindings;
    // Both maps of each pair are handed over, canonical and alias; resolveControlAddresses later
    // works from the alias one.
    addAddressTexts (&component, b.inputAddresses, indexes.inputAddresses.canonical, indexes.inputAddresses.alias);
    addAddressText (&component, b.clickAddress, indexes.click.canonical, indexes.click.alias);
    addAddressText (&component, b.doubleClickAddress, indexes.doubleClick.canonical, indexes.doubleClick.alias);
    addAddressTexts (&component, component.valueChangedAddresses, indexes.valueChanged.canonical, indexes.valueChanged.alias);
    addAddressText (&component, b.leftButtonDownAddress, indexes.leftButtonDown.canonical, indexes.leftButtonDown.alias);
    addAddressText (&component, b.leftButtonUpAddress, indexes.leftButtonUp.canonical, indexes.leftButtonUp.alias);
    addAddressText (&component, b.rightButtonDownAddress, indexes.rightButtonDown.canonical, indexes.rightButtonDown.alias);
    addAddressText (&component, b.rightButtonUpAddress, indexes.rightButtonUp.canonical, indexes.rightButtonUp.alias);
    if (component.mouseDragAddress.isNotEmpty())
        addAddressText (&component, component.mouseDragAddress, indexes.drag.canonical, indexes.drag.alias);

    // A raw pointer, so the component has to be unregistered before it is destroyed.
    if (component.describedStyle.persistantState.isSet && component.describedStyle.persistantState.getValue())
        indexes.persistentComponents.push_back (&component);

    // Meant for a component added on its own. During a tree build the flag is false, and one pass
    // at the end does the work for all.
    if (resolveNow)
        resolveControlAddresses();
}

void LayoutManager::unregisterComponent (LayoutComponent& component, bool withChildren)
{
    // Children go before their parent. With withChildren false, the entries of the children stay,
    // so that is right only if they live on or are unregistered separately.
    JUCE_ASSERT_MESSAGE_THREAD
    if (withChildren)
        for (int i = 0; i < component.getNumChildLayoutComponents(); ++i)
            if (auto* child = component.getChildLayoutComponent (i))
                unregisterComponent (*child, true);
    unregisterOne (component);
}

void LayoutManager::unregisterOne (LayoutComponent& component)
{
    // Listening stops first, so no component callback reaches the manager during the rest. The
    // deletion notice goes out while the component is still indexed and whole.
    component.removeComponentListener (this);
    layoutComponentDeleted (component);
    removeFromIndexes (component);
}

void LayoutManager::removeFromIndexes (LayoutComponent& component)
{
    if (indexes.isEmpty())
        return; // the page was cleared: nothing lists the component any more

    // Entries are found by the texts the component holds now, not those it had when registered.
    // Changing an id or address on an indexed component without updating the index would leave a
    // dangling pointer behind; unregister first, change, then register again.
    auto* translator = aliasResolver;
    removeFromTextIndex<juce::Component> (translator, &component, component.id.getText(), indexes.byName, false);
    removeFromTextIndex<juce::Component> (translator, &component, component.getComponentID(), indexes.byIdentifier, false);
    if (auto* behaviour = component.getBehaviour())
        removeFromTextIndex<ComponentAdditionalBehaviour> (translator, behaviour, behaviour->getTypeName(), indexes.byType, false);

    const auto& b = component.bindings;
    // The address may sit in either map, depending on whether it has been rebound, so both are
    // searched. Single addresses are wrapped in a one-entry list to share this path.
    auto removeAll = [&] (const juce::StringArray& texts, LayoutComponentIndexes::AddressIndexes& pair)
    {
        removeAddressTexts (translator, &component, texts, pair.canonical);
        removeAddressTexts (translator, &component, texts, pair.alias);
    };
    removeAll (b.inputAddresses, indexes.inputAddresses);
    removeAll ({ b.clickAddress }, indexes.click);
    removeAll ({ b.doubleClickAddress }, indexes.doubleClick);
    removeAll (component.valueChangedAddresses, indexes.valueChanged);
    removeAll ({ b.leftButtonDownAddress }, indexes.leftButtonDown);
    removeAll ({ b.leftButtonUpAddress }, indexes.leftButtonUp);
    removeAll ({ b.rightButtonDownAddress }, indexes.rightButtonDown);
    removeAll ({ b.rightButtonUpAddress }, indexes.rightButtonUp);
    removeAll ({ component.mouseDragAddress }, indexes.drag);

    // Harmless for a component that was never persistent, since erasing an absent pointer does
    // nothing.
    std::erase (indexes.persistentComponents, &component);
}

void LayoutManager::resolveControlAddresses()
{
    // Rebinds the alias entries of each address index through the current resolver. Without a
    // resolver the aliases stay put, ready for a later call. The setters write the new text back
    // into the component, which keeps its fields equal to the keys removeFromIndexes will look
    // for.
    JUCE_ASSERT_MESSAGE_THREAD
    if (aliasResolver == nullptr)
        return;

    // Takes the setter for the one field the index stands for; pairing an index with the wrong
    // setter would overwrite a different address of the component.
    auto rebind = [this] (LayoutComponentIndexes::AddressIndexes& pair, AddressSetter setter)
    { rebindAliases (aliasResolver, pair.alias, pair.canonical, setter); };

    rebind (indexes.inputAddresses, setInputAddress);
    rebind (indexes.click, setClickAddress);
    rebind (indexes.doubleClick, setDoubleClickAddress);
    rebind (indexes.leftButtonDown, setLeftButtonDownAddress);
    rebind (indexes.leftButtonUp, setLeftButtonUpAddress);
    rebind (indexes.rightButtonUp, setRightButtonUpAddress);
    rebind (indexes.rightButtonDown, setRightButtonDownAddress);

    // This field is a list, so only the matching entry is replaced and its place kept: ["x",
    // "old"] becomes ["x", "new"]. If the old text is gone, the new one is added unless already
    // there, so a repeated rebind makes no duplicates.
    rebind (indexes.valueChanged, [] (juce::Component& member, const juce::String& oldText, const juce::String& newText)
    {
        if (auto* layout = dynamic_cast<LayoutComponent*> (&member))
        {
            auto& list = layout->valueChangedAddresses;
            const int at = list.indexOf (oldText);
            if (at >= 0)
                list.set (at, newText);
            else if (! list.contains (newText))
                list.add (newText);
        }
    });
    // A single text, so the old value does not matter and is simply replaced.
    rebind (indexes.drag, [] (juce::Component& member, const juce::String&, const juce::String& newText)
    {
        if (auto* layout = dynamic_cast<LayoutComponent*> (&member))
            layout->mouseDragAddress = newText;
    });
}

//==============================================================================
LayoutComponent* LayoutManager::switchTo (const juce::String& switchId, const juce::String& caseId)
{
    // Returns the component of the requested case, or null if there is none. Nothing changes when
    // the case is already shown, the target is missing, or the switch has no recorded and findable
    // current case.
    JUCE_ASSERT_MESSAGE_THREAD
    auto* target = findSwitchCase (switchId, caseId, nullptr);
    auto current = switchStates.find (switchId);
    auto* shown = current != switchStates.end() ? findSwitchCase (switchId, current->second, nullptr) : nullptr;
    if (shown == nullptr || target == nullptr || shown == target)
        return target;

    // Widgets move while the old case is still the recorded one, before visibility changes and
    // layout runs, so the new case is laid out with its widgets already inside.
    handOverSharedWidgets (switchId, *shown, *target);
    resolveControlAddresses();

    current->second = caseId;
    // Only the described styles change here; the layout update below is what puts them on screen.
    // If the old case has no layout parent, the update starts at that case itself.
    shown->describedStyle.visible.setValue (false);
    target->describedStyle.visible.setValue (true);

    // Forced: a switch made while the page still loads shows at once.
    auto* parent = LayoutComputation::getLayoutParent (*shown);
    computation->updateLayout (parent != nullptr ? static_cast<juce::Component*> (parent) : shown, false, false, true,
                               computation->now());
    return target;
}

namespace switch_cases
{
/** Every layout component of the subtree, start first, parents before children; with
    ownSwitchId given, the cases of other switches are left out with their subtrees. */
std::vector<LayoutComponent*> subtreeOf (LayoutComponent& start, const juce::String* ownSwitchId)
{
    std::vector<LayoutComponent*> found;
    std::vector<LayoutComponent*> stack { &start };
    while (! stack.empty())
    {
        auto* at = stack.back();
        stack.pop_back();
        found.push_back (at);
        // Children are pushed last to first so that they are popped first to last. The result is
        // document order, which handOverSharedWidgets relies on to choose the first namesake.
        for (int i = at->getNumChildLayoutComponents(); --i >= 0;)
            if (auto* child = at->getChildLayoutComponent (i))
                if (ownSwitchId == nullptr || child->switchId.isEmpty() || child->switchId == *ownSwitchId)
                    stack.push_back (child);
    }
    return found;
}
} // namespace switch_cases

void LayoutManager::handOverSharedWidgets (const juce::String& switchId, LayoutComponent& shown, LayoutComponent& target)
{
    // The widget-less components of the new case wait for a widget of their name; a nested
    // switch hands its own widgets on when its cases change.
    std::vector<LayoutComponent*> placeholders;
    juce::StringArray wanted;
    for (auto* component : switch_cases::subtreeOf (target, &switchId))
        if (component->getContent() == nullptr && component->id.getText().isNotEmpty())
        {
            placeholders.push_back (component);
            wanted.addIfNotAlreadyThere (component->id.getText());
        }
    if (placeholders.empty())
        return;

    // One giver per name: the first namesake with a widget in the case shown so far, else
    // the first anywhere else on the page (never one inside the new case, which shows it).
    std::map<juce::String, LayoutComponent*> givers;
    // Here all nested switches are searched as well, since a widget may sit in any of them.
    // emplace keeps the entry already present, so the first namesake in document order wins.
    for (auto* component : switch_cases::subtreeOf (shown, nullptr))
        if (component->getContent() != nullptr && wanted.contains (component->id.getText()))
            givers.emplace (component->id.getText(), component);
    for (auto& name : wanted)
    {
        if (givers.count (name) != 0)
            continue;
        for (auto* member : getComponentsById (name))
            if (auto* component = dynamic_cast<LayoutComponent*> (member))
                if (component->getContent() != nullptr && component != &target && ! target.isParentOf (component))
                {
                    givers.emplace (name, component);
                    break;
                }
    }

    // The receivers are indexed already, and the widget's type index entry stays valid as
    // long as the widget lives, so nothing is registered again.
    for (auto* placeholder : placeholders)
    {
        const auto giver = givers.find (placeholder->id.getText());
        if (giver == givers.end())
            continue;
        placeholder->takeContentFrom (*giver->second);
        // A widget can be in one place only, so its giver is used up. If two placeholders share
        // the name "meter", the first in document order receives the widget and the second stays
        // empty.
        givers.erase (giver);
    }
}

LayoutComponent* LayoutManager::findSwitchCase (const juce::String& switchId, const juce::String& caseId,
                                                LayoutComponent* start) const
{
    // An empty switch or case id is refused because ordinary components carry empty ones and would
    // otherwise match.
    if (switchId.isEmpty() || caseId.isEmpty())
        return nullptr;
    if (start == nullptr)
        start = rootComponent.get();
    if (start == nullptr)
        return nullptr;

    // Depth first from the last child, without recursion: pages can nest deep.
    std::vector<LayoutComponent*> stack { start };
    while (! stack.empty())
    {
        auto* at = stack.back();
        stack.pop_back();
        // The start component is tested too. If several components carry the same switch and case,
        // the one under the later sibling is found first, so the result is not the first in
        // document order.
        if (at->switchId == switchId && at->switchCaseId == caseId)
            return at;
        for (int i = 0; i < at->getNumChildLayoutComponents(); ++i)
            if (auto* child = at->getChildLayoutComponent (i))
                stack.push_back (child);
    }
    return nullptr;
}
} // namespace sorvane
