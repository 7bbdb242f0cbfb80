/*
 * Checks how requests from control threads are handed to the thread that renders blocks. Pad
 * states and the preview are latest-wins slots: a newer request replaces one not yet taken. Pad
 * moves go through a bounded queue that keeps their order and refuses more when full. Every test
 * builds its own slots, and only the last one uses several threads.
 */
#include "engine/graph/processors/SessionRequestSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using quelbrane_engine::PadMoveRequest;
using quelbrane_engine::PadStateTable;
using quelbrane_engine::SessionRequestSlots;

TEST (SessionRequestSlots, TheLastPadRequestBeforeABlockWinsAndIsTakenOnce)
{
    SessionRequestSlots slots;
    PadStateTable table;
    ASSERT_TRUE (slots.setPadPlayState (2, 3, true, true));
    ASSERT_TRUE (slots.setPadPlayState (2, 3, false, false));
    // Column -1 addresses the drum pads: the request lands in the table at firstDrumColumn, row 4.
    ASSERT_TRUE (slots.setPadPlayState (-1, 4, true, true));
    slots.takePadStates (table);
    EXPECT_TRUE (table.isDirty());
    EXPECT_EQ (table.at (2, 3).play, 0);
    // The second request replaced the whole first one, so its changed flag of false wins too.
    EXPECT_EQ (table.at (2, 3).changed, 0);
    EXPECT_EQ (table.at (PadStateTable::firstDrumColumn, 4).play, 1);
    EXPECT_EQ (table.at (PadStateTable::firstDrumColumn, 4).changed, 1);

    // Taken: the next block finds nothing new, and a flag alone only marks the table.
    table.at (PadStateTable::firstDrumColumn, 4) = {};
    // With the cell and the mark both reset by hand, a request delivered twice would show up
    // below.
    table.setDirty (false);
    slots.takePadStates (table);
    EXPECT_FALSE (table.isDirty());
    EXPECT_EQ (table.at (PadStateTable::firstDrumColumn, 4).changed, 0);
    slots.flagPadStatesChanged();
    slots.takePadStates (table);
    EXPECT_TRUE (table.isDirty());
    EXPECT_EQ (table.at (2, 3).changed, 0);
}

TEST (SessionRequestSlots, PlacesOutsideTheTableAreRefused)
{
    SessionRequestSlots slots;
    EXPECT_FALSE (slots.setPadPlayState (PadStateTable::maxColumns, 0, true, true));
    EXPECT_FALSE (slots.setPadPlayState (0, PadStateTable::maxRows, true, true));
    // Only the column may be -1; as a row it is refused.
    EXPECT_FALSE (slots.setPadPlayState (0, -1, true, true));
    PadStateTable table;
    slots.takePadStates (table);
    EXPECT_FALSE (table.isDirty());
}

TEST (SessionRequestSlots, ThePreviewKeepsTheLatestRequestUntilTaken)
{
    SessionRequestSlots slots;
    SessionRequestSlots::PreviewRequest request;
    EXPECT_FALSE (slots.takePreview (request));
    // The two requests differ in both fields, so a mix of old and new would fail the checks.
    slots.setPreview (true, false);
    slots.setPreview (false, true);
    ASSERT_TRUE (slots.takePreview (request));
    EXPECT_FALSE (request.play);
    EXPECT_TRUE (request.immediate);
    EXPECT_FALSE (slots.takePreview (request));
}

TEST (SessionRequestSlots, MovesKeepTheirOrderAndAFullRingRefusesUntilTaken)
{
    SessionRequestSlots slots;
    for (int i = 0; i < SessionRequestSlots::moveCapacity; ++i)
        ASSERT_TRUE (slots.queuePadMove ({ i, 0, i + 1, 0 }));
    // The refused move must also leave the queued ones alone: source 99 never shows up in the list
    // below.
    EXPECT_FALSE (slots.queuePadMove ({ 99, 0, 98, 0 }));

    std::vector<int> sources;
    slots.takePadMoves ([&] (const PadMoveRequest& request) { sources.push_back (request.sourceColumn); });
    ASSERT_EQ (static_cast<int> (sources.size()), SessionRequestSlots::moveCapacity);
    for (int i = 0; i < SessionRequestSlots::moveCapacity; ++i)
        EXPECT_EQ (sources[static_cast<std::size_t> (i)], i);
    EXPECT_TRUE (slots.queuePadMove ({ 7, 0, 8, 0 }));
}

TEST (SessionRequestSlots, AMoveQueuedWhileMovesAreTakenWaitsForTheNextTake)
{
    SessionRequestSlots slots;
    ASSERT_TRUE (slots.queuePadMove ({ 1, 0, 2, 0 }));
    int taken = 0;
    // The callback queues a move on each call, so a take that ran until the ring was empty would
    // hand itself new work without end.
    slots.takePadMoves ([&] (const PadMoveRequest&)
                        {
                            ++taken;
                            slots.queuePadMove ({ 3, 0, 4, 0 });
                        });
    EXPECT_EQ (taken, 1);
    std::vector<int> later;
    slots.takePadMoves ([&] (const PadMoveRequest& request) { later.push_back (request.sourceColumn); });
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later.front(), 3);
}

TEST (SessionRequestSlots, MovesFromManyThreadsAllArriveOnceEachInTheirThreadsOrder)
{
    SessionRequestSlots slots;
    constexpr int threads = 4, perThread = 500;
    std::vector<std::vector<int>> seen (threads);
    std::atomic<int> writersDone { 0 };
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&, t]
                              {
                                  // A refused move is retried before the next one is tried, which
                                  // keeps each thread's rows in ascending order.
                                  for (int i = 0; i < perThread; ++i)
                                      while (! slots.queuePadMove ({ t, i, 0, 0 }))
                                          std::this_thread::yield();
                                  writersDone.fetch_add (1);
                              });
    // Only the test's own thread takes moves, so `seen` needs no lock.
    const auto take = [&] { slots.takePadMoves ([&] (const PadMoveRequest& r) { seen[static_cast<std::size_t> (r.sourceColumn)].push_back (r.sourceRow); }); };
    // Taking has to go on while the writers run: against a full ring they would retry forever and
    // never be joined.
    while (writersDone.load() < threads)
    {
        take();
        std::this_thread::yield();
    }
    for (auto& writer : writers)
        writer.join();
    // Picks up moves queued between the loop's last take and the last writer finishing.
    take();
    for (int t = 0; t < threads; ++t)
    {
        const auto& rows = seen[static_cast<std::size_t> (t)];
        // Stops here on a lost or repeated move, before the indexing below could run past the end.
        ASSERT_EQ (static_cast<int> (rows.size()), perThread);
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ (rows[static_cast<std::size_t> (i)], i);
    }
}
