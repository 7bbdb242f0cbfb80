/*
 * Checks how SettingsManager takes keys from providers, changes their values, informs listeners,
 * and saves and loads everything through a juce::PropertySet. Changes travel three ways: a plain
 * setValue on the message thread applies and notifies at once, a queued one does both later in
 * order, and one from a worker thread is readable at once but announced later on the message
 * thread. A KeyRecorder notes the keys it hears, so the tests can check order and number of
 * notifications. Recorders registered with addListener are removed again before they go out of
 * scope.
 */
#include "SettingsTestProviders.h"
#include "framework/settings/PropertyEditors.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using settings::PropertyValue;
using settings::SettingsManager;
using settings_testing::CountingManager;
using settings_testing::KeyRecorder;
using settings_testing::TableProvider;

namespace
{
// Keys 1, 2 and 3 hold an int, a string and a double, so one provider serves tests of different
// kinds of value. Key 4 stays free as an example of an unknown key.
TableProvider makeProvider()
{
    TableProvider provider;
    provider.add (1, [] (auto& r) { r.declare ("volume", PropertyValue (0)); });
    provider.add (2, [] (auto& r) { r.declare ("name", PropertyValue ("default name")); });
    provider.add (3, [] (auto& r) { r.declare ("ratio", PropertyValue (0.5)); });
    return provider;
}
} // namespace

TEST (SettingsManager, ProvidersDeclareKeysWithNamesAndDefaults)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);

    EXPECT_EQ (provider.getManager(), &manager);
    EXPECT_TRUE (manager.hasKey (2));
    EXPECT_FALSE (manager.hasKey (4));
    EXPECT_EQ (manager.getValue (2).getString(), "default name");
    EXPECT_EQ (manager.keyOfName ("ratio"), 3);
    // An unknown name gives -1, so the result has to be checked before it is used as a key.
    EXPECT_EQ (manager.keyOfName ("nothing"), -1);
    EXPECT_EQ (manager.getValueByName ("volume").getInt(), 0);
    // Declaring just a name and a default makes the entry internal, yet it still counts as stored,
    // so internal doesn't mean unsaved.
    EXPECT_TRUE (manager.getEntry (1)->isInternal());
    EXPECT_TRUE (manager.getEntry (1)->isStored());
    EXPECT_EQ (provider.getValue (3).getDouble(), 0.5);
}

TEST (SettingsManager, FirstDeclarationOfAKeyWins)
{
    SettingsManager manager;
    auto first = makeProvider();
    TableProvider second;
    // Claims key 1 again with another name and default. Both have to be ignored: the entry remains
    // volume with value 0.
    second.add (1, [] (auto& r) { r.declare ("other", PropertyValue (99)); });
    manager.addProvider (first);
    manager.addProvider (second);

    EXPECT_EQ (manager.getEntry (1)->getName(), "volume");
    EXPECT_EQ (manager.getValue (1).getInt(), 0);

    KeyRecorder recorder;
    manager.addListener (&recorder);
    manager.setValue (1, PropertyValue (5));
    // One change gives one notification, even though two providers declared the key.
    EXPECT_EQ (recorder.keys, std::vector<int> ({ 1 }));
    manager.removeListener (&recorder);
}

TEST (SettingsManager, UnregisteredKeysAreHarmless)
{
    SettingsManager manager;
    EXPECT_FALSE (manager.getValue (77).isDefined());
    EXPECT_EQ (manager.getEntry (77), nullptr);
    EXPECT_FALSE (manager.getDefaultValue (77).isDefined());
    // Writing to an unknown key or name has to do nothing; in particular it may not create an
    // entry, which hasKey checks afterwards.
    manager.setValue (77, PropertyValue (1));
    manager.setValueByName ("missing", PropertyValue (1));
    EXPECT_FALSE (manager.hasKey (77));
    EXPECT_EQ (manager.createEditorComponent (77), nullptr);
}

