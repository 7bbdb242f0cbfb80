#pragma once

#include "testing/MessagePump.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace osc_testing
{
/** A real OSC peer from the system (liblo's `oscdump`, `oscsend`) run as a child with its
    standard output in a pipe. The child is stopped and reaped when this goes. */
class PeerProcess
{
public:
    explicit PeerProcess (std::vector<std::string> arguments)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
        output = fds[0];
    }

    ~PeerProcess()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
        if (output >= 0)
            ::close (output);
    }

    bool started() const { return pid > 0; }

    /** The exit code once the child ended by itself; -1 when it did not within the time. */
    int waitForExit (int timeoutMs = 10000)
    {
        int status = 0;
        const bool ended = quelbrane_testing::waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs);
        if (! ended)
            return -1;
        exited = true;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    /** The next line of standard output, without its newline; empty on time-out. */
    std::string readLine (int timeoutMs = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            const auto end = pending.find ('\n');
            if (end != std::string::npos)
            {
                auto line = pending.substr (0, end);
                pending.erase (0, end + 1);
                return line;
            }
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= deadline)
                return {};
            pollfd descriptor { output, POLLIN, 0 };
            if (::poll (&descriptor, 1, (int) (deadline - now)) <= 0)
                return {};
            char chunk[512];
            const auto got = ::read (output, chunk, sizeof (chunk));
            if (got <= 0)
                return {};
            pending.append (chunk, (size_t) got);
        }
    }

    /** The UDP port the child bound (it was told port 0), read from its sockets in /proc;
        -1 when it did not bind one within the time. */
    int waitForUdpPort (int timeoutMs = 10000)
    {
        int port = -1;
        quelbrane_testing::waitUntil ([&] { return (port = findUdpPort()) > 0; }, timeoutMs);
        return port;
    }

private:
    int findUdpPort() const
    {
        juce::StringArray inodes;
        const auto folder = "/proc/" + std::to_string (pid) + "/fd";
        if (auto* directory = ::opendir (folder.c_str()))
        {
            while (auto* entry = ::readdir (directory))
            {
                char target[128] = {};
                if (::readlink ((folder + "/" + entry->d_name).c_str(), target, sizeof (target) - 1) > 0)
                {
                    const juce::String link (target);
                    if (link.startsWith ("socket:["))
                        inodes.add (link.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
                }
            }
            ::closedir (directory);
        }
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/net/udp").loadFileAsString());
        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", "");
            juce::StringArray cleaned;
            for (const auto& field : fields)
                if (field.isNotEmpty())
                    cleaned.add (field);
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (cleaned.size() > 9 && inodes.contains (cleaned[9]))
                return cleaned[1].fromFirstOccurrenceOf (":", false, false).getHexValue32();
        }
        return -1;
    }

    pid_t pid = -1;
    int output = -1;
    bool exited = false;
    std::string pending;
};
} // namespace osc_testing
