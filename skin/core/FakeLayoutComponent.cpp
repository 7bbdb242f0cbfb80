/*
 * Wraps one widget built by code as a layout component: the named style is looked up, the widget
 * is initialised from it, and both go to the LayoutComponent base. Adding an address only records
 * it; attachToLayout later registers the component with the current host and, when that is a
 * LayoutManager, has the addresses resolved. The skin source and script host are asked for without
 * creating their managers, so either may be null.
 */
#include "skin/core/FakeLayoutComponent.h"

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/SkinManager.h"
#include "skin/core/StyleSheets.h"

namespace sorvane
{
namespace
{
SkinSource* currentSkinSource()
{
    auto* skins = SkinManager::getInstanceWithoutCreating();
    return skins != nullptr ? skins->getSkinSource() : nullptr;
}

ScriptHost* currentScriptHost()
{
    auto* layout = LayoutManager::getInstanceWithoutCreating();
    return layout != nullptr ? layout->getActionManager() : nullptr;
}

// A style that sets forceHandleMouseEvents decides alone, even when its value is false. Otherwise
// the widget's behaviour answers, and a widget without that interface takes clicks.
bool interceptsClicks (juce::Component* widget, const LayoutComponentStyle& style)
{
    if (style.forceHandleMouseEvents.isSet)
        return style.forceHandleMouseEvents.getValue();
    auto* behaviour = dynamic_cast<ComponentAdditionalBehaviour*> (widget);
    return behaviour == nullptr || behaviour->interceptsMouseClicks();
}
} // namespace

FakeLayoutComponent::NamedStyle::NamedStyle (const juce::String& styleName)
{
    if (styleName.isEmpty())
        return;
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        if (auto* classStyle = layout->getStyleSheets().getClassStyle (styleName))
        {
            style = *classStyle;
            found = true;
        }
}

FakeLayoutComponent::FakeLayoutComponent (std::unique_ptr<juce::Component> widget, const juce::String& styleName)
    : FakeLayoutComponent (std::move (widget), NamedStyle (styleName))
{
}

// Delegated to so that the style is looked up once, before the base is built: the base needs both
// the initialised widget and the style.
FakeLayoutComponent::FakeLayoutComponent (std::unique_ptr<juce::Component> widget, const NamedStyle& named)
    : LayoutComponent (initialised (std::move (widget), named), &named.style, currentSkinSource(), true),
      styleFound (named.found)
{
    // With clicks off, the wrapper and the widget ignore the mouse themselves, but the second
    // argument still lets their child components receive it.
    const bool clicks = interceptsClicks (getContent(), describedStyle);
    setInterceptsMouseClicks (clicks, true);
    if (auto* content = getContent())
        content->setInterceptsMouseClicks (clicks, true);
}

juce::Component* FakeLayoutComponent::initialised (std::unique_ptr<juce::Component> widget, const NamedStyle& named)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // As the factory does for a page element, before the widget is wrapped: it reads its
    // look and, with a script host, joins the events that send its controls.
    if (auto* behaviour = dynamic_cast<ComponentAdditionalBehaviour*> (widget.get()))
        behaviour->initialiseFromElement (named.style, {}, currentSkinSource(), currentScriptHost(), nullptr);
    return widget.release();
}

FakeLayoutComponent::~FakeLayoutComponent() = default;

void FakeLayoutComponent::addFollowedAddress (const juce::String& address)
{
    bindings.inputAddresses.addIfNotAlreadyThere (address);
}

void FakeLayoutComponent::addSetAddress (const juce::String& address)
{
    valueChangedAddresses.addIfNotAlreadyThere (address);
}

void FakeLayoutComponent::setClickAddress (const juce::String& address)
{
    bindings.clickAddress = address;
}

void FakeLayoutComponent::attachToLayout()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (host != nullptr)
        return;
    // Without a host the member stays null, so a later call tries again. Addresses belong before a
    // successful call, since the next one returns early and resolves nothing.
    host = LayoutComponentHost::getCurrent();
    if (host == nullptr)
        return;
    host->registerComponent (*this, true);
    if (auto* layout = dynamic_cast<LayoutManager*> (host))
        layout->resolveInputAddresses (*this);
}
} // namespace sorvane
