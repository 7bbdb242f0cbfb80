/*
 * Checks how several starts of a program that share a folder find each other: the first holds a
 * lock and listens, and later ones read a port file in that folder to send it their command line.
 * The tests play both sides in one process by opening several channels on one temporary folder.
 * The lock lasts as long as the first channel object, while the port file lasts only as long as it
 * listens. Texts arrive on the message thread, so a test has to pump messages before it looks at
 * them.
 */
#include "shell/InstanceChannel.h"

#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // Both channels end with the inner block and release their locks, so a new channel on the
    // first folder is first again.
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
    // The running channel never listens here, so the port file holds just what the test writes:
    // nothing, zero, a number above the highest port 65535, and a text that is no number.
    for (const char* stale : { "", "0", "70000", "not a port" })
    {
        running.getPortFile().replaceWithText (stale);
        InstanceChannel later (temp.folder);
        EXPECT_FALSE (later.sendToRunning ("x")) << stale;
    }
}

namespace
{
/** A process of another user: it can reach the loopback port but not read the port file. */
class Stranger final : public juce::InterprocessConnection
{
public:
    Stranger() : InterprocessConnection (false) {}
    // JUCE requires a derived connection to disconnect in its own destructor, before the overrides
    // its thread may call are gone.
    ~Stranger() override { disconnect(); }
    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock&) override {}
};
} // namespace

TEST (InstanceChannel, OnlyAStartThatCanReadTheUsersPortFileIsHeard)
{
    quelbrane_testing::TempFolder temp;
    InstanceChannel running (temp.folder);
    juce::StringArray heard;
    ASSERT_TRUE (running.startListening ([&] (const juce::String& line) { heard.add (line); }));

    struct ::stat status {};
    ASSERT_EQ (::stat (running.getPortFile().getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u) << "the key is the user's alone";

    // The file holds two words, the port and then the key.
    auto words = juce::StringArray::fromTokens (running.getPortFile().loadFileAsString(), " \n", {});
    words.removeEmptyStrings();
    ASSERT_EQ (words.size(), 2) << running.getPortFile().loadFileAsString();
    const auto key = words[1];
    // A message is heard as the key, a newline and the command line. These miss that form in turn:
    // no key, an empty one, a wrong one, one a character short, and the right key without its
    // newline.
    const juce::StringArray strangers { "/packs/a.qbxl", "\n/packs/a.qbxl", "0000\n/packs/a.qbxl",
                                        key.dropLastCharacters (1) + "\n/packs/a.qbxl", key + "/packs/a.qbxl" };
    for (const auto& text : strangers)
    {
        Stranger stranger;
        ASSERT_TRUE (stranger.connectToSocket ("127.0.0.1", words[0].getIntValue(), 2000));
        // Success means only that the text was sent; whether it is heard shows in the list below.
        ASSERT_TRUE (stranger.sendMessage (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())));
    }
    {
        InstanceChannel later (temp.folder);
        ASSERT_TRUE (later.sendToRunning ("/packs/b.qbxl"));
    }
    for (int i = 0; i < 250 && heard.isEmpty(); ++i)
        quelbrane_testing::pumpFor (20);
    // Pumps on after the first text is heard, so that a stranger's text arriving late would still
    // be caught.
    quelbrane_testing::pumpFor (100);
    EXPECT_EQ (heard, juce::StringArray { "/packs/b.qbxl" }) << "the strangers' texts are dropped";

    // Each run of the listener has a key of its own.
    running.stopListening();
    ASSERT_TRUE (running.startListening ([] (const juce::String&) {}));
    EXPECT_FALSE (running.getPortFile().loadFileAsString().contains (key));
}
