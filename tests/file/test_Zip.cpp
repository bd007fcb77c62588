// Zip extraction into the save area: entries, folders, hostile names and
// the size caps.
#include <unistd.h>

#include "File_TestSupport.h"
#include "file/Zip.h"

namespace {

// Runs zip extraction and creation on archives built in the test's own folders, and judges them by
// the files on disk, the log and the posted events. The fixtures stack: this one restores the zip
// settings, the next adds job workers and a map service that records events, and the last adds the
// buffer state that zip creation uses. Synchronous calls can be checked at once. Asynchronous ones
// need main-thread jobs run and events handed out first, which WaitForEvents does.
class ZipTest : public FileFixture {
protected:
    void TearDown() override
    {
        // The settings are shared by the whole program; without this the low caps of one test
        // would make later tests skip entries.
        Zip_Settings() = ZipSettings{};
        FileFixture::TearDown();
    }
    static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
    void WriteArchive(const std::string& path, const std::vector<ZipEntry>& files)
    {
        const std::vector<uint8_t> bytes = Zip_Build(files);
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_FALSE(bytes.empty());
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }
    // Returns what the builtin gives: the number of entries in the archive, not of files written,
    // and 0 when the archive can't be opened.
    double Unzip(const char* archive, const char* folder)
    {
        RValue r = Call("zip_unzip", {Str(archive), Str(folder)});
        const double d = r.AsReal();
        RValue_ReleaseRefs(&r);
        return d;
    }
};

TEST_F(ZipTest, UnzipWritesEveryFileIntoTheSaveArea)
{
    WriteArchive(m_bundle + "pack.zip",
                 {{"a.txt", Bytes("alpha")}, {"sub/dir/b.bin", Bytes(std::string("\0\1\2", 3))},
                  {"folder/", {}}, {"empty.txt", {}}});
    // All four entries count, although the two of size 0 leave nothing on disk.
    EXPECT_EQ(Unzip("pack.zip", "out"), 4);
    EXPECT_EQ(ReadFile(m_save + "out/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(m_save + "out/sub/dir/b.bin"), std::string("\0\1\2", 3));
    EXPECT_FALSE(Exists(m_save + "out/folder"));     // size 0: skipped
    EXPECT_FALSE(Exists(m_save + "out/empty.txt"));
    EXPECT_FALSE(Exists(m_bundle + "out"));

    WriteArchive(m_bundle + "dir_only.zip", {{"only/", {}}});
    EXPECT_EQ(Unzip("dir_only.zip", "o2"), 1);

    ClearLog();
    EXPECT_EQ(Unzip("missing.zip", "o3"), 0);
    // The archive is in neither folder, and the message names the save path.
    EXPECT_EQ(Log(), "Unable to open " + m_save + "missing.zip for decompression\n");
    WriteFile(m_bundle + "junk.zip", "not an archive");
    EXPECT_EQ(Unzip("junk.zip", "o3"), 0);
}

TEST_F(ZipTest, HostileEntryNamesAreSkippedAndNothingLandsOutside)
{
    // By its text a path through this link stays inside the save area, but on disk it leads out. A
    // check of the name alone would let it pass.
    ASSERT_EQ(symlink(m_outside.c_str(), (m_save + "link").c_str()), 0);
    WriteArchive(m_bundle + "evil.zip",
                 {{"../outside/new.txt", Bytes("x")},
                  {"a/../../../outside/new2.txt", Bytes("x")},
                  {"..\\..\\outside\\new3.txt", Bytes("x")},
                  {"/tmp/abs.txt", Bytes("x")},
                  {"link/through.txt", Bytes("x")},
                  {"fine.txt", Bytes("ok")}});
    ClearLog();
    // Skipped entries still count, so the result is 6 with one file written. What was refused
    // shows only in the log and on disk.
    EXPECT_EQ(Unzip("evil.zip", "x"), 6);
    EXPECT_EQ(ReadFile(m_save + "x/fine.txt"), "ok");
    EXPECT_NE(Log().find("UNZIP: skipping entry with an unsafe name: ../outside/new.txt\n"), std::string::npos);
    ExpectOutsideUntouched();
    // A destination through a link or outside the save area writes nothing.
    EXPECT_EQ(Unzip("evil.zip", "link"), 6);
    EXPECT_EQ(Unzip("evil.zip", "../outside"), 6);
    EXPECT_EQ(Unzip("evil.zip", "/etc"), 6);
    ExpectOutsideUntouched();

    // "a/../b" would end up inside the folder, yet it is refused: one part that is exactly ".." is
    // enough, and a backslash separates parts just as a slash does.
    for (const char* name : {"", "/a", "\\a", "C:x", "..", "a/..", "a/../b", "..\\a"})
        EXPECT_FALSE(Zip_IsSafeEntryName(name)) << name;
    // Dots are harmless when they are only a piece of a longer part, as in "..a" or "a..b".
    for (const char* name : {"a", "a/b", "..a", "a..b/c", ".hidden"})
        EXPECT_TRUE(Zip_IsSafeEntryName(name)) << name;
}

TEST_F(ZipTest, SizeCapsSkipLargeEntries)
{
    // big.txt has 11 bytes, over the 10 for one entry. one.txt brings the total to 8, and two.txt
    // would make it 16, over 15. The skipped 11 bytes must not count towards the total, or one.txt
    // would be refused too (19).
    Zip_Settings().maxEntrySize = 10;
    Zip_Settings().maxTotalSize = 15;
    WriteArchive(m_bundle + "big.zip", {{"big.txt", Bytes(std::string(11, 'b'))},
                                        {"one.txt", Bytes(std::string(8, '1'))},
                                        {"two.txt", Bytes(std::string(8, '2'))}});
    EXPECT_EQ(Unzip("big.zip", "caps"), 3);
    EXPECT_FALSE(Exists(m_save + "caps/big.txt"));
    EXPECT_TRUE(Exists(m_save + "caps/one.txt"));
    EXPECT_FALSE(Exists(m_save + "caps/two.txt"));  // over the total
}

// One unzip holds at most maxHeld unpacked bytes: entries past that stay in
// the archive and are unpacked block by block straight into their files.
TEST_F(ZipTest, WhatOneUnzipHoldsIsCappedAndTheRestStreamsToDisk)
{
    // 102400 bytes. small.txt (5) is held, big1.bin (307200) and zeros.bin (3 MiB) do not fit, and
    // mid.txt (92160) brings the sum to 92165, so tail.txt still fits. An entry that is too large
    // does not stop later ones from being held.
    Zip_Settings().maxHeld = 100 << 10;
    std::string pattern(300 << 10, '\0');
    // Varied bytes, so that a lost or swapped block shows up in the comparison; a constant fill
    // would hide a swap.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = char((i * 7919) >> 3);
    // The zeros shrink to very little in the archive, so the cap has to go by unpacked size to
    // leave them there.
    const std::vector<ZipEntry> files = {{"small.txt", Bytes("small")},
                                         {"big1.bin", Bytes(pattern)},
                                         {"zeros.bin", Bytes(std::string(3 << 20, '\0'))},
                                         {"mid.txt", Bytes(std::string(90 << 10, 'm'))},
                                         {"tail.txt", Bytes("tail")}};
    const std::vector<uint8_t> archive = Zip_Build(files);
    ASSERT_FALSE(archive.empty());

    std::vector<ZipEntry> entries;
    int64_t count = 0;
    ASSERT_TRUE(Zip_ReadEntries(archive.data(), archive.size(), &entries, &count));
    ASSERT_EQ(entries.size(), 5u);
    int64_t held = 0;
    for (const ZipEntry& e : entries) held += int64_t(e.bytes.size());
    EXPECT_LE(held, Zip_Settings().maxHeld);
    const bool left[] = {false, true, true, false, false};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        // An index of 0 or more marks an entry left in the archive. Its size still tells the full
        // unpacked length, as for a held entry.
        EXPECT_EQ(entries[i].archiveIndex >= 0, left[i]);
        EXPECT_EQ(entries[i].size, int64_t(files[i].bytes.size()));
    }

    WriteFile(m_bundle + "mixed.zip", std::string(archive.begin(), archive.end()));
    EXPECT_EQ(Unzip("mixed.zip", "held"), 5);
    // Held and streamed entries must give the same files, so one loop checks both kinds.
    for (const ZipEntry& f : files)
        EXPECT_EQ(ReadFile(m_save + "held/" + f.name), std::string(f.bytes.begin(), f.bytes.end())) << f.name;
}

}  // namespace

#include <map>

#include "file/Async_Request.h"
#include "host/Job_Manager.h"

namespace {

// The live maps by id, filled by the service functions that SetUp installs. g_events keeps copies,
// which outlast the maps.
std::map<int32_t, std::map<std::string, double>> g_maps;
int32_t g_nextMap = 0;
std::vector<std::map<std::string, double>> g_events;

// Adds what asynchronous calls need: two workers, and a map service through which each event's
// fields can be read back.
class ZipAsyncTest : public ZipTest {
protected:
    void SetUp() override
    {
        ZipTest::SetUp();
        g_maps.clear();
        g_events.clear();
        AsyncMapService& s = Async_MapService();
        s.create = [] {
            // Indexing creates the empty map before any field is added. The counter is not reset
            // between tests, so an id from an earlier test can't name a new map.
            g_maps[g_nextMap];
            return g_nextMap++;
        };
        s.destroy = [](int32_t map) { g_maps.erase(map); };
        s.addReal = [](int32_t map, const char* key, double value) { g_maps[map][key] = value; };
        // The service is set before the workers start, so no job can meet it half filled.
        JobManager::Init(2);
        JobManager::StartWorkers();
    }
    void TearDown() override
    {
        // Jobs are what post events, so the job manager goes down before the pending events are
        // dropped and the map service is put back to its defaults.
        JobManager::Shutdown();
        Async_ForgetPending();
        Async_MapService() = AsyncMapService{};
        ZipTest::TearDown();
    }
    // Runs main-thread jobs and hands out events until n have arrived.
    void WaitForEvents(size_t n)
    {
        // Gives up after 60000 rounds, at least a minute of sleeping, and reports nothing itself.
        // Callers must therefore assert the number of events before they index g_events.
        for (int i = 0; i < 60000 && g_events.size() < n; ++i) {
            JobManager::RunMainThreadJobs(1000);
            Async_HandOut([](int32_t kind, int32_t map) {
                // A copy, because the map is destroyed once it has been handed out.
                auto event = g_maps[map];
                event["kind"] = kind;
                g_events.push_back(event);
            });
            // Leaves the workers time to run instead of spinning.
            if (g_events.size() < n) usleep(1000);
        }
    }
};

TEST_F(ZipAsyncTest, UnzipAsyncPostsOneEventWithItsId)
{
    WriteArchive(m_bundle + "two.zip", {{"a.txt", Bytes("A")}, {"b/c.txt", Bytes("C")}});
    WriteArchive(m_bundle + "dirs.zip", {{"only/", {}}});
    RValue r = Call("zip_unzip_async", {Str("two.zip"), Str("async")});
    const double good = r.AsReal();
    r = Call("zip_unzip_async", {Str("missing.zip"), Str("async2")});
    const double missing = r.AsReal();
    r = Call("zip_unzip_async", {Str("dirs.zip"), Str("async3")});
    const double empty = r.AsReal();
    EXPECT_GE(good, 0);
    WaitForEvents(3);
    ASSERT_EQ(g_events.size(), 3u);
    // Three jobs on two workers may finish in any order, so each status is looked up by the id its
    // call returned.
    std::map<double, double> statusById;
    for (auto& e : g_events) {
        EXPECT_EQ(e["kind"], 72);
        statusById[e["id"]] = e["status"];
    }
    EXPECT_EQ(statusById[good], 0);
    EXPECT_EQ(statusById[missing], -1);
    EXPECT_NE(Log().find("Couldn't load zip file: " + m_save + "missing.zip\n"), std::string::npos) << Log();
    EXPECT_EQ(statusById[empty], 0);  // nothing to write is still an outcome
    EXPECT_EQ(ReadFile(m_save + "async/a.txt"), "A");
    EXPECT_EQ(ReadFile(m_save + "async/b/c.txt"), "C");
    // Every map made for an event was destroyed again after the hand-out.
    EXPECT_TRUE(g_maps.empty());
}

TEST_F(ZipAsyncTest, AFailedWriteIsNamedOnTheConsole)
{
    // A plain file where the destination folder should be: no entry can be
    // written under it.
    WriteArchive(m_bundle + "one.zip", {{"a.txt", Bytes("A")}});
    WriteFile(m_save + "blocked", "file");
    ClearLog();
    // The entry counts although its write failed; the console line is the only sign of the
    // failure.
    EXPECT_EQ(Unzip("one.zip", "blocked"), 1);
    EXPECT_NE(Log().find("UNZIP: Failed to write compressed file entry :o\n"), std::string::npos) << Log();
    ClearLog();
    RValue r = Call("zip_unzip_async", {Str("one.zip"), Str("blocked")});
    const double id = r.AsReal();
    WaitForEvents(1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["id"], id);
    EXPECT_EQ(g_events[0]["status"], -1);
    // The asynchronous path names the file that failed and gives status -1. The next check makes
    // sure it doesn't also print the line of the synchronous path.
    EXPECT_NE(Log().find("Couldn't write file: " + m_save + "blocked/a.txt\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("UNZIP:"), std::string::npos) << Log();
}

}  // namespace

#include <cstdio>

#include "ds/Buffer_Files.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "file/Zip_Create.h"
#include "script/IBuffer.h"

namespace {

// Adds a clean buffer table and the buffer builtins, since zip creation works with buffers that
// its jobs refer to while they run.
class ZipCreateTest : public ZipAsyncTest {
protected:
    void SetUp() override
    {
        ZipAsyncTest::SetUp();
        Buffer_FreeAll();
        Function_Buffer_Init();
    }
    void TearDown() override
    {
        // The buffers are freed last, after the base class has shut down the job manager, so no
        // job can still be using one.
        Buffer_AsyncReset();
        ZipAsyncTest::TearDown();
        Buffer_FreeAll();
    }
    // One hand-out without running jobs or waiting, for tests that expect no event; WaitForEvents
    // would sit out its whole limit there.
    static void HandOutNow()
    {
        Async_HandOut([](int32_t kind, int32_t map) {
            auto event = g_maps[map];
            event["kind"] = kind;
            g_events.push_back(event);
        });
    }
    RValue Create(double level = 6) { return Call("zip_create", {Real(level)}); }
    static RValue Ref(const RValue& zip)
    {
        // The copy points to the same zip object, so a test can pass it to many calls and drop the
        // original once at the end.
        RValue copy = zip;  // objects are not counted
        return copy;
    }
    double Num(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // The number is read before the result is dropped.
        const double d = r.AsReal();
        Drop(r);
        return d;
    }
    // Every live buffer is free of job references.
    static void ExpectNoReferences()
    {
        // Free slots give null and pass as 0, so the whole table can be walked. Call this after
        // the event has arrived, as a running save may still hold references.
        for (int32_t i = 0; i < Buffer_Capacity(); ++i) {
            IBuffer* b = Buffer_Get(i);
            EXPECT_EQ(b ? b->refCount : 0, 0) << "buffer " << i;
        }
    }
    // One entry as another unzip program reads it.
    static std::string UnzipEntry(const std::string& archive, const std::string& name)
    {
        // With -p the entry's bytes go to standard output and no file is made. The single quotes
        // keep the shell from splitting the path.
        FILE* pipe = popen(("unzip -p '" + archive + "' '" + name + "' 2>/dev/null").c_str(), "r");
        if (!pipe) return "<no unzip>";
        std::string out;
        // Appending by length keeps zero bytes, which b.bin starts with.
        char chunk[256];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
        pclose(pipe);
        return out;
    }
};

TEST_F(ZipCreateTest, SaveBuildsAnArchiveOfTheFilesAndPostsOneEvent)
{
    WriteFile(m_bundle + "from_bundle.txt", "bundled bytes");
    WriteFile(m_save + "saved.bin", std::string("\0\1\2\3", 4));
    RValue zip = Create();
    // One source lies in the bundle and the next in the save area, so both places are searched.
    EXPECT_EQ(Num("zip_add_file", {Ref(zip), Str("docs/a.txt"), Str("from_bundle.txt")}), 0);
    EXPECT_EQ(Num("zip_add_file", {Ref(zip), Str("b.bin"), Str("saved.bin"), Real(3)}), 0);
    const double id = Num("zip_save", {Ref(zip), Str("out/pack.zip")});
    ASSERT_GE(id, 0);
    // Refused while the save runs, accepted again after its event.
    Errors().clear();
    // No main-thread job or hand-out has run since zip_save, so the save still counts as in
    // progress here, however fast the workers are.
    EXPECT_EQ(Num("zip_add_file", {Ref(zip), Str("c"), Str("c")}), -1);
    EXPECT_EQ(Num("zip_save", {Ref(zip), Str("other.zip")}), -1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "zip_add_file() - can't add new file as specified zip file is currently being saved",
                            "zip_save() - can't trigger save as a save of the specified zip file is currently in "
                            "progress"}));
    WaitForEvents(1);
    ASSERT_EQ(g_events.size(), 1u);
    // Comparing the whole map also shows that the event carries no other field.
    EXPECT_EQ(g_events[0], (std::map<std::string, double>{{"id", id}, {"status", 0}, {"kind", 72}}));
    ExpectNoReferences();

    std::vector<ZipEntry> entries;
    int64_t count = 0;
    const std::string archive = ReadFile(m_save + "out/pack.zip");
    ASSERT_TRUE(Zip_ReadEntries(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), &entries, &count));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "docs/a.txt");
    EXPECT_EQ(std::string(entries[0].bytes.begin(), entries[0].bytes.end()), "bundled bytes");
    EXPECT_EQ(entries[1].name, "b.bin");
    EXPECT_EQ(std::string(entries[1].bytes.begin(), entries[1].bytes.end()), std::string("\0\1\2\3", 4));
    // Our own reader could share a mistake with our writer, so a separate program reads the
    // archive too. Where it isn't installed this check is left out.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(UnzipEntry(m_save + "out/pack.zip", "docs/a.txt"), "bundled bytes");
        EXPECT_EQ(UnzipEntry(m_save + "out/pack.zip", "b.bin"), std::string("\0\1\2\3", 4));
    }

    // A second save of the same object, with one more file.
    EXPECT_EQ(Num("zip_add_file", {Ref(zip), Str("c.txt"), Str("from_bundle.txt")}), 0);
    g_events.clear();
    const double again = Num("zip_save", {Ref(zip), Str("again.zip")});
    EXPECT_GT(again, id);
    WaitForEvents(1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["status"], 0);
    const std::string second = ReadFile(m_save + "again.zip");
    ASSERT_TRUE(Zip_ReadEntries(reinterpret_cast<const uint8_t*>(second.data()), second.size(), &entries, &count));
    // The object keeps its files after a save: the two from before and c.txt.
    EXPECT_EQ(count, 3);
    ExpectNoReferences();
    Drop(zip);
}

