#include "midi/devices/JackMidiDevices.h"

#include "midi/devices/MidiSendingThread.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <semaphore.h>
#include <thread>

namespace midi
{
namespace jack_midi
{
constexpr int fifoBytes = 1 << 16;
constexpr int maxPorts = 64;
constexpr const char* identifierPrefix = "jack:";
constexpr const char* clientIdentifierPrefix = "jack-client:";

/** The client part of a port's full name ("client:port"). */
juce::String clientOf (const juce::String& portName) { return portName.upToFirstOccurrenceOf (":", false, false); }

// libjack reports every failed connection on the console, and the device lists ask
// for a server every half second; JUCE's JACK device silences it the same way.
void silenceErrors()
{
    static std::once_flag once;
    std::call_once (once, [] { jack_set_error_function ([] (const char*) {}); });
}

/** Bytes from one thread to one other without a lock or allocation: juce::AbstractFifo
    over a buffer made once. A record is written whole or not at all. */
class ByteFifo
{
public:
    explicit ByteFifo (int capacity) : fifo (capacity), buffer (static_cast<size_t> (capacity)) {}

    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    void write (const void* data, int numBytes) noexcept
    {
        const auto scope = fifo.write (numBytes);
        const auto* bytes = static_cast<const char*> (data);
        std::copy_n (bytes, scope.blockSize1, buffer.data() + scope.startIndex1);
        std::copy_n (bytes + scope.blockSize1, scope.blockSize2, buffer.data() + scope.startIndex2);
    }

    /** Copies the next bytes without taking them. */
    void peek (void* destination, int numBytes) const noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (numBytes, start1, size1, start2, size2);
        auto* bytes = static_cast<char*> (destination);
        std::copy_n (buffer.data() + start1, size1, bytes);
        std::copy_n (buffer.data() + start2, size2, bytes + size1);
    }

    void read (void* destination, int numBytes) noexcept
    {
        peek (destination, numBytes);
        fifo.finishedRead (numBytes);
    }

    void skip (int numBytes) noexcept { fifo.finishedRead (numBytes); }

private:
    juce::AbstractFifo fifo;
    std::vector<char> buffer;
};

/** A port of ours that the process thread serves once per cycle. */
class Endpoint
{
public:
    virtual ~Endpoint() = default;
    /** On the JACK process thread: no allocation, no lock, no wait. */
    virtual void process (jack_nframes_t frames, double cycleStartSeconds, double sampleRate) noexcept = 0;
};

/** Whether the bytes of one JACK MIDI event make one whole message: JACK carries no
    running status, and a short message would make JUCE read bytes that were never sent. */
bool isWholeMessage (const juce::uint8* data, int size) noexcept
{
    if (size <= 0 || data[0] < 0x80)
        return false;
    if (data[0] == 0xf0)
        return size >= 2 && data[size - 1] == 0xf7;
    return size == juce::MidiMessage::getMessageLengthFromFirstByte (data[0]);
}
} // namespace jack_midi

using namespace jack_midi;

//==============================================================================
/** One connection to the server, shared by the provider and the devices opened
    through it, so that it closes only when the last of them goes. */
class JackMidiDevices::Client
{
public:
    static std::shared_ptr<Client> open()
    {
        silenceErrors();
        jack_status_t status {};
        auto* handle = jack_client_open (clientName, JackNoStartServer, &status);
        if (handle == nullptr)
            return nullptr;
        std::shared_ptr<Client> made (new Client (handle));
        jack_set_process_callback (handle, &Client::processCallback, made.get());
        jack_on_shutdown (handle, &Client::shutdownCallback, made.get());
        if (jack_activate (handle) != 0)
            return nullptr;
        return made;
    }

    // Once the server went, libjack crashes in jack_client_close: the handle is left
    // behind, as JUCE's JACK device leaves its own.
    ~Client()
    {
        if (isRunning())
            jack_client_close (handle);
    }

    bool isRunning() const noexcept { return ! serverGone.load(); }