TEST (SettingsManager, SynchronousEqualValueSendsNothing)
{
    CountingManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);
    KeyRecorder recorder;
    manager.addListener (&recorder);

    // 0 equals the declared default, so neither the listener nor the modification count may react.
    // The 3 below differs and triggers each of them once.
    manager.setValue (1, PropertyValue (0));
    EXPECT_TRUE (recorder.keys.empty());
    EXPECT_EQ (manager.modifications, 0);

    manager.setValue (1, PropertyValue (3));
    EXPECT_EQ (recorder.keys, std::vector<int> ({ 1 }));
    EXPECT_EQ (manager.modifications, 1);
    manager.removeListener (&recorder);
}

TEST (SettingsManager, TwoQueuedChangesAreAppliedInOrderOnTheMessageThread)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);
    KeyRecorder recorder;
    manager.addListener (&recorder);

    // The third argument queues the change even though the caller is already on the message
    // thread. Until the loop runs, the value stays 0 and nothing is heard.
    manager.setValue (1, PropertyValue (1), true);
    manager.setValue (1, PropertyValue (2), true);
    EXPECT_EQ (manager.getValue (1).getInt(), 0);
    EXPECT_TRUE (recorder.keys.empty());

    // Two notifications are expected, so queued changes to one key aren't merged into the last.
    // Ending at 2 and not 1 shows that their order was kept.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return recorder.keys.size() == 2; }));
    EXPECT_EQ (manager.getValue (1).getInt(), 2);
    // Keeps pumping after the condition was met, so that a surplus third notification would show
    // up.
    quelbrane_testing::pumpFor (20);
    EXPECT_EQ (recorder.keys.size(), 2u);
    manager.removeListener (&recorder);
}

TEST (SettingsManager, SynchronousChangeAppliesQueuedOnesFirst)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);

    // The queued 8 must be applied before the direct 4. If it stayed in the queue, it would
    // overwrite the newer value at the next pump, which is why 4 is checked again after pumping.
    manager.setValue (1, PropertyValue (8), true);
    manager.setValue (1, PropertyValue (4));
    EXPECT_EQ (manager.getValue (1).getInt(), 4);
    quelbrane_testing::pumpFor (20);
    EXPECT_EQ (manager.getValue (1).getInt(), 4);
}

TEST (SettingsManager, WorkerChangeIsSeenAtOnceAndHeardOnTheMessageThread)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);
    KeyRecorder recorder;
    manager.addListener (&recorder);

    std::thread worker ([&] { manager.setValue (2, PropertyValue ("from worker")); });
    // After the join the worker's change is complete, while this thread hasn't run its message
    // loop. Both checks below are therefore free of timing: the value is new and the recorder
    // still empty.
    worker.join();
    EXPECT_EQ (manager.getValue (2).getString(), "from worker");
    EXPECT_TRUE (recorder.keys.empty());

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return recorder.keys.size() == 1; }));
    EXPECT_EQ (recorder.keys[0], 2);
    manager.removeListener (&recorder);
}

TEST (SettingsManager, StringsReadOnAnotherThreadAreCopies)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);

    // A reader holding what getValue returned keeps its text while the message
    // thread replaces the stored string many times.
    std::atomic<bool> stop { false };
    // The reader only counts; the check is made on the test's own thread after the join.
    std::atomic<int> badReads { 0 };
    std::thread reader ([&] {
        while (! stop)
        {
            const auto value = manager.getValue (2);
            const auto text = value.getString();
            // Every text ever stored starts with "value " or is the default, so anything else
            // would be a string caught halfway through replacement.
            if (! (text.startsWith ("value ") || text == "default name"))
                ++badReads;
        }
    });
    // i % 64 changes the length from 0 to 63 extra characters, so the stored string keeps being
    // replaced by one of another size.
    for (int i = 0; i < 2000; ++i)
        manager.setValue (2, PropertyValue ("value " + juce::String (i) + juce::String::repeatedString ("x", i % 64)));
    // Has to come before the join, as the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ (badReads.load(), 0);
    quelbrane_testing::pumpFor (20);
}

