#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RealtimeChecks.h"
#include "framework/localisation/Localisation.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/PropertyValue.h"
#include "framework/settings/RecentlyOpenedSessionsSettings.h"
#include "framework/settings/SettingsProvider.h"
#include "framework/settings/SettingsRegistrar.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace settings
{
class SettingsManager;
class PropertyPage;
class SearchablePropertyPage;
class SettingButton;

/** Hears which setting key changed; called on the message thread. */
class SettingsListener
{
public:
    virtual ~SettingsListener() = default;
    virtual void settingChanged (SettingsManager* manager, int key) = 0;
};

/** The registry of every setting of the program.

    Providers declare keys; per key the manager holds a default and a current
    value, and tells settings listeners (on the message thread) when a current
    value changes. Changes are made at once (`setValue` synchronous) or queued and
    applied on the message thread (asynchronous).

    Threads: `getValue`, `setValue` and the other reads and writes of values by
    key (`getValueByName`, `setValueByName`, `resetToDefault`, `getDefaultValue`,
    `hasKey`, `isDisabled`, `setEnabled`, `getIntPair`, `getStringArray`) may be
    called from any thread. The manager owns its current values
    (`PropertyValue::Owner`): every read and write of them, the editors' on the
    pages included, takes the settings lock, and their listeners are told only
    on the message thread, a change made on another thread being seen there at
    once and heard later from the message thread. The pending queue and the
    notices for the message thread have their own lock, always taken after the
    settings lock. Providers, groups, pages and listeners are added and removed
    on the message thread.
*/
class SettingsManager : public juce::AsyncUpdater,
                        public core::Notifier<SettingsManager, SettingsListener>,
                        public PropertyValueListener,
                        public pelmora::LocalisationListener,
                        private PropertyValue::Owner
{
public:
    SettingsManager();
    ~SettingsManager() override;

    void addProvider (SettingsProvider& provider);
    void removeProvider (SettingsProvider& provider);

    /** A copy of the key's current value, taken under the settings lock (a
        reference could be freed by another thread's change); none for an
        unregistered key. */
    PropertyValue getValue (int key) const;
    PropertyValue getValueByName (const juce::String& name) const;
    /** The entry, or null for an unregistered key; no lock (message thread). Its
        current value may be used from the message thread like any other. */
    SettingsRegistrar* getEntry (int key);
    const SettingsRegistrar* getEntry (int key) const;
    bool hasKey (int key) const;
    PropertyValue getDefaultValue (int key) const;
    /** The first key in key order whose entry has this name, or -1. */
    int keyOfName (const juce::String& name) const;
    bool isDisabled (int key) const;
    /** The key's editor component for its current value, owned by the caller; null when there is none. */
    juce::Component* createEditorComponent (int key);

    std::optional<IntPairPropertyValue> getIntPair (int key) const;
    std::optional<StringArrayPropertyValue> getStringArray (int key) const;

    /** Synchronous: applies queued changes first, then takes `value` when it
        differs. Asynchronous: queues a copy and returns; applied on the message
        thread. An unregistered key is ignored. */
    void setValue (int key, const PropertyValue& value, bool asynchronous = false);
    void setValueByName (const juce::String& name, const PropertyValue& value, bool asynchronous = false);
    void resetToDefault (int key);
    void setEnabled (int key, bool enabled);
    void setLanguageKey (int key) { languageKey = key; }

    /** Every listener hears every key, in ascending key order. */
    virtual void notifyAll();
    virtual void sendAllTo (SettingsListener* listener);

    /** Takes ownership. A group named "Vinyl/CD" lets "External Control" entries be saved. */
    void addGroup (SettingsGroup* group);
    juce::Component* createGroupComponent (const juce::String& name);
    bool isGroupShown (const juce::String& name) const;
    bool hasGroup (const juce::String& name) const;
    void loadGroup (const juce::String& name, juce::PropertySet& set);
    /** The names of the pages that registered keys are declared on (not the groups). */
    void getGroupNames (juce::StringArray& names) const;
    /** The names of the added groups, in the order they were added. */
    juce::StringArray getAddedGroupNames() const;
    bool hasVinylGroup() const noexcept { return vinylGroupAdded; }

    void loadAll (const juce::PropertySet& set);
    void saveAll (juce::PropertySet& set);
    void writeDefaults (juce::PropertySet& set);

    void createRecentlyOpened();
    RecentlyOpenedSessionsSettings* getRecentlyOpened() const noexcept { return recentlyOpened.get(); }

    /** Pages of rows in ascending key order, each row's editor made by the
        entry's editor for its current value (entries without an editor get no
        row). Every page and button is new and owned by the caller. */
    PropertyPage* createInternalPage();
    SearchablePropertyPage* createSearchablePage();
    /** Rows of the group and section, with translated texts, into `page` or a
        new page; then the page's layout becomes "50%c 0 540 590". */
    PropertyPage* createGroupPage (const juce::String& group, PropertyPage* page, const juce::String& section);
    SettingButton* createSettingButton (int key, juce::uint8 value, const juce::String& name);

    /** Called after any current value changed; the settings file schedules a save. */
    virtual void settingsModified();

protected:
    void handleAsyncUpdate() override;

private:
    /** A notification that a current value owes its listeners on the message thread. */
    struct PendingNotice
    {
        std::shared_ptr<const std::atomic<bool>> valueLifetime;
        PropertyValue* value;
        PropertyValue::Notice notice;
        int argument;
    };

    void propertyValueChanged (const PropertyValue& value, int argument) override;
    void languageChanged (pelmora::Localisation& localisation) override;
    const core::CheckedCriticalSection& getValueLock() const noexcept override { return settingsLock; }
    void notifyOnMessageThread (PropertyValue& value, PropertyValue::Notice notice, int argument) override;
    void deliverPendingNotices();
    void applyPendingChanges();
    void notifyKey (int key);
    static void addRow (PropertyPage& page, SettingsRegistrar& entry, const juce::String& text,
                        const juce::String& tooltip, int height);
    const SettingsGroup* findGroup (const juce::String& name) const;

    std::vector<std::unique_ptr<SettingsGroup>> groups;
    std::unique_ptr<RecentlyOpenedSessionsSettings> recentlyOpened;
    int languageKey = 0;
    std::map<int, std::unique_ptr<SettingsRegistrar>> entries;
    std::vector<std::pair<int, PropertyValue>> pendingQueue;
    std::vector<PendingNotice> pendingNotices;
    core::CheckedCriticalSection settingsLock;
    core::CheckedCriticalSection queueLock;
    bool vinylGroupAdded = false;
};
} // namespace settings
