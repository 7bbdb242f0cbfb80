#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"
#include "framework/localisation/Language.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <map>
#include <vector>

namespace pelmora
{
class Localisation;

/** Hears about changes of the interface language. Registers itself with the
    localisation singleton when constructed (creating it if needed) and leaves it
    when destroyed, unless the singleton was already deleted at shutdown. */
class LocalisationListener
{
public:
    LocalisationListener();
    virtual ~LocalisationListener();
    virtual void languageChanged (Localisation& localisation) = 0;
};

/** The languages the program offers and the one current language.

    Setting a language installs its translation table as JUCE's current
    mappings, so every `juce::translate` follows, then tells the listeners.
    Creation is thread-safe; everything else runs on the message thread.
*/
class Localisation : public juce::DeletedAtShutdown,
                     public core::Notifier<Localisation, LocalisationListener>
{
public:
    /** Names the translation table of one language: UTF-8 text in JUCE's
        translation format, not owned (normally compiled-in data). */
    class LanguageResource : public core::RefCounted
    {
    public:
        LanguageResource (const char* text, int sizeInBytes) : text (text), size (sizeInBytes) {}
        const char* const text;
        const int size;
    };

    static Localisation* getInstance();
    /** The singleton when it exists, without creating it. */
    static Localisation* getInstanceWithoutCreating() noexcept;

    ~Localisation() override;

    int addLanguage (Language language, const char* text, int sizeInBytes);
    int addLanguage (Language language);
    int getNumLanguages() const noexcept { return (int) resources.size(); }
    Language getLanguage (int index) const;
    const Language& getCurrentLanguage() const noexcept { return currentLanguage; }
    void setLanguage (Language language);

private:
    Localisation() = default;

    std::vector<core::Ref<LanguageResource>> resources;
    std::map<const LanguageResource*, int> indexByResource;
    std::map<Language, LanguageResource*> resourceByLanguage;
    std::map<const LanguageResource*, Language> languageByResource;
    Language currentLanguage;
};

/** One T per language, read in the current language. While no language is
    current (the normal case in this program) `get` answers the first entry. */
template <typename T>
class LocalisedValue
{
public:
    explicit LocalisedValue (const T& value)
    {
        for (auto& entry : entries)
            entry = value;
    }

    void set (Language language, const T& value)
    {
        if (isInTable (language))
            entries[(size_t) language.getValue()] = value;
    }

    const T& get() const
    {
        auto* localisation = Localisation::getInstance();
        const auto language = localisation != nullptr ? localisation->getCurrentLanguage() : none;
        return entries[isInTable (language) ? (size_t) language.getValue() : 0];
    }

private:
    static bool isInTable (Language language) { return language.getValue() >= 0 && language.getValue() < Language::numLanguages; }

    T entries[Language::numLanguages];
};
} // namespace pelmora
