/*
 * Converts between OSC 1.0 packets and JUCE messages. decodePacket moves one CodecReader through
 * the address, the type tags and then the arguments in tag order, while writeMessage produces the
 * same sequence for encodeMessage. Numbers are big-endian and fields fill multiples of four bytes
 * in both directions. Failures, including the format errors JUCE throws, come back as return
 * values.
 */
#include "remote/osc/OscCodec.h"

#include <cstring>

namespace osc
{
namespace
{
/** Reads OSC fields from a byte range; every read checks the remaining length first. */
class CodecReader
{
public:
    CodecReader (const char* begin, size_t length) : data (begin), size (length) {}

    bool atEnd() const noexcept { return position >= size; }
    char peek() const noexcept { return atEnd() ? '\0' : data[position]; }

    /** A zero-terminated string padded to a multiple of four bytes. */
    bool readString (juce::String& text)
    {
        // `position` never exceeds `size`, so the subtraction in the search below can't wrap.
        const auto* start = data + position;
        const auto* terminator = static_cast<const char*> (std::memchr (start, 0, size - position));
        if (terminator == nullptr)
            return false;
        const auto length = (size_t) (terminator - start);
        // Adding 4 before masking leaves room for the terminator: 3 characters take 4 bytes, 4
        // take 8, and an empty string takes 4.
        const auto padded = (length + 4) & ~size_t { 3 };
        // OSC strings are ASCII; UTF-8 is let through, anything else would not read back
        // to the same bytes.
        if (padded > size - position || ! juce::CharPointer_UTF8::isValidString (start, (int) length))
            return false;
        text = juce::String::fromUTF8 (start, (int) length);
        position += padded;
        return true;
    }

    bool readInt32 (int32_t& value)
    {
        // Comparing the bytes left, instead of adding to `position`, keeps the check free of
        // overflow.
        if (size - position < 4)
            return false;
        uint32_t raw = 0;
        // Copied bytewise because the caller's buffer need not be aligned for a 32-bit read.
        std::memcpy (&raw, data + position, 4);
        value = (int32_t) juce::ByteOrder::swapIfLittleEndian (raw);
        position += 4;
        return true;
    }

    bool readFloat32 (float& value)
    {
        int32_t raw = 0;
        if (! readInt32 (raw))
            return false;
        // readInt32 has already put the bytes in host order, so the bit pattern is copied
        // unchanged.
        std::memcpy (&value, &raw, 4);
        return true;
    }

