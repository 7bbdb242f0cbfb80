/*
 * Maintains the text indexes that lead from an address to the components bound to it, together
 * with the address texts held in those components' bindings. Texts are filed in a canonical or an
 * alias index by their first character. Rebinding resolves each alias through the translator,
 * moves its members to the canonical index and has a setter bring the components' own bindings
 * into line. Aliases that do not resolve stay in the alias index, so a later call can try them
 * again.
 */
#include "skin/core/ComponentIndex.h"

#include "control/aliases/AliasTranslator.h"
#include "skin/core/LayoutComponentNativeProxy.h"

namespace sorvane
{
namespace componentindex
{
namespace
{
// An address with this text counts as unresolved: rebindAliases keeps its alias, and removalTexts
// drops it from the candidates.
const juce::String invalidAddressText ("@nil");

bool isCanonicalText (const juce::String& text) { return text.startsWithChar ('@'); }

// Null when the component carries no bindings; the setters then leave it alone.
ControlBindings* bindingsOf (juce::Component& component)
{
    auto* holder = dynamic_cast<ControlBindingHolder*> (&component);
    return holder != nullptr ? &holder->getControlBindings() : nullptr;
}

// The member pointer picks the text to overwrite, so the six single-address setters share one
// lookup.
void setSingleAddress (juce::Component& component, juce::String ControlBindings::*field, const juce::String& newText)
{
    if (auto* bindings = bindingsOf (component))
        bindings->*field = newText;
}
} // namespace

// Lists the texts a component may be filed under, resolved forms first and the given text last.
// Without a translator, or when resolved forms are not wanted, only the given text is a candidate,
// and the result is empty if that text is empty or invalid.
juce::StringArray removalTexts (control::AliasTranslator* translator, const juce::String& text, bool withResolvedForms)
{
    juce::StringArray candidates;

    if (withResolvedForms && translator != nullptr)
    {
        control::ControlAddress address;
        translator->textToAddress (text, address);
        candidates.add (translator->addressToText (address));
        candidates.add (address.toString());
    }

    candidates.add (text);
    candidates.removeString (invalidAddressText);
    candidates.removeEmptyStrings();
    return candidates;
}
} // namespace componentindex

void addAddressText (juce::Component* component, const juce::String& text,
                     ComponentTextIndex& canonicalIndex, ComponentTextIndex& aliasIndex)
{
    addToTextIndex (component, text, componentindex::isCanonicalText (text) ? canonicalIndex : aliasIndex);
}

void addAddressTexts (juce::Component* component, const juce::StringArray& texts,
                      ComponentTextIndex& canonicalIndex, ComponentTextIndex& aliasIndex)
{
    for (auto& text : texts)
        addAddressText (component, text, canonicalIndex, aliasIndex);
}

void removeAddressTexts (control::AliasTranslator* translator, juce::Component* component,
                         const juce::StringArray& texts, ComponentTextIndex& index)
{
    for (auto& text : texts)
        removeFromTextIndex (translator, component, text, index, true);
}

void rebindAliases (control::AliasTranslator* translator, ComponentTextIndex& aliasIndex,
                    ComponentTextIndex& canonicalIndex, AddressSetter setter)
{
    // Collected apart because aliasIndex must not change while the loop walks it.
    ComponentTextIndex unresolved;

    for (auto& [key, aliasMembers] : aliasIndex)
    {
        control::ControlAddress address;
        if (translator != nullptr)
            translator->textToAddress (key.text, address);

        const auto canonical = address.toString();
        if (canonical == componentindex::invalidAddressText)
        {
            unresolved.getOrCreate (key.text) = aliasMembers;
            continue;
        }

        // Members already bound to the canonical text keep their place ahead of the alias's.
        auto& bound = canonicalIndex.getOrCreate (canonical);
        bound.insert (bound.end(), aliasMembers.begin(), aliasMembers.end());

        // The setter runs over the whole merged list, not just the alias's members. If "play"
        // resolves to "@a", with A already under "@a" and B under "play", both get the call
        // ("play", "@a"). Through setInputAddress, B's "play" becomes "@a", while A, which already
        // lists "@a", stays as it is.
        if (setter != nullptr)
            for (auto* member : bound)
                setter (*member, key.text, canonical);
    }

    // Resolved aliases leave the index here, as their members now stand in the canonical one.
    aliasIndex.swapWith (unresolved);
}

void setInputAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText)
{
    auto* bindings = componentindex::bindingsOf (component);
    if (bindings == nullptr)
        return;

    // Matches are replaced in place to keep the order: in ["play", "stop"], changing "play" to
    // "@a" gives ["@a", "stop"]. If nothing matches, the new text is appended unless the list
    // already has it.
    bool replaced = false;
    for (auto& address : bindings->inputAddresses)
    {
        if (address == oldText)
        {
            address = newText;
            replaced = true;
        }
    }

    if (! replaced)
        bindings->inputAddresses.addIfNotAlreadyThere (newText);
}

// The old text is ignored because there is a single click address to overwrite; the parameter
// keeps the signature in line with setInputAddress, so either can serve as the setter in
// rebindAliases.
void setClickAddress (juce::Component& component, const juce::String&, const juce::String& newText)
{
    componentindex::setSingleAddress (component, &ControlBindings::clickAddress, newText);
}

void setDoubleClickAddress (juce::Component& component, const juce::String&, const juce::String& newText)
{
    componentindex::setSingleAddress (component, &ControlBindings::doubleClickAddress, newText);
}

void setLeftButtonDownAddress (juce::Component& component, const juce::String&, const juce::String& newText)
{
    componentindex::setSingleAddress (component, &ControlBindings::leftButtonDownAddress, newText);
}

void setLeftButtonUpAddress (juce::Component& component, const juce::String&, const juce::String& newText)
{
    componentindex::setSingleAddress (component, &ControlBindings::leftButtonUpAddress, newText);
}

void setRightButtonDownAddress (juce::Component& component, const juce::String&, const juce::String& newText)
{
    componentindex::setSingleAddress (component, &ControlBindings::rightButtonDownAddress, newText);
}

void setRightButtonUpAddress (juce::Component& component, const juce::String&, const juce::String& newText)
{
    componentindex::setSingleAddress (component, &ControlBindings::rightButtonUpAddress, newText);
}

// The search starts at the parent, so a component that holds bindings does not find itself. The
// nearest match wins, and null means the top of the hierarchy was reached without one.
juce::Component* findLayoutComponentAncestor (const juce::Component* component)
{
    if (component == nullptr)
        return nullptr;

    for (auto* ancestor = component->getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        if (dynamic_cast<ControlBindingHolder*> (ancestor) != nullptr)
            return ancestor;
        // Children floated above a native window are still their owner's.
        if (auto* floating = dynamic_cast<LayoutComponent::NativeProxyComponent*> (ancestor))
            return &floating->getOwner();
    }

    return nullptr;
}
} // namespace sorvane
