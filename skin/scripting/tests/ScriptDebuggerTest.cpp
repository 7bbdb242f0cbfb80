/*
 * Tests the script debugger from a client's side, over real loopback sockets, and the wire
 * functions beneath it on their own. The fixture switches the debugger on, waits with a
 * synchronous script run until that has taken effect, and reads the port. A client then finds the
 * target's path in the JSON list, performs the WebSocket handshake and exchanges JSON messages,
 * with answers matched to requests by id. Requests and frames are put together by hand, so broken
 * ones can be sent as easily as good ones. The refusal tests end by serving a new client, to show
 * that a bad one affects only its own connection.
 */
#include "skin/scripting/DebuggerServer.h"
#include "skin/scripting/DebuggerWire.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/tests/ScriptFunctionsTestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace script_debugger_test
{
using sorvane::GuiActionManager;
namespace wire = sorvane::debugger_wire;

// Every read of the tests' client gives up after this long; none is expected to take it.
constexpr int readBoundMs = 20000;

// Gives 40 lower-case digits. Without the padding the byte 0x0d would come out as "d" and shift
// the rest.
std::string hex (const std::array<uint8_t, 20>& digest)
{
    std::string text;
    for (auto byte : digest)
        text += juce::String::toHexString (byte).paddedLeft ('0', 2).toStdString();
    return text;
}

/** A frame as a client sends it: masked with a key of the test's own. */
std::string clientFrame (uint8_t firstByte, const std::string& payload)
{
    // Holds the final bit and the opcode: 0x81 is a whole text message, 0x01 the first part of
    // one, 0x89 a ping.
    std::string frame (1, static_cast<char> (firstByte));
    const auto length = payload.size();
    // A length up to 125 fits in the second byte, beside the mask bit 0x80. From 126 to 65535 the
    // marker 126 and two bytes follow, above that the marker 127 and eight bytes, highest byte
    // first. So 65535 is sent as 126, FF, FF, and 65536 already takes the long form.
    if (length < 126)
    {
        frame.push_back (static_cast<char> (0x80 | length));
    }
    else if (length <= 0xFFFF)
    {
        frame.push_back (static_cast<char> (0x80 | 126));
        frame.push_back (static_cast<char> (length >> 8));
        frame.push_back (static_cast<char> (length));
    }
    else
    {
        frame.push_back (static_cast<char> (0x80 | 127));
        for (int i = 7; i >= 0; --i)
            frame.push_back (static_cast<char> (static_cast<uint64_t> (length) >> (i * 8)));
    }
    // Four different bytes, so unmasking at a wrong offset garbles the payload instead of passing
    // unnoticed.
    const char mask[4] = { 0x12, 0x34, 0x56, 0x78 };
    frame.append (mask, 4);
    for (size_t i = 0; i < length; ++i)
        frame.push_back (static_cast<char> (payload[i] ^ mask[i % 4]));
    return frame;
}

/** A DevTools client's side over one socket: raw requests, the WebSocket handshake, and
    frames both ways. Every read is bounded. */
class Client
{
public:
    bool connect (int port) { return socket.connect ("127.0.0.1", port, readBoundMs); }

    // False when the socket does not become writable in time or the write fails; part of the bytes
    // may have gone out by then.
    bool send (const std::string& bytes)
    {
        // One write may take only part of a long text.
        for (size_t sent = 0; sent < bytes.size();)
        {
            if (socket.waitUntilReady (false, readBoundMs) != 1)
                return false;
            // At most 64 KiB at a time, which also keeps the count within the int that write
            // takes.
            const auto chunk = static_cast<int> (std::min<size_t> (bytes.size() - sent, 65536));
            const int written = socket.write (bytes.data() + sent, chunk);
            if (written <= 0)
                return false;
            sent += static_cast<size_t> (written);
        }
        return true;
    }

    /** Reads until the server closes the connection. */
    std::string readToEnd()
    {
        // Starts with bytes that an earlier read took in but did not use, and leaves the buffer
        // empty.
        std::string all = std::exchange (buffered, {});
        // A read that times out ends the loop just as a closed connection does.
        while (readSome (all)) {}
        return all;
    }

    /** The status code of an HTTP answer read to its end, and its body. */
    std::pair<int, std::string> readHttpAnswer()
    {
        const auto answer = readToEnd();
        const auto headEnd = answer.find ("\r\n\r\n");
        // Status 0 marks something that is not an HTTP answer; the raw text comes back as the
        // body.
        if (answer.rfind ("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos)
            return { 0, answer };
        // Nine is the length of "HTTP/1.1 ", so the number starts right there, and atoi stops at
        // the space after it. The four skipped characters are the blank line.
        return { std::atoi (answer.c_str() + 9), answer.substr (headEnd + 4) };
    }

    // True only when the server answers 101 and returns the accept key that belongs to this very
    // nonce.
    bool handshake (int port, const juce::String& path)
    {
        juce::MemoryBlock nonce;
        // Sixteen bytes is the nonce length the WebSocket standard asks for; they become 24 Base64
        // characters. nextInt (16) gives 0 to 15, so the literal's terminating zero is never
        // picked.
        for (int i = 0; i < 16; ++i)
            nonce.append (&"abcdefghijklmnop"[juce::Random::getSystemRandom().nextInt (16)], 1);
        const auto key = juce::Base64::toBase64 (nonce.getData(), nonce.getSize()).toStdString();
        if (! connect (port)
            || ! send ("GET " + path.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port)
                       + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
                       + "\r\nSec-WebSocket-Version: 13\r\n\r\n"))
            return false;
        while (buffered.find ("\r\n\r\n") == std::string::npos)
            if (! readSome (buffered))
                return false;
        const auto headEnd = buffered.find ("\r\n\r\n");
        // Keeps the line end of the last header, so the accept key is found even when its header
        // comes last.
        const auto head = buffered.substr (0, headEnd + 2);
        // The same read may have brought the first frames along; they stay in the buffer for
        // readFrame.
        buffered.erase (0, headEnd + 4);
        return head.rfind ("HTTP/1.1 101 ", 0) == 0
            && head.find ("Sec-WebSocket-Accept: " + wire::acceptKeyFor (key) + "\r\n") != std::string::npos;
    }

    void sendText (const std::string& text) { send (clientFrame (0x81, text)); }

    /** The next frame the server sends (servers never mask); nothing when the connection ends. */
    std::optional<wire::Frame> readFrame()
    {
        // Looks at the buffer first and reads from the socket only while the frame is incomplete.
        // Nothing is taken out until the whole frame is there, so each pass can start again at the
        // header.
        for (;;)
        {
            if (buffered.size() >= 2)
            {
                size_t offset = 2;
                // 126 and 127 are not lengths but say that two or eight length bytes follow; the
                // code below then replaces this value.
                uint64_t length = static_cast<uint8_t> (buffered[1]) & 0x7F;
                const size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
                if (buffered.size() >= offset + extra)
                {
                    if (extra > 0)
                    {
                        length = 0;
                        // Highest byte first: the bytes 01 and 00 give 256.
                        for (size_t i = 0; i < extra; ++i)
                            length = (length << 8) | static_cast<uint8_t> (buffered[offset + i]);
                        offset += extra;
                    }
                    if (buffered.size() >= offset + length)
                    {
                        wire::Frame frame;
                        frame.final = (buffered[0] & 0x80) != 0;
                        frame.opcode = buffered[0] & 0x0F;
                        frame.payload = buffered.substr (offset, static_cast<size_t> (length));
                        // Removes just this frame; the start of a following one stays for the next
                        // call.
                        buffered.erase (0, offset + static_cast<size_t> (length));
                        return frame;
                    }
                }
            }
            // A timeout ends here as well, not just a closed connection.
            if (! readSome (buffered))
                return std::nullopt;
        }
    }

    /** The next text message that `accepts`, skipping the others (notifications). */
    std::optional<juce::var> readMessage (const std::function<bool (const juce::var&)>& accepts)
    {
        // Messages that are not accepted are dropped, not kept. A test that waits for an answer
        // therefore loses the notifications that came before it, and must wait in the order in
        // which the server sends.
        while (auto frame = readFrame())
        {
            if (frame->opcode != wire::text)
                continue;
            const auto message = juce::JSON::parse (juce::String::fromUTF8 (frame->payload.data(), static_cast<int> (frame->payload.size())));
            if (accepts (message))
                return message;
        }
        return std::nullopt;
    }

    std::optional<juce::var> readAnswer (int id)
    {
        // Notifications carry no id; the check for the property keeps a missing one from being
        // read as 0.
        return readMessage ([id] (const juce::var& m) { return m.hasProperty ("id") && static_cast<int> (m["id"]) == id; });
    }

    std::optional<juce::var> readNotification (const juce::String& method)
    {
        return readMessage ([method] (const juce::var& m) { return m["method"].toString() == method; });
    }

private:
    // Appends what has arrived, possibly less than a frame or more than one. False means timeout,
    // error or a closed connection.
    bool readSome (std::string& into)
    {
        if (socket.waitUntilReady (true, readBoundMs) != 1)
            return false;
        char chunk[8192];
        // With false as the last argument the read returns what is there instead of waiting for
        // all 8192 bytes.
        const int got = socket.read (chunk, sizeof (chunk), false);
        if (got <= 0)
            return false;
        into.append (chunk, static_cast<size_t> (got));
        return true;
    }

    juce::StreamingSocket socket;
    // Bytes received but not yet used, carried from one read call to the next.
    std::string buffered;
};

// The expression goes into the JSON text as it is, so the caller must escape quotes and
// backslashes.
std::string evaluateRequest (int id, const std::string& expression)
{
    return "{\"id\":" + std::to_string (id) + ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"" + expression + "\"}}";
}

//==============================================================================
class ScriptDebuggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = &GuiActionManager::getInstance();
        // The writer refers to this fixture's console, so the manager has to be gone before the
        // fixture is; TearDown sees to that.
        manager->setConsoleWriter ([this] (const juce::String& text, int level) { console.add (text, level); });
        // Wide enough that ordinary test scripts do not run into them; the watchdog test lowers
        // the first one.
        manager->setLimits ({ 60000, 60000, 60000, size_t (256) * 1024 * 1024 });
        // Zero leaves the choice of a free port to the system. The tests ask getDebuggerPort for
        // the real number.
        manager->setDebuggerPort (0);
        manager->skinChanged();
        manager->createContextAndRun ("var operating_system = 'linux';", "env");
    }

    void TearDown() override { GuiActionManager::deleteInstance(); }

    /** A synchronous run: it also waits for every job queued before it. */
    juce::String runSync (const juce::String& code)
    {
        juce::String result;
        EXPECT_EQ (0, manager->executeScript (code, result, {}, 0, true)) << code;
        return result;
    }

    // Returns the port once the agent is up: the trivial synchronous run finishes only after the
    // jobs queued before it, so the port is not read too early.
    int enable()
    {
        manager->setDebuggerEnabled (true);
        runSync ("0");
        return manager->getDebuggerPort();
    }

    void disable()
    {
        manager->setDebuggerEnabled (false);
        // Waits as enable() does, so the port is closed when this returns.
        runSync ("0");
    }

    juce::String targetPath (int port)
    {
        Client client;
        EXPECT_TRUE (client.connect (port));
        client.send ("GET /json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port) + "\r\n\r\n");
        const auto [status, body] = client.readHttpAnswer();
        EXPECT_EQ (200, status);
        const auto url = juce::JSON::parse (body)[0]["webSocketDebuggerUrl"].toString();
        return url.fromFirstOccurrenceOf ("ws://127.0.0.1:" + juce::String (port), false, false);
    }

    /** A client that has opened the one target's WebSocket. */
    void attach (Client& client, int port) { ASSERT_TRUE (client.handshake (port, targetPath (port))); }

    /** After a refusal the endpoint still serves: a new client evaluates. */
    void expectANewClientIsServed (int port)
    {
        Client after;
        attach (after, port);
        // The id can be 1 again, since ids need to differ only within one connection.
        after.sendText (evaluateRequest (1, "6*7"));
        const auto answer = after.readAnswer (1);
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (42, static_cast<int> ((*answer)["result"]["result"]["value"]));
    }

    /** The agent on, the client attached with the debugger on, and a script held by a
        debugger statement. */
    void holdAScript (Client& client)
    {
        attach (client, enable());
        client.sendText ("{\"id\":1,\"method\":\"Debugger.enable\"}");
        // The answer must be in before the script starts; otherwise the script could pass its
        // debugger statement before there is a debugger to hold it.
        ASSERT_TRUE (client.readAnswer (1).has_value());
        // Started asynchronously, because a synchronous run would not return while the script is
        // held. When the pause is reported, step is 1.
        manager->runScriptAsync ("var step = 1; debugger; step = 2;", "held");
        ASSERT_TRUE (client.readNotification ("Debugger.paused").has_value());
    }

    script_functions_test::ConsoleLines console;
    GuiActionManager* manager = nullptr;
};

TEST_F (ScriptDebuggerTest, ListsOneTargetOnLoopbackAndEvaluatesOverItsWebSocket)
{
    const int port = enable();
    ASSERT_GT (port, 0);

    Client http;
    ASSERT_TRUE (http.connect (port));
    http.send ("GET /json/list HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port) + "\r\n\r\n");
    const auto [status, body] = http.readHttpAnswer();
    ASSERT_EQ (200, status);
    const auto list = juce::JSON::parse (body);
    ASSERT_TRUE (list.isArray());
    ASSERT_EQ (1, list.size());
    const auto target = list[0];
    EXPECT_EQ ("node", target["type"].toString());
    EXPECT_EQ ("Quelbrane", target["title"].toString());
    // The WebSocket path is the target's id, so the two fields have to agree.
    EXPECT_EQ ("ws://127.0.0.1:" + juce::String (port) + "/" + target["id"].toString(), target["webSocketDebuggerUrl"].toString());
    EXPECT_TRUE (target["devtoolsFrontendUrl"].toString().endsWith ("ws=127.0.0.1:" + juce::String (port) + "/" + target["id"].toString()));

    Client client;
    attach (client, port);
    // A ping; the pong has to bring back the same payload.
    client.send (clientFrame (0x89, "are you there"));
    const auto pong = client.readFrame();
    ASSERT_TRUE (pong.has_value());
    EXPECT_EQ (wire::pong, pong->opcode);
    EXPECT_EQ ("are you there", pong->payload);

    client.sendText (evaluateRequest (1, "6*7"));
    const auto answer = client.readAnswer (1);
    ASSERT_TRUE (answer.has_value());
    // The outer result belongs to the protocol's answer, the inner one describes the value of the
    // expression.
    EXPECT_EQ (42, static_cast<int> ((*answer)["result"]["result"]["value"]));

    // The page's own globals are what the client sees.
    runSync ("var fromPage = 'page value';");
    // The doubled backslash sends a JSON escape, which the server must decode; the answer is
    // compared with the same letter's two UTF-8 bytes. Both directions of the text conversion are
    // covered.
    client.sendText (evaluateRequest (2, "fromPage + ' \\u00e9'"));
    const auto second = client.readAnswer (2);
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 ("page value \xc3\xa9")), (*second)["result"]["result"]["value"].toString());
}

