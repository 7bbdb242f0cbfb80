#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace web_media_test
{
/** A small HTTP server on 127.0.0.1 (a port the system picks) that serves binary bodies
    by path, for tests of media read from the web. A path without a route gets 404. A
    route may redirect, or hold: accept the request and never answer, until the server
    goes (a server that stalls). One connection at a time, on its own thread. */
class WebMediaTestServer
{
public:
    struct Route
    {
        int status = 200;
        std::string body;
        juce::String location;
        bool hold = false;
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
        reply += route.body;
        for (size_t sent = 0; sent < reply.size() && ! shouldExit;)
        {
            const int n = connection.write (reply.data() + sent, static_cast<int> (juce::jmin<size_t> (65536, reply.size() - sent)));
            if (n <= 0)
                return;
            sent += static_cast<size_t> (n);
        }
    }

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> shouldExit { false };
    std::atomic<int> requests { 0 };
    std::mutex lock;
    std::map<juce::String, Route> routes;
    std::thread thread;
};
} // namespace web_media_test
