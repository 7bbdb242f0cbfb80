#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace quelbrane_program
{
/** One running instance of the program per user: the first start takes a lock named after
    the user's data folder and, while it runs, listens on the loopback interface for the
    command lines of later starts; a later start finds the lock taken, hands its command
    line over and ends.

    JUCE's own single-instance lock is one per machine (every user's start shares its lock
    file) and its forwarding does nothing on Linux, so the program keeps its own: an
    exclusive lock on a file of the data folder, held by an open file (a second channel of
    the same process is a later start too), and gone with the process however it ends.

        InstanceChannel channel (dataFolder);
        if (! channel.isFirst())  { channel.sendToRunning (commandLine); return 0; }
        channel.startListening ([] (const juce::String& line) { ... });   // message thread
        ...
        channel.stopListening();

    The command lines arrive on the message thread. The listener's thread ends in
    `stopListening` (or the destructor). Message thread, except `isFirst` and
    `sendToRunning`, which may run before the message loop. */
class InstanceChannel
{
public:
    explicit InstanceChannel (const juce::File& dataFolder);
    ~InstanceChannel();

    bool isFirst() const noexcept { return first; }

    /** Sends the text to the running instance; false when none can be reached. */
    bool sendToRunning (const juce::String& commandLine) const;

    /** First instance only: listens for later starts' command lines; false when no port opens. */
    bool startListening (std::function<void (const juce::String&)> onCommandLine);
    void stopListening();

    /** The file that names the listening port and the key a later start sends with its
        command line (readable by the user alone). */
    juce::File getPortFile() const;
    /** The file whose lock marks the running instance. */
    juce::File getLockFile() const;

private:
    class Server;

    juce::File folder;
    // The open lock file while this process holds it (-1: not held).
    int lockFile = -1;
    std::unique_ptr<Server> server;
    bool first = false;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
} // namespace quelbrane_program