TEST (SettingsManager, NotifyAllReachesEveryListenerOncePerKeyInKeyOrder)
{
    SettingsManager manager;
    TableProvider provider;
    // Declared out of order on purpose of the check below: 10, 20, 30 can then come only from
    // sorting by key. The lambda captures key by value, so it doesn't depend on the loop variable.
    for (int key : { 30, 10, 20 })
        provider.add (key, [key] (auto& r) { r.declare ("k" + juce::String (key), PropertyValue (key)); });
    manager.addProvider (provider);

    KeyRecorder a, b;
    manager.addListener (&a);
    manager.addListener (&b);
    manager.notifyAll();
    EXPECT_EQ (a.keys, std::vector<int> ({ 10, 20, 30 }));
    EXPECT_EQ (b.keys, std::vector<int> ({ 10, 20, 30 }));

    KeyRecorder single;
    // Reaches a listener that was never registered, so single needs no removeListener.
    manager.sendAllTo (&single);
    EXPECT_EQ (single.keys, std::vector<int> ({ 10, 20, 30 }));
    manager.removeListener (&a);
    manager.removeListener (&b);
}

TEST (SettingsManager, SaveAllSkipsUnstoredAndExternalControlUntilVinylGroup)
{
    struct PlainGroup : settings::SettingsGroup
    {
        using settings::SettingsGroup::SettingsGroup;
        juce::Component* createComponent() override { return nullptr; }
    };

    SettingsManager manager;
    TableProvider provider;
    provider.add (1, [] (auto& r) { r.declare ("stored", PropertyValue (1)); });
    provider.add (2, [] (auto& r) {
        r.declare ("transient", PropertyValue (2));
        // Applies to the entry declared just before, so it has to follow declare.
        r.setStored (false);
    });
    provider.add (3, [] (auto& r) {
        // Being in the group "External Control" is what holds this entry back, as it isn't marked
        // as unstored.
        r.declare ("scratch", PropertyValue (3), "Scratch", "External Control", new settings::DefaultPropertyEditor(), 20, {});
    });
    manager.addProvider (provider);

    juce::PropertySet before;
    manager.saveAll (before);
    EXPECT_TRUE (before.containsKey ("stored"));
    EXPECT_FALSE (before.containsKey ("transient"));
    EXPECT_FALSE (before.containsKey ("scratch"));

    // Adding a group of exactly this name makes hasVinylGroup true, and from then on scratch is
    // saved, as the text "3". The unstored entry stays out in both cases.
    manager.addGroup (new PlainGroup ("Vinyl/CD"));
    EXPECT_TRUE (manager.hasVinylGroup());
    juce::PropertySet after;
    manager.saveAll (after);
    EXPECT_EQ (after.getValue ("scratch"), "3");
    EXPECT_FALSE (after.containsKey ("transient"));

    juce::PropertySet defaults;
    // Unlike saveAll, writing the defaults ignores the stored flag, so transient appears here.
    manager.writeDefaults (defaults);
    EXPECT_TRUE (defaults.containsKey ("transient"));
}

TEST (SettingsManager, LoadAllReadsStoredEntriesAndNotifiesThem)
{
    SettingsManager manager;
    TableProvider provider;
    provider.add (1, [] (auto& r) { r.declare ("a", PropertyValue (1)); });
    provider.add (2, [] (auto& r) {
        r.declare ("b", PropertyValue (2));
        r.setStored (false);
    });
    manager.addProvider (provider);

    juce::PropertySet set;
    set.setValue ("a", "10");
    // b is present in the set but not marked as stored, so loading has to skip it: it keeps 2 and
    // sends no notification, while a becomes 10.
    set.setValue ("b", "20");
    KeyRecorder recorder;
    manager.addListener (&recorder);
    manager.loadAll (set);
    EXPECT_EQ (manager.getValue (1).getInt(), 10);
    EXPECT_EQ (manager.getValue (2).getInt(), 2);
    EXPECT_EQ (recorder.keys, std::vector<int> ({ 1 }));
    manager.removeListener (&recorder);
}

