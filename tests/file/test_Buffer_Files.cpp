// Buffer files in a scratch save area: whole-file saves and loads, the
// asynchronous jobs and their groups, the events they post and the
// references that keep a loading buffer alive.
#include <unistd.h>

#include <cstring>
#include <map>

#include "File_TestSupport.h"
#include "ds/Buffer_Files.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "host/Console.h"
#include "file/Async_Request.h"
#include "script/IBuffer.h"
#include "script/RefString.h"

namespace {

// These maps stand in for the script maps that carry asynchronous results. They are keyed by the
// handle that the `create` hook hands out, and an entry lives until the `destroy` hook erases it,
// so an empty `g_maps` means that no result map was left behind.
std::map<int32_t, std::map<std::string, double>> g_maps;
// SetUp clears the maps but not this counter, so a handle from an earlier test is not given out
// again in the same run.
int32_t g_nextMap = 0;
// Copies of the posted events in the order they arrived; the tests index into it after checking
// its size.
std::vector<std::map<std::string, double>> g_events;

// The fixture replaces the map service with lambdas over `g_maps`, so a request can run from the
// builtin call to its posted event without a script engine. Requests stay queued until a test
// calls HandOut, which lets a test look at the state before and after that point.
class BufferFilesTest : public FileFixture {
protected:
    // The base fixture runs first, then the buffers of an earlier test are freed so that handle
    // and live-count checks start from an empty table.
    void SetUp() override
    {
        FileFixture::SetUp();
        Buffer_FreeAll();
        Function_Buffer_Init();
        g_maps.clear();
        g_events.clear();
        AsyncMapService& s = Async_MapService();
        s.create = [] {
            // The subscript alone inserts an empty entry, so the map exists even if no value is
            // ever added to it.
            g_maps[g_nextMap];
            return g_nextMap++;
        };
        s.destroy = [](int32_t map) { g_maps.erase(map); };
        s.addReal = [](int32_t map, const char* key, double value) { g_maps[map][key] = value; };
    }
    // The order matters. Pending requests are handed out while the fake map service is still
    // installed, because their events are built through it. Only then are group state and
    // leftovers dropped, the service reset to its default and the buffers freed.
    void TearDown() override
    {
        HandOut();  // no request may outlive the test
        Buffer_AsyncReset();
        Async_ForgetPending();
        Async_MapService() = AsyncMapService{};
        Buffer_FreeAll();
        FileFixture::TearDown();
    }
    static void HandOut()
    {
        Async_HandOut([](int32_t kind, int32_t map) {
            // This has to be a copy: the entry in `g_maps` is erased once the event is over, and
            // the tests read the fields long after that.
            auto event = g_maps[map];
            // The event's kind is stored as one more field, so a test can compare fields and kind
            // in a single map comparison.
            event["kind"] = kind;
            g_events.push_back(event);
        });
    }
    // Calls a builtin whose result is a number. The number is read out before the value goes to
    // Drop.
    double Num(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        const double d = r.AsReal();
        Drop(r);
        return d;
    }
    // A buffer of the kind holding the text's bytes (used size = length).
    double BufferOf(const std::string& bytes, double kind = 1)
    {
        const double b = Num("buffer_create", {Real(double(bytes.size())), Real(kind), Real(1)});
        IBuffer* buffer = Buffer_Get(int32_t(b));
        std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        // The bytes were copied straight into the block, past the buffer's own write path, so the
        // used size has to be raised by hand. Without it the buffer would count as empty, and a
        // save would write nothing.
        buffer->RaiseUsedSize(int64_t(bytes.size()));
        return b;
    }
    static std::string Contents(double b)
    {
        IBuffer* buffer = Buffer_Get(int32_t(b));
        if (!buffer) return "<none>";
        return std::string(reinterpret_cast<const char*>(buffer->Data()), size_t(buffer->UsedSize()));
    }
};

TEST_F(BufferFilesTest, WholeFileSavesAndLoads)
{
    const double b = BufferOf("abcdef");
    Drop(Call("buffer_save", {Real(b), Str("whole.bin")}));
    EXPECT_EQ(ReadFile(m_save + "whole.bin"), "abcdef");
    // Offsets clamp into the used range, sizes cut at its end.
    struct SaveCase {
        // The buffer holds six bytes at offsets 0 to 5. Offset 4 with size 100 leaves two bytes,
        // "ef"; offset -5 becomes 0, giving "ab"; offset 10 becomes 5, the last used byte, giving
        // "f". A size of -1 means everything up to the used end.
        double offset, size;
        const char* bytes;
    } saves[] = {{2, 3, "cde"}, {4, 100, "ef"}, {-5, 2, "ab"}, {10, -1, "f"}, {0, -1, "abcdef"}};
    for (const SaveCase& c : saves) {
        // Every case writes the same file, so a shorter result after a longer one, such as "ef"
        // after "cde", also shows that the old content is replaced and not just overwritten at the
        // front.
        Drop(Call("buffer_save_ext", {Real(b), Str("part.bin"), Real(c.offset), Real(c.size)}));
        EXPECT_EQ(ReadFile(m_save + "part.bin"), c.bytes) << c.offset << " " << c.size;
    }
    // Four bytes are allocated but none are used. The save goes by the used size, so it creates a
    // file of length 0.
    const double empty = Num("buffer_create", {Real(4), Real(0), Real(1)});
    Drop(Call("buffer_save", {Real(empty), Str("empty.bin")}));
    EXPECT_TRUE(Exists(m_save + "empty.bin"));
    EXPECT_EQ(ReadFile(m_save + "empty.bin"), "");

    // buffer_load: a grow buffer of the file's length, position 0; the
    // save area's copy first, else the bundle's.
    WriteFile(m_bundle + "bundled.bin", "from bundle");
    const double loaded = Num("buffer_load", {Str("whole.bin")});
    // A failed load returns -1. Stopping here keeps the checks below from using a null buffer.
    ASSERT_GE(loaded, 0);
    IBuffer* l = Buffer_Get(int32_t(loaded));
    EXPECT_EQ(l->Kind(), BUFFER_GROW);
    EXPECT_EQ(l->Alignment(), 1);
    EXPECT_EQ(l->Size(), 6);
    EXPECT_EQ(l->Position(), 0);
    EXPECT_EQ(Contents(loaded), "abcdef");
    EXPECT_EQ(Contents(Num("buffer_load", {Str("bundled.bin")})), "from bundle");
    WriteFile(m_save + "bundled.bin", "from save");
    EXPECT_EQ(Contents(Num("buffer_load", {Str("bundled.bin")})), "from save");
    // An empty file is a valid load: it gives a buffer of size 0, not the -1 of a file that can't
    // be opened.
    EXPECT_EQ(Buffer_Get(int32_t(Num("buffer_load", {Str("empty.bin")})))->Size(), 0);

    ClearLog();
    // Taken before the failing loads, so the comparison after the loop shows whether one of them
    // left a buffer behind.
    const int32_t capacity = Buffer_CountLive(nullptr, nullptr);
    // Web addresses are treated like any other name that can't be opened: the same -1 and the same
    // log line as for the missing file.
    for (const char* name : {"missing.bin", "http://example.com/x", "https://example.com/x"}) {
        EXPECT_EQ(Num("buffer_load", {Str(name)}), -1) << name;
        EXPECT_NE(Log().find(std::string("ERROR!!! :: Failed to open file: ") + name + " for buffer_load()\n"),
                  std::string::npos);
    }
    EXPECT_EQ(Buffer_CountLive(nullptr, nullptr), capacity);  // no slot taken
}

TEST_F(BufferFilesTest, LoadsIntoEveryKindOfBuffer)
{
    WriteFile(m_save + "src.bin", "0123456789");
    // Each case builds its arguments through a function because the buffer handle is known only
    // once the loop has created the buffer. The expected literals are split after `\0` where a
    // digit follows, since "\0012" would be read as one octal escape and a "2".
    struct Case {
        double kind, size;
        std::vector<RValue> (*args)(double b);
        const char* contents;  // the whole block afterwards
    } cases[] = {
        // buffer_load_partial (2, 3, 0): the file's bytes 2 to 4 at the start.
        {0, 6, [](double b) { return std::vector<RValue>{Real(b), Str("src.bin"), Real(2), Real(3), Real(0)}; },
         "234\0\0\0"},
        // A fixed buffer cuts at its end; a grow buffer grows to fit.
        {0, 6, [](double b) { return std::vector<RValue>{Real(b), Str("src.bin"), Real(0), Real(-1), Real(3)}; },
         "\0\0\0" "012"},
        {1, 2, [](double b) { return std::vector<RValue>{Real(b), Str("src.bin"), Real(7), Real(-1), Real(1)}; },
         "\0" "789"},
        // A wrap buffer goes on at its start.
        {2, 4, [](double b) { return std::vector<RValue>{Real(b), Str("src.bin"), Real(0), Real(3), Real(2)}; },
         "2\0" "01"},
        // A destination past the end copies nothing, and is no failure.
        {0, 4, [](double b) { return std::vector<RValue>{Real(b), Str("src.bin"), Real(0), Real(-1), Real(9)}; },
         "\0\0\0\0"},
    };
    // In the wrap case three bytes go to offset 2 of a 4-byte block: "0" and "1" fill offsets 2
    // and 3, and "2" lands at offset 0, giving "2", 0, "0", "1". In the grow case "789" goes to
    // offset 1 of a 2-byte block, which grows to 4.
    for (const Case& c : cases) {
        const double b = Num("buffer_create", {Real(c.size), Real(c.kind), Real(1)});
        Drop(Call("buffer_load_partial", c.args(b)));
        IBuffer* buffer = Buffer_Get(int32_t(b));
        const std::string block(reinterpret_cast<const char*>(buffer->Data()), size_t(buffer->Size()));
        // The expected text contains zero bytes, so its length comes from the buffer and not from
        // a search for the terminator. The minimum of 1 makes an unexpectedly empty block fail the
        // comparison instead of matching an empty string.
        const size_t length = std::max<size_t>(size_t(buffer->Size()), 1);
        EXPECT_EQ(block, std::string(c.contents, length)) << "kind " << c.kind;
        EXPECT_EQ(buffer->Position(), 0);
    }
    const double b = Num("buffer_create", {Real(4), Real(1), Real(1)});
    // Ten file bytes placed at offset 2 need 12, so the 4-byte grow buffer is enlarged, and the
    // two bytes before the offset stay zero.
    Drop(Call("buffer_load_ext", {Real(b), Str("src.bin"), Real(2)}));
    EXPECT_EQ(Contents(b), std::string(2, '\0') + "0123456789");

    Errors().clear();
    Drop(Call("buffer_load_ext", {Real(77), Str("src.bin"), Real(0)}));
    Drop(Call("buffer_save", {Real(77), Str("x.bin")}));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Illegal Buffer Index 77", "Illegal Buffer Index 77"}));
}

TEST_F(BufferFilesTest, HostileNamesNeverWriteOutsideTheSaveArea)
{
    // The link sits at the top of the save area and points to the outside folder. The test stops
    // if it can't be made, because the "link/through.txt" case would then prove nothing.
    ASSERT_EQ(symlink(m_outside.c_str(), (m_save + "link").c_str()), 0);
    const double b = BufferOf("evil");
    const std::string names[] = {"../outside/new.txt",    "a\\..\\..\\outside\\new.txt", "/etc/passwd",
                                 m_outside + "abs.txt",   "link/through.txt",         "",
                                 std::string(4096, 'n'), std::string("nul\0/../../../outside/x", 24)};
    // Builds the string value with an explicit length. A plain C string would end at the first
    // zero byte, and the name with an embedded NUL would reach the builtins already shortened to
    // "nul".
    auto text = [](const std::string& name) {
        RValue v = RValue_Undefined();
        RValue_SetStringLength(&v, name.data(), uint32_t(name.size()));
        return v;
    };
    for (const std::string& name : names) {
        // Each name goes through both the direct and the asynchronous save, since the two start
        // from different folders: the top of the save area and its "default" folder.
        Drop(Call("buffer_save", {Real(b), text(name)}));
        Drop(Call("buffer_save_async", {Real(b), text(name), Real(0), Real(-1)}));
    }
    // A group named ".." still resolves its files through the save area.
    Drop(Call("buffer_async_group_begin", {Str("..")}));
    Drop(Call("buffer_save_async", {Real(b), Str("up.txt"), Real(0), Real(-1)}));
    Drop(Call("buffer_async_group_end", {}));
    HandOut();
    ExpectOutsideUntouched();
    EXPECT_FALSE(Exists(m_root + "up.txt"));
    // Inside a group folder ".." folds away within the save area; absolute
    // names, links and the empty name fail.
    std::vector<double> statuses;
    // Seven names and the ".." group give eight statuses, in request order. The fifth is 1 because
    // an asynchronous "link/through.txt" is placed below "default", where "link" is an ordinary
    // folder and not the link made above.
    for (auto& e : g_events) statuses.push_back(e["status"]);
    // A name holding a NUL is refused whole: no request, no event, no file.
    EXPECT_EQ(statuses, (std::vector<double>{1, 1, 0, 0, 1, 0, 0, 0}));
    // Had the name been cut at its NUL, a file called "nul" would appear in one of these two
    // places.
    EXPECT_FALSE(Exists(m_save + "default/nul"));
    EXPECT_FALSE(Exists(m_save + "nul"));
    // This is where the first two names end up: "default/../outside/new.txt" folds to
    // "outside/new.txt" within the save area.
    EXPECT_TRUE(Exists(m_save + "outside/new.txt"));
}

TEST_F(BufferFilesTest, AsyncSaveAndLoadOutsideAGroup)
{
    const double b = BufferOf("payload");
    const double id = Num("buffer_save_async", {Real(b), Str("slot.dat"), Real(0), Real(-1)});
    EXPECT_GE(id, 0);
    // Later changes to the buffer do not reach the save.
    Buffer_Get(int32_t(b))->Data()[0] = 'P';
    EXPECT_FALSE(Exists(m_save + "default/slot.dat"));  // not before the hand-out
    HandOut();
    EXPECT_EQ(ReadFile(m_save + "default/slot.dat"), "payload");
    ASSERT_EQ(g_events.size(), 1u);
    // The whole map is compared, so an extra or a missing field fails as well as a wrong value.
    EXPECT_EQ(g_events[0], (std::map<std::string, double>{{"id", id}, {"status", 1}, {"error", 0}, {"kind", 72}}));

    // A load finds it through the "default" folder, and a file saved by
    // buffer_save at the top of the save area too.
    const double into = Num("buffer_create", {Real(1), Real(1), Real(1)});
    const double top = Num("buffer_create", {Real(1), Real(1), Real(1)});
    Drop(Call("buffer_save", {Real(b), Str("top.dat")}));
    // The first load takes the whole file. The second takes 3 bytes and puts them at buffer offset
    // 2, so the 1-byte buffer grows to 5 and reads 0, 0, "Pay". The capital comes from the change
    // made above, before "top.dat" was saved.
    const double loadId = Num("buffer_load_async", {Real(into), Str("slot.dat"), Real(0), Real(-1)});
    const double topId = Num("buffer_load_async", {Real(top), Str("top.dat"), Real(2), Real(3)});
    EXPECT_EQ(loadId, id + 1);
    EXPECT_EQ(topId, id + 2);
    Errors().clear();
    // The load still queued holds a reference to the buffer, so the delete is refused with an
    // error and the buffer stays valid for the load to fill.
    Drop(Call("buffer_delete", {Real(into)}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Cannot delete buffer, it's in use by 1 others"});
    g_events.clear();
    HandOut();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0]["id"], loadId);
    EXPECT_EQ(g_events[0]["status"], 1);
    EXPECT_EQ(g_events[1]["id"], topId);
    EXPECT_EQ(Contents(into), "payload");
    EXPECT_EQ(Contents(top), std::string("\0\0Pay", 5));
    EXPECT_EQ(Buffer_Get(int32_t(into))->refCount, 0);
    // Both result maps were destroyed once their events had been delivered; only the copies in
    // `g_events` remain.
    EXPECT_TRUE(g_maps.empty());

    // A missing file: status 0, and the buffer is released all the same.
    g_events.clear();
    Num("buffer_load_async", {Real(into), Str("nothing.dat"), Real(0), Real(-1)});
    HandOut();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["status"], 0);
    Errors().clear();
    Drop(Call("buffer_delete", {Real(into)}));
    EXPECT_TRUE(Errors().empty());
    // With the reference gone the delete takes effect, and the handle no longer finds a buffer.
    EXPECT_EQ(Buffer_Get(int32_t(into)), nullptr);

