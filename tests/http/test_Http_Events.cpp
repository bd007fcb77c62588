// The event maps of finished requests, progress while a body arrives, and
// the worker table's queue, against the local peer.
#include <gtest/gtest.h>

#include <thread>

#include "file/Async_Request.h"
#include "http/Http_Client.h"
#include "http/Http_TestSupport.h"
#include "net/peer/Http_Peer.h"

namespace {

// A reply per path: the status table and the shapes of body the client
// must take apart.
void Routes(const HttpPeerRequest& request, HttpPeerConn& conn)
{
    const std::string& path = request.target;
    if (path == "/ok") {
        // The same header name goes out twice with different values, so the test can tell which of
        // the two the client keeps in its header map.
        conn.Reply(200, "hello", {"X-Twice: first", "X-Twice: second"});
    } else if (path == "/empty") {
        conn.Reply(204, "");
    } else if (path == "/missing") {
        conn.Reply(404, "not here");
    } else if (path == "/nul") {
        // The length is passed explicitly because building the string from the literal alone would
        // stop at the zero byte and send two bytes, not five.
        conn.Reply(200, std::string("ab\0cd", 5));
    } else if (path == "/chunked") {
        // Each chunk is a hex size line followed by its data: 4 bytes "chun", 3 bytes "ked", then
        // size 0 to end the body. The client has to join them into "chunked" with no size line
        // left in the text.
        conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                  "4\r\nchun\r\n3\r\nked\r\n0\r\n\r\n");
    } else if (path == "/big") {
        std::string body(200 * 1024, 'x');
        // The last byte differs from the other 204799, so a body cut short or padded to the right
        // size still fails the check.
        body.back() = 'y';
        conn.Reply(200, body);
    } else if (path == "/bigchunked") {
        std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        conn.Send(head);
        const std::string chunk(40000, 'z');
        // Five chunks of 40000 bytes, each under the size line "9c40", add up to the 200000
        // characters the test compares against.
        for (int i = 0; i < 5; ++i) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            conn.Send(size + chunk + "\r\n");
        }
        conn.Send("0\r\n\r\n");
    } else if (path == "/moved") {
        conn.Reply(301, "gone", {"Location: /ok"});
    } else if (path == "/tofile") {
        conn.Reply(301, "", {"Location: file:///etc/passwd"});
    } else if (path == "/slow") {
        // The headers leave before the hold, so the client knows a length of 10 while it has no
        // body byte yet. That is the window the progress test looks into.
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
        conn.Hold();
        conn.Send("0123456789");
    } else if (path == "/held") {
        conn.Hold();
        conn.Reply(200, request.method + " " + path);
    } else {
        // Paths not named above are held until Release. The queue test's /q0 to /q9 and the /h1
        // and /h3 requests rely on this to keep their workers busy.
        conn.Hold();
        conn.Reply(200, path);
    }
}

class HttpEvents : public HttpFixture {};

TEST_F(HttpEvents, FinalMapsFollowTheReply)
{
    HttpPeer peer(Routes);
    struct Case {
        const char* path;
        const char* status;
        const char* httpStatus;
        std::string result;
    };
    const Case cases[] = {
        {"/ok", "0", "200", "hello"},
        {"/empty", "-1", "204", ""},
        {"/missing", "0", "404", "not here"},
        {"/nul", "0", "200", "ab"},  // the text ends at the zero byte
        {"/chunked", "0", "200", "chunked"},
        {"/moved", "0", "200", "hello"},  // followed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case starts with an empty event list, so Finals()[0] below belongs to this request
        // and not to the previous one.
        Events().clear();
        const double id = CallReal("http_get", {Str(peer.Url(c.path))});
        ASSERT_GE(id, 0);
        ASSERT_TRUE(PumpFinals(1));
        const HttpEvent e = Finals()[0];
        EXPECT_EQ(e.kind, 62);
        // The builtin returns a double, and the cast to int is needed before the text compare:
        // std::to_string on a double of 3 gives "3.000000", not "3".
        EXPECT_EQ(e.Get("id"), std::to_string(int(id)));
        // This holds for /moved too: the map reports the URL that was asked for, not the one the
        // redirect led to.
        EXPECT_EQ(e.Get("url"), peer.Url(c.path));
        EXPECT_EQ(e.Get("status"), c.status);
        EXPECT_EQ(e.Get("http_status"), c.httpStatus);
        EXPECT_EQ(e.Get("result"), c.result);
        // The headers lived while the event ran and are gone after it.
        EXPECT_EQ(e.headers.count("Connection"), 1u);
        EXPECT_TRUE(MapEntries(std::stoi(e.Get("response_headers"))).empty());
    }
    // A repeated header keeps its first value.
    EXPECT_EQ(Finals().size(), 1u);
    Events().clear();
    CallReal("http_get", {Str(peer.Url("/ok"))});
    ASSERT_TRUE(PumpFinals(1));
    EXPECT_EQ(Finals()[0].headers.at("X-Twice"), "first");
}

