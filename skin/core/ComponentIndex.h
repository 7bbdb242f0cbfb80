#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

namespace control
{
class AliasTranslator;
}

namespace sorvane
{
/** One lookup of the layout manager: texts (ids, component names, widget type names,
    control address texts) to the live members registered under them.

    Entries are ordered by the skin engine's 32-bit text hash (h × 31 + code point), so
    walks over the index run in hash order, but every entry is keyed by its full text:
    two texts that hash alike stay two entries and never see each other's members.
    A member may be listed more than once under one text. Members are not owned.

    No lock: the layout manager's message thread is the only caller. */
template <typename Member>
class TextIndex
{
public:
    struct Key
    {
        uint32_t hash = 0;
        juce::String text;

        bool operator< (const Key& other) const noexcept
        {
            if (hash != other.hash)
                return hash < other.hash;
            return text.compare (other.text) < 0;
        }
    };

    using Members = std::vector<Member*>;
    using Map = std::map<Key, Members>;

    /** The skin engine's text hash over the text's code points, wrapping at 32 bits. */
    static uint32_t hashText (const juce::String& text) noexcept
    {
        uint32_t h = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            h = h * 31u + (uint32_t) p.getAndAdvance();
        return h;
    }

    static Key makeKey (const juce::String& text) { return { hashText (text), text }; }

    /** The members listed under the text; null when the index has no entry for it. */
    const Members* find (const juce::String& text) const
    {
        auto it = entries.find (makeKey (text));
        return it == entries.end() ? nullptr : &it->second;
    }

    Members* find (const juce::String& text)
    {
        auto it = entries.find (makeKey (text));
        return it == entries.end() ? nullptr : &it->second;
    }

    bool contains (const juce::String& text) const { return find (text) != nullptr; }

    /** The entry for the text, created empty when missing. */
    Members& getOrCreate (const juce::String& text) { return entries[makeKey (text)]; }

    void append (Member* member, const juce::String& text) { getOrCreate (text).push_back (member); }

    void erase (const juce::String& text) { entries.erase (makeKey (text)); }

    bool isEmpty() const noexcept { return entries.empty(); }
    size_t size() const noexcept { return entries.size(); }
    void clear() { entries.clear(); }

    typename Map::const_iterator begin() const { return entries.begin(); }
    typename Map::const_iterator end() const { return entries.end(); }

    void swapWith (TextIndex& other) noexcept { entries.swap (other.entries); }

private:
    Map entries;
};

/** The address texts a skin element binds to controls: its input addresses and the one
    address of each click and mouse-button action. Layout components hold one and rebind
    its aliases to canonical texts once the alias registry knows the controls. */
struct ControlBindings
{
    juce::StringArray inputAddresses;
    juce::String clickAddress;
    juce::String doubleClickAddress;
    juce::String leftButtonDownAddress;
    juce::String leftButtonUpAddress;
    juce::String rightButtonDownAddress;
    juce::String rightButtonUpAddress;
};

/** The part of a layout component that the indexes need: its control bindings. The layout
    component derives from it beside `juce::Component`; `findLayoutComponentAncestor`
    recognises layout components by it. */
class ControlBindingHolder
{
public:
    virtual ~ControlBindingHolder() = default;
    virtual ControlBindings& getControlBindings() = 0;
};

class ComponentAdditionalBehaviour;

using ComponentTextIndex = TextIndex<juce::Component>;
using BehaviourTextIndex = TextIndex<ComponentAdditionalBehaviour>;

/** Replaces one stored address text of a component by another; one per binding kind. */
using AddressSetter = void (*) (juce::Component& component, const juce::String& oldText, const juce::String& newText);

/** True for texts the layout manager indexes only after their templates are resolved. */
inline bool isTemplatedText (const juce::String& text) { return text.contains ("{{"); }

/** Lists the member under the text; empty and templated texts are not indexed. */
template <typename Member>
void addToTextIndex (std::type_identity_t<Member>* member, const juce::String& text, TextIndex<Member>& index)
{
    if (text.isEmpty() || isTemplatedText (text))
        return;
    index.append (member, text);
}

/** Lists the component under an address text: canonical texts (beginning with "@") in
    the canonical index, aliases in the alias index. */
void addAddressText (juce::Component* component, const juce::String& text,
                     ComponentTextIndex& canonicalIndex, ComponentTextIndex& aliasIndex);

/** `addAddressText` for each text of the list, in list order. */
void addAddressTexts (juce::Component* component, const juce::StringArray& texts,
                      ComponentTextIndex& canonicalIndex, ComponentTextIndex& aliasIndex);

namespace componentindex
{
/** The texts a member may be listed under for one registered text: with resolved forms
    and a translator, the alias name and canonical text of the address the text resolves
    to, then the text itself; empty texts and "@nil" left out. */
juce::StringArray removalTexts (control::AliasTranslator* translator, const juce::String& text, bool withResolvedForms);
} // namespace componentindex

/** Takes every listing of the member out from under the text and, with resolved forms,
    from under the alias name and canonical text the text resolves to, so that a member
    registered under an alias that was rebound meanwhile is found again. An entry that had
    at least two members stays, even when now empty; a smaller entry left empty is dropped. */
template <typename Member>
void removeFromTextIndex (control::AliasTranslator* translator, std::type_identity_t<Member>* member, const juce::String& text,
                          TextIndex<Member>& index, bool withResolvedForms)
{
    for (auto& candidate : componentindex::removalTexts (translator, text, withResolvedForms))
    {
        auto* members = index.find (candidate);
        if (members == nullptr)
            continue;

        const bool shared = members->size() >= 2;
        members->erase (std::remove (members->begin(), members->end(), member), members->end());

        if (! shared && members->empty())
            index.erase (candidate);
    }
}

/** `removeFromTextIndex` with resolved forms for each text of the list. */
void removeAddressTexts (control::AliasTranslator* translator, juce::Component* component,
                         const juce::StringArray& texts, ComponentTextIndex& index);

/** Moves every alias the translator resolves from the alias index to its canonical text
    in the canonical index (after the members already there) and has the setter replace
    the alias by the canonical text in each member's stored bindings. Aliases that do not
    resolve yet ("@nil") stay in the alias index for a later rebinding. */
void rebindAliases (control::AliasTranslator* translator, ComponentTextIndex& aliasIndex,
                    ComponentTextIndex& canonicalIndex, AddressSetter setter);

/** Address setters, one per binding kind. Components that hold no bindings are left alone.
    The input-address setter replaces every entry equal to the old text, or adds the new text
    when none was equal and the list does not hold it yet; the others store the new text. */
void setInputAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText);
void setClickAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText);
void setDoubleClickAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText);
void setLeftButtonDownAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText);
void setLeftButtonUpAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText);
void setRightButtonDownAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText);
void setRightButtonUpAddress (juce::Component& component, const juce::String& oldText, const juce::String& newText);

/** The nearest enclosing layout component (parent, its parent, and so on; the component
    itself excluded); null when there is none. */
juce::Component* findLayoutComponentAncestor (const juce::Component* component);
} // namespace sorvane
