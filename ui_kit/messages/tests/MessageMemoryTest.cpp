/*
 * Checks where message memory comes from and where it goes back to while a factory is installed,
 * replaced or taken out. The test factory keeps the blocks it has handed out in a set and refuses
 * any other block, which is how a message made on the plain heap is told apart. The installed
 * factory is process-wide, so each test takes its own out again before it ends.
 */
#include "testing/MessagePump.h"
#include "ui_kit/messages/MessagePoster.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using kelt::MessageListener;
using kelt::MessageMemoryFactory;

namespace
{
/** Hands out heap blocks and remembers which it gave, so it can tell its own blocks;
    a block it takes back goes straight back to the heap. */
struct TrackingFactory : MessageMemoryFactory
{
    ~TrackingFactory() override
    {
        // Taken out before the leftover blocks are freed, so no new message can ask a dying
        // factory for memory. If another factory is installed, that one stays.
        uninstall (this);
        for (auto* block : live)
            ::operator delete (block);
    }

    void* allocate (std::size_t size) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto* block = ::operator new (size);
        live.insert (block);
        sizes.push_back (size);
        return block;
    }

    bool release (void* block) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // False tells the caller that the block came from elsewhere and is still to be freed.
        if (live.erase (block) == 0)
            return false;
        ::operator delete (block);
        ++released;
        return true;
    }

    void purge() override {}

    std::mutex mutex;
    std::set<void*> live;
    std::vector<std::size_t> sizes;
    int released = 0;
};

struct BigMessage : MessageListener::Message
{
    // Makes the derived size differ from the base size, so the test can tell that the factory is
    // asked for the whole object.
    char extra[100] = {};
};

struct CountingListener : MessageListener
{
    void handleMessage (Message&) override { ++handled; }
    int handled = 0;
};
} // namespace

TEST (MessageMemory, AnInstalledFactoryGivesAndTakesBackEveryMessageBlock)
{
    TrackingFactory factory;
    MessageMemoryFactory::install (&factory);

    CountingListener listener;
    listener.postMessage (new MessageListener::Message());
    listener.postMessage (new BigMessage());

    ASSERT_EQ (factory.sizes.size(), 2u);
    EXPECT_EQ (factory.sizes[0], sizeof (MessageListener::Message));
    EXPECT_EQ (factory.sizes[1], sizeof (BigMessage));
    EXPECT_EQ (factory.live.size(), 2u);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.handled == 2; }));
    // The pass drops each entry after its handler, so both blocks are back once the pass has
    // returned.
    EXPECT_TRUE (factory.live.empty());
    EXPECT_EQ (factory.released, 2);

    EXPECT_TRUE (MessageMemoryFactory::uninstall (&factory));
    EXPECT_EQ (MessageMemoryFactory::getInstalled(), nullptr);
}

TEST (MessageMemory, MessagesOutsideTheFactoryGoBackToTheHeap)
{
    // Made before the factory, deleted while it is installed: it is not the factory's.
    MessageListener::Message::Ptr before (new MessageListener::Message());

    TrackingFactory factory;
    MessageMemoryFactory::install (&factory);
    MessageListener::Message::Ptr during (new MessageListener::Message());
    before = nullptr;
    EXPECT_EQ (factory.released, 0);

    // Made while it was installed, deleted after it was taken out: freed by the heap.
    MessageMemoryFactory::install (nullptr);
    auto* block = during.get();
    during = nullptr;
    EXPECT_EQ (factory.released, 0);
    // The heap has already freed this block, but live still lists it; without the erase the
    // factory's destructor would free it a second time.
    factory.live.erase (block);
}

TEST (MessageMemory, UninstallLeavesAnotherFactoryInPlace)
{
    TrackingFactory first, second;
    MessageMemoryFactory::install (&first);
    EXPECT_FALSE (MessageMemoryFactory::uninstall (&second));
    EXPECT_EQ (MessageMemoryFactory::getInstalled(), &first);
    EXPECT_FALSE (MessageMemoryFactory::uninstall (nullptr));
    EXPECT_TRUE (MessageMemoryFactory::uninstall (&first));
}
