// Zip extraction into the save area: entries, folders, hostile names and
// the size caps.
#include <unistd.h>

#include "File_TestSupport.h"
#include "file/Zip.h"

namespace {

class ZipTest : public FileFixture {
protected:
    void TearDown() override
    {
        Zip_Settings() = ZipSettings{};
        FileFixture::TearDown();
    }
    static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
    void WriteArchive(const std::string& path, const std::vector<ZipEntry>& files)
    {
        const std::vector<uint8_t> bytes = Zip_Build(files);
        ASSERT_FALSE(bytes.empty());
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }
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
    EXPECT_EQ(Log(), "Unable to open " + m_save + "missing.zip for decompression\n");
    WriteFile(m_bundle + "junk.zip", "not an archive");
    EXPECT_EQ(Unzip("junk.zip", "o3"), 0);
}

TEST_F(ZipTest, HostileEntryNamesAreSkippedAndNothingLandsOutside)
{
    ASSERT_EQ(symlink(m_outside.c_str(), (m_save + "link").c_str()), 0);
    WriteArchive(m_bundle + "evil.zip",
                 {{"../outside/new.txt", Bytes("x")},
                  {"a/../../../outside/new2.txt", Bytes("x")},
                  {"..\\..\\outside\\new3.txt", Bytes("x")},
                  {"/tmp/abs.txt", Bytes("x")},
                  {"link/through.txt", Bytes("x")},
                  {"fine.txt", Bytes("ok")}});
    ClearLog();
    EXPECT_EQ(Unzip("evil.zip", "x"), 6);
    EXPECT_EQ(ReadFile(m_save + "x/fine.txt"), "ok");
    EXPECT_NE(Log().find("UNZIP: skipping entry with an unsafe name: ../outside/new.txt\n"), std::string::npos);
    ExpectOutsideUntouched();
    // A destination through a link or outside the save area writes nothing.
    EXPECT_EQ(Unzip("evil.zip", "link"), 6);
    EXPECT_EQ(Unzip("evil.zip", "../outside"), 6);
    EXPECT_EQ(Unzip("evil.zip", "/etc"), 6);
    ExpectOutsideUntouched();

    for (const char* name : {"", "/a", "\\a", "C:x", "..", "a/..", "a/../b", "..\\a"})
        EXPECT_FALSE(Zip_IsSafeEntryName(name)) << name;
    for (const char* name : {"a", "a/b", "..a", "a..b/c", ".hidden"})
        EXPECT_TRUE(Zip_IsSafeEntryName(name)) << name;
}

TEST_F(ZipTest, SizeCapsSkipLargeEntries)
{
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

}  // namespace

#include <map>

#include "file/Async_Request.h"
#include "host/Job_Manager.h"

namespace {

std::map<int32_t, std::map<std::string, double>> g_maps;
int32_t g_nextMap = 0;
std::vector<std::map<std::string, double>> g_events;

class ZipAsyncTest : public ZipTest {
protected:
    void SetUp() override
    {
        ZipTest::SetUp();
        g_maps.clear();
        g_events.clear();
        AsyncMapService& s = Async_MapService();
        s.create = [] {
            g_maps[g_nextMap];
            return g_nextMap++;
        };
        s.destroy = [](int32_t map) { g_maps.erase(map); };
        s.addReal = [](int32_t map, const char* key, double value) { g_maps[map][key] = value; };
        JobManager::Init(2);
        JobManager::StartWorkers();
    }
    void TearDown() override
    {
        JobManager::Shutdown();
        Async_ForgetPending();
        Async_MapService() = AsyncMapService{};
        ZipTest::TearDown();
    }
    // Runs main-thread jobs and hands out events until n have arrived.
    void WaitForEvents(size_t n)
    {
        for (int i = 0; i < 2000 && g_events.size() < n; ++i) {
            JobManager::RunMainThreadJobs(1000);
            Async_HandOut([](int32_t kind, int32_t map) {
                auto event = g_maps[map];
                event["kind"] = kind;
                g_events.push_back(event);
            });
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
    std::map<double, double> statusById;
    for (auto& e : g_events) {
        EXPECT_EQ(e["kind"], 72);
        statusById[e["id"]] = e["status"];
    }
    EXPECT_EQ(statusById[good], 0);
    EXPECT_EQ(statusById[missing], -1);
    EXPECT_EQ(statusById[empty], 0);  // nothing to write is still an outcome
    EXPECT_EQ(ReadFile(m_save + "async/a.txt"), "A");
    EXPECT_EQ(ReadFile(m_save + "async/b/c.txt"), "C");
    EXPECT_TRUE(g_maps.empty());
}

}  // namespace
