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
