#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace web_media_test
{
/** A small HTTP server on 127.0.0.1 (a port the system picks) that serves binary bodies
    by path, for tests of media read from the web. A path without a route gets 404. A
    route may redirect, or hold: accept the request and never answer, until the server
    goes (a server that stalls), or trickle: send its body a few bytes at a time at a rate
    (a server that is slow but never stalls). One connection at a time, on its own thread.
    A reply whose client went away before its whole body was sent counts as a hang-up. */
class WebMediaTestServer
{
public:
    struct Route
    {
        int status = 200;
        std::string body;
        juce::String location;
        bool hold = false;
        /** Above 0: the body goes out at about this many bytes a second. */
        int trickleBytesPerSecond = 0;
    };

    WebMediaTestServer()
    {
        EXPECT_TRUE (listener.createListener (0, "127.0.0.1"));
        port = listener.getBoundPort();
        thread = std::thread ([this] { run(); });
    }

    ~WebMediaTestServer()
    {
        shouldExit = true;
        listener.close();
        thread.join();
    }

    juce::String address (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

    void serve (const juce::String& path, Route route)
    {
        const std::lock_guard guard (lock);
        routes[path] = std::move (route);
    }

    void serveFile (const juce::String& path, const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        serve (path, { 200, std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), {}, false });
    }

    int getRequestCount() const { return requests.load(); }
    int getHangUpCount() const { return hangUps.load(); }

private:
    void run()
    {
        while (! shouldExit)
        {
            if (listener.waitUntilReady (true, 50) <= 0)
                continue;
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            if (connection != nullptr)
                answer (*connection);
        }
    }

    void answer (juce::StreamingSocket& connection)
    {
        std::string request;
        char chunk[1024];
        while (request.find ("\r\n\r\n") == std::string::npos && ! shouldExit)
        {
            if (connection.waitUntilReady (true, 50) <= 0)
                continue;
            const int got = connection.read (chunk, sizeof (chunk), false);
            if (got <= 0)
                return;
            request.append (chunk, static_cast<size_t> (got));
        }
        ++requests;
        const auto line = juce::String (request).upToFirstOccurrenceOf ("\r\n", false, false);
        const auto path = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        Route route { 404, {}, {}, false };
        {
            const std::lock_guard guard (lock);
            if (auto it = routes.find (path); it != routes.end())
                route = it->second;
        }
        if (route.hold)
        {
            while (! shouldExit)
                juce::Thread::sleep (20);
            return;
        }
        juce::String head;
        head << "HTTP/1.1 " << route.status << " Status\r\nContent-Length: " << juce::String (static_cast<juce::int64> (route.body.size()))
             << "\r\nConnection: close\r\n";
        if (route.location.isNotEmpty())
            head << "Location: " << route.location << "\r\n";
        head << "\r\n";
        std::string reply (head.toStdString());
        const auto headBytes = reply.size();
        reply += route.body;
        // A trickle sends a slice every 50 ms; the head goes at once.
        const size_t slice = route.trickleBytesPerSecond > 0 ? static_cast<size_t> (juce::jmax (1, route.trickleBytesPerSecond / 20)) : 65536;
        for (size_t sent = 0; sent < reply.size() && ! shouldExit;)
        {
            const auto count = sent < headBytes ? headBytes - sent : juce::jmin (slice, reply.size() - sent);
            if (! send (connection, reply.data() + sent, count))
            {
                ++hangUps;
                return;
            }
            sent += count;
            if (route.trickleBytesPerSecond > 0 && sent > headBytes)
                juce::Thread::sleep (50);
        }
    }

    /** All of it, or false when the client went away (MSG_NOSIGNAL: that ends the reply,
        not the test process). */
    static bool send (juce::StreamingSocket& connection, const char* data, size_t count)
    {
        for (size_t sent = 0; sent < count;)
        {
            const auto n = ::send (connection.getRawSocketHandle(), data + sent, count - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t> (n);
        }
        return true;
    }

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> shouldExit { false };
    std::atomic<int> requests { 0 };
    std::atomic<int> hangUps { 0 };
    std::mutex lock;
    std::map<juce::String, Route> routes;
    std::thread thread;
};
} // namespace web_media_test
