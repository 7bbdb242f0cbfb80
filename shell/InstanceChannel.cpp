#include "shell/InstanceChannel.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace quelbrane_program
{
namespace
{
// A command line is a short text; a peer that sends more is not a start of this program.
constexpr size_t maxCommandLineBytes = 64 * 1024;
constexpr int connectTimeoutMs = 2000;

/** One later start's connection: its one message is the key and the command line. Any
    local process can reach the loopback port; only one that could read the user's own port
    file knows the key, so another user's text is dropped. */
class CommandLineConnection final : public juce::InterprocessConnection
{
public:
    CommandLineConnection (std::function<void (const juce::String&)>& handler, const juce::String& channelKey)
        : InterprocessConnection (true), onCommandLine (handler), key (channelKey)
    {
    }
    ~CommandLineConnection() override { disconnect(); }

    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock& message) override
    {
        if (message.getSize() > maxCommandLineBytes || ! onCommandLine)
            return;
        const auto text = message.toString();
        const auto prefix = key + "\n";
        if (key.isNotEmpty() && text.startsWith (prefix))
            onCommandLine (text.substring (prefix.length()));
    }

private:
    std::function<void (const juce::String&)>& onCommandLine;
    const juce::String key;
};

/** A new random key for each run of the listener. */
juce::String makeChannelKey()
{
    juce::String key;
    auto& random = juce::Random::getSystemRandom();
    for (int i = 0; i < 4; ++i)
        key << juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16);
    return key;
}

/** Written readable by the user alone: whoever reads it can hand this program a command line. */
bool writePrivateFile (const juce::File& file, const juce::String& text)
{
    file.deleteFile();
    const int handle = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;
    const auto* bytes = text.toRawUTF8();
    const auto size = std::strlen (bytes);
    const bool written = ::fchmod (handle, 0600) == 0 && ::write (handle, bytes, size) == static_cast<ssize_t> (size);
    ::close (handle);
    return written;
}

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

    const juce::String key { makeChannelKey() };
    ~Server() override
    {
        stop();
        connections.clear();
    }

    juce::InterprocessConnection* createConnectionObject() override
    {
        // Made on the server's thread; kept (and deleted) on the message thread only.
        auto* connection = new CommandLineConnection (onCommandLine, key);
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
    // The port file holds the port and the listener's key.
    auto words = juce::StringArray::fromTokens (getPortFile().loadFileAsString(), " \n", {});
    words.removeEmptyStrings();
    const int port = words.size() == 2 && words[0].containsOnly ("0123456789") ? words[0].getIntValue() : 0;
    if (first || port <= 0 || port > 65535 || words[1].isEmpty())
        return false;
    SendingConnection connection;
    if (! connection.connectToSocket ("127.0.0.1", port, connectTimeoutMs))
        return false;
    const auto text = words[1] + "\n" + commandLine;
    juce::MemoryBlock message (text.toRawUTF8(), text.getNumBytesAsUTF8());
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
    if (! writePrivateFile (getPortFile(), juce::String (made->getBoundPort()) + " " + made->key + "\n"))
        return false;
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