    bool readBlob (juce::MemoryBlock& blob)
    {
        int32_t length = 0;
        // A negative length must be refused before the cast: -1 would become the largest size_t,
        // wrap to 2 when 3 is added, mask to 0 and pass the range check.
        if (! readInt32 (length) || length < 0)
            return false;
        // Blobs have no terminator, so 4 bytes stay 4, 5 take 8 and an empty blob takes none.
        const auto padded = ((size_t) length + 3) & ~size_t { 3 };
        if (padded > size - position)
            return false;
        blob.replaceAll (data + position, (size_t) length);
        position += padded;
        return true;
    }

private:
    // Borrowed from the caller, whose buffer must outlive the reader.
    const char* data;
    size_t size;
    size_t position = 0;
};

/** The text, its terminating zero, and zeros up to a multiple of four bytes. */
void appendString (juce::MemoryOutputStream& out, const juce::String& text)
{
    const auto length = text.getNumBytesAsUTF8();
    out.write (text.toRawUTF8(), length);
    const char zeros[4] = {};
    // Writes one to four zeros, never none, so the terminator is always there: length 3 gets one,
    // length 4 gets four.
    out.write (zeros, 4 - (length % 4));
}

void appendInt32 (juce::MemoryOutputStream& out, int32_t value)
{
    const auto raw = juce::ByteOrder::swapIfLittleEndian ((uint32_t) value);
    out.write (&raw, 4);
}
} // namespace

PacketKind decodePacket (const void* data, size_t size, juce::OSCMessage& message)
{
    if (data == nullptr || size == 0 || size > maxPacketSize)
        return PacketKind::invalid;

    CodecReader reader (static_cast<const char*> (data), size);
    juce::String address;
    if (! reader.readString (address))
        return PacketKind::invalid;
    // Tested before the address pattern is built, because JUCE refuses "#" and the packet would
    // count as invalid.
    if (address == "#bundle")
        return PacketKind::bundle;

    // Built aside, so `message` keeps its old content when a later field turns out invalid.
    std::optional<juce::OSCMessage> decoded;
    try
    {
        decoded.emplace (juce::OSCAddressPattern (address));
    }
    catch (const juce::OSCFormatError&)
    {
        return PacketKind::invalid;
    }

    // A packet that ends after its address is an argument-free message.
    if (! reader.atEnd())
    {
        juce::String tags;
        // peek doesn't consume the comma, so it remains at index 0 of `tags` and the loop starts
        // at 1. With ",if" the loop reads four bytes as an int32, then four as a float.
        if (reader.peek() != ',' || ! reader.readString (tags))
            return PacketKind::invalid;

        for (int i = 1; i < tags.length(); ++i)
        {
            switch (tags[i])
            {
                case 'i':
                {
                    int32_t value = 0;
                    if (! reader.readInt32 (value))
                        return PacketKind::invalid;
                    decoded->addInt32 (value);
                    break;
                }
                case 'f':
                {
                    float value = 0.0f;
                    if (! reader.readFloat32 (value))
                        return PacketKind::invalid;
                    decoded->addFloat32 (value);
                    break;
                }
                case 's':
                {
                    juce::String text;
                    if (! reader.readString (text))
                        return PacketKind::invalid;
                    decoded->addString (text);
                    break;
                }
                case 'b':
                {
                    juce::MemoryBlock blob;
                    if (! reader.readBlob (blob))
                        return PacketKind::invalid;
                    decoded->addBlob (std::move (blob));
                    break;
                }
                default:
                    // The size of an unknown argument can't be told, so whatever follows it can't
                    // be located either.
                    return PacketKind::invalid;
            }
        }
    }

    message = std::move (*decoded);
    return PacketKind::message;
}

namespace
{
/** Writes the whole encoding; false for an argument of another type or when it grows
    past maxPacketSize. */
bool writeMessage (const juce::OSCMessage& message, juce::MemoryOutputStream& stream)
{
    auto address = message.getAddressPattern().toString();
    appendString (stream, address.isEmpty() ? juce::String ("/") : address);

    juce::String tags (",");
    for (const auto& argument : message)
    {
        // Checking the types in this first pass lets the last branch of the second loop assume a
        // blob.
        if (! (argument.isInt32() || argument.isFloat32() || argument.isString() || argument.isBlob()))
            return false;
        // JUCE's type values are the OSC tag characters themselves, such as 'i' for int32.
        tags += juce::String::charToString ((juce::juce_wchar) argument.getType());
    }
    appendString (stream, tags);

    for (const auto& argument : message)
    {
        if (argument.isInt32())
            appendInt32 (stream, argument.getInt32());
        else if (argument.isFloat32())
        {
            const auto value = argument.getFloat32();
            int32_t raw = 0;
            std::memcpy (&raw, &value, 4);
            appendInt32 (stream, raw);
        }
        else if (argument.isString())
            appendString (stream, argument.getString());
        else
        {
            const auto& blob = argument.getBlob();
            // Refused before the write, so an oversized blob is never copied and the size fits the
            // int32 below.
            if (blob.getSize() > maxPacketSize)
                return false;
            appendInt32 (stream, (int32_t) blob.getSize());
            stream.write (blob.getData(), blob.getSize());
            const char zeros[4] = {};
            // The outer remainder turns 4 into 0: a blob of 8 bytes gets no padding, one of 5 gets
            // three zeros.
            stream.write (zeros, (4 - blob.getSize() % 4) % 4);
        }
        // Checked after each argument, so a long message stops growing soon after it passes the
        // limit.
        if (stream.getDataSize() > maxPacketSize)
            return false;
    }
    // Covers a message without arguments, which never enters the loop above.
    return stream.getDataSize() <= maxPacketSize;
}
} // namespace

bool encodeMessage (const juce::OSCMessage& message, juce::MemoryBlock& out)
{
    out.reset();
    bool written = false;
    {
        // The stream writes its size back into the block when it goes, so a refusal can
        // only empty the block after that.
        juce::MemoryOutputStream stream (out, false);
        written = writeMessage (message, stream);
    }
    if (! written)
        out.reset();
    return written;
}

std::optional<juce::OSCMessage> makeMessage (const juce::String& name)
{
    try
    {
        // A name may contain slashes: "a/b" gives the address "/a/b".
        return juce::OSCMessage (juce::OSCAddressPattern ("/" + name));
    }
    catch (const juce::OSCFormatError&)
    {
        return std::nullopt;
    }
}
} // namespace osc
