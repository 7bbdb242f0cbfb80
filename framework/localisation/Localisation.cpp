/*
 * Keeps one lazily created object that holds the registered languages and the current one.
 * Registration fills a list and lookup maps that point into it; setLanguage finds the table there,
 * hands it to JUCE and then notifies the listeners. Listeners join through getInstance, which may
 * create the object, but leave through getInstanceWithoutCreating, so a late destructor does not
 * bring it back.
 */
#include "framework/localisation/Localisation.h"

#include <atomic>

namespace pelmora
{
namespace
{
std::atomic<Localisation*> instance { nullptr };
juce::CriticalSection creationLock;
bool creating = false;

class LanguageChangedNotification : public core::Notification<Localisation, LocalisationListener>
{
public:
    void deliver (Localisation* localisation, LocalisationListener* listener) override
    {
        listener->languageChanged (*localisation);
    }
};
} // namespace

LocalisationListener::LocalisationListener()
{
    if (auto* localisation = Localisation::getInstance())
        localisation->addListener (this);
}

LocalisationListener::~LocalisationListener()
{
    if (auto* localisation = Localisation::getInstanceWithoutCreating())
        localisation->removeListener (this);
}

Localisation* Localisation::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    // The lock is re-entrant, so a nested call on the creating thread gets through to the
    // `creating` check, while another thread waits here until the object is published.
    const juce::ScopedLock lock (creationLock);
    if (auto* existing = instance.load())
        return existing;
    // A listener built inside the constructor would otherwise recurse into a second creation.
    if (creating)
        return nullptr;

    creating = true;
    auto* created = new Localisation();
    instance = created;
    creating = false;
    return created;
}

Localisation* Localisation::getInstanceWithoutCreating() noexcept
{
    return instance.load();
}

Localisation::~Localisation()
{
    // The exchange clears the pointer only while it still refers to this object.
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

int Localisation::addLanguage (Language language, const char* text, int sizeInBytes)
{
    // The list holds the reference that keeps the resource alive; the maps store raw pointers, so
    // an entry must not leave the list while they name it.
    core::Ref<LanguageResource> resource (new LanguageResource (text, sizeInBytes));
    resources.push_back (resource);
    const int index = (int) resources.size() - 1;
    // A later registration of the same language wins for setLanguage; both stay listed.
    resourceByLanguage[language] = resource.get();
    languageByResource[resource.get()] = language;
    indexByResource[resource.get()] = index;
    return index;
}

int Localisation::addLanguage (Language language)
{
    return addLanguage (language, nullptr, 0);
}

Language Localisation::getLanguage (int index) const
{
    if (index < 0 || index >= getNumLanguages())
        return none;
    auto found = languageByResource.find (resources[(size_t) index].get());
    return found != languageByResource.end() ? found->second : none;
}

void Localisation::setLanguage (Language language)
{
    if (language == currentLanguage)
        return;

    std::unique_ptr<juce::LocalisedStrings> mappings;
    auto found = resourceByLanguage.find (language);
    if (found != resourceByLanguage.end())
    {
        auto* resource = found->second;
        const auto text = resource->text != nullptr ? juce::String::fromUTF8 (resource->text, resource->size) : juce::String();
        mappings = std::make_unique<juce::LocalisedStrings> (text, false);
    }

    // Set before notifying, so listeners read the new language and a listener that sets it again
    // returns at the check above. An unregistered language passes null mappings, which removes the
    // old translations.
    currentLanguage = language;
    juce::LocalisedStrings::setCurrentMappings (mappings.release());

    LanguageChangedNotification notification;
    notify (this, notification);
}
} // namespace pelmora
