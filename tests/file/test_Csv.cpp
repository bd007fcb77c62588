// CSV parsing and the small helpers beside it.
#include <gtest/gtest.h>

#include "File_TestSupport.h"
#include "ds/DS_Builtins.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Table.h"
#include "file/Csv.h"
#include "script/CHashMap.h"
#include "script/RefString.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(Csv, RowsFieldsAndQuoting)
{
    // The text is a std::string so that a case can carry a zero byte, and `columns` is the field
    // count of the first row.
    struct Case {
        std::string text;
        int columns;
        Rows rows;
    } cases[] = {
        {"a,b\r\nc,d\r\n", 2, {{"a", "b"}, {"c", "d"}}},
        {"a\n\n\r\nb", 1, {{"a"}, {"b"}}},
        {"a,b,c\n1,2,3,4,5\nx", 3, {{"a", "b", "c"}, {"1", "2", "3"}, {"x"}}},
        {"\"x,y\",z", 2, {{"x,y", "z"}}},
        {"a\"\"b,\"q\"\"r\"", 2, {{"a\"b", "q\"r"}}},
        {"\"open,never closed", 1, {{"open,never closed"}}},
        {std::string("a,b\nc\0,d\n", 9), 2, {{"a", "b"}, {"c"}}},  // ends at the 0 byte
        {",", 2, {{"", ""}}},
        // A quote inside quotes before a comma or the row's end closes the
        // field, also when it follows the first quote of a pair.
        {"\"a\"\",x", 2, {{"a", "x"}}},
        {"\"say \"\"hi\"\"", 1, {{"say \"hi"}}},
        {"\"a\"\"\",x", 2, {{"a\"", "x"}}},
    };
    // With "a,b,c" first, the table is 3 wide: the row "1,2,3,4,5" loses its last two fields,
    // while the row "x" keeps its single field and is not padded. Blank lines add no row.
    for (const Case& c : cases) {
        CsvTable table;
        ASSERT_TRUE(Csv_Parse(c.text.data(), c.text.size(), &table)) << c.text;
        EXPECT_EQ(table.columns, c.columns) << c.text;
        EXPECT_EQ(table.rows, c.rows) << c.text;
    }
    CsvTable table;
    // Parsing fails when no row comes out: for no text at all, for line breaks alone, and for text
    // whose first byte is 0.
    for (const std::string& empty : {std::string(), std::string("\r\n\n"), std::string("\0a", 2)})
        EXPECT_FALSE(Csv_Parse(empty.data(), empty.size(), &table));
}

TEST(Csv, Helpers)
{
    // Zero stays 0 and is not raised to 1. The largest power that fits in 32 bits comes back
    // unchanged, without overflowing.
    EXPECT_EQ(NextPowerOfTwo(0), 0u);
    EXPECT_EQ(NextPowerOfTwo(1), 1u);
    EXPECT_EQ(NextPowerOfTwo(5), 8u);
    EXPECT_EQ(NextPowerOfTwo(4096), 4096u);
    EXPECT_EQ(NextPowerOfTwo(0x80000000u), 0x80000000u);
    // The flag decides whether the trailing separator is kept. Both slash styles are accepted, and
    // a name without a separator has an empty folder.
    EXPECT_EQ(Path_ExtractDir("C:\\a\\b.txt", false), "C:\\a");
    EXPECT_EQ(Path_ExtractDir("C:\\a\\b.txt", true), "C:\\a\\");
    EXPECT_EQ(Path_ExtractDir("/x/y/z", false), "/x/y");
    EXPECT_EQ(Path_ExtractDir("b.txt", true), "");
    EXPECT_EQ(MurmurHash3_x86_32("", 0, 0), 0u);
}

class LoadCsvTest : public FileFixture {
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        Function_Data_Structures_Init();
    }
    void TearDown() override
    {
        // Frees the grids that load_csv created, as the tests don't destroy them one by one.
        DsAll_Destroy();
        FileFixture::TearDown();
    }
    static double Load(RValue name)
    {
        RValue r = Call("load_csv", {name});
        const double d = r.AsReal();
        Drop(r);
        return d;
    }
    // The grid's cells row by row, "|" between cells, "/" after each row;
    // a cell that holds no string shows as "#".
    static std::string Cells(double index)
    {
        const CDS_Grid* grid = DsGrid_Table().Get(int32_t(index));
        if (!grid) return "no grid";
        std::string out;
        for (int32_t y = 0; y < grid->Height(); ++y) {
            for (int32_t x = 0; x < grid->Width(); ++x) {
                const RValue* cell = grid->Cell(x, y);
                // The text is asked for only when the cell is a string, so an unfilled cell shows
                // as "#" and can be told from an empty string.
                const char* text = cell->Kind() == VALUE_STRING ? RValue_StringText(cell) : nullptr;
                out += (x ? "|" : "") + std::string(text ? text : "#");
            }
            out += "/";
        }
        return out;
    }
};

TEST_F(LoadCsvTest, ReadsTheSaveAreaThenTheBundleIntoAGridOfStrings)
{
    WriteFile(m_bundle + "table.csv", "a,1\r\n\"x,y\",2.5\r\nshort\r\n");
    // The grid is as wide as the first row, so the one-field row "short" leaves its second cell
    // without a string.
    EXPECT_EQ(Cells(Load(Str("table.csv"))), "a|1/x,y|2.5/short|#/");
    WriteFile(m_save + "table.csv", "saved\n");
    EXPECT_EQ(Cells(Load(Str("table.csv"))), "saved/");

    WriteFile(m_save + "empty.csv", "");
    WriteFile(m_save + "breaks.csv", "\r\n\n");
    // This file really exists, so the -1 for "../outside/out.csv" below comes from the refused
    // path and not from a missing file.
    WriteFile(m_outside + "out.csv", "secret");
    for (const char* name : {"missing.csv", "empty.csv", "breaks.csv", "../outside/out.csv"})
        EXPECT_EQ(Load(Str(name)), -1) << name;
    ClearLog();
    // A number is not converted to a file name; it raises a script error, unlike the names above.
    EXPECT_EQ(Load(Real(3)), -1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "load_csv - parameter should be a filename");
}

}  // namespace