    // An offset past the used size saves an empty file.
    const double small = BufferOf("abcd");
    // This differs from buffer_save_ext, which moves an offset past the end back to the last used
    // byte. Here offset 10 of 4 used bytes leaves nothing to save, but the file is still created.
    Num("buffer_save_async", {Real(small), Str("empty.dat"), Real(10), Real(-1)});
    HandOut();
    EXPECT_TRUE(Exists(m_save + "default/empty.dat"));
    EXPECT_EQ(ReadFile(m_save + "default/empty.dat"), "");
}

TEST_F(BufferFilesTest, AShutdownFreesRequestsNotYetHandedOut)
{
    // The leak check of the sanitized build holds the fault.
    const double b = BufferOf("pending");
    EXPECT_GE(Num("buffer_save_async", {Real(b), Str("p.dat"), Real(0), Real(-1)}), 0);
    EXPECT_GE(Num("buffer_load_async", {Real(b), Str("p.dat"), Real(0), Real(-1)}), -1);
    // The requests are dropped without being run, since HandOut has not been called. The queue is
    // then empty, and the HandOut in TearDown has nothing left to do.
    Async_ForgetPending();
    EXPECT_EQ(Async_PendingHead(), nullptr);
}

TEST_F(BufferFilesTest, GroupsWriteIntoTheirFolderAndEndWithOneRequest)
{
    const double x = BufferOf("xx");
    const double y = BufferOf("yyy");
    Drop(Call("buffer_async_group_begin", {Str("level")}));
    EXPECT_TRUE(Buffer_AsyncGroupActive());
    // Within a group a single save has no request of its own and returns -1. The id that the event
    // will carry comes from buffer_async_group_end.
    EXPECT_EQ(Num("buffer_save_async", {Real(x), Str("x"), Real(0), Real(-1)}), -1);
    EXPECT_EQ(Num("buffer_save_async", {Real(y), Str("y"), Real(0), Real(-1)}), -1);
    const double id = Num("buffer_async_group_end", {});
    EXPECT_GE(id, 0);
    EXPECT_FALSE(Buffer_AsyncGroupActive());
    HandOut();
    EXPECT_EQ(ReadFile(m_save + "level/x"), "xx");
    EXPECT_EQ(ReadFile(m_save + "level/y"), "yyy");
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["id"], id);
    EXPECT_EQ(g_events[0]["status"], 1);

    // Loading the group back: both buffers are held until the event.
    const double a = Num("buffer_create", {Real(1), Real(1), Real(1)});
    const double c = Num("buffer_create", {Real(1), Real(1), Real(1)});
    Drop(Call("buffer_async_group_begin", {Str("level")}));
    Num("buffer_load_async", {Real(a), Str("x"), Real(0), Real(-1)});
    Num("buffer_load_async", {Real(c), Str("y"), Real(0), Real(-1)});
    // The reference is taken by the load call itself, before the group is closed, so the buffer
    // can't be deleted while the group is still being filled.
    EXPECT_EQ(Buffer_Get(int32_t(a))->refCount, 1);
    ClearLog();
    const double loadId = Num("buffer_async_group_end", {});
    EXPECT_EQ(Log(), "LOAD: checking file x\nLOAD: checking file y\nLOAD: numFiles 2, numBundleFiles 0\n");
    g_events.clear();
    HandOut();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["id"], loadId);
    EXPECT_EQ(Contents(a), "xx");
    EXPECT_EQ(Contents(c), "yyy");
    EXPECT_EQ(Buffer_Get(int32_t(a))->refCount + Buffer_Get(int32_t(c))->refCount, 0);

    // A group that would read from the bundle and the save area at once is
    // refused whole, and lets its buffers go.
    WriteFile(m_bundle + "b1", "bundled");
    Drop(Call("buffer_async_group_begin", {Str("mixed")}));
    Num("buffer_load_async", {Real(a), Str("b1"), Real(0), Real(-1)});
    // "b1" exists only in the bundle, while "x" is not there and counts on the save-data side.
    // That gives 2 files with 1 from the bundle, and any count between none and all is a mix.
    Num("buffer_load_async", {Real(c), Str("x"), Real(0), Real(-1)});
    ClearLog();
    EXPECT_EQ(Num("buffer_async_group_end", {}), -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Do not mix buffer loads from bundle and savedata in one group."});
    EXPECT_NE(Log().find("LOAD: numFiles 2, numBundleFiles 1\n"), std::string::npos);
    // No hand-out has happened here, so the references were released by the refusal itself. The
    // group is closed too, and a new one could be opened.
    EXPECT_EQ(Buffer_Get(int32_t(a))->refCount + Buffer_Get(int32_t(c))->refCount, 0);
    EXPECT_FALSE(Buffer_AsyncGroupActive());
}

