/*
 * Holds the pairing tables of each channel and uses them to classify incoming controller values.
 * addPair fills the tables, and receive stores a value and, for an LSB, looks up the last value of
 * its MSB.
 */
#include "midi/devices/MidiInputPairing.h"

namespace midi
{
namespace
{
constexpr bool isByte (int n) noexcept { return n >= 0 && n <= 255; }
} // namespace

MidiInputPairing::MidiInputPairing()
{
    for (int channel = 1; channel <= 16; ++channel)
        for (int n = 0; n < 32; ++n)
            addPair (channel, n, n + 32, false);
}

void MidiInputPairing::clear() { channels = {}; }

bool MidiInputPairing::addPair (int channel, int msb, int lsb, bool reverseOrder)
{
    if (channel < 1 || channel > 16 || ! isByte (msb) || ! isByte (lsb))
        return false;
    auto& c = channels[(size_t) channel - 1];
    c.isMsb.set ((size_t) msb);
    c.msbValue[(size_t) msb] = 0;
    c.isLsb.set ((size_t) lsb);
    c.lsbValue[(size_t) lsb] = 0;
    c.reverseOrder.set ((size_t) msb, reverseOrder);
    // Both numbers must be free, which keeps the map one-to-one. After the default table, adding
    // MSB 0 with LSB 40 leaves 40 paired with 8, though both stored values are reset.
    if (! c.lsbPaired[(size_t) lsb] && ! c.msbPaired[(size_t) msb])
    {
        c.lsbPaired.set ((size_t) lsb);
        c.msbOfLsb[(size_t) lsb] = (uint8_t) msb;
        c.msbPaired.set ((size_t) msb);
        c.lsbOfMsb[(size_t) msb] = (uint8_t) lsb;
    }
    return true;
}

MidiInputPairing::Received MidiInputPairing::receive (int channelIndex, int controller, int value, bool highResolution) noexcept
{
    Received result;
    if (channelIndex < 0 || channelIndex > 15 || ! isByte (controller))
        return result;
    auto& c = channels[(size_t) channelIndex];
    const auto n = (size_t) controller;
    if (c.isMsb[n])
    {
        c.msbValue[n] = (uint8_t) value;
        // An unpaired or reverse-order MSB stays plain, but its value is stored.
        if (highResolution && c.msbPaired[n] && ! c.reverseOrder[n])
            result.kind = Received::msbHalf;
        return result;
    }
    if (c.isLsb[n])
    {
        c.lsbValue[n] = (uint8_t) value;
        if (highResolution)
        {
            // With defaults, controller 1 at 64 and then 33 at 5 gives MSB number 1, value 64. The
            // fallback 255 is still a valid index.
            const size_t m = c.lsbPaired[n] ? c.msbOfLsb[n] : 255;
            result.kind = Received::paired;
            result.msbNumber = (int) m;
            result.msbValue = (! c.reverseOrder[m] && c.isMsb[m]) ? c.msbValue[m] : 0;
        }
    }
    return result;
}
} // namespace midi
