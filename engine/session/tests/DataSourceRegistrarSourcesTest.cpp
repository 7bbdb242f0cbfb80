/*
 * Checks which data sources the registrar puts into the skin registry for each mix of edition and
 * column effects, and what they hold when they are filled, replaced or deleted. The parameterised
 * tests build a RegistrarWorld first and the registrar second, then compare the published items
 * with a query of their own or with the names the mini effect reports. Registrar, registry and
 * sample collection are process-wide singletons, so each test has to start and end with them
 * deleted. The notice that a source was filled travels as a posted message, so the queue is
 * flushed before a listener's log is judged.
 */
#include "engine/session/tests/DataSourceRegistrarTestSupport.h"

#include "audio_engine/minifx/MiniFx.h"
#include "effects/fx/QuelbraneMiniFxFactory.h"
#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

#include <array>

namespace registrar_test
{
using quelbrane_engine::DataSourceRegistrar;

/** The product's mini effect, as the session's first column has it. */
struct RegistrarMiniEffect
{
    // Must stay ahead of factory, which is handed a pointer into this array, and factory ahead of
    // mini for the same reason: members are built in declaration order.
    std::array<fx::PresetList, 2> lists;
    quelbrane_engine::QuelbraneMiniFxFactory factory { lists.data() };
    core::Ref<vorx::MiniFx> mini { new vorx::MiniFx (&factory, 1) };

