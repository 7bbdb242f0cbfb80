/*
 * Translates between readable alias texts and control addresses through two maps, one for each
 * direction. Registering a controllable walks its control descriptions, builds a text for each and
 * enters it in both maps. Lookups read those maps, and the public conversions fall back on the
 * address's own canonical text. The list of registered controllables lets refresh() repeat the
 * walk.
 */
#include "shell/AliasRegistry.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/Controllable.h"

#include <algorithm>
#include <iterator>

namespace quelbrane_program
{
// Aliases are tried before the canonical form. On failure the caller's address keeps its old
// value, since parsing goes into a local.
bool AliasRegistry::textToAddress (const juce::String& text, control::ControlAddress& address)
{
    if (translate (text, address))
        return true;

    // Only a whole canonical text counts: "@ctl[0x5]junk" is no address.
    control::ControlAddress read;
    if (text.startsWithChar ('@') && read.fromString (text) && read.toString() == text)
    {
        address = read;
        return true;
    }
    return false;
}

juce::String AliasRegistry::addressToText (const control::ControlAddress& address)
{
    auto text = toAlias (address);
    return text.isNotEmpty() ? text : address.toString();
}

bool AliasRegistry::translate (const juce::String& text, control::ControlAddress& address) const
{
    const auto found = aliases.find (text);
    if (found == aliases.end())
        return false;
    address = found->second;
    return true;
}

juce::String AliasRegistry::toAlias (const control::ControlAddress& address) const
{
    const auto found = reverse.find (address);
    return found != reverse.end() ? found->second : juce::String();
}

juce::String AliasRegistry::aliasText (const control::ControlDescription& description, const juce::String& familyName)
{
    const auto& address = description.address;
    switch (address.getDeepestPart())
    {
        case control::ApplicationPart: return "app(" + description.name + ")";
        case control::ModifierPart: return "mod(" + description.name + ")";
        case control::RegisterPart: return "reg(" + description.name + ")";
        case control::NumberPart:
            // The instance is written in hexadecimal without leading zeros: family "Pad", instance
            // 10 and name "Level" give "fam(Pad)[0xa].Level". Number parts in other spaces end up
            // with nilAlias.
            if (address.getSpace() == control::ControlAddress::Control)
                return "fam(" + familyName + ")[0x" + juce::String::toHexString ((int) address.getInstance().getValue()) + "]."
                     + description.name;
            break;
        default: break;
    }
    return nilAlias;
}

juce::String AliasRegistry::familyNameOf (const control::ControlDescription& description, control::ControlCenter* centre) const
{
    if (centre != nullptr)
        return centre->getFamilyName (description.address);
    return description.category.isNotEmpty() ? description.category : juce::String (nilAlias);
}

void AliasRegistry::registerControllable (control::Controllable& controllable)
{
    // The list holds plain pointers, each once, so refresh() can register again without growing
    // it. A controllable must be forgotten before it is destroyed, or refresh() would call into a
    // dead object.
    if (std::find (controllables.begin(), controllables.end(), &controllable) == controllables.end())
        controllables.push_back (&controllable);

    // A controllable that is itself a control centre names its own families; others use the
    // registry's centre, and familyNameOf() copes when that is null.
    auto* centre = dynamic_cast<control::ControlCenter*> (&controllable);
    if (centre == nullptr)
        centre = controlCenter;

    const int count = controllable.getNumControls();
    for (int i = 0; i < count; ++i)
    {
        control::ControlDescription description;
        if (! controllable.getControlDescription (i, description))
            continue;

        const auto familyName = familyNameOf (description, centre);
        registerAlias (aliasText (description, familyName), description.address);

        auto address = description.address;
        // The wildcard forms come from the first instance only: a family counted
        // from another number gets none.
        if (address.getSpace() != control::ControlAddress::Control || address.getInstance() != control::ControlInstance::First)
            continue;

        // The copied address is widened after the exact alias is in. For "Pad" and "Level" this
        // adds "fam(Pad)[*].Level", and the focused pad family also gets "fam(Pad)[@].Level" for
        // the current instance.
        address.setInstance (control::ControlInstance::Any);
        registerAlias ("fam(" + familyName + ")[*]." + description.name, address);
        if (address.getFamily().getValue() == focusedPadFamily)
        {
            address.setInstance (control::ControlInstance::Current);
            registerAlias ("fam(" + familyName + ")[@]." + description.name, address);
        }
    }
}

void AliasRegistry::forgetControllable (control::Controllable& controllable)
{
    // Only the list entry goes; aliases already made still translate.
    controllables.erase (std::remove (controllables.begin(), controllables.end(), &controllable), controllables.end());
}

void AliasRegistry::registerAlias (const juce::String& text, const control::ControlAddress& address)
{
    // The latest registration wins both ways: a repeated text moves to the new address, and a
    // repeated address is shown under the new text.
    aliases[text] = address;
    reverse[address] = text;
}

void AliasRegistry::addSynonym (const juce::String& newText, const juce::String& existingText)
{
    // Only the text side gains an entry, so toAlias() goes on giving the existing alias and the
    // synonym is understood but not shown.
    const auto address = aliases[existingText];
    aliases[newText] = address;
}

void AliasRegistry::refresh()
{
    // A copy: registering never changes the list, but the walk should not depend on it.
    const auto registered = controllables;
    // The maps are not emptied first, so a control that was renamed answers to its old alias as
    // well as the new one.
    for (auto* controllable : registered)
        registerControllable (*controllable);
}

void AliasRegistry::clear()
{
    aliases.clear();
    reverse.clear();
    controllables.clear();
}

bool AliasRegistry::pickRandomAddress (control::ControlAddress& address, juce::Random& random) const
{
    // nextInt() needs a range above zero. The draw is over texts, so an address with a synonym is
    // likelier, and wildcard addresses can come up too.
    if (aliases.empty())
        return false;
    const auto drawn = std::next (aliases.begin(), random.nextInt ((int) aliases.size()));
    address = drawn->second;
    return true;
}
} // namespace quelbrane_program
