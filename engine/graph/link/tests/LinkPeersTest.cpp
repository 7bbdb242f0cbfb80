#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/ClockSessionHooks.h"
#include "engine/graph/link/LinkWrapperImpl.h"
#include "engine/graph/link/tests/LinkNamespaceGuard.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Two Link peers on this machine: our wrapper here and the peer helper in another process.
// Link announces itself by multicast on every interface that is up, so these tests run
// only inside a network namespace of their own: outside one, the test re-runs itself under
// `unshare --net` with loopback up, multicast on and 224.0.0.0/4 routed through it, and is
// skipped when the system does not allow that. Inside, it refuses to enable Link unless
// loopback is the only interface it can see.
namespace ableton_link_wrapper
{
namespace
{
constexpr const char* linkPeersNamespaceVariable = "QUELBRANE_LINK_TEST_NETNS";

// A child process whose standard output is read line by line with time-outs.
class LinkPeerProcess
{
public:
    explicit LinkPeerProcess (const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2 (fds[1], STDOUT_FILENO);
            dup2 (fds[1], STDERR_FILENO);
            close (fds[0]);
            close (fds[1]);
            std::vector<char*> argv;
            for (const auto& argument : arguments)
                argv.push_back (const_cast<char*> (argument.c_str()));
            argv.push_back (nullptr);
            execv (argv[0], argv.data());
            _exit (127);
        }
        close (fds[1]);
        readEnd = fds[0];
    }

    ~LinkPeerProcess()
    {
        if (pid > 0)
        {
            if (! finished)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }
        if (readEnd >= 0)
            close (readEnd);
    }

    bool started() const { return pid > 0 && readEnd >= 0; }

    /** The next line, or nothing after the time-out or at the end; idle runs between polls. */
    bool readLine (std::string& line, int timeoutMs, const std::function<void()>& idle)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto newline = buffered.find ('\n');
            if (newline != std::string::npos)
            {
                line = buffered.substr (0, newline);
                buffered.erase (0, newline + 1);
                output += line + "\n";
                return true;
            }
            pollfd descriptor { readEnd, POLLIN, 0 };
            if (poll (&descriptor, 1, 5) > 0)
            {
                char chunk[512];
                const auto got = read (readEnd, chunk, sizeof (chunk));
                if (got <= 0)
                    return false;
                buffered.append (chunk, static_cast<size_t> (got));
            }
            idle();
        }
        return false;
    }

    int waitForExit (int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 10)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                finished = true;
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return -2;
    }

    const std::string& getOutput() const { return output; }

private:
    pid_t pid = -1;
    int readEnd = -1;
    bool finished = false;
    std::string buffered, output;
};

// Waits for a line starting with the prefix, capturing meanwhile as the audio thread would.
bool linkPeersExpect (LinkPeerProcess& peer, const std::string& prefix, std::string& line, const std::function<void()>& idle)
{
    while (peer.readLine (line, 15000, idle))
        if (line.rfind (prefix, 0) == 0)
            return true;
    return false;
}

struct LinkPeersRecordingListener : LinkWrapper::Listener
{
    void numPeersChanged (unsigned peers) override { this->peers.store (peers); }
    void tempoChanged (double bpm) override { tempo.store (bpm); }

    std::atomic<unsigned> peers { 0 };
    std::atomic<double> tempo { 0.0 };
};

// The session's side of Link, as doubles: its message listener, where a message of type 0
// with a count is the Link peer count (posted from Link's thread by the processor's
// listener), and its tempo hook, which hands the beat clock's tempo to an enabled Link.
struct LinkPeersSessionMessage : juce::Message
{
    LinkPeersSessionMessage (int t, int c) : type (t), count (c) {}
    int type, count;
};

struct LinkPeersSession : juce::MessageListener, quelbrane_engine::ClockSessionHooks, LinkWrapper::Listener
{
    explicit LinkPeersSession (LinkWrapper& l) : link (l) {}

    void handleMessage (const juce::Message& message) override
    {
        if (const auto* sessionMessage = dynamic_cast<const LinkPeersSessionMessage*> (&message))
            if (sessionMessage->type == 0)
                peerCountControl = sessionMessage->count;
    }
    void beatClockTempoChanged (quelbrane_engine::BeatClock& clock) override
    {
        if (link.isEnabled())
            link.setTempo (clock.getTempo());
    }
    void beatClockProgressChanged (quelbrane_engine::BeatClock&) override {}
    void numPeersChanged (unsigned peers) override { postMessage (new LinkPeersSessionMessage (0, static_cast<int> (peers))); }
    void tempoChanged (double) override {}

    LinkWrapper& link;
    int peerCountControl = -1; // message thread
};

