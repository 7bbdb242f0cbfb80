#include "skin/core/DataSource.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace sorvane_data_source_test
{
using sorvane::DataSource;
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;

struct RecordingListener : DataSourceListener
{
    void dataChanged (DataSourceBase&) override { ++dataCalls; }
    void selectionChanged (DataSourceBase& source) override
    {
        ++selectionCalls;
        lastSelected = source.getFirstSelectedIndex();
        selectionThreadIsMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (onSelection)
            onSelection();
    }
    void availabilityChanged (DataSourceBase&) override { ++availabilityCalls; }
    void sourceGoingAway (DataSourceBase& source) override { goneUri = source.getUri(); }

    int dataCalls = 0, selectionCalls = 0, availabilityCalls = 0, lastSelected = -2;
    bool selectionThreadIsMessageThread = false;
    juce::String goneUri;
    std::function<void()> onSelection;
};

juce::NamedValueSet makeDataSourceItem (const juce::String& text, int id)
{
    juce::NamedValueSet item;
    item.set ("default", text);
    item.set ("id", id);
    return item;
}

void fillDataSource (DataSourceBase& source, int count)
{
    for (int i = 0; i < count; ++i)
        source.addItem (makeDataSourceItem ("item" + juce::String (i), i * 10));
}

TEST (DataSource, SingleSelectionKeepsOneItemAndMultipleKeepsAll)
{
    struct Case
    {
        int behaviour;
        std::vector<int> expected;
    };
    for (const auto& c : { Case { 0, { 3 } }, Case { 1, { 1, 3 } } })
    {
        DataSource source ("data://selection", c.behaviour, 0);
        fillDataSource (source, 4);
        EXPECT_TRUE (source.setItemSelected (1, true, false));
        EXPECT_TRUE (source.setItemSelected (3, true, false));
        EXPECT_EQ (source.getSelectedIndices(), c.expected) << "behaviour " << c.behaviour;
        source.setItemSelected (3, false, false);
        EXPECT_EQ (source.getFirstSelectedIndex(), c.behaviour == 0 ? -1 : 1);
    }
}

TEST (DataSource, OutOfRangeIndicesChangeNothing)
{
    DataSource source ("data://range", 0, 1);
    fillDataSource (source, 2);
    source.setItemSelected (1, true, false);
    for (int index : { -1, 2, 100 })
    {
        EXPECT_FALSE (source.setItemSelected (index, true, false)) << index;
        EXPECT_EQ (source.getItemProperty (index, juce::String()), juce::String()) << index;
        EXPECT_FALSE (source.isItemAvailable (index)) << index;
    }
    EXPECT_EQ (source.getSelectedIndices(), std::vector<int> { 1 });
}

TEST (DataSource, EmptyPropertyNameReadsDefault)
{
    DataSource source ("data://props", 0, 0);
    fillDataSource (source, 2);
    EXPECT_EQ (source.getItemProperty (1, juce::String()), "item1");
    EXPECT_EQ (source.getItemProperty (1, juce::String ("default")), "item1");
    EXPECT_EQ (source.getItemProperty (1, juce::String ("id")), "10");
    EXPECT_EQ (source.getItemProperty (1, juce::String ("missing")), juce::String());
}

TEST (DataSource, AvailabilityCountsOnlyWithItsBehaviour)
{
    for (int behaviour : { 0, 1 })
    {
        DataSource source ("data://availability", 0, behaviour);
        fillDataSource (source, 3);
        RecordingListener listener;
        source.addListener (listener, false);
        source.setItemAvailable (1, false);
        EXPECT_EQ (source.isItemAvailable (1), behaviour == 0) << behaviour;
        EXPECT_TRUE (source.isItemAvailable (2));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.availabilityCalls == 1; }));
        source.setItemAvailable (1, true);
        EXPECT_TRUE (source.isItemAvailable (1));
        source.removeListener (listener);
    }
}

TEST (DataSource, SelectItemWhereFindsTheFirstMatchOrChangesNothing)
{
    DataSource source ("data://keys", 0, 0);
    source.addItem (makeDataSourceItem ("C", 1));
    source.addItem (makeDataSourceItem ("D", 2));
    source.addItem (makeDataSourceItem ("D", 3));
    EXPECT_TRUE (source.selectItemWhere ({}, "D", false));
    EXPECT_EQ (source.getFirstSelectedIndex(), 1);
    EXPECT_FALSE (source.selectItemWhere ("default", "E", false));
    EXPECT_EQ (source.getFirstSelectedIndex(), 1);
    EXPECT_TRUE (source.selectItemWhere ("id", "1", false));
    EXPECT_EQ (source.getFirstSelectedIndex(), 0);
    source.clear();
    EXPECT_EQ (source.getNumItems(), 0);
    EXPECT_EQ (source.getFirstSelectedIndex(), -1);
}