TEST_F (ScriptDebuggerTest, TheWatchdogStopsWhatAClientEvaluates)
{
    // The first limit drops to 200 ms, which the endless loop below is bound to exceed.
    manager->setLimits ({ 200, 60000, 60000, size_t (256) * 1024 * 1024 });
    const int port = enable();
    Client client;
    attach (client, port);

    client.sendText (evaluateRequest (1, "for (;;) {}"));
    const auto stopped = client.readAnswer (1);
    ASSERT_TRUE (stopped.has_value());
    EXPECT_EQ ("Execution was terminated", (*stopped)["error"]["message"].toString());
    // The answer leaves the script thread before the console hears of the stop.
    ASSERT_TRUE (console.waitFor (GuiActionManager::scriptStoppedText));
    // Counted after the wait, to show that one stop is reported once.
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::scriptStoppedText));

    // The same connection goes on working after the stop.
    client.sendText (evaluateRequest (2, "6*7"));
    const auto answer = client.readAnswer (2);
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (42, static_cast<int> ((*answer)["result"]["result"]["value"]));
}

TEST_F (ScriptDebuggerTest, ConsoleTellsOfOpeningAndClosingAndTheClosedPortRefusesConnections)
{
    // Port 0 stands for a closed debugger, both before it is first opened and after it is closed.
    EXPECT_EQ (0, manager->getDebuggerPort());
    const int port = enable();
    ASSERT_GT (port, 0);
    disable();
    EXPECT_EQ (0, manager->getDebuggerPort());

    const auto lines = console.atLevel (GuiActionManager::debuggerLevel);
    ASSERT_EQ (2, lines.size());
    EXPECT_EQ ("\"V8 Standalone VM\" debugger connection opened (port " + juce::String (port) + ")...", lines[0]);
    EXPECT_EQ ("\"V8 Standalone VM\" debugger connection closed.", lines[1]);

    juce::StreamingSocket refused;
    EXPECT_FALSE (refused.connect ("127.0.0.1", port, readBoundMs));
}

