// Sprites filled from http URLs: sprite_add, sprite_replace and
// sprite_add_ext against python3's http.server over the game folder, their
// Image Loaded maps, and the extension table's sprite slots.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "extension/Runner_Interface.h"
#include "extension/VXExtension_Api.h"
#include "file/Async_Request.h"
#include "http/Http_Builtins.h"
#include "http/Http_Client.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "sprite/Image_Files.h"
#include "sprite/Sprite_Fixture.h"
#include "sprite/TextureLoadManager.h"

// Runs real downloads from a child web server on the loopback address and checks what reaches the
// sprites and the script events. A test requests a URL, sees that the sprite slot exists but is
// still empty, then pumps frames until the expected events arrive. Each event's map is copied into
// a LoadedEvent, so it can be examined after the hand-out. The server has to be up before a URL is
// built from its port, and a test is skipped when it did not start.
extern char** environ;

namespace {

// A copy of one event's map. A key the map lacks leaves its field at 0 or empty, so keys is what
// shows which ones were present.
struct LoadedEvent {
    std::vector<std::string> keys;  // in the map's own order
    std::string filename;
    double id = 0, httpStatus = 0, status = 0;
};
// Set only while Loaded hands events out: the callback there captures nothing and finds its list
// through this pointer.
std::vector<LoadedEvent>* g_loaded = nullptr;

std::string KeyText(const RValue& v) { return v.Kind() == VALUE_STRING ? RValue_StringText(&v) : "?"; }

std::vector<std::string> Keys(const CDS_Map* map)
{
    std::vector<std::string> keys;
    map->ForEach([&](const DsMapEntry& e) { keys.push_back(KeyText(e.key)); });
    return keys;
}

// python3 -m http.server on a free loopback port over a folder.
class LocalServer {
public:
    // Starts the server and waits for its banner to learn the port. On any failure the port stays
    // 0, Up answers false and the tests skip.
    explicit LocalServer(const std::string& folder)
    {
        if (access("/usr/bin/python3", X_OK) != 0) return;
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe, which carries the banner. Its standard
        // error, where http.server logs requests, is thrown away so that it does not mix with the
        // test output.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Port 0 lets the system pick a free port, so parallel runs do not collide. -u turns off
        // Python's output buffering; otherwise the banner could sit in the child and the read
        // below would wait for it.
        const char* argv[] = {"python3",     "-u",        "-m",          "http.server", "0",
                              "--bind",      "127.0.0.1", "--directory", folder.c_str(), nullptr};
        if (posix_spawn(&m_pid, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its copy of the write end: if the child dies early, the read then
        // sees the end of the pipe instead of blocking.
        close(out[1]);
        // "Serving HTTP on 127.0.0.1 port N (...) ..."
        std::string banner;
        char c;
        while (m_pid > 0 && banner.find(") ...") == std::string::npos && banner.size() < 512 &&
               read(out[0], &c, 1) == 1)
            banner += c;
        // Kept open: the server may still write the line's end, and a
        // closed pipe would end it.
        m_out = out[0];
        const size_t at = banner.find("port ");
        // "port " is five characters long, and atoi stops at the space after the number: "port
        // 8123 (" gives 8123.
        if (at != std::string::npos) m_port = std::atoi(banner.c_str() + at + 5);
    }
    ~LocalServer()
    {
        // The child is waited for after the signal, so no zombie is left, and the pipe is closed
        // only once the server has gone.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    bool Up() const { return m_port > 0; }
    // The path must bring its own leading slash.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    int m_out = -1;
};

// Frame i of a strip of `frames` frames of 2 x 2 opaque pixels, red 40 i.
std::vector<uint8_t> StripPixels(int frames)
{
    std::vector<uint8_t> rgba(size_t(frames) * 2 * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < frames * 2; ++x) {
            // Rows run across the whole strip, so x / 2 is the frame. With 4 frames, x = 5 and y =
            // 1 is pixel 13, at byte 52, in frame 2 with red 80.
            uint8_t* p = &rgba[size_t(y * frames * 2 + x) * 4];
            p[0] = uint8_t(40 * (x / 2));
            p[3] = 255;
        }
    return rgba;
}

class SpriteDownloadTest : public SpriteTest {
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        Sprite_InstallLoadHooks();
        Http_Init();
        // Exempts all hosts from proxying, so a proxy configured on the machine does not come
        // between the tests and the loopback server.
        Http_Settings().noProxy = "*";
        Function_Clear();
        Http_RegisterBuiltins();  // the extension table's HTTP slots
        // 8 x 2 pixels: cut into 4 frames each is 2 wide, cut into 2 frames each is 4 wide. The
        // tests tell the requested frame count by that width.
        WriteFileBytes(m_folder + "strip.png", MakePNG_RGBA(8, 2, StripPixels(4)));
        WriteFileBytes(m_folder + "notes.txt", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'});
    }
    void TearDown() override
    {
        // Downloads are stopped first; only then are the settings reset and the events still
        // queued drained, so that none of them reaches the next test.
        Http_Shutdown();
        Http_Settings() = HttpSettings{};
        Loaded();
        Function_Clear();
        RunnerInterface_SetHttpHooks(RunnerHttpHooks{});
        TextureLoad_SetSpriteLoadHooks(SpriteLoadHooks{});
        SpriteTest::TearDown();
    }
    // Runs frames (downloads reaped, sprite loads stepped, events handed
    // out) until `count` Image Loaded events have come or 5 s have passed.
    std::vector<LoadedEvent> WaitForLoaded(size_t count)
    {
        // The count is a minimum: one pass may bring several events, so callers check the exact
        // size. At the deadline the list comes back short and that check fails instead of the test
        // hanging.
        std::vector<LoadedEvent> events;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
            // Downloads are reaped first, then the load manager steps, then events are handed out,
            // so an event posted by either step can be collected in the same pass. The manager may
            // not exist, hence the null check.
            Http_ReapThreads();
            if (TextureLoadManager* m = TextureLoadManager_Get()) m->Update();
            for (LoadedEvent& e : Loaded()) events.push_back(e);
            usleep(2000);
        }
        return events;
    }
    static std::vector<LoadedEvent> Loaded()
    {
        std::vector<LoadedEvent> events;
        g_loaded = &events;
        // Events of other kinds are handed out too and dropped here. The values are copied inside
        // the callback, so nothing later depends on the map still existing.
        Async_HandOut([](int32_t kind, int32_t index) {
            CDS_Map* map = DsMap_GetByIndex(index);
            if (kind != 60 || !map) return;
            LoadedEvent e;
            e.keys = Keys(map);
            map->ForEach([&](const DsMapEntry& entry) {
                const std::string key = KeyText(entry.key);
                if (key == "filename") e.filename = KeyText(entry.value);
                if (key == "id") e.id = RValue_ToReal(&entry.value);
                if (key == "http_status") e.httpStatus = RValue_ToReal(&entry.value);
                if (key == "status") e.status = RValue_ToReal(&entry.value);
            });
            g_loaded->push_back(e);
        });
        g_loaded = nullptr;
        return events;
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts the
    // shutdown of the downloads.
    JobManager_ForTest m_jobs;
};

}  // namespace

TEST_F(SpriteDownloadTest, SpriteAddAndReplaceFillTheSpriteWhenTheDownloadEnds)
{
    LocalServer server(m_folder);
    if (!server.Up()) GTEST_SKIP() << "no python3 http.server";
    const int32_t added = Sprite_AddFile(server.Url("/strip.png").c_str(), 4, false, false, false, 1, 1);
    ASSERT_EQ(added, 0);
    // At once: an empty sprite whose name is in the map.
    EXPECT_EQ(Sprite_Data(added)->frameCount, 0);
    EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
    std::vector<LoadedEvent> events = WaitForLoaded(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].filename, server.Url("/strip.png"));
    EXPECT_EQ(events[0].id, 0);
    EXPECT_EQ(events[0].httpStatus, 200);
    EXPECT_EQ(events[0].status, 0);
    // The map's keys in the order a map made by adding them in the event's
    // order keeps ("filename", "id", "http_status", "status").
    const int32_t reference = CreateDsMap(4, "filename", 0.0, "x", "id", 0.0, nullptr, "http_status", 0.0, nullptr,
                                          "status", 0.0, nullptr);
    EXPECT_EQ(events[0].keys, Keys(DsMap_GetByIndex(reference)));
    const CSprite* s = Sprite_Data(added);
    ASSERT_EQ(s->frameCount, 4);
    EXPECT_EQ(s->width, 2);
    EXPECT_EQ(s->xorigin, 1);
    EXPECT_EQ(s->index, 0);

    // A 404 still posts the event (http.server sends a page: status 0) and
    // leaves the sprite empty; bytes that are no image leave it empty too.
    const int32_t missing = Sprite_AddFile(server.Url("/none.png").c_str(), 1, false, false, false, 0, 0);
    const int32_t text = Sprite_AddFile(server.Url("/notes.txt").c_str(), 1, false, false, false, 0, 0);
    events = WaitForLoaded(2);
    ASSERT_EQ(events.size(), 2u);
    // The two downloads may end in either order, so the expected status is chosen by the sprite id
    // in the event.
    for (const LoadedEvent& e : events) {
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.httpStatus, e.id == missing ? 404 : 200);
    }
    EXPECT_EQ(Sprite_Data(missing)->frameCount, 0);
    EXPECT_EQ(Sprite_Data(text)->frameCount, 0);