    // Asks the effect itself and drops the flag paired with each name, so the expectation follows
    // the effect's own order instead of a list kept here.
    juce::StringArray kindNames() const
    {
        std::vector<std::pair<juce::String, bool>> kinds;
        mini->getEffectNames (kinds);
        juce::StringArray names;
        for (const auto& kind : kinds)
            names.add (kind.first);
        return names;
    }
};

// One row of the table at the end of the file. The flags stand in the opposite order to the
// registrar's options, which take the column effects first, so the tests pass them by name.
struct RegistrarEditionCase
{
    const char* name;
    bool videoEdition;
    bool columnEffects;
};

// GoogleTest finds this through the argument's namespace and prints the row's name in failures
// instead of its raw bytes.
void PrintTo (const RegistrarEditionCase& row, std::ostream* os)
{
    *os << row.name;
}

class DataSourceRegistrarSources : public ::testing::TestWithParam<RegistrarEditionCase>
{
};

TEST_P (DataSourceRegistrarSources, EachEditionPublishesItsListsFilledFromTheDatabaseAndTheMiniEffect)
{
    const auto& edition = GetParam();
    // Has to come before createInstance: its constructor deletes singletons left by an earlier
    // test and opens the collection the registrar fills its lists from.
    RegistrarWorld world (edition.videoEdition);
    RegistrarMiniEffect effect;
    auto& registrar = DataSourceRegistrar::createInstance ({ edition.columnEffects, edition.videoEdition, effect.mini.get() });
    // A second call with empty options must hand back the same object rather than build another
    // one.
    EXPECT_EQ (&DataSourceRegistrar::createInstance ({}), &registrar);
    EXPECT_EQ (DataSourceRegistrar::getInstanceWithoutCreating(), &registrar);

    auto* names = world.registry().findDataSource (DataSourceRegistrar::focusedFxNamesUri);
    // Compares two truth values: the source must exist with column effects and must be absent
    // without them. The block below then covers the first case.
    ASSERT_EQ (names != nullptr, edition.columnEffects);
    if (names != nullptr)
    {
        // Keeps the comparison below from passing on two empty lists.
        ASSERT_GT (effect.kindNames().size(), 1);
        EXPECT_EQ (itemNames (*names), effect.kindNames());
        for (int i = 0; i < names->getNumEntries(); ++i)
            EXPECT_TRUE (names->isAvailable (i)) << i;
        // The first kind is preselected, unlike the table sources further down, which start with
        // no selection.
        EXPECT_EQ (names->getSelection(), std::vector<int> { 0 });
        EXPECT_TRUE (names->isPersistent());
        EXPECT_FALSE (world.registry().isPlaceholder (*names));
    }

    const juce::StringArray tables { "sampleInstrument", "sampleType", "sampleKey", "sampleVideoCategory" };
    for (int t = 0; t < tables.size(); ++t)
    {
        const bool videoOnly = tables[t] == "sampleVideoCategory";
        // Categories below 0 (the device tracks' -1) are not offered.
        const auto expected = world.tableNames (tables[t], videoOnly ? "id >= 0" : "");
        for (const auto* suffix : { "loop", "drum" })
        {
            const auto uri = tableStems()[t] + suffix;
            auto* source = world.registry().findDataSource (uri);
            // The category sources belong to the video edition alone, so a standard edition has 6
            // of the 8 table URIs and a video edition has all 8.
            ASSERT_EQ (source != nullptr, ! videoOnly || edition.videoEdition) << uri;
            if (source == nullptr)
                continue;
            // An empty table would make the item comparison meaningless, so the collection must
            // bring rows of its own.
            ASSERT_FALSE (expected.isEmpty()) << uri;
            EXPECT_EQ (itemNames (*source), expected) << uri;
            EXPECT_EQ (source->getFirstSelectedIndex(), -1) << uri;
        }
    }
    if (edition.videoEdition)
    {
        // Proves that rows with a negative id do exist, so the filter in the expected names above
        // really leaves something out.
        EXPECT_FALSE (world.tableNames ("sampleVideoCategory", "id < 0").isEmpty());
    }
}

// Deletion has to undo both directions: the sources the registrar published, and its own listening
// to the device list and the database.
TEST_P (DataSourceRegistrarSources, DeletingTheRegistrarUnregistersEverySourceAndStopsFollowingTheDevices)
{
    const auto& edition = GetParam();
    RegistrarWorld world (edition.videoEdition);
    RegistrarMiniEffect effect;
    // Owned by the test and registered before the registrar is made, so that a video edition finds
    // it and starts listening.
    sorvane::DataSource devices (DataSourceRegistrar::videoDevicesUri, 0, 0);
    world.registry().registerDataSource (devices);
    const juce::String instrumentsUri ("data://focusedSampleInstrumentsloop");
    RegistrarLoggingListener heard;
    // No source exists under this URI yet, so the registry answers with a placeholder that the
    // registrar's source later replaces.
    world.registry().getDataSource (instrumentsUri).addListener (heard, false);
    DataSourceRegistrar::createInstance ({ edition.columnEffects, edition.videoEdition, effect.mini.get() });
    EXPECT_EQ (devices.hasListener (*DataSourceRegistrar::getInstanceWithoutCreating()), edition.videoEdition);
    // Delivers the messages from the fill before the log is cleared. Left in the queue, they could
    // mix with the events of the deletion.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    heard.events.clear();

    DataSourceRegistrar::deleteInstance();

    EXPECT_EQ (DataSourceRegistrar::getInstanceWithoutCreating(), nullptr);
    // What is left under a URI is at most the placeholder a listener asked for before.
    const auto nothingRegistered = [&] (const juce::String& uri) {
        // Uses findDataSource because getDataSource would create a placeholder for a URI that has
        // none.
        auto* left = world.registry().findDataSource (uri);
        return left == nullptr || world.registry().isPlaceholder (*left);
    };
    for (const auto& uri : allUris())
        EXPECT_TRUE (nothingRegistered (uri)) << uri;
    EXPECT_TRUE (devices.getListeners().empty());
    // The listener hears its source go; the database no longer reaches the registrar, so a
    // later instrument refreshes nothing and tells nobody.
    EXPECT_EQ (heard.events, juce::StringArray ("gone " + instrumentsUri));
    EXPECT_EQ (heard.getDataSource(), nullptr);
    // The database belongs to the collection and stays open after the registrar is gone, so the
    // insert itself must still succeed.
    EXPECT_GE (world.database().insertOrFail ("sampleInstrument", { { "name", "After The Registrar" } }), 0);
    // Gives a late refresh the chance to arrive, since without the flush an unchanged log would
    // prove nothing.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages (3));
    EXPECT_EQ (heard.events, juce::StringArray ("gone " + instrumentsUri));
    EXPECT_TRUE (nothingRegistered (instrumentsUri));
    EXPECT_EQ (world.registry().getDataSource (instrumentsUri).getNumEntries(), 0);
    // The source is a local object, so it has to leave the registry before it goes out of scope.
    world.registry().unregisterSource (devices);
}

TEST_P (DataSourceRegistrarSources, AListenerThatCameThroughAPlaceholderHearsTheReplacementThenTheData)
{
    const auto& edition = GetParam();
    RegistrarWorld world (edition.videoEdition);
    RegistrarMiniEffect effect;
    // The first URI exists in each edition, the second depends on the column effects, so one run
    // shows a replaced and possibly an untouched placeholder.
    const juce::StringArray uris { "data://focusedSampleKeysdrum", DataSourceRegistrar::focusedFxNamesUri };
    // Declared after the world and therefore destroyed before it, so each listener can detach from
    // its source while the registry still exists.
    std::array<RegistrarLoggingListener, 2> listeners;
    std::array<sorvane::DataSourceBase*, 2> placeholders {};
    for (int i = 0; i < 2; ++i)
    {
        placeholders[(size_t) i] = &world.registry().getDataSource (uris[i]);
        placeholders[(size_t) i]->addListener (listeners[(size_t) i], false);
    }

    DataSourceRegistrar::createInstance ({ edition.columnEffects, edition.videoEdition, effect.mini.get() });

    // Registered first and filled after: the replacement tells the empty source at once,
    // and the fill's own post tells the items, on the message thread.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages (2));
    const auto keyCount = juce::String (world.tableNames ("sampleKey").size());
    EXPECT_EQ (listeners[0].events.joinIntoString ("; "),
               "replaced 0 by " + uris[0] + "; data " + uris[0] + " 0; data " + uris[0] + " " + keyCount);
    auto* keys = world.registry().findDataSource (uris[0]);
    ASSERT_NE (keys, nullptr);
    // Compares addresses alone. The old placeholder is not dereferenced once the registrar has
    // been made.
    EXPECT_NE (keys, placeholders[0]);
    EXPECT_EQ (listeners[0].getDataSource(), keys);
    EXPECT_FALSE (listeners[0].offMessageThread);

    // Without the column effects the names stay a placeholder, which nobody replaces.
    const auto kindCount = juce::String (effect.kindNames().size());
    if (edition.columnEffects)
    {
        EXPECT_EQ (listeners[1].events.joinIntoString ("; "),
                   "replaced 0 by " + uris[1] + "; data " + uris[1] + " 0; data " + uris[1] + " " + kindCount);
    }
    else
    {
        EXPECT_TRUE (listeners[1].events.isEmpty());
    }
    // With column effects the listener has moved to the new source, without them it still sits on
    // its placeholder, so the two sides must agree in both cases.
    EXPECT_EQ (listeners[1].getDataSource() == placeholders[1], ! edition.columnEffects);
}

/** Inserts and commits an instrument when its placeholder is replaced, which happens while
    the registrar is made, after its instrument sources were filled. */
struct RegistrarInsertingListener : RegistrarLoggingListener
{
    explicit RegistrarInsertingListener (samples::Database& databaseToUse) : database (databaseToUse) {}

