// Secure map files: sealed to the machine and the save area's secret, and
// refused after any change.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "DS_TestSupport.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Secure.h"
#include "extension/Extension_Settings.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "script/IBuffer.h"

namespace {

class DsSecureTest : public DsFixture {
protected:
    std::string m_root;
    std::string m_folder;  // the save area, inside m_root beside its key folder
    void SetUp() override
    {
        DsFixture::SetUp();
        char pattern[] = "/tmp/ds_secure_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = std::string(pattern) + "/";
        m_folder = m_root + "game/";
        ASSERT_EQ(mkdir(m_folder.c_str(), 0755), 0);
        DsSecure_ResetReports();
        s_folder = m_folder;
        Extension_Settings().saveFolder = [] { return s_folder.c_str(); };
        LoadSave_Settings().saveFolder = [] { return s_folder.c_str(); };
    }
    void TearDown() override
    {
        Extension_Settings().saveFolder = nullptr;
        LoadSave_Settings() = LoadSaveSettings{};
        DsSecure_SetJson({});
        std::filesystem::remove_all(m_root);
        DsFixture::TearDown();
    }
    std::string KeyPath() const { return DsSecure_KeyFolder(m_folder) + kDsSecureSecretName; }
    static inline std::string s_folder;
};

TEST_F(DsSecureTest, SealedTextsOpenOnlyUnchanged)
{
    uint8_t secret[kDsSecureSecretBytes];
    ASSERT_TRUE(DsSecure_Secret(m_folder, secret));
    struct stat info;
    ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    uint8_t again[kDsSecureSecretBytes];
    ASSERT_TRUE(DsSecure_Secret(m_folder, again));
    EXPECT_EQ(std::memcmp(secret, again, sizeof secret), 0);

    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::string tag = DsSecure_MakeTag(id);
    ASSERT_EQ(tag.size(), kDsSecureTagChars);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(tag, DsSecure_MakeTag(id + "x"));

    const std::string json = R"({ "name": "secret value", "n": 3 })";
    const std::string sealed = DsSecure_Seal(json, id, secret);
    ASSERT_EQ(sealed.compare(0, kDsSecureTagChars, tag), 0);
    EXPECT_EQ(sealed.find("secret value"), std::string::npos);
    std::string out;
    ASSERT_TRUE(DsSecure_Open(sealed.data(), sealed.size(), id, secret, &out));
    EXPECT_EQ(out, json);
    EXPECT_NE(DsSecure_Seal(json, id, secret), sealed);  // a new nonce each time

    EXPECT_FALSE(DsSecure_Open(sealed.data(), sealed.size(), id + "x", secret, &out));
    uint8_t other[kDsSecureSecretBytes];
    std::memcpy(other, secret, sizeof other);
    other[0] ^= 1;
    EXPECT_FALSE(DsSecure_Open(sealed.data(), sealed.size(), id, other, &out));
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string bad = sealed;
        bad[i] = char(bad[i] ^ 0x01);
        if (sealed[i] == '=') {
            // The text ends at a byte outside the alphabet: padding turned
            // into one leaves the sealed bytes as they were.
            ASSERT_TRUE(DsSecure_Open(bad.data(), bad.size(), id, secret, &out)) << "byte " << i;
            EXPECT_EQ(out, json);
            continue;
        }
        // A flip that leaves the alphabet ends the text there: what it
        // opens to is the shorter text's (bytes after the text, below).
        const unsigned char c = static_cast<unsigned char>(bad[i]);
        if (i >= kDsSecureTagChars && !std::isalnum(c) && c != '+' && c != '/') continue;
        EXPECT_FALSE(DsSecure_Open(bad.data(), bad.size(), id, secret, &out)) << "byte " << i;
    }
    // Bytes after the text (zeros a buffer grew by, other data) are not
    // part of it.
    for (const std::string& tail : {std::string(7, '\0'), std::string("\0junk", 5), std::string(" more")}) {
        const std::string padded = sealed + tail;
        ASSERT_TRUE(DsSecure_Open(padded.data(), padded.size(), id, secret, &out)) << padded.size();
        EXPECT_EQ(out, json);
    }
    for (size_t cut : {size_t(0), size_t(79), size_t(80), sealed.size() - 4}) {
        EXPECT_FALSE(DsSecure_Open(sealed.data(), cut, id, secret, &out)) << cut;
    }
}

