// The text form: golden rows, round trips, older generations, the plain
// text map form, malformed texts, and the byte stream under it.
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "DS_TestSupport.h"
#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "ds/Stream.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "script/RefString.h"

namespace {

class DsTextTest : public DsFixture {
protected:
    static std::string Take(char* text)
    {
        std::string s = text ? text : "";
        MemoryManager::Free(text);
        return s;
    }
};

TEST_F(DsTextTest, GoldenRows)
{
    const double l = Real("ds_list_create", {});
    EXPECT_EQ(Text("ds_list_write", {l}), "2F01000000000000");
    Call("ds_list_add", {l, 1.0, "a"});
    EXPECT_EQ(Text("ds_list_write", {l}), "2F0100000200000000000000000000000000F03F010000000100000061");
    const double g = Real("ds_grid_create", {2.0, 1.0});
    Call("ds_grid_set", {g, 0.0, 0.0, 1.0});
    Call("ds_grid_set", {g, 1.0, 0.0, 2.0});
    EXPECT_EQ(Text("ds_grid_write", {g}),
              "5B020000020000000100000000000000000000000000F03F000000000000000000000040");
    // A queue writes its indices and every slot of its capacity.
    const double q = Real("ds_queue_create", {});
    Call("ds_queue_enqueue", {q, Int32(5)});
    const std::string queue = Text("ds_queue_write", {q});
    EXPECT_EQ(queue.substr(0, 32), "CB000000010000000000000010000000");
    EXPECT_EQ(queue.size(), 32u + 2 * (8 + 15 * 12));
}

TEST_F(DsTextTest, RoundTripsKeepKindsAndDropMarks)
{
    const double m = Real("ds_map_create", {});
    const double inner = Real("ds_map_create", {});
    Call("ds_map_add_map", {m, "inner", inner});
    Call("ds_map_add", {m, "flag", true});
    Call("ds_map_add", {m, Int64(1) , Int32(-7)});
    ScriptVar arr = ScriptVar::NewArray();
    arr[0] = ScriptVar("deep");
    arr[1] = ScriptVar(2.5);
    Call("ds_map_add", {m, "arr", arr});
    RValue vec = RValue_Undefined();
    vec.kind = VALUE_VEC3;
    Call("ds_map_add", {m, "vec", ScriptVar(vec)});
    const std::string text = Text("ds_map_write", {m});

    const double back = Real("ds_map_create", {});
    Call("ds_map_read", {back, text.c_str()});
    EXPECT_EQ(Real("ds_map_size", {back}), 5);
    EXPECT_FALSE(Call("ds_map_is_map", {back, "inner"}).Bool());
    EXPECT_EQ(Real("ds_map_find_value", {back, "inner"}), inner);
    EXPECT_EQ(Call("ds_map_find_value", {back, "flag"}).Kind(), VALUE_BOOL);
    const ScriptVar seven = Call("ds_map_find_value", {back, 1.0});
    EXPECT_EQ(seven.Kind(), VALUE_INT32);
    EXPECT_EQ(seven.Int(), -7);
    const ScriptVar a = Call("ds_map_find_value", {back, "arr"});
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    EXPECT_STREQ(a[0].Text(), "deep");
    EXPECT_EQ(Call("ds_map_find_value", {back, "vec"}).Kind(), VALUE_UNDEFINED);

    // Every other kind writes and reads itself back.
    const double s = Real("ds_stack_create", {});
    Call("ds_stack_push", {s, 1.0, "two"});
    const double s2 = Real("ds_stack_create", {});
    Call("ds_stack_read", {s2, Text("ds_stack_write", {s}).c_str()});
    EXPECT_EQ(Text("ds_stack_pop", {s2}), "two");
    const double p = Real("ds_priority_create", {});
    Call("ds_priority_add", {p, "v", 3.0});
    const double p2 = Real("ds_priority_create", {});
    Call("ds_priority_read", {p2, Text("ds_priority_write", {p}).c_str()});
    EXPECT_EQ(Real("ds_priority_find_priority", {p2, "v"}), 3);
    const double q = Real("ds_queue_create", {});
    for (int i = 0; i < 20; ++i) Call("ds_queue_enqueue", {q, double(i)});
    Call("ds_queue_dequeue", {q});
    const double q2 = Real("ds_queue_create", {});
    Call("ds_queue_read", {q2, Text("ds_queue_write", {q}).c_str()});
    EXPECT_EQ(Text("ds_queue_write", {q2}), Text("ds_queue_write", {q}));
    EXPECT_EQ(Real("ds_queue_head", {q2}), 1);
}

TEST_F(DsTextTest, OlderGenerationsAndTheWrongTag)
{
    const double l = Real("ds_list_create", {});
    Call("ds_list_add", {l, 9.0});
    // Tag 203 (a queue) leaves the list as it was.
    Call("ds_list_read", {l, "CB00000000000000"});
    EXPECT_EQ(Real("ds_list_size", {l}), 1);
    // Second generation: an array record of count 1 is one-dimensional.
    const std::string gen2 = "2E01000001000000" "02000000" "01000000" "03000000" "00000000000000000000F03F"
                             "000000000000000000000040" "000000000000000000000840";
    Call("ds_list_read", {l, gen2.c_str()});
    const ScriptVar a = Call("ds_list_find_value", {l, 0.0});
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    EXPECT_EQ(a.Value().arr->length, 3);
    EXPECT_EQ(a[2].Real(), 3);
    // Second generation: an empty text reads as the empty string.
    Call("ds_list_read", {l, "2E010000" "01000000" "01000000" "00000000"});
    const ScriptVar empty = Call("ds_list_find_value", {l, 0.0});
    ASSERT_EQ(empty.Kind(), VALUE_STRING);
    ASSERT_NE(RValue_StringText(&empty.Value()), nullptr);
    EXPECT_STREQ(RValue_StringText(&empty.Value()), "");
    // First generation: a kind without a payload keeps its kind with payload
    // 0 when it is a plain value, and reads undefined otherwise.
    Call("ds_list_read", {l, "2D010000" "03000000" "07000000" "0D000000" "06000000"});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0.0}).Kind(), VALUE_INT32);
    EXPECT_EQ(Call("ds_list_find_value", {l, 1.0}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("ds_list_find_value", {l, 1.0}).Real(), 0);
    EXPECT_EQ(Call("ds_list_find_value", {l, 2.0}).Kind(), VALUE_UNDEFINED);
    // Legacy records: a kind, a real and a text, always read as the text.
    const std::string legacy = "2F01000001000000" "00000000" "0000000000000000" "02000000" "6869";
    Call("ds_list_read", {l, legacy.c_str(), 1.0});
    EXPECT_EQ(Text("ds_list_find_value", {l, 0.0}), "hi");
    // The plain-text map form.
    const double m = Real("ds_map_create", {});
    Call("ds_map_read", {m, "1:61:3FF0000000000000"});
    EXPECT_EQ(Real("ds_map_find_value", {m, "a"}), 1);
    Call("ds_map_read", {m, "0:4000000000000000:3FF0000000000000,3:62:6364"});
    EXPECT_EQ(Real("ds_map_find_value", {m, 2.0}), 1);
    EXPECT_EQ(Text("ds_map_find_value", {m, "b"}), "cd");
}

