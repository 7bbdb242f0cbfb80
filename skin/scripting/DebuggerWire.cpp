/*
 * Translates between raw bytes and HTTP request heads or WebSocket frames, without sockets or
 * state kept between calls. A connection begins with parseRequestHead; acceptKeyFor, built on
 * sha1, gives the handshake's answer; then readClientFrame is called repeatedly on the buffered
 * input while serverFrame builds what goes back. An incomplete frame leaves the outputs untouched,
 * so the caller can append bytes and try again from the same start.
 */
#include "skin/scripting/DebuggerWire.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sorvane::debugger_wire
{
std::array<uint8_t, 20> sha1 (const void* data, size_t size)
{
    uint32_t h[5] = { 0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u };

    // The message, a 1 bit, zeros to 56 mod 64, and the bit length big-endian.
    std::vector<uint8_t> message (static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
    // For the 60 bytes acceptKeyFor passes, the 0x80 makes 61, zeros fill up to 120 and the length
    // brings it to 128, two blocks.
    message.push_back (0x80);
    while (message.size() % 64 != 56)
        message.push_back (0);
    const uint64_t bits = static_cast<uint64_t> (size) * 8;
    for (int i = 7; i >= 0; --i)
        message.push_back (static_cast<uint8_t> (bits >> (i * 8)));

    // n must stay within 1 to 31, as a shift by 32 is undefined.
    const auto rotl = [] (uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (size_t block = 0; block < message.size(); block += 64)
    {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
        {
            // Assembled byte by byte, so the result doesn't depend on the machine's byte order.
            const auto* p = &message[block + static_cast<size_t> (i) * 4];
            w[i] = (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
        }
        // Stretches the block's 16 words to 80, one for each round.
        for (int i = 16; i < 80; ++i)
            w[i] = rotl (w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i)
        {
            // The mixing function and constant change every 20 rounds.
            uint32_t f, k;
            if (i < 20)      { f = (b & c) | (~b & d);          k = 0x5A827999u; }
            else if (i < 40) { f = b ^ c ^ d;                   k = 0x6ED9EBA1u; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDCu; }
            else             { f = b ^ c ^ d;                   k = 0xCA62C1D6u; }
            const uint32_t next = rotl (a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl (b, 30);
            b = a;
            a = next;
        }
        // Adds the block's result to the running state, wrapping modulo 2^32; the next block
        // starts from it.
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    }

    std::array<uint8_t, 20> digest {};
    // Writes each word high byte first: digest[5] is h[1] shifted right by 16.
    for (size_t i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t> (h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// The fixed GUID is the one RFC 6455 prescribes. A 24-character key gives 60 characters to hash,
// and the 20-byte digest becomes 28 in Base64.
std::string acceptKeyFor (const std::string& clientKey)
{
    const auto text = clientKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const auto digest = sha1 (text.data(), text.size());
    return juce::Base64::toBase64 (digest.data(), digest.size()).toStdString();
}

namespace
{
std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    // Text of blanks alone gives an empty result; without this, substr would throw on npos.
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

// Accepts only characters 33 to 126, so blanks, control characters and non-ASCII bytes fail, as
// does empty text.
bool isTokenText (const std::string& text)
{
    return ! text.empty() && std::all_of (text.begin(), text.end(), [] (unsigned char c) { return c > 32 && c < 127; });
}
} // namespace

// Expects the head without its closing blank line. On false the request may be partly filled. A
// repeated header keeps its last value.
bool parseRequestHead (const std::string& head, RequestHead& request)
{
    request = {};
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < head.size())
    {
        auto lineEnd = head.find ("\r\n", lineStart);
        // The last line has no line break of its own, since the caller cuts the head before it.
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const auto line = head.substr (lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;

        if (first)
        {
            first = false;
            const auto space1 = line.find (' ');
            // Exactly two spaces are allowed. In "GET /json HTTP/1.1" they are at 3 and 9, so the
            // target is the 5 characters from 4.
            const auto space2 = space1 == std::string::npos ? std::string::npos : line.find (' ', space1 + 1);
            if (space2 == std::string::npos || line.find (' ', space2 + 1) != std::string::npos)
                return false;
            request.method = line.substr (0, space1);
            request.target = line.substr (space1 + 1, space2 - space1 - 1);
            request.version = line.substr (space2 + 1);
            if (! isTokenText (request.method) || ! isTokenText (request.target) || request.target[0] != '/'
                || request.version.rfind ("HTTP/1.", 0) != 0)
                return false;
            continue;
        }

        const auto colon = line.find (':');
        if (colon == std::string::npos || colon == 0 || ! isTokenText (line.substr (0, colon)))
            return false;
        auto name = line.substr (0, colon);
        // Lower-cased so that callers can look headers up by one spelling.
        std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        request.headers[name] = trimmed (line.substr (colon + 1));
    }
    // Still true when the head was empty, which is refused.
    return ! first;
}

FrameStatus readClientFrame (const uint8_t* data, size_t size, size_t maxPayload, Frame& frame, size_t& used)
{
    if (size < 2)
        return FrameStatus::incomplete;

    const bool final = (data[0] & 0x80) != 0;
    const uint8_t opcode = data[0] & 0x0F;
    const bool masked = (data[1] & 0x80) != 0;
    const bool control = (opcode & 0x08) != 0;
    // The reserved bits belong to extensions, and the handshake agrees to none. Clients must mask
    // their frames.
    if ((data[0] & 0x70) != 0 || ! masked)
        return FrameStatus::malformed;
    if (opcode != continuation && opcode != text && opcode != binary && opcode != close && opcode != ping && opcode != pong)
        return FrameStatus::malformed;

    // Up to 125 this is the length itself; 126 and 127 announce 2 or 8 more bytes, high byte
    // first. 126, 1, 44 means 1 * 256 + 44 = 300.
    uint64_t length = data[1] & 0x7F;
    size_t offset = 2;
    if (length == 126 || length == 127)
    {
        const size_t bytes = length == 126 ? 2 : 8;
        if (size < offset + bytes)
            return FrameStatus::incomplete;
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = (length << 8) | data[offset + i];
        offset += bytes;
    }
    // Control frames are short and never fragmented (RFC 6455, 5.5).
    if (control && (length > 125 || ! final))
        return FrameStatus::malformed;
    // Checked before waiting for the payload, so an oversized frame is refused from its header
    // alone. The bound also keeps the sum below from overflowing.
    if (length > maxPayload)
        return FrameStatus::tooLarge;

    if (size < offset + 4 + length)
        return FrameStatus::incomplete;
    const uint8_t* mask = data + offset;
    offset += 4;

    frame.final = final;
    frame.opcode = opcode;
    frame.payload.resize (static_cast<size_t> (length));
    // The four mask bytes repeat over the payload, and XOR undoes itself.
    for (size_t i = 0; i < length; ++i)
        frame.payload[i] = static_cast<char> (data[offset + i] ^ mask[i % 4]);
    // Header, mask and payload together: 2 + 4 + 5 = 11 for a 5-byte payload.
    used = offset + static_cast<size_t> (length);
    return FrameStatus::complete;
}

// Builds a single unmasked frame with the final bit set, so outgoing messages are never
// fragmented.
std::string serverFrame (uint8_t opcode, const std::string& payload)
{
    std::string frame;
    frame.push_back (static_cast<char> (0x80 | (opcode & 0x0F)));
    const auto length = static_cast<uint64_t> (payload.size());
    if (length < 126)
    {
        frame.push_back (static_cast<char> (length));
    }
    else if (length <= 0xFFFF)
    {
        // Picks the shortest length form: 300 bytes are announced as 126, 1, 44.
        frame.push_back (static_cast<char> (126));
        frame.push_back (static_cast<char> (length >> 8));
        frame.push_back (static_cast<char> (length));
    }
    else
    {
        frame.push_back (static_cast<char> (127));
        for (int i = 7; i >= 0; --i)
            frame.push_back (static_cast<char> (length >> (i * 8)));
    }
    return frame + payload;
}
} // namespace sorvane::debugger_wire
