/*
 * Runs a script thread and the test's own thread at once against one registry, one shared source
 * and a virtual source laid over it. The script side adds, selects and copies entries while the
 * message side removes entries, reads and saves states. Once the script is joined and the posted
 * notifications are flushed, entry count, selection, thread of delivery and saved state must agree
 * with what was done.
 */
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/VirtualDataSource.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sorvane_data_source_threads_test
{
using sorvane::DataSource;
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;
using sorvane::DataSourceRegistry;
using sorvane::VirtualDataSource;

// Deliveries are counted whichever thread they come on, so both fields are atomic; a call away
// from the message thread sets a flag that stays set.
struct DeliveryCounter : DataSourceListener
{
    void dataSourceChanged (DataSourceBase&) override { count (); }
    void dataSourceSelectionChanged (DataSourceBase&) override { count (); }
    void dataSourceAvailabilityChanged (DataSourceBase&) override { count (); }
    void dataSourceEntryRemoved (DataSourceBase&, int) override { count (); }
    void count()
    {
        ++deliveries;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            offMessageThread = true;
    }
    std::atomic<int> deliveries { 0 };
    std::atomic<bool> offMessageThread { false };
};

juce::NamedValueSet entryOf (const juce::String& text)
{
    juce::NamedValueSet entry;
    entry.set ("default", text);
    return entry;
}

class DataSourceThreads : public ::testing::Test
{
protected:
    // The registry is a singleton, so it is dropped before and after a test to keep sources from
    // leaking into the next one.
    void SetUp() override { DataSourceRegistry::deleteInstance(); }
    void TearDown() override { DataSourceRegistry::deleteInstance(); }
};

TEST_F (DataSourceThreads, TheScriptAndMessageThreadsUseTheRegistryAndSourcesAtOnce)
{
    constexpr int rounds = 300;
    auto& registry = DataSourceRegistry::getInstance();
    DataSource shared ("data://shared", 1, 3);
    shared.setPersistent (true);
    ASSERT_TRUE (registry.registerDataSource (shared));
    DeliveryCounter counter;
    shared.addListener (counter, false);
    VirtualDataSource both ("data://shared,data://late");
    both.addSource (&shared, false);
    both.addSource (&registry.getDataSource ("data://late"), false);

    std::atomic<int> arrived { 0 };
    // Both threads spin here until the count reaches 2, so the two loops overlap instead of
    // running one after the other.
    const auto startTogether = [&arrived] {
        ++arrived;
        while (arrived.load() < 2)
            std::this_thread::yield();
    };

    std::atomic<int> added { 0 };
    std::thread script ([&] {
        startTogether();
        DataSource own ("data://script", 0, 0);
        for (int i = 0; i < rounds; ++i)
        {
            auto& found = DataSourceRegistry::getInstance().getDataSource ("data://shared");
            // In the first round the source is still empty and the index is -1; later a removal on
            // the other thread can make it stale before the call.
            found.setSelected (found.getNumEntries() - 1, true, true);
            shared.insertEntry (entryOf ("s" + juce::String (i)), 0, true);
            shared.addEntry (entryOf ("t" + juce::String (i)), true);
            added += 2;
            shared.setValue (0, "iconUri", "icon" + juce::String (i), true);
            shared.setAvailable (i % 5, i % 2 == 0);
            own.readXml (shared.writeXml (false, true));
            if (registry.registerDataSource (own))
                registry.unregisterSource (own);
            (void) registry.getDataSource ("data://placeholder" + juce::String (i % 8)).getNumEntries();
            (void) both.getSelection();
            (void) both.indexOfText ("t" + juce::String (i));
        }
    });

    int removed = 0;
    {
        startTogether();
        DataSource own ("data://message", 0, 0);
        for (int i = 0; i < rounds; ++i)
        {
            // Above six entries index 1 surely exists, since the script thread adds and does not
            // remove.
            if (shared.getNumEntries() > 6)
            {
                shared.removeEntry (1, true);
                ++removed;
            }
            for (int index : shared.getSelection())
                EXPECT_LT (index, shared.getNumEntries()); // only this thread removes
            (void) shared.getValue (0, {});
            (void) shared.isAvailable (i % 5);
            (void) both.getNumEntries();
            (void) both.getValue (i % 7, "default");
            if (registry.registerDataSource (own))
                registry.unregisterSource (own);
            // The script registers and unregisters its own source meanwhile, so the count may have
            // changed by the time a name is asked for.
            for (int k = 0; k < registry.getNumDataSources(); ++k)
                (void) registry.getDataSourceNameAt (k);
            registry.saveStates();
        }
    }
    script.join();

    // Notifications are posted to this thread and wait until it pumps messages, so the counter is
    // not complete before this.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    registry.saveStates();
    // The script adds two entries in each of 300 rounds, so 600 less the removals must remain.
    EXPECT_EQ (shared.getNumEntries(), added.load() - removed);
    for (int index : shared.getSelection())
        EXPECT_LT (index, shared.getNumEntries());
    EXPECT_GT (counter.deliveries.load(), 0);
    EXPECT_FALSE (counter.offMessageThread.load());
    EXPECT_EQ (registry.getState ("data://shared"), shared.writeXml (true, true));

    // Links are undone before the locals they point to are destroyed.
    both.removeAllSources();
    shared.removeListener (counter);
    registry.unregisterSource (shared);
}
} // namespace sorvane_data_source_threads_test