TEST (SettingsManager, GroupNamesAndGroupsByName)
{
    // Counts into an int owned by the test, which can so watch a group after handing it to the
    // manager.
    struct CountingGroup : settings::SettingsGroup
    {
        CountingGroup (const juce::String& name, int& loads) : settings::SettingsGroup (name), loads (loads) {}
        juce::Component* createComponent() override { return nullptr; }
        void loadFrom (juce::PropertySet&) override { ++loads; }
        bool isShown() const override { return false; }
        int& loads;
    };

    SettingsManager manager;
    TableProvider provider;
    provider.add (1, [] (auto& r) { r.declare ("a", PropertyValue (1), "A", "Audio", nullptr, 20, {}); });
    provider.add (2, [] (auto& r) { r.declare ("b", PropertyValue (1), "B", "Midi", nullptr, 20, {}); });
    provider.add (3, [] (auto& r) { r.declare ("c", PropertyValue (1), "C", "Audio", nullptr, 20, {}); });
    provider.add (4, [] (auto& r) { r.declare ("hidden", PropertyValue (1)); });
    manager.addProvider (provider);

    // The array already holds Midi, and getGroupNames appends just what is missing. Audio is added
    // once although keys 1 and 3 both use it, Midi isn't repeated, and the internal key 4 adds no
    // name.
    juce::StringArray names ("Midi");
    manager.getGroupNames (names);
    EXPECT_EQ (names, juce::StringArray ("Midi", "Audio"));

    int loads = 0;
    manager.addGroup (new CountingGroup ("Soundcard", loads));
    juce::PropertySet set;
    manager.loadGroup ("Soundcard", set);
    // An unknown group name is ignored, so the count stays at 1 from the call before.
    manager.loadGroup ("Nothing", set);
    EXPECT_EQ (loads, 1);
    EXPECT_TRUE (manager.hasGroup ("Soundcard"));
    EXPECT_FALSE (manager.isGroupShown ("Soundcard"));
    EXPECT_FALSE (manager.isGroupShown ("Nothing"));
    EXPECT_EQ (manager.createGroupComponent ("Soundcard"), nullptr);
}

TEST (SettingsManager, CustomKindsAreHandedOutAsCopies)
{
    SettingsManager manager;
    TableProvider provider;
    provider.add (1, [] (auto& r) { r.declare ("pair", PropertyValue (settings::IntPairPropertyValue (3, 4))); });
    provider.add (2, [] (auto& r) { r.declare ("list", PropertyValue (settings::StringArrayPropertyValue (juce::StringArray ("x")))); });
    manager.addProvider (provider);

    ASSERT_TRUE (manager.getIntPair (1).has_value());
    EXPECT_EQ (manager.getIntPair (1)->second, 4);
    // Key 2 exists but holds a string array, so asking for a pair gives an empty optional, just as
    // the unregistered key 9 does below.
    EXPECT_FALSE (manager.getIntPair (2).has_value());
    EXPECT_EQ (manager.getStringArray (2)->getArray(), juce::StringArray ("x"));
    EXPECT_FALSE (manager.getStringArray (9).has_value());
}

TEST (SettingsManager, ResetToDefaultAndEnabledFlag)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);
    // 9 differs from the default 0, so the reset has something to undo.
    manager.setValue (1, PropertyValue (9));
    manager.resetToDefault (1);
    EXPECT_EQ (manager.getValue (1).getInt(), 0);

    manager.setEnabled (1, false);
    EXPECT_TRUE (manager.isDisabled (1));
    manager.setEnabled (1, true);
    EXPECT_FALSE (manager.isDisabled (1));
}

TEST (SettingsManager, RemovedProviderTakesItsKeysAndPendingChangesAway)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);
    KeyRecorder recorder;
    manager.addListener (&recorder);

    std::thread worker ([&] { manager.setValue (1, PropertyValue (5)); });
    worker.join();
    // The worker's notification is still waiting at this point, because nothing has been pumped
    // since the join. Removing the provider has to discard it, or listeners would hear of a key
    // that no longer exists.
    manager.removeProvider (provider);
    EXPECT_FALSE (manager.hasKey (1));
    quelbrane_testing::pumpFor (50);
    EXPECT_TRUE (recorder.keys.empty());
    manager.removeListener (&recorder);
}

