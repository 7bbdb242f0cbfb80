#include "shell/InstanceChannel.h"

#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using quelbrane_program::InstanceChannel;

TEST (InstanceChannel, ALaterStartOfTheSameUserHandsItsCommandLineToTheRunningOne)
{
    quelbrane_testing::TempFolder temp;
    InstanceChannel running (temp.folder);
    ASSERT_TRUE (running.isFirst());
    juce::StringArray heard;
    ASSERT_TRUE (running.startListening ([&] (const juce::String& line) { heard.add (line); }));
    EXPECT_TRUE (running.getPortFile().existsAsFile());

    {
        InstanceChannel later (temp.folder);
        EXPECT_FALSE (later.isFirst());
        EXPECT_FALSE (later.startListening ([] (const juce::String&) {})) << "only the first listens";
        EXPECT_TRUE (later.sendToRunning ("\"/packs/My Pack.qbxl\""));
    }
    // Heard on the message thread.
    for (int i = 0; i < 250 && heard.isEmpty(); ++i)
        quelbrane_testing::pumpFor (20);
    EXPECT_EQ (heard, juce::StringArray { "\"/packs/My Pack.qbxl\"" });

    running.stopListening();
    EXPECT_FALSE (running.getPortFile().exists());
    InstanceChannel afterwards (temp.folder);
    EXPECT_FALSE (afterwards.isFirst()) << "the lock stays until the running one ends";
    EXPECT_FALSE (afterwards.sendToRunning ("x")) << "nobody listens any more";
}

TEST (InstanceChannel, EachUsersFolderHasALockOfItsOwnAndTheLockGoesWithTheRun)
{
    quelbrane_testing::TempFolder first, second;
    {
        InstanceChannel one (first.folder);
        InstanceChannel other (second.folder);
        EXPECT_TRUE (one.isFirst());
        EXPECT_TRUE (other.isFirst());
        EXPECT_FALSE (other.sendToRunning ("x")) << "a first instance sends to nobody";
    }
    InstanceChannel again (first.folder);
    EXPECT_TRUE (again.isFirst());
}

TEST (InstanceChannel, AStalePortFileReachesNobody)
{
    quelbrane_testing::TempFolder temp;
    InstanceChannel running (temp.folder);
    ASSERT_TRUE (running.isFirst());
    for (const char* stale : { "", "0", "70000", "not a port" })
    {
        running.getPortFile().replaceWithText (stale);
        InstanceChannel later (temp.folder);
        EXPECT_FALSE (later.sendToRunning ("x")) << stale;
    }
}