TEST_F(HttpEvents, LargeBodiesArriveWhole)
{
    HttpPeer peer(Routes);
    CallReal("http_get", {Str(peer.Url("/big"))});
    CallReal("http_get", {Str(peer.Url("/bigchunked"))});
    ASSERT_TRUE(PumpFinals(2));
    // The two downloads run side by side and may finish in either order, so the expectation is
    // picked by URL. The suffix "/big" does not match "/bigchunked".
    for (const HttpEvent& e : Finals()) {
        SCOPED_TRACE(e.Get("url"));
        EXPECT_EQ(e.Get("status"), "0");
        const std::string& result = e.entries.at("result");
        if (e.Get("url").ends_with("/big")) {
            EXPECT_EQ(result.size(), 200u * 1024);
            EXPECT_EQ(result.back(), 'y');
        } else {
            EXPECT_EQ(result, std::string(200000, 'z'));
        }
    }
}

TEST_F(HttpEvents, OnlyLowerCaseSchemesStartRequests)
{
    HttpPeer peer(Routes);
    // The counter is read before sixteen refused calls, four URLs through four builtins. Finding
    // it unchanged afterwards shows that a refused URL uses up no request id.
    const int32_t before = *Async_RequestIdCounter();
    const std::string port = std::to_string(peer.Port());
    for (const std::string& url : {"HTTP://127.0.0.1:" + port + "/ok", "Https://127.0.0.1:" + port + "/ok",
                                  "ftp://127.0.0.1:" + port + "/ok", "127.0.0.1:" + port + "/ok"}) {
        EXPECT_EQ(CallReal("http_get", {Str(url)}), -1) << url;
        EXPECT_EQ(CallReal("http_post_string", {Str(url), Str("x")}), -1) << url;
        EXPECT_EQ(CallReal("http_get_file", {Str(url), Str("f.txt")}), -1) << url;
        EXPECT_EQ(CallReal("http_request", {Str(url), Str("GET"), Real(-1), Str("")}), -1) << url;
    }
    // An event that should not exist can only be ruled out after some frames have had the chance
    // to deliver it, so the check does not follow the calls directly.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(*Async_RequestIdCounter(), before);
    EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(HttpEvents, ProgressMapsCarryTheStatusEveryFrame)
{
    HttpPeer peer(Routes);
    const double id = CallReal("http_get", {Str(peer.Url("/slow"))});
    // Once the peer reports the held connection, its handler has already sent the headers. Pumping
    // can then yield several progress maps without racing against the body.
    ASSERT_TRUE(peer.WaitHeld(1, 5000));
    // The headers are in and the body is held: frames with no new byte still
    // give a progress map each.
    ASSERT_TRUE(Pump([&] { return Events().size() >= 3; }));
    // This loop has to run before Release. While the body is held, status is "1" and http_status
    // is absent, which is also why HttpEvent::Final counts none of these maps.
    for (const HttpEvent& e : Events()) {
        EXPECT_EQ(e.kind, 62);
        EXPECT_EQ(e.Get("id"), std::to_string(int(id)));
        EXPECT_EQ(e.Get("status"), "1");
        EXPECT_EQ(e.entries.count("http_status"), 0u);
        EXPECT_EQ(e.Get("contentLength"), "10");
        EXPECT_EQ(e.Get("sizeDownloaded"), "0");
        EXPECT_EQ(e.Get("url"), peer.Url("/slow"));
    }
    peer.Release();
    ASSERT_TRUE(PumpFinals(1));
    EXPECT_EQ(Finals()[0].Get("result"), "0123456789");
}

TEST_F(HttpEvents, NinthRequestWaitsForTheFirstSlotFreed)
{
    HttpPeer peer(Routes);
    std::vector<double> ids;
    // The remainder spreads three kinds of request over the ten: 0, 3, 6 and 9 are GETs, 1, 4 and
    // 7 are posts, 2, 5 and 8 are full requests. The two left waiting, 8 and 9, are therefore of
    // different kinds and have different waiting states.
    for (int i = 0; i < 10; ++i) {
        const std::string path = "/q" + std::to_string(i);
        if (i % 3 == 0) {
            ids.push_back(CallReal("http_get", {Str(peer.Url(path))}));
        } else if (i % 3 == 1) {
            ids.push_back(CallReal("http_post_string", {Str(peer.Url(path)), Str("b")}));
        } else {
            ids.push_back(CallReal("http_request", {Str(peer.Url(path)), Str("GET"), Real(-1), Str("")}));
        }
    }
    EXPECT_EQ(Http_RunningCount(), 8);
    // Walks the pending list under HttpMutex and copies the state out. A request that has left the
    // list gives -1, which the checks below treat as no longer waiting.
    auto stateOf = [](double id) {
        std::lock_guard<std::recursive_mutex> lock(HttpMutex());
        for (HTTP_REQ_CONTEXT* r = Async_PendingHead(); r; r = r->next)
            if (r->id == int32_t(id)) return r->state.load();
        return -1;
    };
    // Requests 8 (a full request) and 9 (a GET) wait, each in its kind's state.
    EXPECT_EQ(stateOf(ids[8]), HTTP_STATE_WAIT_REQUEST);
    EXPECT_EQ(stateOf(ids[9]), HTTP_STATE_WAIT_GET);
    ASSERT_TRUE(peer.WaitHeld(8, 5000));
    // No second Release follows, so this one must also let requests 8 and 9 through when they
    // reach the peer later.
    peer.Release();
    // The oldest waiting request starts in the frame that reaps the first
    // worker, and never after the newer one.
    bool firstReapSeen = false;
    ASSERT_TRUE(Pump([&] {
        const int32_t eighth = stateOf(ids[8]), ninth = stateOf(ids[9]);
        // Fails when request 8 still waits although 9 has left its waiting state. The check sits
        // inside the pump's condition so that it is repeated as frames go by, not just made at the
        // end.
        EXPECT_FALSE(eighth == HTTP_STATE_WAIT_REQUEST && ninth != HTTP_STATE_WAIT_GET);
        if (!firstReapSeen && !Finals().empty()) {
            firstReapSeen = true;
            EXPECT_NE(eighth, HTTP_STATE_WAIT_REQUEST);
        }
        return Finals().size() >= 10;
    }));
    EXPECT_EQ(peer.Requests().size(), 10u);
    for (const HttpEvent& e : Finals()) EXPECT_EQ(e.Get("status"), "0") << e.Get("url");
}

TEST_F(HttpEvents, TwoFinishedInOneFrameGoNewestFirst)
{
    HttpPeer peer(Routes);
    // Slots 0 and 2 finish, 1 and 3 are held. (The reaper looks at the
    // entry it moves into a freed slot only in the next frame, so two
    // neighbours would end in two frames.)
    const double first = CallReal("http_get", {Str(peer.Url("/ok"))});
    CallReal("http_get", {Str(peer.Url("/h1"))});
    const double second = CallReal("http_get", {Str(peer.Url("/missing"))});
    CallReal("http_get", {Str(peer.Url("/h3"))});
    ASSERT_TRUE(peer.WaitHeld(2, 5000));
    // Looks only at the workers' done flags and calls no Frame, because a frame would reap
    // whichever request finished first and split the pair over two frames. A request not found in
    // the list does not hold up the result.
    auto allDone = [&] {
        std::lock_guard<std::recursive_mutex> lock(HttpMutex());
        for (HTTP_REQ_CONTEXT* r = Async_PendingHead(); r; r = r->next)
            if (auto* http = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(r))
                if ((r->id == int32_t(first) || r->id == int32_t(second)) && !http->done) return false;
        return true;
    };
    // Bounds the polling in case a worker never finishes; the count after the single frame then
    // fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Exactly one frame runs, so both final events must come from the same pass. The request in
    // slot 2 is reported before the one in slot 0.
    Frame();
    ASSERT_EQ(Finals().size(), 2u);
    EXPECT_EQ(Finals()[0].Get("id"), std::to_string(int(second)));
    EXPECT_EQ(Finals()[1].Get("id"), std::to_string(int(first)));
    // The two held requests are let go and pumped to their end while the peer still exists. The
    // count of 4 includes the two events already seen.
    peer.Release();
    ASSERT_TRUE(PumpFinals(4));
}

TEST_F(HttpEvents, FailuresEndWithOneEventAndNoStatus)
{
    // A port nobody listens on.
    int port;
    {
        // The peer lives just long enough to be given a port. Leaving the block destroys it, so
        // the connection below meets a port with no listener.
        HttpPeer closed([](const HttpPeerRequest&, HttpPeerConn&) {});
        port = closed.Port();
    }
    Http_InUse() = true;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    CallReal("http_get", {Str(url)});
    ASSERT_TRUE(PumpFinals(1));
    HttpEvent e = Finals()[0];
    EXPECT_EQ(e.Get("status"), "-1");
    EXPECT_EQ(e.Get("http_status"), "200");  // no reply was read: the start value
    EXPECT_EQ(e.Get("result"), "");
    EXPECT_TRUE(e.headers.empty());
    EXPECT_NE(Console().find("HttpError:InternetConnect: "), std::string::npos) << Console();

    // A redirect to a file is not followed.
    HttpPeer peer(Routes);
    Events().clear();
    CallReal("http_get", {Str(peer.Url("/tofile"))});
    ASSERT_TRUE(PumpFinals(1));
    e = Finals()[0];
    EXPECT_EQ(e.Get("status"), "-1");
    // Here a reply was read, so its own 301 is reported, unlike the start value 200 of the failed
    // connection above.
    EXPECT_EQ(e.Get("http_status"), "301");
    EXPECT_EQ(e.Get("result"), "");
}

TEST_F(HttpEvents, AThreadThatCannotStartStillEndsItsRequest)
{
    HttpPeer peer(Routes);
    Http_Settings().refuseThread = true;
    const double id = CallReal("http_get", {Str(peer.Url("/ok"))});
    // The call still hands out an id, so the script must get a final event for it. The failure is
    // written to the console during the call, before a frame has run.
    EXPECT_GE(id, 0);
    EXPECT_NE(Console().find("Create Http Thread: "), std::string::npos);
    ASSERT_TRUE(PumpFinals(1));
    EXPECT_EQ(Finals()[0].Get("id"), std::to_string(int(id)));
    EXPECT_EQ(Finals()[0].Get("status"), "-1");
    // The value is 0 here, not the 200 that a request reports when its worker ran but read no
    // reply.
    EXPECT_EQ(Finals()[0].Get("http_status"), "0");
    // The slot is given back as well; one left taken would lower the number of requests that can
    // run at once.
    EXPECT_EQ(Http_RunningCount(), 0);
}

TEST_F(HttpEvents, NoSessionMakesNoRequestAndTakesNoId)
{
    HttpPeer peer(Routes);
    Http_Shutdown();  // a session opened by an earlier request would stay
    Http_Settings().refuseSession = true;
    const int32_t before = *Async_RequestIdCounter();
    EXPECT_EQ(CallReal("http_get", {Str(peer.Url("/ok"))}), -1);
    EXPECT_EQ(*Async_RequestIdCounter(), before);
    EXPECT_NE(Console().find("InternetOpen: "), std::string::npos);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Events().empty());
}

}  // namespace
