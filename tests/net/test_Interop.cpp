// Interoperability with an implementation nobody here wrote: Debian's
// python3-websockets runs an echo server for the engine's client, and a
// client that talks to the engine's server (text, binary, large and
// fragmented messages, ping and close), plain and over TLS with a
// certificate the peer library makes. Skipped where it is not installed.
// Debian's own interpreter is named by path: the package installs for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <thread>

#include "host/Timing.h"
#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Socket.h"
#include "net/WebSocket_Client.h"
#include "peer/Peer.h"

namespace {

bool HavePythonWebSockets()
{
    // The shell's exit status is 0 only when the interpreter exists and the import succeeds. Both
    // output streams are discarded, so a failed probe leaves nothing but the skip message.
    return std::system("/usr/bin/python3 -c 'import websockets' >/dev/null 2>&1") == 0;
}

// Puts a script into a fresh file under /tmp and returns its path, or an empty string when no file
// could be created. The caller owns the file and removes it once the interpreter has ended.
std::string WriteScript(const char* text)
{
    // A writable array, because mkstemp overwrites the six X's in place with the name it chose.
    char path[] = "/tmp/ws_interop_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    FILE* f = fdopen(fd, "w");
    std::fputs(text, f);
    // Flushes the text and closes the descriptor that fdopen took over, so the script is complete
    // before the path is handed out.
    std::fclose(f);
    return path;
}

// Binds port 0, so the system picks a free one, and prints it as the first line; the flush matters
// because stdout is a pipe. A certificate and key as arguments turn on TLS. The server leaves
// after its first connection has ended; if none ends within 15 seconds, the wait raises and the
// exit status is not 0.
const char* kEchoServer = R"(
import asyncio, ssl, sys, websockets
async def main():
    context = None
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    done = asyncio.Event()
    async def echo(ws):
        try:
            async for m in ws:
                await ws.send(m)
        finally:
            done.set()
    async with websockets.serve(echo, "127.0.0.1", 0, max_size=2**24, ssl=context) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.wait_for(done.wait(), 15)
asyncio.run(main())
)";

// Each step appends one verdict, and a single line sums them up. The big message is 256 * 800 =
// 204800 bytes, past the 65535 that a 16-bit frame length can hold. The list goes out as three
// fragments and must come back as one message. A missing pong or a stalled echo ends in a timeout
// exception instead of a hang.
const char* kClient = R"(
import asyncio, sys, websockets
async def main(port):
    async with websockets.connect("ws://127.0.0.1:%d/" % port, max_size=2**24) as ws:
        out = []
        await ws.send("hello"); out.append(await ws.recv() == "hello")
        await ws.send(b"\x00\x01\x02"); out.append(await ws.recv() == b"\x00\x01\x02")
        big = bytes(range(256)) * 800
        await ws.send(big); out.append(await ws.recv() == big)
        await ws.send(["frag", "men", "ted"]); out.append(await ws.recv() == "fragmented")
        pong = await ws.ping(b"pp"); await asyncio.wait_for(pong, 5); out.append(True)
        await ws.close(); out.append(ws.close_code == 1000)
        print("OK" if all(out) else "FAIL %s" % out, flush=True)
asyncio.run(asyncio.wait_for(main(int(sys.argv[1])), 15))
)";

