/*
 * Keeps the settings in a map from key to entry and carries a change from its writer to the
 * listeners. A write enters through setValue, which assigns at once or queues the pair for
 * handleAsyncUpdate. The changed value calls back propertyValueChanged, which finds its key, tells
 * the settings listeners and then calls settingsModified. Notices from other threads wait in a
 * second queue that the same async update empties. Loading, saving and the property pages walk the
 * same map, while groups keep their own data beside it.
 */
#include "framework/settings/SettingsManager.h"

#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingButton.h"

#include <algorithm>

namespace settings
{
namespace
{
class SettingChangedNotification : public core::Notification<SettingsManager, SettingsListener>
{
public:
    explicit SettingChangedNotification (int k) : key (k) {}
    void deliver (SettingsManager* manager, SettingsListener* listener) override { listener->settingChanged (manager, key); }

private:
    int key;
};

using ScopedLock = core::CheckedCriticalSection::ScopedLockType;

const juce::String externalControlGroup ("External Control");
const juce::String vinylGroup ("Vinyl/CD");
} // namespace

// A provider that has no manager yet gets a default-constructed value.
PropertyValue SettingsProvider::getValue (int key) const
{
    return manager != nullptr ? manager->getValue (key) : PropertyValue();
}

SettingsManager::SettingsManager() = default;

SettingsManager::~SettingsManager()
{
    // No queued update may run once the entries start to go. The groups go next, newest first,
    // while the manager they may refer to is still whole; the entries go last, after their values
    // have stopped listening to this object.
    cancelPendingUpdate();
    while (! groups.empty())
        groups.pop_back();
    pendingQueue.clear();
    pendingNotices.clear();
    for (auto& [key, entry] : entries)
        entry->getCurrentValue().removeListener (this);
    entries.clear();
}

void SettingsManager::addProvider (SettingsProvider& provider)
{
    juce::Array<int> keys;
    keys.ensureStorageAllocated (provider.getNumKeys());
    provider.getKeys (keys);

    for (int key : keys)
    {
        auto entry = std::make_unique<SettingsRegistrar> (key);
        // The entry is filled before it enters the map, so no other thread sees it half declared
        // and the provider's code runs without the lock.
        provider.declareKey (key, *entry);
        SettingsRegistrar* held = nullptr;
        {
            // Other threads look keys up under the lock while the map grows.
            const ScopedLock lock (settingsLock);
            // The first declaration of a key stays; a later one is dropped.
            held = entries.try_emplace (key, std::move (entry)).first->second.get();
            held->getCurrentValue().setOwner (this);
        }
        held->getCurrentValue().addListener (this);
    }
    // Set last, so that the provider finds its keys registered as soon as its own getValue reaches
    // the manager.
    provider.setManager (this);
}

// Changes still queued for an erased key are dropped later, when applyPendingChanges finds no
// entry for it.
void SettingsManager::removeProvider (SettingsProvider& provider)
{
    juce::Array<int> keys;
    provider.getKeys (keys);
    const ScopedLock lock (settingsLock);
    for (int key : keys)
        entries.erase (key);
}

PropertyValue SettingsManager::getValue (int key) const
{
    const ScopedLock lock (settingsLock);
    auto* entry = getEntry (key);
    // The returned copy is built before the lock is released.
    return entry != nullptr ? entry->getCurrentValue() : PropertyValue();
}

PropertyValue SettingsManager::getValueByName (const juce::String& name) const
{
    // Held across both steps, so the key found still belongs to the name when its value is read.
    // The inner call locks again, which needs a re-entrant lock.
    const ScopedLock lock (settingsLock);
    return getValue (keyOfName (name));
}

SettingsRegistrar* SettingsManager::getEntry (int key)
{
    auto found = entries.find (key);
    return found != entries.end() ? found->second.get() : nullptr;
}

const SettingsRegistrar* SettingsManager::getEntry (int key) const
{
    auto found = entries.find (key);
    return found != entries.end() ? found->second.get() : nullptr;
}

bool SettingsManager::hasKey (int key) const
{
    const ScopedLock lock (settingsLock);
    return entries.count (key) != 0;
}

PropertyValue SettingsManager::getDefaultValue (int key) const
{
    const ScopedLock lock (settingsLock);
    auto* entry = getEntry (key);
    return entry != nullptr ? entry->getDefaultValue() : PropertyValue();
}

// Takes no lock itself; getValueByName and setValueByName hold it around the call. Names are
// compared case-sensitively.
int SettingsManager::keyOfName (const juce::String& name) const
{
    for (auto& [key, entry] : entries)
        if (entry->getName() == name)
            return key;
    return -1;
}

bool SettingsManager::isDisabled (int key) const
{
    const ScopedLock lock (settingsLock);
    auto* entry = getEntry (key);
    // An unregistered key counts as not disabled.
    return entry != nullptr && ! entry->getCurrentValue().isEnabled();
}

juce::Component* SettingsManager::createEditorComponent (int key)
{
    auto* entry = getEntry (key);
    if (entry == nullptr || entry->getEditor() == nullptr)
        return nullptr;
    return entry->getEditor()->createComponent (entry->getCurrentValue());
}

std::optional<IntPairPropertyValue> SettingsManager::getIntPair (int key) const
{
    const ScopedLock lock (settingsLock);
    auto* entry = getEntry (key);
    return entry != nullptr ? entry->getCurrentValue().getCustomAs<IntPairPropertyValue>() : std::nullopt;
}

std::optional<StringArrayPropertyValue> SettingsManager::getStringArray (int key) const
{
    const ScopedLock lock (settingsLock);
    auto* entry = getEntry (key);
    return entry != nullptr ? entry->getCurrentValue().getCustomAs<StringArrayPropertyValue>() : std::nullopt;
}

void SettingsManager::setValue (int key, const PropertyValue& value, bool asynchronous)
{
    const ScopedLock lock (settingsLock);
    if (asynchronous)
    {
        {
            // The settings lock is already held here. Code that needs both locks must keep this
            // order, or two threads could block each other.
            const ScopedLock queue (queueLock);
            pendingQueue.emplace_back (key, value);
        }
        triggerAsyncUpdate();
        return;
    }

    // Keeps writes in the order they were made. With A queued for key 5 and B now set
    // synchronously, A is applied first and B stays; without this step the later async update
    // would put A back over B.
    applyPendingChanges();
    auto* entry = getEntry (key);
    // An equal value is not assigned, so it starts no notification and no save.
    if (entry != nullptr && value.differs (entry->getCurrentValue()))
        entry->getCurrentValue() = value;
}

void SettingsManager::setValueByName (const juce::String& name, const PropertyValue& value, bool asynchronous)
{
    const ScopedLock lock (settingsLock);
    setValue (keyOfName (name), value, asynchronous);
}

void SettingsManager::resetToDefault (int key)
{
    const ScopedLock lock (settingsLock);
    // Goes through setValue, so queued changes are applied first and cannot undo the reset
    // afterwards.
    setValue (key, getDefaultValue (key));
}

void SettingsManager::setEnabled (int key, bool enabled)
{
    const ScopedLock lock (settingsLock);
    if (auto* entry = getEntry (key))
        entry->getCurrentValue().setEnabled (enabled);
}

void SettingsManager::handleAsyncUpdate()
{
    const ScopedLock lock (settingsLock);
    // Changes come before notices, so a listener hearing a waiting notice already reads the newest
    // values.
    applyPendingChanges();
    deliverPendingNotices();
}

void SettingsManager::notifyOnMessageThread (PropertyValue& value, PropertyValue::Notice notice, int argument)
{
    // Any thread but the message thread, often with the settings lock held; the
    // value's listener list is touched only when the notice is delivered.
    {
        // One notice per value and kind waits at a time (listeners read the current
        // value), so a worker writing faster than the message thread delivers cannot
        // grow the queue, nor the time the delivery holds the settings lock.
        const ScopedLock queue (queueLock);
        auto lifetime = value.getLifetime();
        const auto waiting = std::find_if (pendingNotices.begin(), pendingNotices.end(), [&] (const PendingNotice& p) {
            // The address alone is not enough: a new value may sit where a destroyed one was.
            // Matching the old notice would lose the new one, because delivery skips notices whose
            // lifetime flag is false.
            return p.value == &value && p.notice == notice && p.valueLifetime == lifetime;
        });
        if (waiting != pendingNotices.end())
            waiting->argument = argument;
        else
            pendingNotices.push_back ({ std::move (lifetime), &value, notice, argument });
    }
    triggerAsyncUpdate();
}

void SettingsManager::deliverPendingNotices()
{
    std::vector<PendingNotice> taken;
    {
        const ScopedLock queue (queueLock);
        // Swapping empties the queue in one short step, so listeners run without the queue lock. A
        // notice they cause goes into the fresh queue and waits for the next update.
        taken.swap (pendingNotices);
    }

    // Values die on the message thread (with their entry), so one alive now
    // stays alive while it notifies.
    for (auto& pending : taken)
    {
        // Must be tested before the pointer is used, since the pointer dangles once the value is
        // gone.
        if (! *pending.valueLifetime)
            continue;
        if (pending.notice == PropertyValue::Notice::changed)
            pending.value->notifyChanged (pending.argument);
        else
            pending.value->notifyEnabledChanged();
    }
}

// The caller holds the settings lock. Changes are applied in queue order, so of two queued for one
// key the later one remains.
void SettingsManager::applyPendingChanges()
{
    std::vector<std::pair<int, PropertyValue>> taken;
    {
        const ScopedLock queue (queueLock);
        taken.swap (pendingQueue);
    }

    for (auto& [key, value] : taken)
    {
        auto* entry = getEntry (key);
        if (entry != nullptr && value.differs (entry->getCurrentValue()))
            entry->getCurrentValue() = value;
    }
}

void SettingsManager::propertyValueChanged (const PropertyValue& value, int)
{
    for (auto& [key, entry] : entries)
    {
        // Matched by address, because the callback passes the value and not its key; equal
        // contents in another entry must not match.
        if (&entry->getCurrentValue() == &value)
        {
            notifyKey (key);
            settingsModified();
            return;
        }
    }
}

// notifyAll comes here directly, so repeating the keys to the listeners does not call
// settingsModified.
void SettingsManager::notifyKey (int key)
{
    SettingChangedNotification notification (key);
    notify (this, notification);
}

void SettingsManager::settingsModified() {}

void SettingsManager::notifyAll()
{
    for (auto& [key, entry] : entries)
        notifyKey (key);
}

// Calls the listener directly, so it need not be registered.
void SettingsManager::sendAllTo (SettingsListener* listener)
{
    for (auto& [key, entry] : entries)
        listener->settingChanged (this, key);
}

void SettingsManager::languageChanged (pelmora::Localisation& localisation)
{
    // Zero means that no language key was set, so key 0 cannot serve as one.
    if (languageKey != 0)
        setValue (languageKey, PropertyValue ((int) localisation.getCurrentLanguage().getValue()));
}

void SettingsManager::addGroup (SettingsGroup* group)
{
    if (group->getName() == vinylGroup)
        vinylGroupAdded = true;
    groups.emplace_back (group);
}

// When two groups share a name, the one added first is found.
const SettingsGroup* SettingsManager::findGroup (const juce::String& name) const
{
    for (auto& group : groups)
        if (group->getName() == name)
            return group.get();
    return nullptr;
}

juce::Component* SettingsManager::createGroupComponent (const juce::String& name)
{
    auto* group = const_cast<SettingsGroup*> (findGroup (name));
    // Null means either that there is no such group or that the group has no page.
    return group != nullptr ? group->createComponent() : nullptr;
}

juce::StringArray SettingsManager::getAddedGroupNames() const
{
    juce::StringArray names;
    for (auto& group : groups)
        names.add (group->getName());
    return names;
}

bool SettingsManager::isGroupShown (const juce::String& name) const
{
    auto* group = findGroup (name);
    return group != nullptr && group->isShown();
}

bool SettingsManager::hasGroup (const juce::String& name) const
{
    return findGroup (name) != nullptr;
}

// The way for a group to read its data: loadAll does not load the groups.
void SettingsManager::loadGroup (const juce::String& name, juce::PropertySet& set)
{
    if (auto* group = const_cast<SettingsGroup*> (findGroup (name)))
        group->loadFrom (set);
}

void SettingsManager::getGroupNames (juce::StringArray& names) const
{
    for (auto& [key, entry] : entries)
        if (! entry->isInternal())
            names.addIfNotAlreadyThere (entry->getGroup());
}

void SettingsManager::loadAll (const juce::PropertySet& set)
{
    if (recentlyOpened != nullptr)
        recentlyOpened->loadFrom (set);

    const ScopedLock lock (settingsLock);
    for (auto& [key, entry] : entries)
        if (entry->isStored())
            entry->getCurrentValue().loadFrom (set, entry->getName(), entry->getDefaultValue());
}

void SettingsManager::saveAll (juce::PropertySet& set)
{
    if (recentlyOpened != nullptr)
        recentlyOpened->saveTo (set);
    for (auto& group : groups)
        group->saveTo (set);

    const ScopedLock lock (settingsLock);
    for (auto& [key, entry] : entries)
    {
        if (! entry->isStored())
            continue;
        // Skipping leaves whatever the set already holds under these names untouched.
        if (entry->getGroup() == externalControlGroup && ! vinylGroupAdded)
            continue;
        entry->getCurrentValue().storeTo (set, entry->getName());
    }
}

// Changes only the set; the current values stay as they are until something loads from it.
void SettingsManager::writeDefaults (juce::PropertySet& set)
{
    set.removeValue (RecentlyOpenedSessionsSettings::key);
    for (auto& group : groups)
        group->writeDefaultsTo (set);

    const ScopedLock lock (settingsLock);
    for (auto& [key, entry] : entries)
        entry->getDefaultValue().storeTo (set, entry->getName());
}

// Until this is called, loadAll and saveAll pass over the recent sessions.
void SettingsManager::createRecentlyOpened()
{
    recentlyOpened = std::make_unique<RecentlyOpenedSessionsSettings> (*this);
}

void SettingsManager::addRow (PropertyPage& page, SettingsRegistrar& entry, const juce::String& text,
                              const juce::String& tooltip, int height)
{
    if (entry.getEditor() == nullptr)
        return;
    if (auto* editor = entry.getEditor()->createComponent (entry.getCurrentValue()))
        page.addProperty (text, tooltip, editor, height);
}

PropertyPage* SettingsManager::createInternalPage()
{
    auto* page = new PropertyPage();
    for (auto& [key, entry] : entries)
        if (entry->isInternal())
            addRow (*page, *entry, entry->getName(), entry->getLabel(), 20);
    return page;
}

SearchablePropertyPage* SettingsManager::createSearchablePage()
{
    auto* page = new SearchablePropertyPage();
    for (auto& [key, entry] : entries)
        if (! entry->isInternal())
            addRow (*page, *entry, entry->getName(), entry->getLabel(), 20);
    return page;
}

// Passing the returned page back in with another section adds that section's rows below. Texts are
// translated only here for display; loading and saving use the untranslated name.
PropertyPage* SettingsManager::createGroupPage (const juce::String& group, PropertyPage* page, const juce::String& section)
{
    if (page == nullptr)
        page = new PropertyPage();
    for (auto& [key, entry] : entries)
        if (! entry->isInternal() && entry->getGroup() == group && entry->getSection() == section)
            addRow (*page, *entry, juce::translate (entry->getName()), juce::translate (entry->getLabel()),
                    entry->getRowHeight());
    page->setLayout ("50%c 0 540 590");
    return page;
}

SettingButton* SettingsManager::createSettingButton (int key, juce::uint8 value, const juce::String& name)
{
    return new SettingButton (*this, key, value, name);
}
} // namespace settings