// Texts from files and peers: every one reads without a crash, a leak or an
// allocation beyond its size, and leaves a usable container.
TEST_F(DsTextTest, MalformedTexts)
{
    struct Case {
        const char* what;
        const char* kind;
        std::string text;
        double size;  // the size after the read (a grid's width x height); NaN: not checked
    };
    const std::string huge = "2F010000FFFFFF7F";
    const Case cases[] = {
        {"huge count", "list", huge + "00000000000000000000F03F", 3},
        {"negative count", "list", "2F010000FFFFFFFF00000000", 0},
        {"cut inside a record", "list", "2F010000020000000000000000", 1},
        {"odd hex", "list", "2F0100000100000000000000000000000000F03F0", 1},
        {"not hex halfway", "list", "2F01000001000000zz", 0},
        {"huge string length", "list", "2F0100000100000001000000FFFFFF7F6162", 1},
        {"huge array", "list", "2F0100000100000002000000FFFFFF7F", 1},
        {"unknown kind", "list", "2F0100000100000063000000", 1},
        {"marks in a kind", "list", "2F0100000100000000000080000000000000F03F", 1},
        {"queue head past end", "queue", "CB000000050000000900000002000000" "00000000000000000000F03F"
                                          "000000000000000000000040", 0},
        {"queue capacity huge", "queue", "CB00000001000000000000000000FF7F", 0},
        {"grid huge", "grid", "5B020000FFFFFF7FFFFFFF7F", 0},
        {"grid negative", "grid", "5B020000FEFFFFFF03000000", -2 * 3},  // kept as given, no cells
        {"priority huge", "priority", "F7010000FFFFFF7F", 0},
        {"map huge", "map", "93010000FFFFFF7F0100000001000000610000000000000000000000F03F", NAN},
        {"plain real too long", "map", "0:3FF000000000000000:3FF0000000000000,1:61:00", 1},
        {"plain no value", "map", "1:61", 0},
        {"plain odd", "map", "3:6:6", 1},
        {"plain bad flag", "map", "x:61:00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kind = c.kind;
        const std::string create = "ds_" + kind + "_create";
        const std::string read = "ds_" + kind + "_read";
        const std::string size = "ds_" + kind + "_size";
        // A grid is made with its sizes (a call without them is refused).
        const double index = kind == "grid" ? Real(create.c_str(), {0.0, 0.0}) : Real(create.c_str(), {});
        Call(read.c_str(), {index, c.text.c_str()});
        if (std::isnan(c.size)) {
        } else if (kind == "grid") {
            EXPECT_EQ(Real("ds_grid_width", {index}) * Real("ds_grid_height", {index}), c.size);
        } else {
            EXPECT_EQ(Real(size.c_str(), {index}), c.size);
        }
        Call(("ds_" + kind + "_write").c_str(), {index});
    }
    // Arrays nested past the limit: the rest reads as cut off.
    std::string deep = "2F01000001000000";
    for (int i = 0; i < 200; ++i) deep += "0200000001000000";
    const double l = Real("ds_list_create", {});
    Call("ds_list_read", {l, deep.c_str()});
    EXPECT_EQ(Real("ds_list_size", {l}), 1);
}

TEST_F(DsTextTest, GridWithAnEmptySideKeepsItsSizes)
{
    const double g = Real("ds_grid_create", {3.0, 0.0});
    const std::string text = Text("ds_grid_write", {g});
    EXPECT_EQ(text, "5B0200000300000000000000");
    const double back = Real("ds_grid_create", {1.0, 1.0});
    Call("ds_grid_read", {back, text.c_str()});
    EXPECT_EQ(Real("ds_grid_width", {back}), 3);
    EXPECT_EQ(Real("ds_grid_height", {back}), 0);
    // The widest such grid reads and writes back without a walk of its width.
    Call("ds_grid_read", {back, "5B020000FFFFFF7F00000000"});
    EXPECT_EQ(Real("ds_grid_width", {back}), 2147483647.0);
    EXPECT_EQ(Text("ds_grid_write", {back}), "5B020000FFFFFF7F00000000");
    // Negative sizes come back as written: -3 by 2, and -1 by -1.
    for (const char* negative : {"5B020000FDFFFFFF02000000", "5B020000FFFFFFFFFFFFFFFF"}) {
        Call("ds_grid_read", {back, negative});
        EXPECT_EQ(Text("ds_grid_write", {back}), negative);
    }
    EXPECT_EQ(Real("ds_grid_width", {back}), -1);
}

TEST_F(DsTextTest, StreamReadsStayInsideTheBytes)
{
    CStream s;
    s.WriteInteger(1);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(Take(s.ConvertToHex()), "01000000");
    CStream six(6);
    six.WriteInteger(1);
    six.WriteInteger(2);
    EXPECT_EQ(six.Capacity(), 12);
    CStream hex;
    hex.ConvertFromHex("0aFfz");
    EXPECT_EQ(hex.Capacity(), 2);
    EXPECT_EQ(hex.Data()[0], 0x0A);
    EXPECT_EQ(hex.Data()[1], 0xFF);
    CStream ten(10);
    EXPECT_EQ(ten.Seek(-4, 2), 6);
    // A length far beyond the bytes: only what is there is copied.
    CStream lie;
    lie.ConvertFromHex("FFFFFF7F414243");
    int32_t length = -1;
    char* text = lie.ReadString(&length);
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(text, "ABC");
    MemoryManager::Free(text);
    EXPECT_EQ(lie.ReadInteger(), 0);
}

TEST_F(DsTextTest, ZDecompressStreamInflatesLengthPrefixedAndWholeBlocks)
{
    const char plain[] = "hello";
    unsigned char packed[64];
    uLongf packedSize = sizeof packed;
    ASSERT_EQ(compress(packed, &packedSize, reinterpret_cast<const Bytef*>(plain), 5), Z_OK);
    static std::string log;
    log.clear();
    Console_Settings().overlayLogHook = [](const char* text) { log += text; };
    CStream source;
    source.WriteInteger(int32_t(packedSize));
    source.WriteBytes(packed, int64_t(packedSize));
    source.Seek(0, 0);
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Position(), 0);
    EXPECT_EQ(std::memcmp(out->Data(), "hello", 5), 0);
    delete out;
    EXPECT_EQ(log, "ZDecompressStream " + std::to_string(packedSize) + "\nDone ZDecompressStream\n");
    // A negative length is named on the console too, and gives none.
    log.clear();
    CStream negative;
    negative.WriteInteger(-5);
    negative.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&negative), nullptr);
    EXPECT_EQ(log, "ZDecompressStream -5\n");
    Console_Settings().overlayLogHook = nullptr;

    // A length larger than the bytes present is cut to them (and fails
    // cleanly when the data ends early); corrupt data gives none.
    CStream cut;
    cut.WriteInteger(1 << 30);
    cut.WriteBytes(packed, 4);
    cut.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&cut), nullptr);
    CStream junk;
    junk.WriteInteger(4);
    junk.WriteInteger(0x12345678);
    junk.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&junk), nullptr);
}

}  // namespace