// Outside the namespace: re-runs the current test inside one; true when it did (or skipped).
bool linkPeersRunInOwnNamespace()
{
    if (std::getenv (linkPeersNamespaceVariable) != nullptr)
        return false;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = std::string (info->test_suite_name()) + "." + info->name();
    std::vector<char> self (4096, 0);
    const auto length = readlink ("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
    {
        ADD_FAILURE() << "cannot find the test binary";
        return true;
    }
    const std::string script = "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && "
                               // The inner run is this one case alone: a shard setting passed on from ctest
                               // would leave it out of the inner run's shard.
                               "unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX GTEST_SHARD_STATUS_FILE && "
                               + std::string (linkPeersNamespaceVariable) + "=1 exec \"$0\" --gtest_filter=\"$1\"";
    LinkPeerProcess inner ({ "/usr/bin/unshare", "--net", "/bin/sh", "-c", script, std::string (self.data()), filter });
    std::string line;
    while (inner.readLine (line, 60000, [] {}))
    {
    }
    const auto status = inner.waitForExit (60000);
    EXPECT_EQ (status, 0) << inner.getOutput();
    EXPECT_NE (inner.getOutput().find ("[  PASSED  ] 1 test"), std::string::npos) << inner.getOutput();
    return true;
}

TEST (LinkWrapperPeers, TempoSetOnEitherSideReachesTheOtherAndBeatTimeStaysAligned)
{
    if (std::getenv (linkPeersNamespaceVariable) == nullptr && std::system ("unshare --net true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare --net is not permitted here (run as root, as CI does): Link may only be enabled "
                        "in a network namespace of the test's own, so the test with a second peer cannot run";
    if (linkPeersRunInOwnNamespace())
        return;
    ASSERT_TRUE (link_test_guard::onlyLoopbackIsVisible()) << "refusing to enable Link: other interfaces are visible";

    auto wrapper = createLinkWrapper();
    auto& impl = static_cast<LinkWrapperImpl&> (*wrapper);
    LinkPeersRecordingListener listener;
    wrapper->addListener (&listener);
    LinkPeersSession session (*wrapper);
    wrapper->addListener (&session);
    quelbrane_engine::BeatClock clock;
    clock.setSessionHooks (&session);
    wrapper->setQuantum (4.0);
    wrapper->setTempo (120.0);
    wrapper->enable (true);
    EXPECT_TRUE (wrapper->isEnabled());
    const auto capture = [&] { wrapper->captureAudioState(); };
    capture();

    LinkPeerProcess peer ({ QUELBRANE_LINK_TEST_PEER, "133", "97.5" });
    ASSERT_TRUE (peer.started());
    std::string line;
    ASSERT_TRUE (linkPeersExpect (peer, "peers", line, capture)) << peer.getOutput();

    double tempo = 0.0, phase = 0.0;
    unsigned peers = 0;
    for (int i = 0; i < 400 && peers == 0; ++i)
    {
        capture();
        wrapper->getAudioState (&tempo, &phase, &peers);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_EQ (peers, 1u);
    EXPECT_EQ (listener.peers.load(), 1u);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return session.peerCountControl == 1; }));

    // Our tempo, set on the session's beat clock, reaches the peer through the tempo hook...
    clock.setTempo (133.0, false);
    EXPECT_TRUE (impl.isTempoRequestPending());
    ASSERT_TRUE (linkPeersExpect (peer, "tempo", line, capture)) << peer.getOutput();
    EXPECT_EQ (line, "tempo 133.000");

    // ...and the peer's reaches us, through the capture and through the listener.
    ASSERT_TRUE (linkPeersExpect (peer, "set", line, capture)) << peer.getOutput();
    // Link carries a tempo as whole microseconds per beat: equal to a thousandth of a bpm.
    for (int i = 0; i < 400 && std::abs (tempo - 97.5) > 1e-3; ++i)
    {
        capture();
        wrapper->getAudioState (&tempo, &phase, &peers);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_NEAR (tempo, 97.5, 1e-3);
    EXPECT_NEAR (listener.tempo.load(), 97.5, 1e-3);

    // Beat time: at each time the peer reports, our phase (from a capture and the tempo
    // since) is the same modulo the quantum. A beat request while a peer is connected is
    // dropped and must not move our timeline.
    wrapper->requestBeat (2.0);
    int compared = 0;
    while (linkPeersExpect (peer, "phase", line, capture))
    {
        std::istringstream fields (line.substr (6));
        double peerMicros = 0.0, peerPhase = 0.0;
        fields >> peerMicros >> peerPhase;
        capture();
        wrapper->getAudioState (&tempo, &phase, &peers);
        const auto elapsedBeats = (static_cast<double> (impl.getLastCaptureMicros()) - peerMicros) * tempo / 60.0e6;
        auto difference = std::fmod (phase - elapsedBeats - peerPhase, 4.0);
        if (difference > 2.0)
            difference -= 4.0;
        if (difference < -2.0)
            difference += 4.0;
        EXPECT_NEAR (difference, 0.0, 0.005) << line;
        ++compared;
    }
    EXPECT_EQ (compared, 20) << peer.getOutput();
    EXPECT_FALSE (impl.isBeatRequestPending());
    EXPECT_EQ (peer.waitForExit (5000), 0) << peer.getOutput();

    wrapper->enable (false);
    EXPECT_FALSE (wrapper->isEnabled());
    clock.setSessionHooks (nullptr);
    wrapper->removeListener (&session);
    wrapper->removeListener (&listener);
}

TEST (LinkWrapperPeers, TheSessionTempoHookLeavesADisabledLinkAlone)
{
    auto wrapper = createLinkWrapper();
    auto& impl = static_cast<LinkWrapperImpl&> (*wrapper);
    LinkPeersSession session (*wrapper);
    quelbrane_engine::BeatClock clock;
    clock.setSessionHooks (&session);
    clock.setTempo (133.0, false);
    EXPECT_FALSE (impl.isTempoRequestPending());
    clock.setSessionHooks (nullptr);
}
} // namespace
} // namespace ableton_link_wrapper
