/*
 * Checks the registry that maps URIs to data sources, hands out placeholders for URIs nobody has
 * registered yet, and keeps the states of persistent sources. The first half follows a URI through
 * its life: a lookup makes a placeholder, registering a real source moves the listeners over, and
 * unregistering brings the placeholder back. The second half saves states as one XML text in a
 * settings store and restores them in a registry made afresh, which stands for the next run of the
 * program. The registry is a process-wide instance, so the fixture deletes it around each test,
 * and deleteInstance in the middle of a test plays the restart.
 */
#include "skin/core/DataSourceRegistry.h"
#include "testing/MessagePump.h"

#include "foundation/core/GuardedXml.h"
#include "framework/settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

namespace sorvane_registry_test
{
using settings::PropertyValue;
using sorvane::DataSource;
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;
using sorvane::DataSourceRegistry;

// The literal is larger than a signed 32-bit int can hold, so the key is a negative number.
constexpr int statesKey = 0xFF020013;
constexpr int numberKey = 12;

// Logs each call as text with the entry counts, which makes order and direction comparable in one
// step: "replaced 0 2" means a source with no entries gave way to one with two. The field current
// follows the source as a widget's own pointer would.
struct RegistryListener : DataSourceListener
{
    void dataSourceChanged (DataSourceBase& source) override { events.add ("data " + juce::String (source.getNumEntries())); }
    void dataSourceReplaced (DataSourceBase& oldSource, DataSourceBase& newSource) override
    {
        events.add ("replaced " + juce::String (oldSource.getNumEntries()) + " " + juce::String (newSource.getNumEntries()));
        current = &newSource;
    }
    void dataSourceDeleted (DataSourceBase& source) override
    {
        events.add ("deleted " + source.getName());
        // Cleared only when the deleted source is the one being followed; a listener already
        // handed to another source keeps its pointer.
        if (current == &source)
            current = nullptr;
    }

    juce::StringArray events;
    DataSourceBase* current = nullptr;
};

/** The program's settings as far as the registry uses them. */
class RegistrySettings : public settings::SettingsProvider
{
public:
    int getNumKeys() const override { return 2; }
    void getKeys (juce::Array<int>& keys) const override { keys.addArray ({ statesKey, numberKey }); }
    // The states key starts as empty text, as on a first run. The second key holds a number, so
    // that the tests can point the registry at a setting of the wrong type.
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        if (key == statesKey)
            registrar.declare ("Sorvane DataSources Settings", PropertyValue (juce::String()));
        else
            registrar.declare ("A Number", PropertyValue (3));
    }
};

// Gives a source the caller owns and which is not registered yet. The entries get the values e0,
// e1 and so on under "default", and nothing is selected, so a selection found later comes from the
// test or from a restored state.
std::unique_ptr<DataSource> makeSource (const juce::String& uri, int entries, bool persistent = false)
{
    auto source = std::make_unique<DataSource> (uri, 0, 0);
    for (int i = 0; i < entries; ++i)
    {
        juce::NamedValueSet entry;
        entry.set ("default", "e" + juce::String (i));
        source->addEntry (entry);
    }
    source->setPersistent (persistent);
    return source;
}

class DataSourceRegistryTest : public ::testing::Test
{
protected:
    // The registry goes first, so each test begins without an instance and without states left
    // from another one.
    DataSourceRegistryTest()
    {
        DataSourceRegistry::deleteInstance();
        store.addProvider (provider);
    }
    ~DataSourceRegistryTest() override
    {
        // The registry may hold a pointer to the store and a console writer that captures this
        // fixture. It has to go here, while the members still exist, because they are destroyed
        // only after this body has run.
        DataSourceRegistry::deleteInstance();
        store.removeProvider (provider);
    }

    // Looks the instance up on each call instead of keeping a reference, so a test can carry on
    // with it after deleteInstance. A new instance knows nothing of the console writer, which is
    // why it is set each time.
    DataSourceRegistry& registry()
    {
        auto& made = DataSourceRegistry::getInstance();
        made.setConsoleWriter ([this] (const juce::String& text, int) { console.add (text); });
        return made;
    }
    // Reads the store and not the registry, so it shows what has really been written; it is empty
    // as long as no save reached the store.
    juce::String storedStates() const { return store.getValue (statesKey).getString(); }

    RegistrySettings provider;
    settings::SettingsManager store;
    juce::StringArray console;
};