// The engine's client against the python echo server; `tls` null for ws.
void EchoAgainstPython(const PeerTls* tls)
{
    std::string script = WriteScript(kEchoServer);
    std::string command = "/usr/bin/python3 " + script;
    // Certificate first, then key: the script passes its arguments to load_cert_chain in that
    // order.
    if (tls) command += " " + tls->CertFile() + " " + tls->KeyFile();
    FILE* server = popen(command.c_str(), "r");
    ASSERT_NE(server, nullptr);
    char line[32] = {};
    // Blocks until the server has printed its port, by which time it is listening, so the connect
    // below cannot come too early. If the script dies first, the pipe ends and this is null.
    ASSERT_NE(std::fgets(line, sizeof line, server), nullptr);
    WebSocketUrl url;
    // Cuts the line feed, so "43121\n" becomes "43121" and the URL ends cleanly.
    std::string port(line, std::strcspn(line, "\n"));
    ASSERT_TRUE(WebSocket_ParseURL(((tls ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + port).c_str(), false, &url));
    WebSocketClientLimits limits;
    if (tls) limits.caFile = tls->CaFile();
    WebSocketClient* client = WebSocketClient_Create(0, url, "", limits, 0);
    int state = 0;
    // State 0 means the connect is still under way and any other value ends the loop; only 1 is
    // success. The 60000 rounds of a millisecond are a limit for a fault, not an expected wait.
    for (int i = 0; i < 60000 && state == 0; ++i) {
        state = WebSocketClient_PollConnect(client, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, 1);
    // More than 65535 bytes, so the frame needs the 64-bit length. The pattern steps by 13 modulo
    // 256 (i = 20 gives 260, stored as 4) and runs through all byte values, so shifted or lost
    // bytes show up.
    std::string big(300000, 0);
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 13);
    const std::pair<std::string, bool> messages[] = {{"hello", true}, {"\x00\x01\xff", false}, {big, false}, {"", true}};
    for (const auto& [bytes, text] : messages) {
        // One message at a time: the next is sent only after the wait for this one's echo, so each
        // echo is compared with its own original.
        ASSERT_TRUE(WebSocketClient_Send(client, bytes.data(), bytes.size(), text));
        bool got = false;
        for (int i = 0; i < 60000 && !got; ++i) {
            const uint8_t* in;
            size_t length;
            bool inText;
            WebSocketClient_BeginPass(client);
            if (WebSocketClient_Receive(client, &in, &length, &inText)) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(in), length), bytes);
                // The library hands text over as str and binary as bytes, and the script sends
                // back what it got, so the type has to survive the round trip too.
                EXPECT_EQ(inText, text);
                got = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_TRUE(got) << bytes.size();
    }
    // The engine's end of the connection ends the server's handler, and the
    // server.
    WebSocketClient_Destroy(client);
    // Waits for the process to exit, so the client must be destroyed first or the script would sit
    // out its 15 seconds. Status 0 shows that it ended by itself and not by the timeout.
    EXPECT_EQ(pclose(server), 0);
    std::remove(script.c_str());
}

TEST(WebSocketInterop, EngineClientAgainstPythonServer)
{
    if (!HavePythonWebSockets()) GTEST_SKIP() << "python3-websockets is not installed";
    EchoAgainstPython(nullptr);
}

TEST(WebSocketInterop, EngineClientAgainstPythonServerOverTls)
{
    if (!HavePythonWebSockets()) GTEST_SKIP() << "python3-websockets is not installed";
    PeerTls tls;
    EchoAgainstPython(&tls);
}

void Echo(const NetworkEvent& e)
{
    // Message type 2 is text and is answered as text; everything else goes back as binary.
    // Connects and disconnects need no answer.
    if (e.type == NetworkEvent_Data) Network_SendRaw(e.id, e.bytes, e.size, e.messageType == 2 ? 2 : 1);
}