TEST (DataSource, NotificationsArePostedOnlyWhenAsked)
{
    DataSource source ("data://notify", 0, 0);
    fillDataSource (source, 3);
    RecordingListener listener;
    source.addListener (listener, true);
    EXPECT_EQ (listener.dataCalls, 1);
    EXPECT_EQ (listener.getDataSource(), &source);

    source.setItemSelected (0, true, false);
    source.setItemSelected (2, true, true);
    EXPECT_EQ (listener.selectionCalls, 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.selectionCalls == 1; }));
    EXPECT_EQ (listener.lastSelected, 2);
    source.postDataChanged();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.dataCalls == 2; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.selectionCalls, 1);

    source.addListener (listener, false);
    source.postDataChanged();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.dataCalls == 3; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.dataCalls, 3) << "added twice, called once";

    source.removeListener (listener);
    EXPECT_EQ (listener.getDataSource(), nullptr);
    source.postDataChanged();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.dataCalls, 3);
}

TEST (DataSource, ListenersChangedDuringADeliveryTakeEffectAfterIt)
{
    DataSource source ("data://changing", 0, 0);
    fillDataSource (source, 2);
    RecordingListener first, added;
    auto removed = std::make_unique<RecordingListener>();
    source.addListener (first, false);
    source.addListener (*removed, false);
    first.onSelection = [&]
    {
        source.addListener (added, false);
        source.removeListener (*removed);
        removed.reset();
    };
    source.setItemSelected (1, true, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return first.selectionCalls == 1; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (removed, nullptr);
    EXPECT_EQ (added.selectionCalls, 0) << "added during the delivery: hears the next one";

    first.onSelection = nullptr;
    source.setItemSelected (0, true, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return added.selectionCalls == 1; }));
    EXPECT_EQ (first.selectionCalls, 2);
    source.removeListener (first);
    source.removeListener (added);
}

TEST (DataSource, SelectionFromAnotherThreadIsDeliveredOnTheMessageThread)
{
    DataSource source ("data://threads", 0, 0);
    fillDataSource (source, 8);
    RecordingListener listener;
    source.addListener (listener, false);
    std::thread control ([&] {
        for (int i = 0; i < 8; ++i)
            source.setItemSelected (i, true, true);
    });
    control.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.selectionCalls == 8; }));
    EXPECT_TRUE (listener.selectionThreadIsMessageThread);
    EXPECT_EQ (listener.lastSelected, 7);
    source.removeListener (listener);
}

TEST (DataSource, FirstChangesPostedFromTwoThreadsAtOnceAllArrive)
{
    // Fresh sources, each first posted to by two threads released together.
    constexpr int sourceCount = 32;
    std::vector<std::unique_ptr<DataSource>> sources;
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    for (int i = 0; i < sourceCount; ++i)
    {
        sources.push_back (std::make_unique<DataSource> ("data://first" + juce::String (i), 0, 0));
        listeners.push_back (std::make_unique<RecordingListener>());
        sources.back()->addListener (*listeners.back(), false);
    }
    std::atomic<int> ready { 0 };
    const auto poster = [&] {
        for (int round = 1; round <= sourceCount; ++round)
        {
            ++ready;
            while (ready.load() < 2 * round)
                std::this_thread::yield();
            sources[(size_t) round - 1]->postDataChanged();
        }
    };
    std::thread first (poster);
    std::thread second (poster);
    first.join();
    second.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        return std::all_of (listeners.begin(), listeners.end(), [] (const auto& l) { return l->dataCalls == 2; });
    }));
    for (int i = 0; i < sourceCount; ++i)
        sources[(size_t) i]->removeListener (*listeners[(size_t) i]);
}

TEST (DataSource, GoingAwayTellsListenersAndDropsPendingChanges)
{
    RecordingListener listener;
    {
        DataSource source ("data://going", 0, 0);
        fillDataSource (source, 2);
        source.addListener (listener, false);
        source.setItemSelected (1, true, true);
    }
    EXPECT_EQ (listener.goneUri, "data://going");
    EXPECT_EQ (listener.getDataSource(), nullptr);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.selectionCalls, 0);
}
} // namespace sorvane_data_source_test