    void dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement) override
    {
        RegistrarLoggingListener::dataSourceReplaced (oldSource, replacement);
        samples::Database::Transaction transaction (database);
        // The commit runs only if the insert gave a valid id, so committed is true when both steps
        // worked and stays false if the callback is not reached.
        committed = database.insertOrFail ("sampleInstrument", { { "name", "Registrar Early Row" } }) >= 0 && transaction.commit();
    }

    samples::Database& database;
    bool committed = false;
};

// Covers the gap between filling the instrument sources and the end of the construction: a row
// committed in between must not be missed.
TEST_P (DataSourceRegistrarSources, AnInstrumentCommittedWhileTheSourcesAreMadeIsShown)
{
    const auto& edition = GetParam();
    RegistrarWorld world (edition.videoEdition);
    RegistrarInsertingListener inserter (world.database());
    world.registry().getDataSource ("data://focusedSampleKeysdrum").addListener (inserter, false);

    DataSourceRegistrar::createInstance ({ edition.columnEffects, edition.videoEdition, nullptr });
    // No messages have been flushed yet, so a true value here also shows that the replacement was
    // announced from inside createInstance.
    ASSERT_TRUE (inserter.committed);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));

    const auto expected = world.tableNames ("sampleInstrument");
    // Confirms that the new row is in the expected names, otherwise two equally stale lists would
    // match.
    ASSERT_TRUE (expected.contains ("Registrar Early Row"));
    for (const auto* uri : { "data://focusedSampleInstrumentsloop", "data://focusedSampleInstrumentsdrum" })
        EXPECT_EQ (itemNames (*world.registry().findDataSource (uri)), expected) << uri;
}