TEST_F(DsSecureTest, BuiltinsRoundTripThroughTheJsonConverters)
{
    // Without converters a save writes nothing and a load finds nothing.
    EXPECT_EQ(Real("ds_map_secure_save", {0.0, "nothing.dat"}), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "nothing.dat"));
    EXPECT_EQ(Real("ds_map_secure_load", {"nothing.dat"}), -1);

    DsSecureJson json;
    json.mapToJson = [](int32_t map, std::string* out) {
        if (!DsMap_Table().Get(map)) return false;
        *out = R"({"kept":1})";
        return true;
    };
    json.mapFromJson = [](const char* text) {
        const int32_t index = CreateDsMap(1, "json", 0.0, text);
        return index;
    };
    DsSecure_SetJson(json);
    const double m = Real("ds_map_create", {});
    EXPECT_EQ(Real("ds_map_secure_save", {m, "save.dat"}), 0);
    const double loaded = Real("ds_map_secure_load", {"save.dat"});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Text("ds_map_find_value", {loaded, "json"}), R"({"kept":1})");
    // A dead map saves as "{ }".
    Call("ds_map_secure_save", {77.0, "dead.dat"});
    const double empty = Real("ds_map_secure_load", {"dead.dat"});
    EXPECT_EQ(Text("ds_map_find_value", {empty, "json"}), "{ }");
    // Another save area's secret: refused.
    std::filesystem::remove(KeyPath());
    EXPECT_EQ(Real("ds_map_secure_load", {"save.dat"}), -1);
}

TEST_F(DsSecureTest, BufferFormsReadToTheBuffersEnd)
{
    DsSecureJson json;
    json.mapToJson = [](int32_t, std::string* out) {
        *out = R"({"b":2})";
        return true;
    };
    json.mapFromJson = [](const char* text) { return CreateDsMap(1, "json", 0.0, text); };
    DsSecure_SetJson(json);
    const int32_t grow = Buffer_Create(1, 1, 1);
    ASSERT_GE(grow, 0);
    EXPECT_EQ(Real("ds_map_secure_save_buffer", {0.0, double(grow)}), 0);
    IBuffer* buffer = Buffer_Get(grow);
    const int64_t end = buffer->Position();
    // Right after the save the position is past the text: nothing opens.
    EXPECT_EQ(Real("ds_map_secure_load_buffer", {double(grow)}), -1);
    // Moved back to the tag, the same buffer opens: the zeros its growth
    // left after the text are not part of it.
    ASSERT_LT(end, buffer->Size());
    buffer->Seek(0, 0);
    const double again = Real("ds_map_secure_load_buffer", {double(grow)});
    ASSERT_GE(again, 0);
    EXPECT_EQ(Text("ds_map_find_value", {again, "json"}), R"({"b":2})");
    // A fixed buffer of exactly the sealed bytes: read to its last byte.
    const int32_t exact = Buffer_Create(int32_t(end), 0, 1);
    Buffer_Get(exact)->WriteRaw(buffer->Data(), 1, end);
    Buffer_Get(exact)->Seek(0, 0);
    const double loaded = Real("ds_map_secure_load_buffer", {double(exact)});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Text("ds_map_find_value", {loaded, "json"}), R"({"b":2})");
    s_errors.clear();
    EXPECT_EQ(Real("ds_map_secure_save_buffer", {0.0, 999.0}), -1);
    EXPECT_EQ(LastError(), "Illegal Buffer Index 999");
    EXPECT_EQ(Real("ds_map_secure_load_buffer", {999.0}), -1);
    Buffer_Delete(grow);
    Buffer_Delete(exact);
}