    /** Other clients' MIDI ports with the given flag (JackPortIsOutput: what we read). */
    juce::Array<juce::MidiDeviceInfo> listPorts (unsigned long flags) const
    {
        juce::Array<juce::MidiDeviceInfo> found;
        if (! isRunning())
            return found;
        const auto ownPrefix = juce::String::fromUTF8 (jack_get_client_name (handle)) + ":";
        juce::StringArray names;
        if (const char** ports = jack_get_ports (handle, nullptr, JACK_DEFAULT_MIDI_TYPE, flags))
        {
            for (auto** port = ports; *port != nullptr; ++port)
            {
                const auto name = juce::String::fromUTF8 (*port);
                if (! name.startsWith (ownPrefix))
                    names.add (name);
            }
            jack_free (ports);
        }

        // A client with one MIDI port this way is one device: its identifier is the
        // client's, so it pairs with that client's one port the other way (a
        // controller's in and out). Ports of a client with several stay apart.
        std::map<juce::String, int> portsOfClient;
        for (const auto& name : names)
            ++portsOfClient[clientOf (name)];
        for (const auto& name : names)
        {
            const auto client = clientOf (name);
            found.add ({ name, portsOfClient[client] == 1 ? clientIdentifierPrefix + client : identifierPrefix + name });
        }
        return found;
    }

    /** A port of ours, named "in 1", "out 2"...; null when the server refuses. */
    jack_port_t* registerPort (bool input)
    {
        const std::lock_guard<std::mutex> hold (portLock);
        const auto name = juce::String (input ? "in " : "out ") + juce::String (nextPortNumber++);
        return jack_port_register (handle, name.toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, input ? JackPortIsInput : JackPortIsOutput, 0);
    }

    /** Nothing to do once the server went: its ports went with it, and libjack must not
        be asked about them (it crashes). */
    void unregisterPort (jack_port_t* port)
    {
        if (isRunning())
            jack_port_unregister (handle, port);
    }

    bool connectPorts (const juce::String& source, const juce::String& destination)
    {
        return jack_connect (handle, source.toRawUTF8(), destination.toRawUTF8()) == 0;
    }

    /** Puts the endpoint under the process thread; -1 when every slot is taken. */
    int attach (Endpoint& endpoint)
    {
        const std::lock_guard<std::mutex> hold (portLock);
        for (int i = 0; i < maxPorts; ++i)
            if (slots[(size_t) i].state.load (std::memory_order_acquire) == freeSlot)
            {
                slots[(size_t) i].endpoint = &endpoint;
                slots[(size_t) i].state.store (activeSlot, std::memory_order_release);
                return i;
            }
        return -1;
    }

    /** Takes the endpoint away from the process thread; returns once that thread is
        not serving it and never will again (at most the rest of one endpoint's turn). */
    void detach (int slot)
    {
        auto& s = slots[(size_t) slot];
        for (int expected = activeSlot; ! s.state.compare_exchange_weak (expected, closingSlot, std::memory_order_acq_rel); expected = activeSlot)
            std::this_thread::yield();
        s.endpoint = nullptr;
        s.state.store (freeSlot, std::memory_order_release);
    }

private:
    explicit Client (jack_client_t* h) : handle (h), sampleRate (static_cast<double> (jack_get_sample_rate (h))) {}

    enum SlotState : int
    {
        freeSlot,
        activeSlot,
        busySlot,
        closingSlot
    };

    // The process thread claims an active slot (active -> busy) for its turn and gives
    // it back; `detach` can only take a slot that is not busy, so an endpoint is never
    // deleted while the process thread serves it. `endpoint` is written before the
    // state's release store and read after the acquiring exchange.
    struct Slot
    {
        std::atomic<int> state { freeSlot };
        Endpoint* endpoint = nullptr;
    };

    static int processCallback (jack_nframes_t frames, void* argument)
    {
        auto& client = *static_cast<Client*> (argument);
        const double cycleStart = juce::Time::getMillisecondCounterHiRes() * 0.001;
        for (auto& s : client.slots)
        {
            int expected = activeSlot;
            if (s.state.compare_exchange_strong (expected, busySlot, std::memory_order_acquire))
            {
                s.endpoint->process (frames, cycleStart, client.sampleRate);
                s.state.store (activeSlot, std::memory_order_release);
            }
        }
        return 0;
    }

    static void shutdownCallback (void* argument) { static_cast<Client*> (argument)->serverGone.store (true); }

    jack_client_t* const handle;
    const double sampleRate;
    std::array<Slot, maxPorts> slots;
    std::mutex portLock; // among the threads that open and close devices
    int nextPortNumber = 1;
    std::atomic<bool> serverGone { false };
};