TEST_F (DataSourceRegistryTest, NothingExistsBeforeFirstUse)
{
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
    auto& made = DataSourceRegistry::getInstance();
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), &made);
    // findDataSource only looks: unlike getDataSource it leaves no placeholder behind, so the
    // count below is still 0.
    EXPECT_EQ (made.findDataSource ("data://none"), nullptr);
    EXPECT_EQ (made.getNumDataSources(), 0);
}

TEST_F (DataSourceRegistryTest, AnUnknownUriGivesOneEmptyPlaceholder)
{
    auto& placeholder = registry().getDataSource ("data://later");
    // A second request must return the same object, otherwise listeners of one URI would be spread
    // over several placeholders and some would miss the hand-over.
    EXPECT_EQ (&registry().getDataSource ("data://later"), &placeholder);
    EXPECT_EQ (registry().findDataSource ("data://later"), &placeholder);
    EXPECT_TRUE (registry().isPlaceholder (placeholder));
    EXPECT_EQ (placeholder.getNumEntries(), 0);
    EXPECT_FALSE (placeholder.isMultipleSelection());
    EXPECT_EQ (registry().getNumDataSources(), 1);
    EXPECT_EQ (registry().getDataSourceAt (0), &placeholder);
}

// What the URI leads to at the moment the real source is registered.
enum class Before
{
    nothing,
    placeholder,
    realSource
};

struct HandOverCase
{
    const char* name;
    Before before;
    int listeners;
    // The result expected from registerDataSource; it also decides which source the listeners must
    // be attached to afterwards.
    bool registered;
    juce::StringArray events; // what each listener hears
};