TEST (SettingsManager, LanguageKeyFollowsTheInterfaceLanguage)
{
    SettingsManager manager;
    TableProvider provider;
    provider.add (5, [] (auto& r) { r.declare ("language", PropertyValue (-1)); });
    manager.addProvider (provider);

    auto* localisation = pelmora::Localisation::getInstance();
    const auto before = localisation->getCurrentLanguage();
    // No language key is set yet, so the value stays -1. Passing through German also makes the
    // later switch to French a real change, whatever language the test began with.
    localisation->setLanguage (pelmora::german);
    EXPECT_EQ (manager.getValue (5).getInt(), -1);

    manager.setLanguageKey (5);
    localisation->setLanguage (pelmora::french);
    EXPECT_EQ (manager.getValue (5).getInt(), 1);
    // The localisation object is shared by the whole process, so the language is put back for the
    // tests that follow.
    localisation->setLanguage (before);
}

TEST (SettingsManager, DefaultEditorEditsTheCurrentValueAndListenersHear)
{
    SettingsManager manager;
    auto provider = makeProvider();
    manager.addProvider (provider);
    KeyRecorder recorder;
    manager.addListener (&recorder);

    // Key 3 was declared without an editor of its own, so the manager supplies the default text
    // field, showing 0.5 as text.
    std::unique_ptr<juce::Component> component (manager.createEditorComponent (3));
    auto* field = dynamic_cast<settings::StringPropertyEditorComponent*> (component.get());
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getTextEditor().getText(), "0.5");

    // Changing the text alone isn't what commits it. The test calls the focus handler directly,
    // since there is no window in which the field could really lose focus.
    field->getTextEditor().setText ("0.125");
    juce::TextEditor::Listener& asListener = *field;
    asListener.textEditorFocusLost (field->getTextEditor());
    // 0.125 is an exact binary fraction, so comparing doubles with EXPECT_EQ is sound here.
    EXPECT_EQ (manager.getValue (3).getDouble(), 0.125);
    EXPECT_EQ (recorder.keys, std::vector<int> ({ 3 }));

    // The other direction: a value set from outside has to show up in the open field without
    // rebuilding it.
    manager.setValue (3, PropertyValue (0.75));
    EXPECT_EQ (field->getTextEditor().getText(), "0.75");
    component.reset();
    manager.removeListener (&recorder);
}

TEST (SettingsManager, RecentlyOpenedListIsStoredLoadedAndCleared)
{
    SettingsManager manager;
    EXPECT_EQ (manager.getRecentlyOpened(), nullptr);
    manager.createRecentlyOpened();
    auto* recent = manager.getRecentlyOpened();
    ASSERT_NE (recent, nullptr);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Ten files go into a list that holds eight, so session0 and session1 drop out and session9 is
    // at the front.
    for (int i = 0; i < 10; ++i)
        recent->add (folder.getChildFile ("session" + juce::String (i)));
    EXPECT_EQ (recent->getList().getNumFiles(), 8);
    EXPECT_EQ (recent->getMostRecent(), folder.getChildFile ("session9"));

    juce::PropertySet set;
    // The list is saved along with the entries, though no provider declares a key for it.
    manager.saveAll (set);
    ASSERT_TRUE (set.containsKey ("recentCollections"));

    SettingsManager other;
    other.createRecentlyOpened();
    other.loadAll (set);
    EXPECT_EQ (other.getRecentlyOpened()->getFile (0), folder.getChildFile ("session9"));
    EXPECT_EQ (other.getRecentlyOpened()->getList().getNumFiles(), 8);

    // With the first entry gone, session8 moves up to the front.
    other.getRecentlyOpened()->remove (folder.getChildFile ("session9"));
    EXPECT_EQ (other.getRecentlyOpened()->getMostRecent(), folder.getChildFile ("session8"));

    // The set still contains the saved list, so the defaults have to remove the key, not just
    // leave it unwritten.
    manager.writeDefaults (set);
    EXPECT_FALSE (set.containsKey ("recentCollections"));
}