TEST_F (ScriptDebuggerTest, ListensOnLoopbackOnly)
{
    const int port = enable();
    ASSERT_GT (port, 0);

    // Every listening socket on the port, as the kernel lists them: address:port in hex.
    const auto portHex = juce::String::toHexString (port).toUpperCase().paddedLeft ('0', 4);
    juce::StringArray listening;
    // Both tables are read, so a second listener on an IPv6 address would be counted too.
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" })
    {
        std::ifstream in (table);
        std::string line;
        while (std::getline (in, line))
        {
            std::istringstream fields (line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // 0A is the listening state. Connections on the same port have other states, and the
            // heading line does not match either.
            if (state == "0A" && juce::String (local).endsWith (":" + portHex))
                listening.add (local);
        }
    }
    ASSERT_EQ (1, listening.size());
    EXPECT_EQ ("0100007F:" + portHex, listening[0]);
}

TEST_F (ScriptDebuggerTest, ASkinChangeAndTheManagersEndStopTheAgentFirst)
{
    const int port = enable();
    ASSERT_GT (port, 0);
    manager->skinChanged();
    // Checked without a synchronous run in between: skinChanged itself must return with the agent
    // stopped.
    EXPECT_EQ (0, manager->getDebuggerPort());
    manager->createContextAndRun ("var operating_system = 'linux';", "env");
    EXPECT_EQ (GuiActionManager::debuggerClosedText, console.atLevel (GuiActionManager::debuggerLevel)[1]);
    juce::StreamingSocket refused;
    EXPECT_FALSE (refused.connect ("127.0.0.1", port, readBoundMs));

    ASSERT_GT (enable(), 0);
    // From here on manager points to nothing usable. TearDown calls deleteInstance once more, with
    // no instance left.
    GuiActionManager::deleteInstance();
    const auto lines = console.atLevel (GuiActionManager::debuggerLevel);
    // Two openings and two closings, the last one written while the manager was going down.
    ASSERT_EQ (4, lines.size());
    EXPECT_EQ (GuiActionManager::debuggerClosedText, lines[3]);
}

TEST_F (ScriptDebuggerTest, ABreakpointHoldsTheScriptUntilTheClientResumes)
{
    Client client;
    holdAScript (client);
    // A failed ASSERT in holdAScript leaves only that function, so the test has to stop by itself.
    if (HasFatalFailure())
        return;

    // Held, the script thread still answers the client.
    client.sendText (evaluateRequest (2, "step * 21"));
    const auto answer = client.readAnswer (2);
    ASSERT_TRUE (answer.has_value());
    // step is still 1 while the script is held, and 1 * 21 is 21.
    EXPECT_EQ (21, static_cast<int> ((*answer)["result"]["result"]["value"]));

    client.sendText ("{\"id\":3,\"method\":\"Debugger.resume\"}");
    ASSERT_TRUE (client.readAnswer (3).has_value());
    // The synchronous run waits for the resumed script to end, by which time step is 2.
    EXPECT_EQ ("2", runSync ("step"));
}

TEST_F (ScriptDebuggerTest, StoppingTheAgentLetsAHeldScriptGoOn)
{
    Client client;
    holdAScript (client);
    if (HasFatalFailure())
        return;
    // Read before the closing, since the port is 0 afterwards.
    const int port = manager->getDebuggerPort();

    // No resume is sent. The synchronous run inside disable() returns only if closing the agent
    // releases the held script.
    disable();
    EXPECT_EQ ("2", runSync ("step"));
    EXPECT_EQ (GuiActionManager::debuggerClosedText, console.atLevel (GuiActionManager::debuggerLevel).strings.getLast());
    juce::StreamingSocket refused;
    EXPECT_FALSE (refused.connect ("127.0.0.1", port, readBoundMs));
}

//==============================================================================
struct RefusedRequest
{
    // Becomes part of the test's name, so it may hold only characters that are valid in an
    // identifier.
    const char* name;
    std::string request; // "PORT" and "TARGET" stand for the live values
    int status;
};

class ScriptDebuggerRefusedRequest : public ScriptDebuggerTest, public ::testing::WithParamInterface<RefusedRequest>
{
};

TEST_P (ScriptDebuggerRefusedRequest, IsAnsweredWithAnErrorAndTheEndpointStaysUsable)
{
    const int port = enable();
    const auto target = targetPath (port).toStdString();
    auto request = GetParam().request;
    // Replaces every occurrence. The search starts over from the beginning each time, so a value
    // must not contain its own placeholder, or the loop would not end.
    for (const auto& [placeholder, value] : { std::pair<std::string, std::string> { "PORT", std::to_string (port) }, { "TARGET", target } })
        for (auto at = request.find (placeholder); at != std::string::npos; at = request.find (placeholder))
            request.replace (at, placeholder.size(), value);

    Client client;
    ASSERT_TRUE (client.connect (port));
    client.send (request);
    // readHttpAnswer reads to the end of the connection, so a refusal is also expected to close
    // it.
    EXPECT_EQ (GetParam().status, client.readHttpAnswer().first);

    expectANewClientIsServed (port);
}

// Leaves the version out, so that each case can add the one it needs.
const std::string upgradeHeaders = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

// Apart from NotHttp, each request departs from a good one in a single point, so the status shows
// which check refused it. A foreign Host and a missing one both give 403, and the filler of 20000
// characters makes the head too long.
INSTANTIATE_TEST_SUITE_P (
    Requests, ScriptDebuggerRefusedRequest,
    ::testing::Values (
        RefusedRequest { "NotHttp", "HELLO THERE\r\n\r\n", 400 },
        RefusedRequest { "UnknownPath", "GET /secrets HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n", 404 },
        RefusedRequest { "UpgradeOfAnotherTarget", "GET /other HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + upgradeHeaders + "Sec-WebSocket-Version: 13\r\n\r\n", 404 },
        RefusedRequest { "UpgradeWithoutKey", "GET TARGET HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n", 400 },
        RefusedRequest { "UpgradeOfAnOldVersion", "GET TARGET HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + upgradeHeaders + "Sec-WebSocket-Version: 8\r\n\r\n", 400 },
        RefusedRequest { "ForeignHost", "GET /json HTTP/1.1\r\nHost: attacker.example:PORT\r\n\r\n", 403 },
        RefusedRequest { "NoHost", "GET /json HTTP/1.1\r\n\r\n", 403 },
        RefusedRequest { "NotGet", "POST /json HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nContent-Length: 0\r\n\r\n", 405 },
        RefusedRequest { "OverlongHead", "GET /json HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX-Filler: " + std::string (20000, 'x') + "\r\n\r\n", 431 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct RefusedFrame
{
    const char* name;
    // Sent as it is, after a handshake that succeeded.
    std::string bytes;
    // In the WebSocket standard 1009 means that a message is too big and 1002 that the protocol
    // was broken.
    int closeCode;
};

class ScriptDebuggerRefusedFrame : public ScriptDebuggerTest, public ::testing::WithParamInterface<RefusedFrame>
{
};

TEST_P (ScriptDebuggerRefusedFrame, ClosesItsConnectionAndTheEndpointStaysUsable)
{
    const int port = enable();
    Client client;
    attach (client, port);
    ASSERT_TRUE (client.send (GetParam().bytes));
    const auto close = client.readFrame();
    ASSERT_TRUE (close.has_value());
    EXPECT_EQ (wire::close, close->opcode);
    ASSERT_EQ (2u, close->payload.size());
    // The code is two bytes, the higher one first: 03 and F1 give 1009, 03 and EA give 1002.
    EXPECT_EQ (GetParam().closeCode, (static_cast<uint8_t> (close->payload[0]) << 8) | static_cast<uint8_t> (close->payload[1]));
    // After the close frame the connection must end without another frame.
    EXPECT_FALSE (client.readFrame().has_value());

    expectANewClientIsServed (port);
}

// Only the head of a frame: final text, the mask bit with marker 127, eight length bytes and four
// bytes of mask. No payload follows, so the server has to refuse on the announced length alone.
std::string announcedLength (uint64_t length)
{
    std::string bytes { static_cast<char> (0x81), static_cast<char> (0xFF) };
    for (int i = 7; i >= 0; --i)
        bytes.push_back (static_cast<char> (length >> (i * 8)));
    return bytes + "mask";
}

// The two fragments are each about half the limit and pass it only together: with a limit of 100
// they would be 51 and 51. Of the frames closed with 1002, 0xC1 sets a reserved bit besides 0x81,
// 0x80 continues a message that was never begun, 0x83 has an opcode without a meaning, and a ping
// may carry at most 125 bytes.
INSTANTIATE_TEST_SUITE_P (
    Frames, ScriptDebuggerRefusedFrame,
    ::testing::Values (
        RefusedFrame { "OverTheSizeLimit", announcedLength (sorvane::DebuggerServer::maxMessageBytes + 1), 1009 },
        RefusedFrame { "HugeLength", announcedLength (uint64_t (1) << 62), 1009 },
        RefusedFrame { "FragmentsOverTheSizeLimit", clientFrame (0x01, std::string (sorvane::DebuggerServer::maxMessageBytes / 2 + 1, ' ')) + clientFrame (0x00, std::string (sorvane::DebuggerServer::maxMessageBytes / 2 + 1, ' ')), 1009 },
        RefusedFrame { "Unmasked", std::string ("\x81\x02hi", 4), 1002 },
        RefusedFrame { "ReservedBit", clientFrame (0xC1, "{}"), 1002 },
        RefusedFrame { "ContinuationWithoutStart", clientFrame (0x80, "{}"), 1002 },
        RefusedFrame { "UnknownOpcode", clientFrame (0x83, "{}"), 1002 },
        RefusedFrame { "LongPing", clientFrame (0x89, std::string (200, 'p')), 1002 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct DigestCase
{
    std::string text;
    // Lower-case digits, the form that hex() gives.
    const char* sha1;
};

class DebuggerWireSha1 : public ::testing::TestWithParam<DigestCase>
{
};

TEST_P (DebuggerWireSha1, MatchesThePublishedDigest)
{
    EXPECT_EQ (GetParam().sha1, hex (wire::sha1 (GetParam().text.data(), GetParam().text.size())));
}

// FIPS 180 examples, and lengths at the padding's block edges.
INSTANTIATE_TEST_SUITE_P (
    Digests, DebuggerWireSha1,
    ::testing::Values (DigestCase { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
                       DigestCase { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
                       DigestCase { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
                       DigestCase { std::string (55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a" },
                       DigestCase { std::string (64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d" },
                       DigestCase { std::string (1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba" }));

// Checks the accept key against a fixed pair. The client's handshake computes its expected key
// with the same function as is tested here, so it could not notice an error in it.
TEST (DebuggerWireHandshake, AnswersTheKeyOfTheWebSocketStandardsExample)
{
    EXPECT_EQ ("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", wire::acceptKeyFor ("dGhlIHNhbXBsZSBub25jZQ=="));
}

class DebuggerWireFrameLength : public ::testing::TestWithParam<size_t>
{
};

// Reads back what clientFrame wrote, with the payload length as the parameter.
TEST_P (DebuggerWireFrameLength, ReadsBackEachLengthEncodingAndWaitsForMissingBytes)
{
    std::string payload;
    // The letters repeat after 26 and the mask after 4, so an offset error of a few bytes changes
    // the text.
    for (size_t i = 0; i < GetParam(); ++i)
        payload.push_back (static_cast<char> ('a' + i % 26));
    // Four bytes of whatever comes next, which the reader must leave alone.
    const auto bytes = clientFrame (0x81, payload) + "next";
    const auto* data = reinterpret_cast<const uint8_t*> (bytes.data());

    wire::Frame frame;
    size_t used = 0;
    ASSERT_EQ (wire::FrameStatus::complete, wire::readClientFrame (data, bytes.size(), 1 << 20, frame, used));
    // Only the frame itself is counted as used, not the four bytes behind it.
    EXPECT_EQ (bytes.size() - 4, used);
    EXPECT_EQ (payload, frame.payload);
    EXPECT_TRUE (frame.final);
    EXPECT_EQ (wire::text, frame.opcode);
    // One byte short of the frame. The reader has to ask for more instead of giving a shortened
    // payload.
    EXPECT_EQ (wire::FrameStatus::incomplete, wire::readClientFrame (data, used - 1, 1 << 20, frame, used));
    // The limit is one below the payload's length, so even the one-byte payload is too large, at a
    // limit of 0.
    EXPECT_EQ (wire::FrameStatus::tooLarge, wire::readClientFrame (data, bytes.size(), GetParam() - 1, frame, used));
}

// The lengths sit at the edges of the three encodings: 1 and 125 in the second byte, 126 and 65535
// in two bytes, 65536 and 70000 in eight.
INSTANTIATE_TEST_SUITE_P (Lengths, DebuggerWireFrameLength, ::testing::Values (1, 125, 126, 65535, 65536, 70000));
} // namespace script_debugger_test
