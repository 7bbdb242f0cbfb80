#include "shell/InstanceChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quelbrane_program
{
namespace
{
// A command line is a short text; a peer that sends more is not a start of this program.
constexpr size_t maxCommandLineBytes = 64 * 1024;
constexpr int connectTimeoutMs = 2000;

/** One later start's connection: its one message is the command line. */
class CommandLineConnection final : public juce::InterprocessConnection
{
public:
    explicit CommandLineConnection (std::function<void (const juce::String&)>& handler)
        : InterprocessConnection (true), onCommandLine (handler)
    {
    }
    ~CommandLineConnection() override { disconnect(); }

    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock& message) override
    {
        if (message.getSize() <= maxCommandLineBytes && onCommandLine)
            onCommandLine (message.toString());
    }

private:
    std::function<void (const juce::String&)>& onCommandLine;
};

/** The sending side: no callbacks, so it needs no message loop. */
class SendingConnection final : public juce::InterprocessConnection
{
public:
    SendingConnection() : InterprocessConnection (false) {}
    ~SendingConnection() override { disconnect(); }
    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock&) override {}
};
} // namespace

class InstanceChannel::Server final : public juce::InterprocessConnectionServer
{
public:
    explicit Server (std::function<void (const juce::String&)> handler) : onCommandLine (std::move (handler)) {}
    ~Server() override
    {
        stop();
        connections.clear();
    }

    juce::InterprocessConnection* createConnectionObject() override
    {
        // Made on the server's thread; kept (and deleted) on the message thread only.
        auto* connection = new CommandLineConnection (onCommandLine);
        juce::MessageManager::callAsync ([safe = juce::WeakReference<Server> (this), connection] {
            if (auto* owner = safe.get())
                owner->connections.add (connection);
            else
                delete connection;
        });
        return connection;
    }

private:
    std::function<void (const juce::String&)> onCommandLine;
    juce::OwnedArray<juce::InterprocessConnection> connections;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Server)
};

InstanceChannel::InstanceChannel (const juce::File& dataFolder) : folder (dataFolder)
{
    // In the user's own data folder, so each user has a lock of their own.
    folder.createDirectory();
    const int file = ::open (getLockFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
    {
        // Without a lock file nothing tells starts apart: this one runs.
        first = true;
        return;
    }
    if (::flock (file, LOCK_EX | LOCK_NB) == 0)
    {
        lockFile = file;
        first = true;
        return;
    }
    ::close (file);
}

InstanceChannel::~InstanceChannel()
{
    stopListening();
    if (lockFile >= 0)
        ::close (lockFile);
}

juce::File InstanceChannel::getLockFile() const
{
    return folder.getChildFile ("Instance.lock");
}

juce::File InstanceChannel::getPortFile() const
{
    return folder.getChildFile ("InstancePort");
}

bool InstanceChannel::sendToRunning (const juce::String& commandLine) const
{
    const int port = getPortFile().loadFileAsString().trim().getIntValue();
    if (first || port <= 0 || port > 65535)
        return false;
    SendingConnection connection;
    if (! connection.connectToSocket ("127.0.0.1", port, connectTimeoutMs))
        return false;
    juce::MemoryBlock message (commandLine.toRawUTF8(), commandLine.getNumBytesAsUTF8());
    return connection.sendMessage (message);
}

bool InstanceChannel::startListening (std::function<void (const juce::String&)> onCommandLine)
{
    if (! first || server != nullptr)
        return false;
    auto made = std::make_unique<Server> (std::move (onCommandLine));
    if (! made->beginWaitingForSocket (0, "127.0.0.1"))
        return false;
    folder.createDirectory();
    getPortFile().replaceWithText (juce::String (made->getBoundPort()));
    server = std::move (made);
    return true;
}

void InstanceChannel::stopListening()
{
    if (server == nullptr)
        return;
    server.reset();
    getPortFile().deleteFile();
}
} // namespace quelbrane_program