TEST_F(BufferFilesTest, GroupMisuseIsRefused)
{
    const double b = BufferOf("b");
    // The steps form one sequence and can't be reordered, since each relies on the group state
    // that the earlier ones left. A `result` of 0 means that the return value is not checked, as
    // for buffer_async_group_begin.
    struct Step {
        const char* builtin;
        std::vector<RValue> (*args)(double b);
        double result;
        const char* error;  // "" for none
    } steps[] = {
        {"buffer_async_group_end", [](double) { return std::vector<RValue>{}; }, -1,
         "no matching buffer_group_begin"},
        {"buffer_async_group_begin", [](double) { return std::vector<RValue>{Str("has blank")}; }, 0,
         "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_begin", [](double) { return std::vector<RValue>{Str("a/b")}; }, 0,
         "Group name should not contain whitespace or slash characters."},
        {"buffer_async_group_end", [](double) { return std::vector<RValue>{}; }, -1,
         "no matching buffer_group_begin"},  // the refused names opened nothing
        {"buffer_async_group_begin", [](double) { return std::vector<RValue>{Str("g")}; }, 0, ""},
        {"buffer_async_group_begin", [](double) { return std::vector<RValue>{Str("h")}; }, 0,
         "only one buffer group at a time"},
        {"buffer_async_group_end", [](double) { return std::vector<RValue>{}; }, -1, "no content in group to save"},
        {"buffer_async_group_end", [](double) { return std::vector<RValue>{}; }, -1,
         "no matching buffer_group_begin"},  // the empty group was closed
        {"buffer_async_group_begin", [](double) { return std::vector<RValue>{Str("g")}; }, 0, ""},
        {"buffer_save_async", [](double b) { return std::vector<RValue>{Real(b), Str("s"), Real(0), Real(-1)}; }, -1,
         ""},
        {"buffer_load_async", [](double b) { return std::vector<RValue>{Real(b), Str("s"), Real(0), Real(-1)}; }, -1,
         "mixing async save and loads in the same group"},
        {"buffer_save_async", [](double) { return std::vector<RValue>{Real(55), Str("s"), Real(0), Real(-1)}; }, -1,
         "Illegal Buffer Index 55"},
        {"buffer_load_async", [](double) { return std::vector<RValue>{Real(55), Str("s"), Real(0), Real(-1)}; }, -1,
         "mixing async save and loads in the same group"},
    };
    // The last steps run in a group that already holds one save. Loading into the unknown buffer
    // 55 there reports the mix of saves and loads, not the bad index, so the mix is checked first.
    for (Step& s : steps) {
        Errors().clear();
        RValue r = Call(s.builtin, s.args(b));
        if (s.result != 0) {
            EXPECT_EQ(r.AsReal(), s.result) << s.builtin << " " << s.error;
        }
        Drop(r);
        EXPECT_EQ(Errors(), *s.error ? std::vector<std::string>{s.error} : std::vector<std::string>{})
            << s.builtin << " " << s.error;
    }
    EXPECT_EQ(Buffer_Get(int32_t(b))->refCount, 0);  // the refused load took no reference
    // The one accepted save is still in the group after the refused calls, so closing it gives a
    // valid request id.
    EXPECT_GE(Num("buffer_async_group_end", {}), 0);
}