//==============================================================================
namespace jack_midi
{
using Client = JackMidiDevices::Client;

class Input final : public MidiInputDevice, private Endpoint, private juce::Thread
{
public:
    Input (std::shared_ptr<Client> c, juce::MidiDeviceInfo deviceInfo, MidiInputDeviceCallback& receiver)
        : juce::Thread ("JACK MIDI in"), client (std::move (c)), info (std::move (deviceInfo)), callback (receiver)
    {
        ::sem_init (&wake, 0, 0);
    }

    ~Input() override
    {
        started.store (false);
        if (slot >= 0)
            client->detach (slot);
        signalThreadShouldExit();
        ::sem_post (&wake);
        // A delivery under way ends first: once deleted, nothing reaches the callback.
        waitForThreadToExit (-1);
        if (port != nullptr)
            client->unregisterPort (port);
        ::sem_destroy (&wake);
    }

    /** Registers our port, serves it and connects the source to it. */
    bool connect()
    {
        port = client->registerPort (true);
        if (port == nullptr)
            return false;
        slot = client->attach (*this);
        if (slot < 0)
            return false;
        if (! startThread())
            return false;
        return client->connectPorts (info.name, juce::String::fromUTF8 (jack_port_name (port)));
    }

    const juce::MidiDeviceInfo& getDeviceInfo() const noexcept override { return info; }
    void start() override { started.store (true); }
    void stop() override { started.store (false); }

private:
    struct Record
    {
        juce::uint32 size;
        double timeStamp;
    };

    void process (jack_nframes_t frames, double cycleStartSeconds, double rate) noexcept override
    {
        void* buffer = jack_port_get_buffer (port, frames);
        if (! started.load (std::memory_order_relaxed))
            return;
        bool queued = false;
        const auto count = jack_midi_get_event_count (buffer);
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, buffer, i) != 0 || event.size == 0)
                continue;
            const Record record { static_cast<juce::uint32> (event.size), cycleStartSeconds + event.time / rate };
            const int needed = static_cast<int> (sizeof (Record) + event.size);
            if (fifo.getFreeSpace() < needed)
                continue; // dropped: the delivery thread is behind
            fifo.write (&record, sizeof (Record));
            fifo.write (event.buffer, static_cast<int> (event.size));
            queued = true;
        }
        // sem_post neither locks nor allocates.
        if (queued)
            ::sem_post (&wake);
    }

    void run() override
    {
        std::vector<juce::uint8> bytes ((size_t) fifoBytes);
        while (! threadShouldExit())
        {
            if (::sem_wait (&wake) != 0 && errno == EINTR)
                continue;
            // A record is complete once both of its writes are in: the header alone waits.
            while (fifo.getNumReady() >= (int) sizeof (Record) && ! threadShouldExit())
            {
                Record record;
                fifo.peek (&record, sizeof (Record));
                const int size = static_cast<int> (record.size);
                if (fifo.getNumReady() < (int) sizeof (Record) + size)
                    break;
                fifo.skip (sizeof (Record));
                fifo.read (bytes.data(), size);
                if (started.load() && isWholeMessage (bytes.data(), size))
                    callback.handleIncomingMidiMessage (this, juce::MidiMessage (bytes.data(), size, record.timeStamp));
            }
        }
    }

    const std::shared_ptr<Client> client;
    const juce::MidiDeviceInfo info;
    MidiInputDeviceCallback& callback;
    jack_port_t* port = nullptr;
    int slot = -1;
    std::atomic<bool> started { false };
    // JACK process thread -> delivery thread: one writer, one reader, no lock.
    ByteFifo fifo { fifoBytes };
    sem_t wake;
};

class Output final : public MidiOutputDevice, private Endpoint
{
public:
    Output (std::shared_ptr<Client> c, juce::MidiDeviceInfo deviceInfo) : client (std::move (c)), info (std::move (deviceInfo)) {}

    ~Output() override
    {
        sender.stop();
        if (slot >= 0)
            client->detach (slot);
        if (port != nullptr)
            client->unregisterPort (port);
    }

    bool connect()
    {
        port = client->registerPort (false);
        if (port == nullptr)
            return false;
        slot = client->attach (*this);
        if (slot < 0)
            return false;
        return client->connectPorts (juce::String::fromUTF8 (jack_port_name (port)), info.name);
    }

    const juce::MidiDeviceInfo& getDeviceInfo() const noexcept override { return info; }