// The column effects decide whether the source exists, the effect decides what it holds: without
// one there are no entries and, unlike index 0 elsewhere, no selection.
TEST_P (DataSourceRegistrarSources, WithoutAMiniEffectTheNamesSourceIsEmpty)
{
    const auto& edition = GetParam();
    RegistrarWorld world (edition.videoEdition);
    DataSourceRegistrar::createInstance ({ edition.columnEffects, edition.videoEdition, nullptr });

    auto* names = world.registry().findDataSource (DataSourceRegistrar::focusedFxNamesUri);
    ASSERT_EQ (names != nullptr, edition.columnEffects);
    if (names != nullptr)
    {
        EXPECT_EQ (names->getNumEntries(), 0);
        EXPECT_TRUE (names->getSelection().empty());
    }
}

// Resets the singletons by hand, because a RegistrarWorld would open the database that this test
// needs to be absent.
TEST (DataSourceRegistrarWithoutDatabase, TheTableSourcesStayEmptyAndTheDeviceListIsNotFollowedIntoTheDatabase)
{
    core::ManualTimerSource timers;
    // Installed before the registrar is made, so that a retry scheduled during its construction
    // would be counted as a pending call below.
    core::ScopedTimerSource useTimers (timers);
    DataSourceRegistrar::deleteInstance();
    sorvane::DataSourceRegistry::deleteInstance();
    samples::Collection::deleteInstance();
    ASSERT_EQ (samples::Collection::getInstance().getDatabase(), nullptr);
    auto& registry = sorvane::DataSourceRegistry::getInstance();
    sorvane::DataSource devices (DataSourceRegistrar::videoDevicesUri, 0, 0);
    registry.registerDataSource (devices);

    DataSourceRegistrar::createInstance ({ false, true, nullptr });
    juce::NamedValueSet camera;
    camera.set ("default", "Cam A");
    // Changes the device list after the registrar is there, as a newly connected camera would,
    // with no database to take the entry.
    devices.addEntry (camera);
    devices.postDataChanged();
    const bool flushed = quelbrane_testing::flushPostedMessages (2);

    for (const auto& stem : tableStems())
        for (const auto* suffix : { "loop", "drum" })
        {
            auto* source = registry.findDataSource (stem + suffix);
            ASSERT_NE (source, nullptr) << stem << suffix;
            EXPECT_EQ (source->getNumEntries(), 0) << stem << suffix;
        }
    EXPECT_TRUE (flushed);
    // Nothing to wait for: no retry is set up.
    EXPECT_EQ (timers.getNumPendingCalls(), 0);

    // The registrar goes first so that it lets go of the device list. The list then leaves the
    // registry while the registry still exists.
    DataSourceRegistrar::deleteInstance();
    EXPECT_TRUE (devices.getListeners().empty());
    registry.unregisterSource (devices);
    sorvane::DataSourceRegistry::deleteInstance();
    samples::Collection::deleteInstance();
}

// All four combinations of the two flags. The name becomes part of the test's name, so it must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P (Table, DataSourceRegistrarSources,
                          ::testing::Values (RegistrarEditionCase { "Standard", false, false },
                                             RegistrarEditionCase { "StandardWithColumnEffects", false, true },
                                             RegistrarEditionCase { "Video", true, false },
                                             RegistrarEditionCase { "VideoWithColumnEffects", true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace registrar_test
