/*
 * Exercises a singleton that is made on first use and can be deleted and made again, directly or
 * by JUCE's shutdown sweep. CountedService tallies its constructions and destructions in two
 * counters shared by the tests, and the fixture deletes any leftover instance around each test so
 * that exact totals can be asserted. Two further services cover an object that registers itself
 * and one that looks itself up during destruction.
 */
#include "foundation/core/Singleton.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Atomic because the constructor may run on any of the racing threads, and on several at once if
// the singleton failed to hold them back.
std::atomic<int> madeServices { 0 };
std::atomic<int> deletedServices { 0 };

class CountedService : public core::Singleton<CountedService>
{
public:
    int value = 7;

private:
    friend class core::Singleton<CountedService>;
    CountedService()
    {
        // Widens the window in which concurrent first uses could each make one.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ++madeServices;
    }
    ~CountedService() { ++deletedServices; }
};

/** Owned by the test, found through the singleton while it lives. */
class OwnedService : public core::Singleton<OwnedService>
{
public:
    // Registers an object that the test constructs itself. Nothing here unregisters it, so
    // forgetting it on destruction is left to the base.
    OwnedService() { setInstance (this); }
};

/** Asks for itself while it is being stopped, as a service thread may. */
class SelfAskingService : public core::Singleton<SelfAskingService>
{
public:
    // This body runs before the base destructor, so a pointer cleared only there would still be
    // found here. The result goes into a static because the test reads it after the object is
    // gone.
    ~SelfAskingService() { seenWhileDeletingGlobal = getInstanceWithoutCreating(); }
    inline static SelfAskingService* seenWhileDeletingGlobal = nullptr;

private:
    friend class core::Singleton<SelfAskingService>;
    SelfAskingService() = default;
};

struct SingletonTest : ::testing::Test
{
    void SetUp() override
    {
        // Deletion comes before zeroing, or a leftover instance would add its destruction to the
        // fresh counts.
        CountedService::deleteInstance();
        madeServices = 0;
        deletedServices = 0;
    }
    void TearDown() override { CountedService::deleteInstance(); }
};
} // namespace

TEST_F (SingletonTest, ConcurrentFirstUsesMakeOneInstance)
{
    // Sized up front and never resized, so each thread can write its own slot without a lock; the
    // slots are read only after the joins.
    std::vector<CountedService*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &CountedService::getInstance(); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (1, madeServices.load());
    for (auto* s : seen)
        EXPECT_EQ (seen.front(), s);
    EXPECT_EQ (seen.front(), CountedService::getInstanceWithoutCreating());
}

TEST_F (SingletonTest, DeleteInstanceClearsThePointerAndTheNextUseMakesANewOne)
{
    EXPECT_EQ (nullptr, CountedService::getInstanceWithoutCreating());
    CountedService::getInstance().value = 42;
    CountedService::deleteInstance();
    EXPECT_EQ (1, deletedServices.load());
    EXPECT_EQ (nullptr, CountedService::getInstanceWithoutCreating());

    // Reading 7 instead of 42 shows that this is a new object.
    EXPECT_EQ (7, CountedService::getInstance().value);
    EXPECT_EQ (2, madeServices.load());
    CountedService::deleteInstance();
    // With no instance left, a second deletion must do nothing, so the count stays at 2.
    CountedService::deleteInstance();
    EXPECT_EQ (2, deletedServices.load());
}

TEST_F (SingletonTest, DeletedAtShutdownClearsTheInstanceSoLaterUsesMakeAFreshOne)
{
    CountedService::getInstance();
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (1, deletedServices.load());
    EXPECT_EQ (nullptr, CountedService::getInstanceWithoutCreating());

    // A user that comes after the shutdown sweep gets a live object, never the freed one.
    CountedService::getInstance().value = 3;
    EXPECT_EQ (3, CountedService::getInstanceWithoutCreating()->value);
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (2, deletedServices.load());
    EXPECT_EQ (nullptr, CountedService::getInstanceWithoutCreating());
}

TEST_F (SingletonTest, AnOwnedInstanceIsFoundWhileItLivesAndForgottenWhenDeleted)
{
    EXPECT_EQ (nullptr, OwnedService::getInstanceWithoutCreating());
    {
        OwnedService owned;
        EXPECT_EQ (&owned, OwnedService::getInstanceWithoutCreating());
    }
    EXPECT_EQ (nullptr, OwnedService::getInstanceWithoutCreating());
}

TEST_F (SingletonTest, TheInstanceIsGoneBeforeItsDestructorRuns)
{
    SelfAskingService::getInstance();
    // A non-null marker, never dereferenced: finding null afterwards proves that the destructor
    // ran and overwrote it.
    SelfAskingService::seenWhileDeletingGlobal = reinterpret_cast<SelfAskingService*> (1);
    SelfAskingService::deleteInstance();
    EXPECT_EQ (nullptr, SelfAskingService::seenWhileDeletingGlobal);
}
