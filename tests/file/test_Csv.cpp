// CSV parsing and the small helpers beside it.
#include <gtest/gtest.h>

#include "file/Csv.h"
#include "script/CHashMap.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(Csv, RowsFieldsAndQuoting)
{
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
    };
    for (const Case& c : cases) {
        CsvTable table;
        ASSERT_TRUE(Csv_Parse(c.text.data(), c.text.size(), &table)) << c.text;
        EXPECT_EQ(table.columns, c.columns) << c.text;
        EXPECT_EQ(table.rows, c.rows) << c.text;
    }
    CsvTable table;
    for (const std::string empty : {std::string(), std::string("\r\n\n"), std::string("\0a", 2)})
        EXPECT_FALSE(Csv_Parse(empty.data(), empty.size(), &table));
}

TEST(Csv, Helpers)
{
    EXPECT_EQ(NextPowerOfTwo(0), 0u);
    EXPECT_EQ(NextPowerOfTwo(1), 1u);
    EXPECT_EQ(NextPowerOfTwo(5), 8u);
    EXPECT_EQ(NextPowerOfTwo(4096), 4096u);
    EXPECT_EQ(NextPowerOfTwo(0x80000000u), 0x80000000u);
    EXPECT_EQ(Path_ExtractDir("C:\\a\\b.txt", false), "C:\\a");
    EXPECT_EQ(Path_ExtractDir("C:\\a\\b.txt", true), "C:\\a\\");
    EXPECT_EQ(Path_ExtractDir("/x/y/z", false), "/x/y");
    EXPECT_EQ(Path_ExtractDir("b.txt", true), "");
    EXPECT_EQ(MurmurHash3_x86_32("", 0, 0), 0u);
}

}  // namespace
