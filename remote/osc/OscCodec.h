#pragma once

#include <juce_osc/juce_osc.h>

#include <cstddef>
#include <optional>

namespace osc
{
/** The largest OSC packet the program reads or writes: a UDP datagram, or one TCP frame's
    payload. A TCP peer that announces more is dropped before anything is allocated. */
constexpr size_t maxPacketSize = size_t { 1 } << 20;

enum class PacketKind
{
    message,
    bundle,
    invalid
};

/** Reads one OSC 1.0 packet. A message with int32 ("i"), float32 ("f"), string ("s") and
    blob ("b") arguments fills `message` and answers `message`; a packet that begins with
    "#bundle" answers `bundle` and is not read further; anything else (a truncated packet,
    an unknown type tag, an address JUCE refuses, more than maxPacketSize bytes) answers
    `invalid`. Never reads past `size`. Any thread. */
PacketKind decodePacket (const void* data, size_t size, juce::OSCMessage& message);

/** Writes the message in the OSC 1.0 encoding, replacing `out`'s content; an empty address
    (the empty name) is written as "/". False, with `out` empty, for a message whose
    encoding would exceed maxPacketSize or that holds an argument of another type. */
bool encodeMessage (const juce::OSCMessage& message, juce::MemoryBlock& out);

/** The message "/" + name with no argument; none when JUCE refuses the address (a space,
    "#" or a character outside printable ASCII). */
std::optional<juce::OSCMessage> makeMessage (const juce::String& name);
} // namespace osc
