#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace device_test
{
/** A JACK server of the test's own, running Debian's jackd with its dummy driver (no
    sound card: the driver's own clock paces the callbacks in real time), so the real
    device path (JUCE's JACK device type, the audio host, the adapter) runs as on a
    musician's machine.

    The servers of one test process share one name, the process's own, which its JACK
    clients find through JACK_DEFAULT_SERVER; libjack never starts a server by itself
    (JACK_NO_START_SERVER). Those variables are set once, by prepareProcessEnvironment,
    while the process is still starting (JackTestEnvironment.cpp calls it during static
    initialisation, before main): setenv while other threads may call getenv is undefined,
    and JUCE's and libjack's threads run for the whole test process. Made and destroyed on
    the test's thread; the destructor stops the server (SIGTERM, then SIGKILL after a
    bounded wait).

    Servers of parallel test processes disturb each other's client opens (JACK keeps some
    state per machine), so a server runs only while it holds a machine-wide file lock: a
    second test process waits for it (bounded) before it starts its own.

        device_test::JackDummyServer server (48000, 512);
        if (! device_test::JackDummyServer::isInstalled()) GTEST_SKIP() << "...";
        ASSERT_TRUE (server.start()) << server.getError(); */
class JackDummyServer
{
public:
    /** `synchronous`: the server waits for every client each cycle (jackd's --sync), so a
        client that runs late delays the cycle instead of having its last buffer read
        again; for measurements of what one client delivers. */
    JackDummyServer (int sampleRate, int periodSize, int channels = 2, bool synchronous = false)
        : rate (sampleRate), period (periodSize), channelCount (channels), sync (synchronous)
    {
        if (const char* prepared = ::getenv ("JACK_DEFAULT_SERVER"); prepared != nullptr && ::getenv ("JACK_NO_START_SERVER") != nullptr)
            name = prepared;
    }

    ~JackDummyServer() { stop(); }

    JackDummyServer (const JackDummyServer&) = delete;
    JackDummyServer& operator= (const JackDummyServer&) = delete;

    /** The jackd program on this machine's path, or empty when JACK is not installed. */
    static juce::String findJackd()
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
            if (auto file = juce::File (folder).getChildFile ("jackd"); folder.isNotEmpty() && file.existsAsFile())
                return file.getFullPathName();
        return {};
    }

    static bool isInstalled() { return findJackd().isNotEmpty(); }

    /** Names this process's test server for its JACK clients and keeps libjack from
        starting one of its own. Only while no other thread runs: call it from static
        initialisation or first thing in main. Plain C calls only, since JUCE's statics may
        not be constructed yet. */
    static void prepareProcessEnvironment() noexcept
    {
        char processName[64];
        std::snprintf (processName, sizeof (processName), "quelbrane-test-%ld", static_cast<long> (::getpid()));
        ::setenv ("JACK_DEFAULT_SERVER", processName, 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // As the program does: a client that writes to a server this test has stopped gets
        // an error, instead of a signal that ends the whole test process.
        ::signal (SIGPIPE, SIG_IGN);
    }

    /** Starts the server and waits (up to timeoutMs) until a JACK client sees its "system"
        ports. False, with getError, when it does not come up. */
    bool start (int timeoutMs = 10000)
    {
        const auto jackd = findJackd();
        if (jackd.isEmpty())
            return fail ("jackd is not installed");
        if (name.isEmpty())
            return fail ("the process's JACK environment was not prepared at start-up (JackDummyServer::prepareProcessEnvironment)");
        if (pid > 0)
            return fail ("the server runs already");
        if (! takeMachineLock (120000))
            return fail ("another test's JACK server held the lock for two minutes");

        // Real-time scheduling for the server and its clients' process threads, as on a
        // musician's machine: without it every busy thread of a loaded test machine delays a
        // cycle past its period (an xrun). Where the machine refuses it, jackd runs on
        // without. A generous client time-out: on a loaded machine (parallel tests, two CI
        // cores) the default half second lets a client's open fail.
        juce::StringArray args { jackd, "--name", name, "--realtime", "--timeout", "5000", "-d", "dummy",
                                 "--rate", juce::String (rate), "--period", juce::String (period),
                                 "--capture", juce::String (channelCount), "--playback", juce::String (channelCount) };
        if (sync)
            args.insert (3, "--sync");
        std::vector<std::string> storage;
        for (const auto& a : args)
            storage.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            pid = -1;
            return fail ("jackd could not be started");
        }

        // Every look before the server is up makes libjack complain on the console: look
        // seldom.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            if (int status = 0; ::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return fail ("jackd ended at start (status " + juce::String (status) + ")");
            }
            if (hasSystemPorts())
                return true;
        }
        return fail ("jackd did not come up within " + juce::String (timeoutMs) + " ms");
    }

    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            if (! reap (5000))
            {
                ::kill (pid, SIGKILL);
                reap (5000);
            }
            pid = -1;
        }
        if (lockFile >= 0)
        {
            ::flock (lockFile, LOCK_UN);
            ::close (lockFile);
            lockFile = -1;
        }
    }

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getError() const noexcept { return error; }
    int getSampleRate() const noexcept { return rate; }
    int getPeriodSize() const noexcept { return period; }

    /** The device types a host gets to run on this server: JUCE's JACK type only. */
    static void addJackType (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        if (auto* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
            types.add (jack);
    }

private:
    bool takeMachineLock (int timeoutMs)
    {
        const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quelbrane-jack-tests.lock");
        lockFile = ::open (path.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFile < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (::flock (lockFile, LOCK_EX | LOCK_NB) != 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                ::close (lockFile);
                lockFile = -1;
                return false;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return true;
    }

    bool fail (const juce::String& text)
    {
        error = text;
        return false;
    }

    static bool hasSystemPorts()
    {
        std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        if (type == nullptr)
            return false;
        type->scanForDevices();
        return type->getDeviceNames (false).contains ("system");
    }

    bool reap (int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (int status = 0; ::waitpid (pid, &status, WNOHANG) == pid)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    const int rate, period, channelCount;
    const bool sync;
    juce::String name, error;
    pid_t pid = -1;
    int lockFile = -1;
};
} // namespace device_test