TEST_F(BufferFilesTest, GroupOptions)
{
    struct Case {
        const char* name;
        RValue (*value)();
        double result;
        const char* console;
    } cases[] = {
        {"subtitle", [] { return Str("Saving"); }, 1, ""},
        {"ps4_titleid", [] { return Str(""); }, 1, ""},
        {"showdialog", [] { return Real(1); }, 1, ""},
        {"saveslotsize", [] { return Real(1024); }, 0, ""},
        {"accountindex", [] { return Real(3); }, 0, ""},
        {"bogus", [] { return Real(1); }, 0, "unknown option bogus passed to F_BUFFER_Async_Group_Option\n"},
    };
    // A result of 0 alone doesn't mean that the option is unknown: "saveslotsize" also returns 0
    // but logs nothing. Only the unknown name leaves a line.
    for (const Case& c : cases) {
        ClearLog();
        EXPECT_EQ(Num("buffer_async_group_option", {Str(c.name), c.value()}), c.result) << c.name;
        EXPECT_EQ(Log(), c.console) << c.name;
    }
    // The console lines of the buffer files are diagnostics: they reach the
    // -debugoutput file, not the -output file.
    std::string debugPath = m_root + "debug.txt";
    std::string outputPath = m_root + "output.txt";
    // The settings hold bare pointers into the two local strings. They must be set back to null
    // before the strings go out of scope, or later console output would read freed memory.
    Console_Settings().debugOutputFile = debugPath.data();
    Console_Settings().outputFile = outputPath.data();
    Num("buffer_async_group_option", {Str("bogus"), Real(1)});
    Console_Settings().debugOutputFile = nullptr;
    Console_Settings().outputFile = nullptr;
    EXPECT_EQ(ReadFile(debugPath), "unknown option bogus passed to F_BUFFER_Async_Group_Option\n");
    // access returns -1 because the output file was never created.
    EXPECT_EQ(access(outputPath.c_str(), F_OK), -1);
    // A script cannot widen the writable area.
    Num("buffer_async_group_option", {Str("temprloc"), Str(m_outside.c_str())});
    const double b = BufferOf("no");
    Drop(Call("buffer_save", {Real(b), Str((m_outside + "t.txt").c_str())}));
    ExpectOutsideUntouched();
}

}  // namespace
