#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

TEST (AllocationCounter, CountsEveryFormOfAllocation)
{
    quelbrane_testing::AllocationCounter counter;
    auto fromNew = std::make_unique<std::vector<int>> (100);
    EXPECT_GE (counter.count(), 2);
    // Volatile, so the compiler cannot drop an allocation that is only freed again.
    void* volatile fromMalloc = std::malloc (64);
    EXPECT_GE (counter.count(), 3);
    void* volatile fromAligned = std::aligned_alloc (32, 64);
#if ! defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime (GCC 12) calls no allocation hook for aligned_alloc:
    // under it the counter cannot see that form.
    EXPECT_GE (counter.count(), 4);
#endif
    std::free (fromMalloc);
    std::free (fromAligned);
}

TEST (AllocationCounter, AnotherThreadsAllocationsAreNotCounted)
{
    std::atomic<int> step { 0 };
    std::thread other ([&step] {
        while (step.load() == 0)
            std::this_thread::yield();
        std::free (std::malloc (16));
        delete new int (3);
        step = 2;
    });
    long counted = -1;
    {
        quelbrane_testing::AllocationCounter counter;
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        counted = counter.count();
    }
    other.join();
    EXPECT_EQ (0, counted);
}
