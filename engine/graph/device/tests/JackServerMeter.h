#pragma once

#include <jack/jack.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>

namespace device_test
{
/** A JACK client of the test's own on the test's server (JackDummyServer): it hears what
    the server plays to the "system" playback ports and measures, on the server's terms,
    what the server delivered, independently of the program under test:
    - the server's frame time against its microsecond clock (its pace: the dummy driver
      keeps to the wall clock unless a cycle overran, after which it starts counting again
      from the late moment, so a shortfall is time the server lost);
    - the frames of every cycle the meter was run in, and the loudest sample it heard;
    - the xruns the server reported to its clients.

    Message thread: open, listenToPlayback, read, close. The process and xrun callbacks run
    on the server's client thread and only touch atomics, which the message thread reads;
    the one reset (the loudest sample) may lose a value from a cycle running meanwhile,
    which only delays the next reading by one cycle. */
class JackServerMeter
{
public:
    struct Reading
    {
        jack_nframes_t frameTime = 0; // the server's frame time now
        jack_time_t microseconds = 0; // the server's clock now
        std::int64_t framesHeard = 0; // frames of the cycles the meter was run in
        std::int64_t xruns = 0;
    };

    JackServerMeter() = default;
    ~JackServerMeter() { close(); }

    JackServerMeter (const JackServerMeter&) = delete;
    JackServerMeter& operator= (const JackServerMeter&) = delete;

    /** Opens the client on the process's server (JACK_DEFAULT_SERVER) with two inputs and
        activates it. False, with getError, when the server does not take it. */
    bool open()
    {
        jack_status_t status {};
        client = jack_client_open ("quelbrane-test-meter", JackNoStartServer, &status);
        if (client == nullptr)
            return fail ("the meter's client did not open (status " + juce::String (static_cast<int> (status)) + ")");
        for (int i = 0; i < 2; ++i)
        {
            inputs[i] = jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (inputs[i] == nullptr)
                return fail ("the meter's ports did not register");
        }
        jack_set_process_callback (client, &JackServerMeter::process, this);
        jack_set_xrun_callback (client, &JackServerMeter::xrun, this);
        rate = jack_get_sample_rate (client);
        if (jack_activate (client) != 0)
            return fail ("the meter's client did not activate");
        return true;
    }

    void close()
    {
        if (client == nullptr)
            return;
        jack_deactivate (client);
        jack_client_close (client);
        client = nullptr;
    }

    /** Connects the meter's inputs to every output that plays into system:playback_1 and
        _2: the program's outputs after its device opened. Call it after every opening;
        answers how many connections it holds. */
    int listenToPlayback()
    {
        int connected = 0;
        for (int i = 0; i < 2; ++i)
        {
            const auto playback = "system:playback_" + juce::String (i + 1);
            auto* port = jack_port_by_name (client, playback.toRawUTF8());
            if (port == nullptr)
                continue;
            if (const char** sources = jack_port_get_all_connections (client, port))
            {
                for (int s = 0; sources[s] != nullptr; ++s)
                {
                    const int result = jack_connect (client, sources[s], jack_port_name (inputs[i]));
                    connected += result == 0 || result == EEXIST ? 1 : 0;
                }
                jack_free (sources);
            }
        }
        return connected;
    }

    Reading read() const
    {
        Reading r;
        r.microseconds = jack_get_time();
        r.frameTime = jack_frame_time (client);
        r.framesHeard = framesHeard.load();
        r.xruns = xruns.load();
        return r;
    }

    /** The server's pace between two readings: its frames against its clock, 1 when it
        kept time. */
    double paceBetween (const Reading& from, const Reading& to) const
    {
        const auto seconds = static_cast<double> (to.microseconds - from.microseconds) * 1.0e-6;
        const auto frames = static_cast<double> (static_cast<jack_nframes_t> (to.frameTime - from.frameTime));
        return seconds > 0.0 ? frames / (seconds * rate) : 0.0;
    }

    float takeLoudest() { return loudest.exchange (0.0f); }
    jack_nframes_t getSampleRate() const noexcept { return rate; }
    const juce::String& getError() const noexcept { return error; }

private:
    // The samples were written by another client's thread in this cycle, ordered before this
    // read by the server activating the graph through libjack's futexes, which
    // ThreadSanitizer does not see: left out of its view.
    __attribute__ ((no_sanitize ("thread"))) static float peakOf (const float* samples, jack_nframes_t frames) noexcept
    {
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak;
    }

    static int process (jack_nframes_t frames, void* argument)
    {
        auto& meter = *static_cast<JackServerMeter*> (argument);
        float peak = 0.0f;
        for (auto* input : meter.inputs)
            peak = std::max (peak, peakOf (static_cast<const float*> (jack_port_get_buffer (input, frames)), frames));
        if (peak > meter.loudest.load())
            meter.loudest.store (peak);
        meter.framesHeard.fetch_add (frames);
        return 0;
    }

    static int xrun (void* argument)
    {
        static_cast<JackServerMeter*> (argument)->xruns.fetch_add (1);
        return 0;
    }

    bool fail (const juce::String& text)
    {
        error = text;
        return false;
    }

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = { nullptr, nullptr };
    jack_nframes_t rate = 0;
    std::atomic<std::int64_t> framesHeard { 0 }, xruns { 0 };
    std::atomic<float> loudest { 0.0f };
    juce::String error;
};
} // namespace device_test
