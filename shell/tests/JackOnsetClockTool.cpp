// When a sound starts on a JACK server, on the clock the page checks time their clicks by:
// a JACK client with one input per port watched, for latency checks that drive the real
// program from the outside.
//
//     jack_onset_clock <client> <threshold> <port>...
//
// Prints "ready" once its inputs are connected to the ports and a cycle has gone through.
// Each "arm" line on the standard input starts a watch: the first frame after it whose
// magnitude exceeds the threshold on any input is printed as "onset <seconds>", the
// CLOCK_MONOTONIC time (Python's time.monotonic()) of that frame's place in its cycle. Ends
// at the end of its input or on SIGTERM.
//
// A recorder's own stamp of its first frame is not used for this: jack_capture's can be
// taken a second after its first frame, which read as a late sound.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> stopped { false };

struct Clock
{
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> inputs;
    float threshold = 0.0f;
    double rate = 48000.0;

    std::atomic<int> cycles { 0 };
    // Set by the reader, cleared by the process callback once it has noted an onset.
    std::atomic<bool> armed { false };
    // Written by the process callback before `found` is set, read after.
    double onsetSeconds = 0.0;
    std::atomic<bool> found { false };
};

double monotonicNow()
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

int process (jack_nframes_t frames, void* arg)
{
    auto& clock = *static_cast<Clock*> (arg);
    // The cycle's first frame on the monotonic clock: now, less the time the cycle has run.
    const double cycleStart = monotonicNow() - (double) jack_frames_since_cycle_start (clock.client) / clock.rate;
    clock.cycles.fetch_add (1);
    if (! clock.armed.load() || clock.found.load())
        return 0;

    jack_nframes_t first = frames;
    for (auto* port : clock.inputs)
    {
        const auto* samples = static_cast<const float*> (jack_port_get_buffer (port, frames));
        for (jack_nframes_t i = 0; i < first; ++i)
            if (std::fabs (samples[i]) > clock.threshold)
            {
                first = i;
                break;
            }
    }
    if (first < frames)
    {
        clock.onsetSeconds = cycleStart + (double) first / clock.rate;
        clock.armed.store (false);
        clock.found.store (true);
    }
    return 0;
}

bool allConnected (const Clock& clock)
{
    for (auto* port : clock.inputs)
        if (jack_port_connected (port) == 0)
            return false;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s <client> <threshold> <port>...\n", argv[0]);
        return 2;
    }
    std::signal (SIGTERM, [] (int) { stopped.store (true); });

    Clock clock;
    clock.threshold = std::strtof (argv[2], nullptr);
    clock.client = jack_client_open (argv[1], JackNoStartServer, nullptr);
    if (clock.client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    clock.rate = (double) jack_get_sample_rate (clock.client);
    for (int i = 3; i < argc; ++i)
    {
        const auto name = "in_" + std::to_string (i - 2);
        auto* port = jack_port_register (clock.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (port == nullptr)
        {
            std::fprintf (stderr, "the port %s was refused\n", name.c_str());
            return 1;
        }
        clock.inputs.push_back (port);
    }
    jack_set_process_callback (clock.client, process, &clock);
    if (jack_activate (clock.client) != 0)
        return 1;
    for (int i = 3; i < argc; ++i)
        if (jack_connect (clock.client, argv[i], jack_port_name (clock.inputs[(size_t) (i - 3)])) != 0)
        {
            std::fprintf (stderr, "could not connect %s\n", argv[i]);
            return 1;
        }

    // Connected, and a whole cycle later, so that the first watch sees a full cycle.
    while (! stopped.load() && ! allConnected (clock))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const int connectedAt = clock.cycles.load();
    while (! stopped.load() && clock.cycles.load() < connectedAt + 2)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    std::puts ("ready");
    std::fflush (stdout);

    std::thread reader ([&clock] {
        std::string line;
        while (! stopped.load() && std::getline (std::cin, line))
            if (line == "arm")
            {
                clock.found.store (false);
                clock.armed.store (true);
            }
        stopped.store (true);
    });

    while (! stopped.load())
    {
        if (clock.found.exchange (false))
        {
            std::printf ("onset %.6f\n", clock.onsetSeconds);
            std::fflush (stdout);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    jack_client_close (clock.client);
    // The reader may still wait for a line that never comes: end without joining it.
    reader.detach();
    std::_Exit (0);
}
