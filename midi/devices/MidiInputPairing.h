#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace midi
{
/** Which controller numbers of the 16 channels pair into 14-bit values, with the last
    value received on each number of a pair: per channel the MSB values, the LSB values,
    the reverse-order flags (by MSB number) and a one-to-one two-way map between LSB and
    MSB numbers. Numbers are bytes (0 to 255): a table may name numbers that no message
    carries.

    A value (about 20 KB, no allocation): a whole table can be built apart and put in
    place in one step (`MidiIn::setPairs`). One thread at a time. */
class MidiInputPairing
{
public:
    /** Every channel pairs MSB n with LSB n + 32 for n = 0 to 31; all values 0, no
        reverse order. */
    MidiInputPairing();

    /** Empties all 16 channels: every controller passes as a plain event. */
    void clear();

    /** Channel 1 to 16. Sets the values of msb and lsb to 0, the reverse-order flag of
        msb, and pairs lsb with msb unless either already belongs to a pair of the
        channel (the values and the flag change all the same). False, changing nothing,
        for a channel or number out of range. */
    bool addPair (int channel, int msb, int lsb, bool reverseOrder);

    /** What a received controller message becomes. */
    struct Received
    {
        enum Kind
        {
            plain,
            msbHalf,
            paired
        };
        Kind kind = plain;
        /** For `paired`: the MSB number (255 when the LSB has none) and its value. */
        int msbNumber = 0;
        int msbValue = 0;
    };

    /** Stores the value of controller `controller` (0 to 127) on channel index 0 to 15
        and says which event it makes; pairing only with the high-resolution flag. A
        number that is both an MSB and an LSB of the channel counts as an MSB. */
    Received receive (int channelIndex, int controller, int value, bool highResolution) noexcept;

private:
    struct Channel
    {
        std::bitset<256> isMsb, isLsb, reverseOrder, lsbPaired, msbPaired;
        std::array<uint8_t, 256> msbValue {}, lsbValue {}, msbOfLsb {}, lsbOfMsb {};
    };

    std::array<Channel, 16> channels;
};
} // namespace midi