    /** Waits for room while the process thread empties the queue (a period or two), at
        most `fullWaitMs`; a message that still finds no room, or is larger than the
        queue, is dropped. */
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        const int size = message.getRawDataSize();
        const int needed = static_cast<int> (sizeof (juce::uint32)) + size;
        if (size <= 0 || needed >= fifoBytes)
            return;
        const std::lock_guard<std::mutex> hold (sendLock);
        for (int waited = 0; fifo.getFreeSpace() < needed; ++waited)
        {
            if (waited >= fullWaitMs || ! client->isRunning())
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        const auto length = static_cast<juce::uint32> (size);
        fifo.write (&length, sizeof (length));
        fifo.write (message.getRawData(), size);
    }

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecondForBuffer) override
    {
        sender.queue (buffer, millisecondCounterToStartAt, samplesPerSecondForBuffer);
    }
    void clearAllPendingMessages() override { sender.clear(); }
    void startBackgroundThread() override { sender.start(); }
    void stopBackgroundThread() override { sender.stop(); }
    bool isBackgroundThreadRunning() const override { return sender.isRunning(); }

    static constexpr int fullWaitMs = 100;

private:
    void process (jack_nframes_t frames, double, double) noexcept override
    {
        void* buffer = jack_port_get_buffer (port, frames);
        jack_midi_clear_buffer (buffer);
        // Everything queued goes out at the start of the cycle, in order; what does not
        // fit into this cycle's buffer waits for the next.
        while (fifo.getNumReady() >= (int) sizeof (juce::uint32))
        {
            juce::uint32 length = 0;
            fifo.peek (&length, sizeof (length));
            const int size = static_cast<int> (length);
            if (fifo.getNumReady() < (int) sizeof (length) + size)
                break;
            fifo.peek (scratch.data(), static_cast<int> (sizeof (length)) + size);
            // libjack copies the bytes into the port's buffer (the sanitizer run sees JACK's
            // hand-over of port buffers only through libjack's own copies).
            if (jack_midi_event_write (buffer, 0, reinterpret_cast<const jack_midi_data_t*> (scratch.data() + sizeof (length)), length) != 0)
                break;
            fifo.skip (static_cast<int> (sizeof (length)) + size);
        }
    }

    const std::shared_ptr<Client> client;
    const juce::MidiDeviceInfo info;
    jack_port_t* port = nullptr;
    int slot = -1;
    // Sending threads -> JACK process thread: one writer at a time (`sendLock`), one reader.
    std::mutex sendLock;
    ByteFifo fifo { fifoBytes };
    std::vector<char> scratch = std::vector<char> ((size_t) fifoBytes); // the process thread's
    MidiSendingThread sender { [this] (const juce::MidiMessage& m) { sendMessageNow (m); } };
};

bool lists (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name, juce::MidiDeviceInfo& found)
{
    for (const auto& device : devices)
        if (device.name == name)
        {
            found = device;
            return true;
        }
    return false;
}
} // namespace jack_midi

//==============================================================================
JackMidiDevices::JackMidiDevices() = default;
JackMidiDevices::~JackMidiDevices() = default;

std::shared_ptr<JackMidiDevices::Client> JackMidiDevices::connect()
{
    const std::lock_guard<std::mutex> hold (lock);
    // Devices opened on a client whose server went keep it until they are closed.
    if (client != nullptr && ! client->isRunning())
        client.reset();
    if (client == nullptr)
        client = Client::open();
    return client;
}

juce::Array<juce::MidiDeviceInfo> JackMidiDevices::getInputDevices()
{
    if (auto c = connect())
        return c->listPorts (JackPortIsOutput);
    return {};
}

juce::Array<juce::MidiDeviceInfo> JackMidiDevices::getOutputDevices()
{
    if (auto c = connect())
        return c->listPorts (JackPortIsInput);
    return {};
}

std::unique_ptr<MidiInputDevice> JackMidiDevices::openInput (const juce::String& name, MidiInputDeviceCallback& callback)
{
    auto c = connect();
    juce::MidiDeviceInfo info;
    if (c == nullptr || ! lists (c->listPorts (JackPortIsOutput), name, info))
        return nullptr;
    auto input = std::make_unique<Input> (c, info, callback);
    if (! input->connect())
        return nullptr;
    return input;
}

std::unique_ptr<MidiOutputDevice> JackMidiDevices::openOutput (const juce::String& name)
{
    auto c = connect();
    juce::MidiDeviceInfo info;
    if (c == nullptr || ! lists (c->listPorts (JackPortIsInput), name, info))
        return nullptr;
    auto output = std::make_unique<Output> (c, info);
    if (! output->connect())
        return nullptr;
    return output;
}
} // namespace midi