    // sprite_replace answers false at once and fills the slot later.
    EXPECT_FALSE(Sprite_Replace(missing, server.Url("/strip.png").c_str(), 2, false, false, false, 0, 0));
    EXPECT_EQ(Sprite_Data(missing)->frameCount, 0);
    events = WaitForLoaded(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, missing);
    EXPECT_EQ(Sprite_Data(missing)->frameCount, 2);
    EXPECT_EQ(Sprite_Data(missing)->width, 4);

    // A server that is gone: no bytes, status -1.
    const int32_t refused = Sprite_AddFile("http://127.0.0.1:1/strip.png", 1, false, false, false, 0, 0);
    ASSERT_GE(refused, 0);
    events = WaitForLoaded(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, -1);
    EXPECT_EQ(Sprite_Data(refused)->frameCount, 0);
}

TEST_F(SpriteDownloadTest, SpriteAddExtDownloadsAndDecodesOnTheLoadManager)
{
    LocalServer server(m_folder);
    if (!server.Up()) GTEST_SKIP() << "no python3 http.server";
    const int32_t index = Sprite_AddExt(server.Url("/strip.png").c_str(), 4, 0, 0, false);
    ASSERT_EQ(index, 0);
    const int32_t missing = Sprite_AddExt(server.Url("/none.png").c_str(), 1, 0, 0, false);
    ASSERT_EQ(missing, 1);
    std::vector<LoadedEvent> events = WaitForLoaded(2);
    ASSERT_EQ(events.size(), 2u);
    // Here too the order of arrival is open. Unlike sprite_add above, which reports status 0 for a
    // 404, this path treats it as a failed load.
    for (const LoadedEvent& e : events) {
        if (e.id == index) {
            EXPECT_EQ(e.status, 0);
            EXPECT_EQ(e.httpStatus, 200);
        } else {
            // The download failed: -4 with the server's status.
            EXPECT_EQ(e.status, -4);
            EXPECT_EQ(e.httpStatus, 404);
        }
    }
    EXPECT_EQ(Sprite_Data(index)->frameCount, 4);
    EXPECT_EQ(Sprite_Data(missing)->frameCount, 0);
}

TEST_F(SpriteDownloadTest, ExtensionsFillASpriteThroughTheirSlots)
{
    LocalServer server(m_folder);
    if (!server.Up()) GTEST_SKIP() << "no python3 http.server";
    VXRunnerInterface table{};
    RunnerInterface_Fill(&table);
    int32_t index = -1;
    // Reserves an empty sprite, writes its index through the pointer and returns the record that
    // describes how to cut the image. The 1 is the x origin and the 2 the frame count, as the
    // checks below show.
    auto* record = static_cast<SpriteDownloadRecord*>(table.SpriteAddForAsyncLoad(&index, 1, 0, 2, 0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(record->sprite, 0);
    EXPECT_EQ(record->frames, 2);
    EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
    // The record travels with the request as its user data, along with the slot that frees it, so
    // the test neither frees it nor reads it after this call.
    const int32_t id = table.HttpGet(server.Url("/strip.png").c_str(), 99,
                                     reinterpret_cast<void*>(table.SpriteAddAsyncComplete),
                                     reinterpret_cast<void*>(table.SpriteLoadRecordFree), record);
    ASSERT_GE(id, 0);
    const std::vector<LoadedEvent> events = WaitForLoaded(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 0);
    // The frame count comes from the record, not from the file: the strip drawn as four frames is
    // cut into two.
    EXPECT_EQ(Sprite_Data(0)->frameCount, 2);
    EXPECT_EQ(Sprite_Data(0)->xorigin, 1);
}
