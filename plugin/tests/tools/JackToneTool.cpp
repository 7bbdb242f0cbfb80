// A steady tone on a JACK server, for checks that feed a plug-in host from the outside:
//
//     jack_tone_source <client> <hz> <amplitude> <port>...
//
// One output, connected to each port given; prints "ready" once connected and a cycle has
// gone through. Ends at the end of its input or on SIGTERM.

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

namespace
{
std::atomic<bool> stopped { false };

struct Tone
{
    jack_port_t* output = nullptr;
    double phase = 0.0, step = 0.0;
    float amplitude = 0.0f;
    std::atomic<int> cycles { 0 };
};

int process (jack_nframes_t frames, void* arg)
{
    auto& tone = *static_cast<Tone*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (tone.output, frames));
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[i] = tone.amplitude * (float) std::sin (tone.phase);
        tone.phase = std::fmod (tone.phase + tone.step, 2.0 * M_PI);
    }
    tone.cycles.fetch_add (1);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: jack_tone_source <client> <hz> <amplitude> <port>...\n";
        return 2;
    }
    std::signal (SIGTERM, [] (int) { stopped = true; });
    auto* client = jack_client_open (argv[1], JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::cerr << "no JACK server\n";
        return 1;
    }
    Tone tone;
    tone.step = 2.0 * M_PI * std::atof (argv[2]) / (double) jack_get_sample_rate (client);
    tone.amplitude = (float) std::atof (argv[3]);
    tone.output = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, &tone);
    if (tone.output == nullptr || jack_activate (client) != 0)
        return 1;
    for (int i = 4; i < argc; ++i)
        if (jack_connect (client, jack_port_name (tone.output), argv[i]) != 0)
        {
            std::cerr << "cannot connect to " << argv[i] << "\n";
            return 1;
        }
    const int connectedAt = tone.cycles.load();
    while (tone.cycles.load() <= connectedAt + 1 && ! stopped)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    std::cout << "ready" << std::endl;
    // The end of the input is the caller's stop; a reader thread would outlive a SIGTERM.
    std::thread reader ([] {
        std::string line;
        while (std::getline (std::cin, line)) {}
        stopped = true;
    });
    reader.detach();
    while (! stopped)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    jack_client_close (client);
    return 0;
}