void PrintTo (const HandOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegistryHandOver : public DataSourceRegistryTest, public ::testing::WithParamInterface<HandOverCase>
{
};

TEST_P (RegistryHandOver, ThePlaceholdersListenersMoveToTheRealSource)
{
    const auto& c = GetParam();
    const juce::String uri ("data://names");
    // Registered only in the realSource case, where it occupies the URI with one entry.
    auto earlier = makeSource (uri, 1);
    DataSourceBase* before = nullptr;
    if (c.before == Before::placeholder)
        before = &registry().getDataSource (uri);
    if (c.before == Before::realSource)
    {
        ASSERT_TRUE (registry().registerDataSource (*earlier));
        before = earlier.get();
    }
    // Sources keep hold of the listeners by address. Allocating each one separately keeps those
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<RegistryListener>> listeners;
    for (int i = 0; i < c.listeners; ++i)
    {
        listeners.push_back (std::make_unique<RegistryListener>());
        // In the case with nothing before, the pointer is null, but that case has no listeners, so
        // the loop does not run.
        before->addListener (*listeners.back(), false);
        listeners.back()->current = before;
    }

    auto real = makeSource (uri, 2);
    EXPECT_EQ (registry().registerDataSource (*real), c.registered);

    // A refused source must change nothing: the URI still leads to the earlier source, and its
    // listeners stay there without hearing a call.
    auto* expected = c.registered ? real.get() : before;
    EXPECT_EQ (&registry().getDataSource (uri), expected);
    for (auto& listener : listeners)
    {
        EXPECT_EQ (listener->events, c.events);
        EXPECT_EQ (listener->current, expected);
        EXPECT_EQ (listener->getDataSource(), expected);
        EXPECT_TRUE (expected->hasListener (*listener));
        // Each listener is taken off as it is checked, so no source is left with a listener that
        // is destroyed before it.
        expected->removeListener (*listener);
    }
    if (c.before == Before::placeholder)
    {
        EXPECT_TRUE (registry().isPlaceholder (*before)) << "kept until the registry goes";
        EXPECT_TRUE (before->getListeners().empty());
    }
    EXPECT_FALSE (registry().isPlaceholder (*real));
    registry().unregisterSource (*real);
    // In the cases where this source was never registered the call has no effect, so it needs no
    // condition.
    registry().unregisterSource (*earlier);
}

// With two listeners, each hears both calls in this order: "replaced 0 2" as the empty placeholder
// gives way to the source with two entries, then "data 2" from the new source. The last case has a
// real source at the URI already, so the second one is refused and its listener hears nothing.
INSTANTIATE_TEST_SUITE_P (
    DataSourceRegistry, RegistryHandOver,
    ::testing::Values (HandOverCase { "NothingBefore", Before::nothing, 0, true, {} },
                       HandOverCase { "PlaceholderWithoutListeners", Before::placeholder, 0, true, {} },
                       HandOverCase { "PlaceholderWithTwoListeners", Before::placeholder, 2, true, { "replaced 0 2", "data 2" } },
                       HandOverCase { "UriAlreadyRegisteredIsRefused", Before::realSource, 1, false, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DataSourceRegistryTest, UnregisteringGivesTheOldPlaceholderBackForTheNextSource)
{
    auto& placeholder = registry().getDataSource ("data://again");
    auto first = makeSource ("data://again", 1);
    ASSERT_TRUE (registry().registerDataSource (*first));
    registry().unregisterSource (*first);
    EXPECT_EQ (&registry().getDataSource ("data://again"), &placeholder);
    // The placeholder and the source that stood in front of it share one URI, which counts once.
    EXPECT_EQ (registry().getNumDataSources(), 1);

    // A widget made meanwhile listens to the placeholder and is handed to the next source.
    RegistryListener widget;
    placeholder.addListener (widget, false);
    auto second = makeSource ("data://again", 3);
    ASSERT_TRUE (registry().registerDataSource (*second));
    // The second source has three entries, hence the 3 in both events. The listener never heard of
    // the first source, which had come and gone before it joined.
    EXPECT_EQ (widget.events, juce::StringArray ({ "replaced 0 3", "data 3" }));
    EXPECT_EQ (widget.getDataSource(), second.get());
    second->removeListener (widget);
    registry().unregisterSource (*second);
}

TEST_F (DataSourceRegistryTest, UnregisteringASourceThatIsNotTheRegisteredOneChangesNothing)
{
    auto registered = makeSource ("data://one", 1);
    // Same URI and same content, but another object: the registry has to compare addresses, since
    // a comparison by name would remove the registered source.
    auto stranger = makeSource ("data://one", 1);
    ASSERT_TRUE (registry().registerDataSource (*registered));
    registry().unregisterSource (*stranger);
    EXPECT_EQ (registry().findDataSource ("data://one"), registered.get());
    registry().unregisterSource (*registered);
}

TEST_F (DataSourceRegistryTest, SourcesAreListedInUriOrderThenThePlaceholdersOfOtherUris)
{
    auto b = makeSource ("data://b", 0);
    auto a = makeSource ("data://a", 0);
    // Placeholders are made for c and b, then real sources registered for b and a. The one for b
    // is hidden behind its real source, so three names are listed and not four: a and b as real
    // sources, then c as the only placeholder.
    registry().getDataSource ("data://c");
    registry().getDataSource ("data://b");
    registry().registerDataSource (*b);
    registry().registerDataSource (*a);
    ASSERT_EQ (registry().getNumDataSources(), 3);
    juce::StringArray names;
    for (int i = 0; i < registry().getNumDataSources(); ++i)
        names.add (registry().getDataSourceNameAt (i));
    EXPECT_EQ (names, juce::StringArray ({ "data://a", "data://b", "data://c" }));
    EXPECT_EQ (registry().getDataSourceAt (1), b.get());
    EXPECT_TRUE (registry().isPlaceholder (*registry().getDataSourceAt (2)));
    // An index one past the end or below zero gives null, and the name is then empty, so callers
    // may probe without checking the range.
    EXPECT_EQ (registry().getDataSourceAt (3), nullptr);
    EXPECT_EQ (registry().getDataSourceAt (-1), nullptr);
    EXPECT_EQ (registry().getDataSourceNameAt (3), juce::String());
    registry().unregisterSource (*a);
    registry().unregisterSource (*b);
}

TEST_F (DataSourceRegistryTest, AReplacedPlaceholderStaysValidUntilTheRegistryGoes)
{
    auto& placeholder = registry().getDataSource ("data://kept");
    // Another thread looks the URI up and reads what it got while the real source arrives.
    std::atomic<bool> registered { false };
    // The reader may have fetched the placeholder just before the real source takes its place, and
    // still reads from it. That works only because a replaced placeholder is kept and not deleted.
    // The limit of 2000 rounds ends the loop even if the flag is set late.
    std::thread reader ([&] {
        for (int i = 0; i < 2000 && ! registered.load(); ++i)
        {
            // Goes to getInstance directly: the fixture's registry() would also set the console
            // writer, and would do so from this second thread.
            auto& found = DataSourceRegistry::getInstance().getDataSource ("data://kept");
            EXPECT_EQ (found.getName(), "data://kept");
            EXPECT_GE (found.getNumEntries(), 0);
        }
    });
    auto real = makeSource ("data://kept", 1);
    EXPECT_TRUE (registry().registerDataSource (*real));
    registered = true;
    // Joined before the source is unregistered and destroyed, because the reader may be using it
    // until then.
    reader.join();
    EXPECT_EQ (registry().findDataSource ("data://kept"), real.get());
    // This reference was taken before the replacement and must still be usable after it.
    EXPECT_EQ (placeholder.getName(), "data://kept");
    registry().unregisterSource (*real);
}

TEST_F (DataSourceRegistryTest, OwnedSourcesGoWithTheRegistryOthersStay)
{
    RegistryListener ownedListener, keptListener, placeholderListener;
    // Released because the registry takes over the deletion when registered with true; a
    // unique_ptr kept here would delete it a second time.
    auto* owned = makeSource ("data://owned", 1).release();
    auto kept = makeSource ("data://kept", 1);
    registry().getDataSource ("data://later").addListener (placeholderListener, false);
    // The flag decides who deletes: the first source now belongs to the registry, while the second
    // is merely listed and stays with the test.
    ASSERT_TRUE (registry().registerDataSource (*owned, true));
    ASSERT_TRUE (registry().registerDataSource (*kept));
    owned->addListener (ownedListener, false);
    kept->addListener (keptListener, false);
    registry().unregisterSource (*owned); // still the registry's to delete
    ASSERT_TRUE (registry().registerDataSource (*owned, true)) << "given again: still deleted once";

    // Ends the placeholder and the owned source, and each tells its listener once. The owned
    // source was registered twice, so a second entry in its list of things to delete would show up
    // here as a double deletion.
    DataSourceRegistry::deleteInstance();
    EXPECT_EQ (placeholderListener.events, juce::StringArray ({ "deleted data://later" }));
    EXPECT_EQ (ownedListener.events, juce::StringArray ({ "deleted data://owned" }));
    EXPECT_TRUE (keptListener.events.isEmpty());
    // The source that was only listed is still whole after the registry has gone, and its listener
    // has heard nothing.
    EXPECT_EQ (kept->getNumEntries(), 1);
    kept->removeListener (keptListener);
}

TEST_F (DataSourceRegistryTest, DeletingTheRegistryTellsPlaceholderListeners)
{
    RegistryListener listener;
    auto& placeholder = registry().getDataSource ("data://short");
    placeholder.addListener (listener, false);
    listener.current = &placeholder;
    DataSourceRegistry::deleteInstance();
    EXPECT_EQ (listener.events, juce::StringArray ({ "deleted data://short" }));
    EXPECT_EQ (listener.current, nullptr);
    // The listener's own link to its source is cleared as well, not just the pointer this test
    // class keeps.
    EXPECT_EQ (listener.getDataSource(), nullptr);
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
}

//==============================================================================
// Persistent states

/** A user-made entry (kept in the state) and a built-in one (not kept). */
void addUserAndBuiltIn (DataSource& source)
{
    juce::NamedValueSet user, builtIn;
    user.set ("default", "mine");
    user.set ("userEditableEntryType", true);
    builtIn.set ("default", "given");
    // The built-in entry goes in first and gets index 0, the user's gets index 1. Restoring only
    // the user's entry therefore moves it to index 0, which the restore test relies on.
    source.addEntry (builtIn);
    source.addEntry (user);
}

TEST_F (DataSourceRegistryTest, SaveStatesWritesThePersistentSourcesAndKeepsStatesOfAbsentOnes)
{
    registry().setSettings (&store, statesKey);
    auto first = makeSource ("data://first", 3, true);
    auto second = makeSource ("data://second", 2, true);
    auto plain = makeSource ("data://plain", 2, false);
    auto away = makeSource ("data://away", 2, true);
    for (auto* source : { first.get(), second.get(), plain.get(), away.get() })
        registry().registerDataSource (*source);
    // Different selections make the states distinguishable: index 2 in the first source, index 1
    // in the one that will be absent.
    first->setSelected (2, true, false);
    away->setSelected (1, true, false);
    registry().saveStates();
    // Gone after its state was saved. From here on the store is the only place from which a new
    // registry can learn that state.
    registry().unregisterSource (*away);
    away.reset();

    // The next run: the absent source's state survives a save that cannot take it anew.
    DataSourceRegistry::deleteInstance();
    // The new registry takes the states from the store here. The sources were not owned by the old
    // registry, so they outlived it and can be registered again.
    registry().setSettings (&store, statesKey);
    for (auto* source : { first.get(), second.get(), plain.get() })
        registry().registerDataSource (*source);
    // Saving rewrites the whole document. The state read for the absent source must be carried
    // along, or this save would erase it.
    registry().saveStates();

    const auto text = storedStates();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    auto read = core::GuardedXml::parse (text);
    ASSERT_NE (read.root, nullptr) << read.refusal;
    EXPECT_EQ (read.root->getTagName(), DataSourceRegistry::documentTag);
    juce::StringArray names;
    for (auto* value : read.root->getChildWithTagNameIterator ("VALUE"))
    {
        names.add (value->getStringAttribute ("name"));
        // Compared only for sources present now; the absent one has nothing to compare with and is
        // checked by its selection further down.
        if (auto* source = registry().findDataSource (value->getStringAttribute ("name")))
        {
            EXPECT_EQ (value->getStringAttribute ("val"), source->writeXml (true, true));
        }
    }
    // Sorted because the order of the values in the document is not what is tested here.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "data://away", "data://first", "data://second" }));
    EXPECT_TRUE (registry().getState ("data://away").contains ("index=\"1\""));
    for (auto* source : { first.get(), second.get(), plain.get() })
        registry().unregisterSource (*source);
}

TEST_F (DataSourceRegistryTest, TheStatesSettingIsOneDocumentWithAValuePerUri)
{
    // Compared character by character, line ends included. The source's own XML sits inside the
    // val attribute, so its markup is escaped and the line breaks of the inner property set appear
    // as character references. Entry e0 is written under the selection because it is selected,
    // while the items element stays empty because the entry is not a user-made one.
    const juce::String golden (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<sorvaneDatasourceSettings>\r\n"
        "  <VALUE name=\"data://p\" val=\"&lt;dataSource uri=&quot;data://p&quot;&gt;"
        "&lt;availability availabilityBehaviour=&quot;0&quot;&gt;&lt;/availability&gt;"
        "&lt;selection selectionBehaviour=&quot;0&quot;&gt;&lt;item index=&quot;0&quot;&gt;"
        "&lt;![CDATA[&lt;propertySet&gt;&#13;&#10;  &lt;VALUE name=&quot;default&quot; val=&quot;e0&quot;/&gt;&#13;&#10;"
        "&lt;/propertySet&gt;&#13;&#10;]]&gt;&lt;/item&gt;&lt;/selection&gt;&lt;items&gt;&lt;/items&gt;&lt;/dataSource&gt;\"/>\r\n"
        "</sorvaneDatasourceSettings>\r\n");
    registry().setSettings (&store, statesKey);
    auto source = makeSource ("data://p", 1, true);
    registry().registerDataSource (*source);
    source->setSelected (0, true, false);
    registry().saveStates();
    EXPECT_EQ (storedStates(), golden);
    registry().unregisterSource (*source);
}

// States can meet their source in two ways: they are there when it registers, or they arrive while
// it is already registered. Both must end in the same result.
struct RestoreCase
{
    const char* name;
    bool registerBeforeSettings;
};

void PrintTo (const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegistryRestore : public DataSourceRegistryTest, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P (RegistryRestore, APersistentSourceGetsItsUserEntriesAndSelectionBack)
{
    {
        auto made = std::make_unique<DataSource> ("data://list", 1, 0);
        made->setPersistent (true);
        addUserAndBuiltIn (*made);
        // Both entries are selected, so the saved selection holds the indices 0 and 1.
        made->setSelected (0, true, false);
        made->setSelected (1, true, false);
        registry().setSettings (&store, statesKey);
        registry().registerDataSource (*made);
        registry().saveStates();
        registry().unregisterSource (*made);
    }
    DataSourceRegistry::deleteInstance();

    // Starts without entries, so whatever it has later was restored. The saved state brings back
    // only "mine", now at index 0; of the saved indices 0 and 1 just the 0 still has an entry, and
    // the selection becomes { 0 }.
    DataSource next ("data://list", 1, 0);
    next.setPersistent (true);
    if (GetParam().registerBeforeSettings)
        registry().registerDataSource (next);
    // When the source is registered already, this call itself has to apply the loaded states to
    // it.
    registry().setSettings (&store, statesKey);
    if (! GetParam().registerBeforeSettings)
        registry().registerDataSource (next);

    ASSERT_EQ (next.getNumEntries(), 1) << "only the user's entry is kept";
    EXPECT_EQ (next.getValue (0, {}), "mine");
    EXPECT_EQ (next.getSelection(), std::vector<int> { 0 }) << "the selection index of an entry that is not there is left out";
    registry().unregisterSource (next);
}

INSTANTIATE_TEST_SUITE_P (DataSourceRegistry, RegistryRestore,
                          ::testing::Values (RestoreCase { "RegisteredAfterTheSettings", false },
                                             RestoreCase { "RegisteredBeforeTheSettings", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DataSourceRegistryTest, AnUnregisteredPersistentSourceLeavesItsStateForTheNextOne)
{
    auto first = makeSource ("data://keys", 4, true);
    registry().registerDataSource (*first);
    first->setSelected (2, true, false);
    // No settings are set in this test, so the state can survive only inside the registry, which
    // takes it from the source at this point.
    registry().unregisterSource (*first);
    first.reset();

    // A source that is not persistent must neither receive the kept state nor overwrite it when it
    // leaves; the persistent one after it still finds index 2 selected.
    auto plain = makeSource ("data://keys", 4, false);
    registry().registerDataSource (*plain);
    EXPECT_EQ (plain->getFirstSelectedIndex(), -1) << "not persistent: nothing restored";
    registry().unregisterSource (*plain);

    auto next = makeSource ("data://keys", 4, true);
    registry().registerDataSource (*next);
    EXPECT_EQ (next->getFirstSelectedIndex(), 2);
    registry().unregisterSource (*next);
}

TEST_F (DataSourceRegistryTest, WithoutAStoreStatesAreTakenButNothingIsWritten)
{
    auto source = makeSource ("data://nostore", 2, true);
    registry().registerDataSource (*source);
    source->setSelected (1, true, false);
    // setSettings was never called, so there is nowhere to write to. The states are still
    // collected, which getState shows, and the store keeps its empty text.
    registry().saveStates();
    EXPECT_EQ (registry().getState ("data://nostore"), source->writeXml (true, true));
    EXPECT_TRUE (storedStates().isEmpty());
    registry().unregisterSource (*source);
}

// One way in which the setting can yield no usable states, with whether that deserves a message on
// the console.
struct BadSettingCase
{
    const char* name;
    int key;
    const char* text; // stored under the states key; null to leave it alone
    bool reported;
};

void PrintTo (const BadSettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegistryBadSettings : public DataSourceRegistryTest, public ::testing::WithParamInterface<BadSettingCase>
{
};

TEST_P (RegistryBadSettings, LeaveTheStatesAsTheyWere)
{
    const auto& c = GetParam();
    auto source = makeSource ("data://held", 3, true);
    registry().registerDataSource (*source);
    source->setSelected (1, true, false);
    registry().unregisterSource (*source);
    // Unregistering has left this state in the registry. It is the reference for the check after
    // the settings have been read.
    const auto held = registry().getState ("data://held");
    ASSERT_TRUE (held.isNotEmpty());

    if (c.text != nullptr)
        store.setValue (statesKey, PropertyValue (juce::String::fromUTF8 (c.text)));
    // Reads the setting at once. A document that cannot be used must be turned down as a whole,
    // before any state already held is cleared or replaced.
    registry().setSettings (&store, c.key);

    EXPECT_EQ (registry().getState ("data://held"), held);
    // Exactly one message for a reported case, so a refused text is not announced twice; the
    // collected messages are printed if the count is wrong.
    EXPECT_EQ (console.size(), c.reported ? 1 : 0) << console.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (
    DataSourceRegistry, RegistryBadSettings,
    ::testing::Values (BadSettingCase { "UnknownKey", 4711, nullptr, false },
                       BadSettingCase { "NotText", numberKey, nullptr, false },
                       BadSettingCase { "Empty", statesKey, "", false },
                       BadSettingCase { "NotXml", statesKey, "states, but not XML", true },
                       BadSettingCase { "Truncated", statesKey, "<sorvaneDatasourceSettings><VALUE name=\"data://held\"", true },
                       BadSettingCase { "WithEntityDeclarations",
                                        statesKey,
                                        "<!DOCTYPE s [<!ENTITY a \"aaaa\">]><sorvaneDatasourceSettings>&a;</sorvaneDatasourceSettings>",
                                        true }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace sorvane_registry_test
