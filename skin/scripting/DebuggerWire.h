#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace sorvane::debugger_wire
{
/** The byte formats the script debugger speaks with a DevTools client: an HTTP/1.1 request
    head, and WebSocket frames (RFC 6455) with the handshake's accept key. Pure functions over
    bytes, no sockets: any thread. */

/** SHA-1 (RFC 3174) of `size` bytes; the handshake's accept key is its only use. */
std::array<uint8_t, 20> sha1 (const void* data, size_t size);

/** The Sec-WebSocket-Accept value answering a client's Sec-WebSocket-Key. */
std::string acceptKeyFor (const std::string& clientKey);

struct RequestHead
{
    std::string method, target, version;
    /** Header names in lower case; values without the surrounding blanks. */
    std::map<std::string, std::string> headers;
};

/** Reads a request head (the text up to, not including, the blank line). False when the
    request line or a header line is malformed. */
bool parseRequestHead (const std::string& head, RequestHead& request);

enum Opcode : uint8_t
{
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA
};

struct Frame
{
    bool final = true;
    uint8_t opcode = text;
    std::string payload;
};

enum class FrameStatus
{
    incomplete, // more bytes are needed
    complete,   // `frame` is filled and `used` bytes were taken
    tooLarge,   // the payload would be longer than the limit
    malformed   // unmasked, reserved bits set, an unknown opcode or a long control frame
};

/** Reads one frame a client sent (clients must mask) from the front of `data`. A frame
    whose announced payload is over `maxPayload` is refused before any of it is read. */
FrameStatus readClientFrame (const uint8_t* data, size_t size, size_t maxPayload, Frame& frame, size_t& used);

/** One final, unmasked frame as a server sends it. */
std::string serverFrame (uint8_t opcode, const std::string& payload);
} // namespace sorvane::debugger_wire