// The key: beside the save area in a private folder, never a game file;
// written whole; a damaged one reported with the saves it orphans.
class DsSecureKeyTest : public DsSecureTest {
protected:
    void SetUp() override
    {
        DsSecureTest::SetUp();
        s_log.clear();
        Console_Settings().overlayLogHook = [](const char* text) { s_log += text; };
        DsSecureJson json;
        json.mapToJson = [](int32_t, std::string* out) {
            *out = R"({"k":1})";
            return true;
        };
        json.mapFromJson = [](const char* text) { return CreateDsMap(1, "json", 0.0, text); };
        DsSecure_SetJson(json);
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = nullptr;
        DsSecureTest::TearDown();
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    static inline std::string s_log;
};

TEST_F(DsSecureKeyTest, TheKeyLivesInAPrivateFolderBesideTheSaveArea)
{
    EXPECT_EQ(DsSecure_KeyFolder(m_folder), m_root + ".game.private/");
    EXPECT_EQ(DsSecure_KeyFolder(""), "");
    EXPECT_EQ(Real("ds_map_secure_save", {0.0, "a.dat"}), 0);
    struct stat info {};
    ASSERT_EQ(stat(DsSecure_KeyFolder(m_folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, off_t(kDsSecureSecretBytes));
    // Nothing of the key inside the save area: only the save itself.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.dat"});
    // No name the file builtins resolve reaches it.
    for (const std::string& name : {std::string("../.game.private/") + kDsSecureSecretName,
                                    KeyPath(), std::string(kDsSecureSecretName)}) {
        const std::string resolved = LoadSave_WritePath(name.c_str());
        EXPECT_TRUE(resolved.empty() || resolved.compare(0, m_folder.size(), m_folder) == 0) << resolved;
    }
}

TEST_F(DsSecureKeyTest, AKeyLeftInTheSaveAreaMovesOutAndItsSavesStillOpen)
{
    uint8_t old[kDsSecureSecretBytes];
    for (size_t i = 0; i < sizeof old; ++i) old[i] = uint8_t(i * 7 + 1);
    {
        std::FILE* f = std::fopen((m_folder + kDsSecureSecretName).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(old, 1, sizeof old, f);
        std::fclose(f);
    }
    const std::string sealed = DsSecure_Seal(R"({"old":1})", DsSecure_MachineId(), old);
    {
        std::FILE* f = std::fopen((m_folder + "old.dat").c_str(), "wb");
        std::fwrite(sealed.data(), 1, sealed.size(), f);
        std::fclose(f);
    }
    EXPECT_GE(Real("ds_map_secure_load", {"old.dat"}), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder + kDsSecureSecretName));
    uint8_t moved[kDsSecureSecretBytes];
    ASSERT_TRUE(DsSecure_Secret(m_folder, moved));
    EXPECT_EQ(std::memcmp(moved, old, sizeof old), 0);
}

TEST_F(DsSecureKeyTest, ADamagedKeyIsReportedOnceWithTheSavesItOrphans)
{
    EXPECT_EQ(Real("ds_map_secure_save", {0.0, "one.dat"}), 0);
    std::filesystem::create_directories(m_folder + "sub");
    EXPECT_EQ(Real("ds_map_secure_save", {0.0, "sub/two.dat"}), 0);
    {
        std::FILE* f = std::fopen((m_folder + "plain.txt").c_str(), "wb");
        std::fputs("not sealed", f);
        std::fclose(f);
    }
    std::filesystem::resize_file(KeyPath(), 5);
    s_log.clear();
    EXPECT_EQ(Real("ds_map_secure_load", {"one.dat"}), -1);
    EXPECT_EQ(Count(s_log, "is damaged"), 1u) << s_log;
    EXPECT_NE(s_log.find(m_folder + "one.dat'"), std::string::npos) << s_log;
    EXPECT_NE(s_log.find(m_folder + "sub/two.dat'"), std::string::npos) << s_log;
    EXPECT_EQ(s_log.find("plain.txt"), std::string::npos) << s_log;
    EXPECT_EQ(std::filesystem::file_size(KeyPath()), kDsSecureSecretBytes);
    // The new key serves from now on; the report is not repeated.
    std::filesystem::resize_file(KeyPath(), 40);
    s_log.clear();
    EXPECT_EQ(Real("ds_map_secure_save", {0.0, "three.dat"}), 0);
    EXPECT_GE(Real("ds_map_secure_load", {"three.dat"}), 0);
    EXPECT_EQ(Count(s_log, "is damaged"), 0u) << s_log;
}

TEST_F(DsSecureKeyTest, ASaveThatCannotBeSealedSaysSoAndWritesNothing)
{
    // The key folder's name taken by a file: no key can be made.
    {
        std::FILE* f = std::fopen(DsSecure_KeyFolder(m_folder).substr(0, DsSecure_KeyFolder(m_folder).size() - 1).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    s_log.clear();
    EXPECT_EQ(Real("ds_map_secure_save", {0.0, "x.dat"}), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "x.dat"));
    EXPECT_NE(s_log.find("could not be sealed"), std::string::npos) << s_log;
    const int32_t buffer = Buffer_Create(16, 1, 1);
    s_log.clear();
    EXPECT_EQ(Real("ds_map_secure_save_buffer", {0.0, double(buffer)}), -1);
    EXPECT_NE(s_log.find("could not be sealed"), std::string::npos) << s_log;
    Buffer_Delete(buffer);
}

}  // namespace
