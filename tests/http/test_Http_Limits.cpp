// What a server cannot do to the client: hold it, flood it, or pass an
// unverified certificate; and one run against a server nobody here wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "http/Http_Client.h"
#include "http/Http_TestSupport.h"
#include "net/peer/Http_Peer.h"

// Most tests here run a local peer whose handler misbehaves in one chosen way, start requests
// through the script builtins and pump frames until the final events are in. Limits and time-outs
// are set through Http_Settings() before the request that they should govern. One handler, chosen
// by path, serves the time-out and size tests, while the certificate and redirect tests bring
// their own handlers and TLS peers. The last test talks to a child process instead, which it has
// to start, find the port of and stop itself.
extern char** environ;

namespace {

void Limits(const HttpPeerRequest& request, HttpPeerConn& conn)
{
    if (request.target == "/silent") {
        conn.Hold();
    } else if (request.target == "/stall") {
        // Promises 100 bytes and sends 4, so the client has a valid status and part of a body when
        // the transfer stalls.
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nsome");
        conn.Hold();
    } else if (request.target == "/flood") {
        conn.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string chunk(4096, 'f');
        // Up to 64 chunks of 4096 bytes make 262144, well over the cap of 100000 used below. With
        // no Content-Length the client can notice only by counting. The loop ends early once Send
        // fails because the client has hung up.
        for (int i = 0; i < 64 && conn.Send(chunk); ++i) {
        }
    } else if (request.target == "/claims") {
        // The claimed length is above both the cap and the largest signed 32-bit value,
        // 2147483647, while just three bytes are sent.
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\nabc");
    } else {
        conn.Reply(200, "fine");
    }
}

class HttpLimits : public HttpFixture {};

TEST_F(HttpLimits, ASilentOrStalledServerEndsOnTheLowSpeedTimeOut)
{
    HttpPeer peer(Limits);
    // 150 ms keeps the stall far below the 5 s after which Pump itself gives up.
    Http_Settings().lowSpeedTimeMs = 150;
    CallReal("http_get", {Str(peer.Url("/silent"))});
    CallReal("http_get", {Str(peer.Url("/stall"))});
    // The peer holds both connections open until it is released: only the
    // client's low-speed time-out can end them.
    ASSERT_TRUE(PumpFinals(2));
    for (const HttpEvent& e : Finals()) {
        SCOPED_TRACE(e.Get("url"));
        EXPECT_EQ(e.Get("status"), "-1");  // also when part of the body came
        // The silent server sent no reply: the status keeps its start value.
        EXPECT_EQ(e.Get("http_status"), "200");
    }
    // Comes after the checks, so that the peer's release cannot be what ended the requests.
    peer.Release();
}

TEST_F(HttpLimits, BodiesOverTheCapStop)
{
    HttpPeer peer(Limits);
    Http_Settings().maxBodyBytes = 100000;
    CallReal("http_get", {Str(peer.Url("/flood"))});
    CallReal("http_get", {Str(peer.Url("/claims"))});
    CallReal("http_get", {Str(peer.Url("/fine"))});
    ASSERT_TRUE(PumpFinals(3));
    for (const HttpEvent& e : Finals()) {
        SCOPED_TRACE(e.Get("url"));
        // The small reply runs next to the two oversized ones and must still succeed: the cap
        // counts for each request and not for their sum.
        EXPECT_EQ(e.Get("status"), e.Get("url").ends_with("/fine") ? "0" : "-1");
        EXPECT_LE(e.entries.at("result").size(), 100000u);
    }
}

TEST_F(HttpLimits, PeersAreVerified)
{
    HttpPeer peer([](const HttpPeerRequest& request, HttpPeerConn& conn) {
        conn.Reply(200, R"({"Type":"GotAccount","lobbyPort":1})");
        (void)request;
    },
                  true);
    struct Case {
        std::string ca;
        const char* status;
    };
    // The server stays the same and only the CA file the client trusts changes, so a different
    // outcome can come from nothing but the certificate check.
    const Case cases[] = {{HttpPeer_Ca().caFile, "0"}, {HttpPeer_Ca().otherFile, "-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ca);
        Events().clear();
        Http_Settings().caFile = c.ca;
        const int32_t map = HeaderMap({{"Host", "localhost"}, {"Content-Type", "application/json"}});
        CallReal("http_request", {Str(peer.Url("/login")), Str("POST"), Real(map), Str(R"({"E":"a","P":"b"})")});
        ASSERT_TRUE(PumpFinals(1));
        EXPECT_EQ(Finals()[0].Get("status"), c.status);
    }
    // Two requests were started but the peer read one. With the wrong CA the client stops in the
    // handshake, before the login body is sent.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

// A POST over https redirected (307, which resends the body) to http: not
// followed, so the body never goes out in clear; the request fails. A
// redirect that stays on https is followed.
TEST_F(HttpLimits, HttpsNeverFollowsARedirectToHttp)
{
    HttpPeer plain([](const HttpPeerRequest&, HttpPeerConn& conn) { conn.Reply(200, "in clear"); });
    // The address is taken as a string and captured by value, so the secure peer's handler does
    // not reach into the other peer object.
    const std::string clear = plain.Url("/login");
    HttpPeer secure(
        [clear](const HttpPeerRequest& request, HttpPeerConn& conn) {
            if (request.target == "/login") return (void)conn.Reply(307, "", {"Location: " + clear});
            if (request.target == "/stay") return (void)conn.Reply(307, "", {"Location: /there"});
            conn.Reply(200, "still secure");
        },
        true);
    Http_Settings().caFile = HttpPeer_Ca().caFile;
    const int32_t map = HeaderMap({{"Content-Type", "application/json"}});
    CallReal("http_request", {Str(secure.Url("/login")), Str("POST"), Real(map), Str(R"({"E":"a","P":"secret"})")});
    ASSERT_TRUE(PumpFinals(1));
    EXPECT_NE(Finals()[0].Get("http_status"), "200");
    EXPECT_NE(Finals()[0].Get("result"), "in clear");
    // This is the decisive check: an event could report a failure even after the body had gone
    // out, but the plain peer would then have recorded a request.
    EXPECT_TRUE(plain.Requests().empty());
    Events().clear();
    const int32_t again = HeaderMap({{"Content-Type", "application/json"}});
    CallReal("http_request", {Str(secure.Url("/stay")), Str("POST"), Real(again), Str("{}")});
    ASSERT_TRUE(PumpFinals(1));
    EXPECT_EQ(Finals()[0].Get("status"), "0");
    EXPECT_EQ(Finals()[0].Get("result"), "still secure");
}

// python3's http.server over a temporary folder, when python3 is there.
TEST_F(HttpLimits, AnOutsideServerServesAFileAndA404)
{
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the server starts. Its 11 bytes are the Content-Length expected below.
    std::ofstream(m_save + "hello.txt") << "from a file";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, the unused read end is closed
    // and standard error is dropped, which keeps the server's request log out of the test output.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string dir = m_save;
    // Port 0 lets the system pick a free port, which is then known only from the banner; -u stops
    // Python from buffering that banner in the pipe. The list must end in a null pointer.
    const char* argv[] = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                          dir.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end. While it stayed open, read would not report end of
    // file if the child died early, and the banner loop would block.
    close(out[1]);
    // "Serving HTTP on 127.0.0.1 port N (...)"
    std::string banner;
    char c;
    while (banner.find(") ...") == std::string::npos && banner.size() < 512 && read(out[0], &c, 1) == 1) banner += c;
    const size_t at = banner.find("port ");
    // The number begins five characters after the start of "port ", and atoi stops at the space
    // behind it. Port 0 stands for a banner that was not understood.
    int port = at == std::string::npos ? 0 : std::atoi(banner.c_str() + at + 5);
    if (port > 0) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        CallReal("http_get", {Str(base + "/hello.txt")});
        CallReal("http_get", {Str(base + "/nothing.txt")});
        // The result is not asserted here because a failing ASSERT returns at once and would leave
        // the child running. The assertions wait until it has been killed and collected.
        PumpFinals(2);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    ASSERT_GT(port, 0) << banner;
    ASSERT_EQ(Finals().size(), 2u);
    for (const HttpEvent& e : Finals()) {
        if (e.Get("url").ends_with("/hello.txt")) {
            EXPECT_EQ(e.Get("http_status"), "200");
            EXPECT_EQ(e.Get("result"), "from a file");
            EXPECT_EQ(e.headers.at("Content-Length"), "11");
        } else {
            EXPECT_EQ(e.Get("http_status"), "404");
            EXPECT_EQ(e.Get("status"), "0");  // http.server sends an error page
        }
    }
}

}  // namespace
