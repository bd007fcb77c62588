// The highscore table: the update rule and the file "hiscore.dat".
#include "File_TestSupport.h"
#include "file/Score.h"

namespace {

// Checks the highscore table through its functions and through the bytes of "hiscore.dat" in the
// save folder. The table lives outside the fixture, so SetUp empties it and then reads, which
// leaves nothing marked as changed. Tests add scores, write, compare the bytes, clear and read
// back. Hand-built files then show which input the reader refuses and where it stops.
class ScoreTest : public FileFixture {
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        Score_Clear();
        Score_ReadFile();  // clears the changed mark
    }
};

TEST_F(ScoreTest, AddKeepsRankOrderAndEqualValuesGoAfter)
{
    Score_Add("ann", 10);
    Score_Add("bob", 10);
    Score_Add("zero", 0);  // nothing is below 0: no change
    EXPECT_STREQ(Score_GetName(1), "ann");
    EXPECT_STREQ(Score_GetName(2), "bob");
    // 1 is bob's place counted from 0, while Score_GetName counts from 1; the refused zero did not
    // move it.
    EXPECT_EQ(Score_LastPosition(), 1);
    EXPECT_STREQ(Score_GetName(3), "<nobody>");
    EXPECT_EQ(Score_GetValue(1), 10);
    EXPECT_STREQ(Score_GetName(0), "");
    EXPECT_EQ(Score_GetValue(11), 0);
    // Each value beats the last, so of 100 to 111 the ten places keep 111 down to 102; ann and bob
    // drop out.
    for (int i = 0; i < 12; ++i) Score_Add("x", 100 + i);
    EXPECT_EQ(Score_GetValue(1), 111);
    EXPECT_EQ(Score_GetValue(10), 102);
}

TEST_F(ScoreTest, FileRoundTripAndPadding)
{
    Score_Add("abcde", 7);     // 5 bytes: three bytes of padding
    Score_Add("abcdefgh", 5);  // 8 bytes: none
    Score_WriteFile();
    const std::string file = ReadFile(m_save + "hiscore.dat");
    ASSERT_GE(file.size(), 8u + 4 + 8 + 4);
    EXPECT_EQ(file.substr(0, 4), "HISC");
    // The size field counts the whole file, header included.
    EXPECT_EQ(uint8_t(file[4]) | uint8_t(file[5]) << 8, int(file.size()));
    EXPECT_EQ(file.substr(8, 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(file.substr(12, 8), "abcde\xF0\xF0\xF0");
    // The second record starts at 12 + 8 name bytes + 4 value bytes = 24.
    EXPECT_EQ(file.substr(24, 12), std::string("\x08\0\0\0abcdefgh", 12));

    Score_Clear();
    Score_ReadFile();
    EXPECT_STREQ(Score_GetName(1), "abcde");
    EXPECT_EQ(Score_GetValue(2), 5);
    EXPECT_STREQ(Score_GetName(3), "<nobody>");

    // Unchanged since the read: nothing is written.
    WriteFile(m_save + "hiscore.dat", "other");
    Score_WriteFile();
    EXPECT_EQ(ReadFile(m_save + "hiscore.dat"), "other");
}

TEST_F(ScoreTest, ForeignTruncatedAndOversizedFilesAreIgnored)
{
    const std::string good = [] {
        std::string s = "HISC";
        s += std::string("\x18\0\0\0", 4);
        s += std::string("\x03\0\0\0", 4) + "eve\xF0" + std::string("\x09\0\0\0", 4);
        // 0x012C is 300.
        s += std::string("\x2C\x01\0\0", 4);  // a name longer than 256 ends the reading
        s += std::string(4, '\0');
        return s;
    }();
    // The last case claims 255 bytes but holds 8.
    const std::string cases[] = {"", "HIS", "XXXX\x08\0\0\0", std::string("HISC\xFF\0\0\0", 8)};
    for (const std::string& bytes : cases) {
        WriteFile(m_save + "hiscore.dat", bytes);
        Score_Clear();
        Score_ReadFile();
        EXPECT_STREQ(Score_GetName(1), "<nobody>");
    }
    WriteFile(m_save + "hiscore.dat", good);
    Score_Clear();
    Score_ReadFile();
    EXPECT_STREQ(Score_GetName(1), "eve");
    EXPECT_EQ(Score_GetValue(1), 9);
    EXPECT_STREQ(Score_GetName(2), "<nobody>");
}

}  // namespace
