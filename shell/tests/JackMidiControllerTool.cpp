// A MIDI controller on a JACK server, for the page checks that drive the real program from
// the outside: a JACK client with one MIDI port each way, as a controller's bridge offers.
//
//     jack_midi_controller <client> <output port> <input port> <log file>
//
// Each line of the standard input is a message to play, in hex bytes ("90 3c 7f"). The log
// gets "connected" once another client is connected to both ports, then every message
// received, one line each in the same form. Ends at the end of its input or on SIGTERM.

#include "midi/devices/tests/JackMidiPeer.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

namespace
{
std::atomic<bool> stopped { false };

std::string hexOf (const midi::testing::Bytes& message)
{
    std::string text;
    char byte[4];
    for (const auto b : message)
    {
        std::snprintf (byte, sizeof (byte), text.empty() ? "%02x" : " %02x", b);
        text += byte;
    }
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <client> <output port> <input port> <log file>\n", argv[0]);
        return 2;
    }
    std::signal (SIGTERM, [] (int) { stopped.store (true); });

    midi::testing::JackMidiPeer peer { argv[1], argv[2], argv[3] };
    if (! peer.open())
    {
        std::fprintf (stderr, "no JACK server, or the client's ports were refused\n");
        return 1;
    }
    std::FILE* log = std::fopen (argv[4], "w");
    if (log == nullptr)
        return 1;

    std::thread reader ([&peer] {
        std::string line;
        while (! stopped.load() && std::getline (std::cin, line))
        {
            std::istringstream in (line);
            midi::testing::Bytes message;
            for (unsigned value = 0; in >> std::hex >> value;)
                message.push_back ((juce::uint8) value);
            if (! message.empty())
                peer.play (message);
        }
        stopped.store (true);
    });

    bool connected = false;
    size_t logged = 0;
    while (! stopped.load())
    {
        if (! connected && peer.isConnected (true) && peer.isConnected (false))
        {
            connected = true;
            std::fputs ("connected\n", log);
        }
        const auto received = peer.getReceived();
        for (; logged < received.size(); ++logged)
            std::fprintf (log, "%s\n", hexOf (received[logged]).c_str());
        std::fflush (log);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    peer.close();
    std::fclose (log);
    // The reader may still wait for a line that never comes: end without joining it.
    reader.detach();
    std::_Exit (0);
}