TEST(WebSocketInterop, PythonClientAgainstEngineServer)
{
    if (!HavePythonWebSockets()) GTEST_SKIP() << "python3-websockets is not installed";
    Network_SetEventPoster(Echo);
    // Port 0 takes a free port, read back below through Network_ServerPort. The last argument
    // keeps the engine's own greeting off, which a plain WebSocket client would not answer.
    int server = Network_CreateServer(6, 0, 4, true);
    ASSERT_GE(server, 0);
    std::atomic<bool> stop{false};
    // The server moves only when a pass runs, and this thread is about to block on the script's
    // output, so the passes need a thread of their own.
    std::thread pass([&] {
        while (!stop) {
            Network_ProcessAt(Timing_Time());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::string script = WriteScript(kClient);
    FILE* client = popen(("/usr/bin/python3 " + script + " " + std::to_string(Network_ServerPort(server))).c_str(), "r");
    char line[256] = {};
    // A failed popen leaves this false and the status -1, and the cleanup below still runs.
    bool read = client && std::fgets(line, sizeof line, client);
    int status = client ? pclose(client) : -1;
    stop = true;
    // The thread must be joined before the shutdown and before any ASSERT: an early return with
    // the thread still running would end the whole program in its destructor.
    pass.join();
    Network_Shutdown();
    Network_SetEventPoster(nullptr);
    std::remove(script.c_str());
    ASSERT_TRUE(read);
    EXPECT_STREQ(line, "OK\n");
    EXPECT_EQ(status, 0);
}

// Invalid UTF-8 in a text frame, sent by the peer library's low-level
// writer: the engine closes with 1007 as the server and as the client, and
// the library sees that code.
const char* kBadTextClient = R"(
import asyncio, sys, websockets
from websockets.frames import Opcode
async def main(port):
    async with websockets.connect("ws://127.0.0.1:%d/" % port) as ws:
        await ws.write_frame(True, Opcode.TEXT, b"\xc3\x28")
        await ws.wait_closed()
        print("CODE %d" % ws.close_code, flush=True)
asyncio.run(asyncio.wait_for(main(int(sys.argv[1])), 15))
)";

// The byte f0 opens a four-byte sequence, but 28 is no continuation byte, so the text is invalid
// after a good start. The script prints twice: the port at once, and the close code after its
// handler has seen the connection end.
const char* kBadTextServer = R"(
import asyncio, websockets
from websockets.frames import Opcode
async def main():
    done = asyncio.Event()
    code = []
    async def handler(ws):
        await ws.write_frame(True, Opcode.TEXT, b"ok \xf0\x28\x8c\x28")
        await ws.wait_closed()
        code.append(ws.close_code)
        done.set()
    async with websockets.serve(handler, "127.0.0.1", 0) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.wait_for(done.wait(), 15)
    print("CODE %d" % code[0], flush=True)
asyncio.run(main())
)";

TEST(WebSocketInterop, InvalidUtf8ClosesWith1007BothWays)
{
    if (!HavePythonWebSockets()) GTEST_SKIP() << "python3-websockets is not installed";
    {
        int server = Network_CreateServer(6, 0, 4, true);
        ASSERT_GE(server, 0);
        std::atomic<bool> stop{false};
        // As in the echo test, passes run on their own thread while this one waits for the script,
        // and they stop before anything is asserted.
        std::thread pass([&] {
            while (!stop) {
                Network_ProcessAt(Timing_Time());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        std::string script = WriteScript(kBadTextClient);
        FILE* client =
            popen(("/usr/bin/python3 " + script + " " + std::to_string(Network_ServerPort(server))).c_str(), "r");
        char line[256] = {};
        bool read = client && std::fgets(line, sizeof line, client);
        if (client) pclose(client);
        stop = true;
        pass.join();
        Network_Shutdown();
        std::remove(script.c_str());
        ASSERT_TRUE(read);
        // In the client's frame, c3 calls for one continuation byte and 28 is not one.
        EXPECT_STREQ(line, "CODE 1007\n");
    }
    {
        // The other direction needs no thread, since the engine's client is driven by the loops
        // below.
        std::string script = WriteScript(kBadTextServer);
        FILE* server = popen(("/usr/bin/python3 " + script).c_str(), "r");
        ASSERT_NE(server, nullptr);
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, server), nullptr);
        WebSocketUrl url;
        ASSERT_TRUE(WebSocket_ParseURL(("ws://127.0.0.1:" + std::string(line, std::strcspn(line, "\n"))).c_str(),
                                       false, &url));
        WebSocketClient* client = WebSocketClient_Create(0, url, "", WebSocketClientLimits{}, 0);
        int state = 0;
        for (int i = 0; i < 5000 && state == 0; ++i) {
            state = WebSocketClient_PollConnect(client, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(state, 1);
        for (int i = 0; i < 5000 && !WebSocketClient_IsClosed(client); ++i) {
            const uint8_t* in;
            size_t length;
            bool text;
            WebSocketClient_BeginPass(client);
            // The broken message must not be delivered in any round, neither whole nor as its
            // valid beginning.
            EXPECT_FALSE(WebSocketClient_Receive(client, &in, &length, &text));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(WebSocketClient_IsClosed(client));
        WebSocketClient_Destroy(client);
        char code[64] = {};
        // The second line comes only once the script's handler is done; this blocks until then, or
        // returns null if the script gave up.
        EXPECT_NE(std::fgets(code, sizeof code, server), nullptr);
        EXPECT_STREQ(code, "CODE 1007\n");
        pclose(server);
        std::remove(script.c_str());
    }
}

}  // namespace
