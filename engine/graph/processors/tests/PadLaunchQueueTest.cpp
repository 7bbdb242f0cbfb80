// The launch queue between control threads and the audio thread: commands come out oldest
// first, each exactly once, however many threads push while the audio thread takes them.

#include "engine/graph/processors/SessionPadRequests.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace pad_launch_queue_test
{
using quelbrane_engine::PadLaunchCommand;
using quelbrane_engine::PadLaunchQueue;

/** Writes its tag into a log when carried out and counts how often that happened. */
class TaggedCommand final : public PadLaunchCommand
{
public:
    TaggedCommand (int commandTag, std::vector<int>* commandLog) : tag (commandTag), log (commandLog) {}

    void carryOut() noexcept override
    {
        if (log != nullptr)
            log->push_back (tag);
        carriedOut.fetch_add (1, std::memory_order_release);
    }

    const int tag;
    std::vector<int>* const log;
    std::atomic<int> carriedOut { 0 };
};

TEST (PadLaunchQueue, CarriesOutEveryCommandOnceOldestFirst)
{
    std::vector<int> log;
    TaggedCommand first (1, &log), second (2, &log), third (3, &log);
    PadLaunchQueue queue;
    EXPECT_TRUE (queue.isEmpty());
    queue.push (first);
    queue.push (second);
    queue.push (third);
    EXPECT_FALSE (queue.isEmpty());

    queue.carryOutAll();
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE (queue.isEmpty());
    queue.carryOutAll();
    EXPECT_EQ (log.size(), 3u) << "each command is carried out once";

    // A command carried out can be pushed again.
    queue.push (second);
    queue.carryOutAll();
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3, 2 }));
}

TEST (PadLaunchQueueThreads, CommandsPushedFromSeveralThreadsAreEachCarriedOutOnce)
{
    constexpr int producers = 3;
    constexpr int rounds = 2000;
    PadLaunchQueue queue;
    std::array<TaggedCommand, producers> commands { TaggedCommand { 0, nullptr }, TaggedCommand { 1, nullptr },
                                                    TaggedCommand { 2, nullptr } };
    std::atomic<bool> running { true };

    // The audio thread's side: takes whatever is queued, block after block.
    std::thread consumer ([&]
                          {
                              while (running.load())
                              {
                                  queue.carryOutAll();
                                  std::this_thread::yield();
                              }
                              queue.carryOutAll();
                          });

    std::vector<std::thread> threads;
    std::atomic<int> timedOut { 0 };
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p]
                              {
                                  auto& command = commands[static_cast<std::size_t> (p)];
                                  for (int round = 0; round < rounds; ++round)
                                  {
                                      // Pushed again only once carried out, as a pad line reuses its batches.
                                      queue.push (command);
                                      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
                                      while (command.carriedOut.load (std::memory_order_acquire) <= round)
                                      {
                                          if (std::chrono::steady_clock::now() > limit)
                                          {
                                              timedOut.fetch_add (1);
                                              return;
                                          }
                                          std::this_thread::yield();
                                      }
                                  }
                              });
    for (auto& thread : threads)
        thread.join();
    running.store (false);
    consumer.join();

    EXPECT_EQ (timedOut.load(), 0);
    for (const auto& command : commands)
        EXPECT_EQ (command.carriedOut.load(), rounds) << "command " << command.tag;
    EXPECT_TRUE (queue.isEmpty());
}
} // namespace pad_launch_queue_test
