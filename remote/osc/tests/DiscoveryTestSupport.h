#pragma once

#include "remote/osc/Discovery.h"
#include "testing/MessagePump.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace osc::discovery_testing
{
/** One callback a discovery made. */
struct Event
{
    bool found = false;
    juce::String host;
    int port = 0;
    juce::String name, type;

    bool operator== (const Event& other) const
    {
        return found == other.found && host == other.host && port == other.port && name == other.name && type == other.type;
    }

    friend std::ostream& operator<< (std::ostream& out, const Event& e)
    {
        return out << (e.found ? "found " : "lost ") << e.host << ":" << e.port << " " << e.name << " " << e.type;
    }
};

/** Keeps what the discovery thread reported, for the test thread to wait on. */
class RecordingListener : public Discovery::Listener
{
public:
    void serviceFound (const juce::String& host, int port, const juce::String& name, const juce::String& type) override
    {
        add ({ true, host, port, name, type });
    }

    void serviceLost (const juce::String& host, int port) override { add ({ false, host, port, {}, {} }); }

    /** Bounded: false when fewer came within `timeoutMs`. */
    bool waitForEvents (size_t count, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return events.size() >= count; });
    }

    std::vector<Event> getEvents()
    {
        std::lock_guard<std::mutex> l (lock);
        return events;
    }

private:
    void add (Event e)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            events.push_back (std::move (e));
        }
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> events;
};

/** Discovery reports on its own thread after its browse waits, so the answers take a few
    seconds; the bound only keeps a broken run from hanging. */
inline bool waitUntil (const std::function<bool()>& condition)
{
    return quelbrane_testing::pumpUntil (condition, 20000);
}

/** A TXT record's entries (length byte, then "key=value") in order. */
inline std::vector<std::pair<juce::String, juce::String>> parseTxtRecord (const juce::MemoryBlock& record)
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    const auto* bytes = static_cast<const unsigned char*> (record.getData());
    size_t at = 0;
    while (at < record.getSize())
    {
        const size_t length = bytes[at++];
        if (at + length > record.getSize())
            break;
        const auto entry = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + at), (int) length);
        entries.emplace_back (entry.upToFirstOccurrenceOf ("=", false, false), entry.fromFirstOccurrenceOf ("=", false, false));
        at += length;
    }
    return entries;
}
} // namespace osc::discovery_testing