TEST_F(ZipCreateTest, FailuresPostMinusOneAndHostileNamesAreRefused)
{
    // Lets an output path leave the save area without any ".." in it.
    ASSERT_EQ(symlink(m_outside.c_str(), (m_save + "link").c_str()), 0);
    WriteFile(m_bundle + "ok.txt", "ok");
    struct Case {
        const char* source;
        const char* output;
        const char* console;  // a line the failure writes
    } cases[] = {
        {"missing.txt", "m.zip", "Couldn't load file: missing.txt to add to zip: m.zip\n"},
        {"/etc/hostname", "h.zip", "Couldn't load file: /etc/hostname to add to zip: h.zip\n"},
        {"ok.txt", "../outside/x.zip", "Couldn't write file: ../outside/x.zip\n"},
        {"ok.txt", "link/x.zip", "Couldn't write file: link/x.zip\n"},
        {"ok.txt", "/etc/x.zip", "Couldn't write file: /etc/x.zip\n"},
    };
    for (const Case& c : cases) {
        RValue zip = Create();
        Num("zip_add_file", {Ref(zip), Str("entry.txt"), Str(c.source)});
        // Cleared after zip_add_file, so the expected line has to come from the save. A source
        // that can't be loaded is reported there.
        ClearLog();
        g_events.clear();
        const double id = Num("zip_save", {Ref(zip), Str(c.output)});
        WaitForEvents(1);
        ASSERT_EQ(g_events.size(), 1u) << c.output;
        EXPECT_EQ(g_events[0]["id"], id);
        EXPECT_EQ(g_events[0]["status"], -1) << c.source << " " << c.output;
        EXPECT_NE(Log().find(c.console), std::string::npos) << Log();
        ExpectNoReferences();
        Drop(zip);
    }
    ExpectOutsideUntouched();

    // Paths inside the archive that would lead an unpacker out of its
    // folder are refused when added.
    RValue zip = Create();
    // The source exists, so it is the name inside the archive that gets each call refused.
    for (const char* name : {"../x", "/abs", "a/../../x", "..\\x", ""})
        EXPECT_EQ(Num("zip_add_file", {Ref(zip), Str(name), Str("ok.txt")}), -1) << name;
    // With nothing to add, zip_save gives -1 and posts nothing.
    g_events.clear();
    // Still empty, which also shows that none of the refused calls above left an entry behind.
    EXPECT_EQ(Num("zip_save", {Ref(zip), Str("empty.zip")}), -1);
    // One round of jobs and one hand-out give a stray event the chance to appear before the check
    // that there is none.
    JobManager::RunMainThreadJobs(1000);
    HandOutNow();
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(Exists(m_save + "empty.zip"));
    Drop(zip);
}

