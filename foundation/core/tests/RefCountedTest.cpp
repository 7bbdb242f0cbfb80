/*
 * Checks an intrusive reference count, its optional owner callback, and the smart pointer built on
 * it. A decrement returns true for the release that reaches zero; deleting is left to the caller,
 * which lets these tests count objects on the stack. The owner is told when the count falls to
 * one, the moment when nobody but the owner may still hold the object. Objects on the stack are
 * brought back to zero before they go out of scope, since destroying a referenced object prints a
 * warning.
 */
#include "foundation/core/RefCounted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Adds to an outside counter when destroyed, so a test can tell one deletion from none or two. The
// pointer may be null for objects whose end is of no interest.
struct Counted : core::RefCounted
{
    explicit Counted (int* deletions = nullptr) : deleted (deletions) {}
    ~Counted() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }
    int* deleted;
};

struct RecordingOwner : core::RefCountedOwner
{
    void lastReferenceRemains (core::RefCounted& object) override { calls.push_back (&object); }
    std::vector<core::RefCounted*> calls;
};
} // namespace

TEST (RefCounted, NewObjectAndCopyOfReferencedObjectStartAtZeroWithoutOwner)
{
    RecordingOwner owner;
    Counted original;
    original.setOwner (&owner);
    original.incReferenceCount();
    original.incReferenceCount();

    Counted copy (original);
    EXPECT_EQ (0, copy.getReferenceCount());
    copy.incReferenceCount();
    copy.incReferenceCount();
    // Goes from 2 to 1, the step at which an inherited owner would be called. The check has to
    // come before the original is released, because the original does have an owner and will call
    // it.
    copy.decReferenceCount();
    EXPECT_TRUE (owner.calls.empty()) << "a copy must not inherit the owner";

    EXPECT_FALSE (original.decReferenceCount());
    EXPECT_TRUE (original.decReferenceCount());
    EXPECT_TRUE (copy.decReferenceCount());
}

TEST (RefCounted, DecrementReportsOnlyTheLastRelease)
{
    Counted object;
    object.incReferenceCount();
    object.incReferenceCount();
    EXPECT_FALSE (object.decReferenceCount());
    EXPECT_EQ (1, object.getReferenceCount());
    EXPECT_TRUE (object.decReferenceCount());
    EXPECT_EQ (0, object.getReferenceCount());
}

TEST (RefCounted, OwnerIsToldOnlyWhenTheCountComesDownToOne)
{
    RecordingOwner owner;
    Counted object;
    object.setOwner (&owner);
    // The count passes through 1 on the way up, and that must not call the owner; the check after
    // the first decrement would show it.
    for (int i = 0; i < 3; ++i)
        object.incReferenceCount();

    EXPECT_FALSE (object.decReferenceCount()); // 3 -> 2
    EXPECT_TRUE (owner.calls.empty());
    EXPECT_FALSE (object.decReferenceCount()); // 2 -> 1
    ASSERT_EQ (1u, owner.calls.size());
    EXPECT_EQ (&object, owner.calls[0]);
    EXPECT_TRUE (object.decReferenceCount()); // 1 -> 0
    EXPECT_EQ (1u, owner.calls.size());

    object.clearOwner();
    object.incReferenceCount();
    object.incReferenceCount();
    object.decReferenceCount();
    EXPECT_EQ (1u, owner.calls.size()) << "a cleared owner is not called";
    // Brings the count back to zero before the object is destroyed.
    object.decReferenceCount();
}

TEST (RefCounted, RacingLastReleasesYieldExactlyOneTrue)
{
    // Two references are released by two threads with no fixed order. Exactly one must see zero:
    // two would mean a double deletion in real use, none a leak. The race is repeated to give
    // different interleavings a chance.
    for (int round = 0; round < 200; ++round)
    {
        Counted object;
        object.incReferenceCount();
        object.incReferenceCount();
        std::atomic<int> lastReleases { 0 };
        auto release = [&] {
            if (object.decReferenceCount())
                ++lastReleases;
        };
        std::thread a (release), b (release);
        a.join();
        b.join();
        ASSERT_EQ (1, lastReleases.load());
    }
}

TEST (RefCounted, DestroyingAReferencedObjectWarnsOnStandardOutput)
{
    testing::internal::CaptureStdout();
    {
        // The block destroys the object while its count is still 1, before the captured output is
        // read.
        Counted object;
        object.incReferenceCount();
    }
    EXPECT_EQ ("~RefCounted: count != 0 !!!", testing::internal::GetCapturedStdout());
}

TEST (Ref, CopiesSelfAssignmentAndNullAssignmentDeleteExactlyOnce)
{
    int deletions = 0;
    {
        core::Ref<Counted> a (new Counted (&deletions));
        EXPECT_EQ (1, a->getReferenceCount());
        {
            core::Ref<Counted> b (a);
            EXPECT_EQ (2, a->getReferenceCount());
            auto& alias = b;
            // Assigning a pointer to itself must take and release the same object with no net
            // change, so the count stays at 2.
            b = alias;
            EXPECT_EQ (2, a->getReferenceCount());
            b = nullptr;
            EXPECT_TRUE (b.isNull());
            EXPECT_FALSE (b);
            EXPECT_EQ (1, a->getReferenceCount());
        }
        core::Ref<Counted> c;
        c = a;
        EXPECT_TRUE (c == a.get());
        EXPECT_EQ (2, a->getReferenceCount());
        // Two pointers hold the object here. Leaving the block takes the count from 2 to 0, and
        // the deletion must happen once.
        EXPECT_EQ (0, deletions);
    }
    EXPECT_EQ (1, deletions);
}

// Virtual inheritance gives the object a single count, whichever facet a pointer refers to. With
// ordinary inheritance each facet would carry its own, and the end of b would delete the object
// while a still held it.
TEST (Ref, FacetsThroughAVirtualBaseShareOneCount)
{
    struct FacetA : virtual core::RefCounted
    {
    };
    struct FacetB : virtual core::RefCounted
    {
    };
    struct Both : FacetA, FacetB
    {
        explicit Both (int* d) : deleted (d) {}
        ~Both() override { ++*deleted; }
        int* deleted;
    };

    int deletions = 0;
    {
        auto* object = new Both (&deletions);
        core::Ref<FacetA> a (object);
        {
            core::Ref<FacetB> b (object);
            EXPECT_EQ (2, object->getReferenceCount());
        }
        EXPECT_EQ (1, object->getReferenceCount());
        EXPECT_EQ (0, deletions);
    }
    EXPECT_EQ (1, deletions);
}
