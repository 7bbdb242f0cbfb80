// A second Link peer for the wrapper's tests, run in another process inside the test's own
// network namespace. It enables Link at 90 bpm with quantum 4, waits for a peer, waits for
// the tempo that peer sets, sets its own tempo, then reports its phase at known clock times
// so the test can check that beat time stays aligned. Every step prints one line.
#include "engine/graph/link/tests/LinkNamespaceGuard.h"

#include <ableton/Link.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
constexpr double peerQuantum = 4.0;

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return condition();
}

void say (const char* format, double a = 0.0, double b = 0.0)
{
    std::printf (format, a, b);
    std::printf ("\n");
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (! link_test_guard::onlyLoopbackIsVisible())
    {
        say ("refused: interfaces other than loopback are visible");
        return 3;
    }
    const double expectedTempo = argc > 1 ? std::atof (argv[1]) : 133.0;
    const double ownTempo = argc > 2 ? std::atof (argv[2]) : 97.5;

    ableton::Link link (90.0);
    link.enable (true);
    say ("ready");
    if (! waitFor ([&] { return link.numPeers() >= 1; }, 10000))
        return 4;
    say ("peers %.0f", static_cast<double> (link.numPeers()));

    // Link carries a tempo as whole microseconds per beat: equal to a thousandth of a bpm.
    const auto tempoNow = [&] { return link.captureAppSessionState().tempo(); };
    if (! waitFor ([&] { return std::abs (tempoNow() - expectedTempo) < 1e-3; }, 10000))
        return 5;
    say ("tempo %.3f", tempoNow());

    auto state = link.captureAppSessionState();
    state.setTempo (ownTempo, link.clock().micros());
    link.commitAppSessionState (state);
    say ("set %.3f", ownTempo);

    // Let the test see the tempo before reporting beat time.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    for (int i = 0; i < 20; ++i)
    {
        const auto now = link.clock().micros();
        const auto phase = link.captureAppSessionState().phaseAtTime (now, peerQuantum);
        say ("phase %.0f %.9f", static_cast<double> (now.count()), phase);
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
    }
    say ("done");
    // Stay a little so the test's last captures still see this peer.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    link.enable (false);
    return 0;
}