TEST_F(ZipCreateTest, ArgumentChecksAndGroups)
{
    ClearLog();
    // A level out of range is no error: the call logs it and still gives a zip object, whose level
    // field is 0.
    RValue zip = Create(12);
    EXPECT_EQ(Log(), "zip_create() - compression level must be between 0 and 9 but specified value was 12 - "
                     "reverting to default\n");
    // Must hold before the cast below, which checks nothing itself.
    ASSERT_EQ(zip.Kind(), VALUE_OBJECT);
    EXPECT_EQ(static_cast<VXZipFile*>(zip.obj)->level, 0);
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"zip_add_file", {Ref(zip), Str("a")}, "zip_add_file() - wrong number of arguments passed to function"},
        {"zip_add_file", {Real(1), Str("a"), Str("b")}, "zip_add_file() - first argument should be zip file object"},
        {"zip_add_file", {Ref(zip), Real(1), Str("b")},
         "zip_add_file() - second argument should be path to destination location in zip file"},
        {"zip_add_file", {Ref(zip), Str("a"), Real(2)}, "zip_add_file() - third argument should be path to source file"},
        {"zip_save", {Ref(zip)}, "zip_save() - wrong number of arguments passed to function"},
        {"zip_save", {Str("z"), Str("o")}, "zip_save() - first argument should be zip file object"},
        {"zip_save", {Ref(zip), Real(3)}, "zip_save() - second argument should be output path"},
    };
    // Each case breaks one rule and must give exactly one message. The arguments are moved out, so
    // a case can be used only once.
    for (Case& c : cases) {
        Errors().clear();
        EXPECT_EQ(Num(c.builtin, std::move(c.args)), -1) << c.error;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    WriteFile(m_bundle + "f.txt", "f");
    // The object needs an entry here, because an empty one makes zip_save return -1 as well.
    Num("zip_add_file", {Ref(zip), Str("f.txt"), Str("f.txt")});
    // The group stays open to the end of the test; TearDown resets the asynchronous buffer state.
    Drop(Call("buffer_async_group_begin", {Str("g")}));
    Errors().clear();
    EXPECT_EQ(Num("zip_save", {Ref(zip), Str("g.zip")}), -1);
    // g.zip was never written, yet the error is about the group, so that check comes before any
    // look at the archive.
    EXPECT_EQ(Num("zip_unzip_async", {Str("g.zip"), Str("out")}), -1);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block",
                  "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() "
                  "block"}));
    Drop(zip);
}

}  // namespace
