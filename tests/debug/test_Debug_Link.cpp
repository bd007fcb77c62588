// The debugger's field formats, the source-line map and the packets
// answered in process (replies caught by the send hook, no socket).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../script/Value_TestSupport.h"
#include "Bcasm.h"
#include "Debug_Bytes.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "debug/Debug_Commands.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_LineMap.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Values.h"
#include "debug/VM_Break.h"
#include "debug/VM_Exec.h"
#include "function/Function_Debug.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CObject.h"
#include "instance/Instance_Commands.h"
#include "instance/Object_Table.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Run_Globals.h"
#include "script/Builtin_Table.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Table.h"
#include "script/IBuffer.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"

namespace {

using namespace debug_bytes;

class DebugFormatTest : public ValueFixture {};

TEST_F(DebugFormatTest, ValueEncodingTable)
{
    VXObjectBase* object = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RefDynamicArrayOfRValue* array = RefDynamicArrayOfRValue::Create();
    const uint64_t objectAt = reinterpret_cast<uintptr_t>(object);
    const uint64_t arrayAt = reinterpret_cast<uintptr_t>(array);

    RValue real = RValue_Undefined(), flag = RValue_Undefined(), text = RValue_Undefined(),
           noText = RValue_Undefined(), i32 = RValue_Undefined(), i64 = RValue_Undefined(),
           undefined = RValue_Undefined(), unset = RValue_Undefined(), null = RValue_Undefined(),
           structValue = RValue_Undefined(), nullObject = RValue_Undefined(), arrayValue = RValue_Undefined();
    real.InitReal(1.5);
    flag.InitBool(true);
    RValue_SetString(&text, "abc");
    noText.kind = VALUE_STRING;
    noText.str = nullptr;
    i32.kind = VALUE_INT32;
    i32.v32 = -1;
    i64.kind = VALUE_INT64;
    i64.v64 = -1;
    unset.kind = VALUE_UNSET;
    null.kind = VALUE_NULL;
    structValue.kind = VALUE_OBJECT;
    structValue.obj = object;
    nullObject.kind = VALUE_OBJECT;
    nullObject.obj = nullptr;
    arrayValue.kind = VALUE_ARRAY;
    arrayValue.arr = array;

    const struct {
        const char* what;
        const RValue* value;
        Bytes expected;
    } cases[] = {
        {"real 1.5", &real, Cat({Le32({0}), F64(1.5)})},
        {"bool true", &flag, Cat({Le32({13}), F64(1.0)})},
        {"string abc", &text, Cat({Le32({1, 4}), Text("abc")})},
        {"string without record", &noText, Cat({Le32({1, 7}), Text("<null>")})},
        {"int32 -1", &i32, Le32({7, 0xFFFFFFFF})},
        {"int64 -1", &i64, Cat({Le32({10}), Le64(~uint64_t(0))})},
        {"undefined", &undefined, Le32({5})},
        {"unset", &unset, Le32({0x00FFFFFF})},
        {"null", &null, Le32({12})},
        {"struct", &structValue, Cat({Le32({6}), Le64(objectAt), Le32({0})})},
        {"null object", &nullObject, Cat({Le32({6}), Le64(0), Le32({0})})},
        {"array", &arrayValue, Cat({Le32({2}), Le64(arrayAt)})},
    };
    for (const auto& c : cases) {
        IBuffer buffer(64, BUFFER_GROW, 1);
        Debug_WriteValue(c.value, &buffer);
        EXPECT_EQ(Written(buffer), c.expected) << c.what;
    }
    RValue_ReleaseRefs(&text);

    // Object references: a struct as its value, none as unset.
    IBuffer refs(64, BUFFER_GROW, 1);
    Debug_WriteObjectRef(&refs, object);
    Debug_WriteObjectRef(&refs, nullptr);
    EXPECT_EQ(Written(refs), Cat({Le32({0xFFFFFFFF, 6}), Le64(objectAt), Le32({0, 0xFFFFFFFF, 0x00FFFFFF})}));
}

TEST_F(DebugFormatTest, PageHeaderTable)
{
    const struct {
        int32_t size, start;
        uint32_t count;
        int32_t startAfter;
    } cases[] = {
        {30, -1, 30, 0}, {51, -1, 0, 0}, {120, 100, 20, 100}, {120, 10, 50, 10}, {10, 12, 0, 12}, {50, -5, 50, 0},
    };
    for (const auto& c : cases) {
        IBuffer buffer(16, BUFFER_GROW, 1);
        int32_t start = c.start;
        EXPECT_EQ(Debug_WritePageHeader(&buffer, c.size, &start), int32_t(c.count)) << c.size << " " << c.start;
        EXPECT_EQ(start, c.startAfter);
        EXPECT_EQ(Written(buffer), Le32({uint32_t(c.size), c.count}));
    }
}

TEST_F(DebugFormatTest, CountedSectionIsPatchedAndTheEndKept)
{
    IBuffer buffer(4, BUFFER_GROW, 1);
    Debug_WriteU32(&buffer, 9);
    DebugCountedSection section(&buffer);
    for (uint32_t i = 0; i < 3; ++i) {
        Debug_WriteU32(&buffer, 100 + i);
        section.Add();
    }
    section.Finish();
    Debug_WriteU32(&buffer, 7);
    EXPECT_EQ(Written(buffer), Le32({9, 3, 100, 101, 102, 7}));
}

TEST_F(DebugFormatTest, CountedTextsNeverReadPastThePacket)
{
    const struct {
        const char* what;
        Bytes packet;
        std::string text;
        int64_t left;
    } cases[] = {
        {"whole", Cat({Le32({4}), Text("abc"), Bytes{9}}), "abc", 1},
        {"empty", Le32({0}), "", 0},
        {"count above the bytes left", Cat({Le32({100}), Bytes{'x', 'y'}}), "xy", 0},
        {"negative count", Cat({Le32({0xFFFFFFFD}), Bytes{'z'}}), "z", 0},
        {"no count at all", Bytes{}, "", 0},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.packet;
        IBuffer packet(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        char* text = Debug_ReadString(&packet);
        EXPECT_EQ(std::string(text), c.text) << c.what;
        EXPECT_EQ(packet.BytesLeft(), c.left) << c.what;
        MemoryManager::Free(text);
    }
}

// Reads the fields of a description section in order.
struct SectionReader {
    const uint8_t* at;
    const uint8_t* end;
    uint32_t U32()
    {
        uint32_t v = 0;
        if (end - at >= 4) std::memcpy(&v, at, 4);
        at += 4;
        return v;
    }
    std::string Str()
    {
        const uint32_t n = U32();
        std::string text(reinterpret_cast<const char*>(at), n > 0 ? n - 1 : 0);
        at += n;
        return text;
    }
};

TEST_F(DebugFormatTest, TheGameDescriptionsObjectsAndRooms)
{
    // Objects 0, 1 and 512: the table walks bucket by bucket (512 buckets),
    // so 512 comes right after 0.
    Object_TableInit();
    for (int32_t index : {0, 1, 512}) {
        auto* object = new CObject(index);
        object->SetName(("o" + std::to_string(index)).c_str());
        Object_Insert(object);
    }
    Object_SetCount(513);
    Object_Data(1)->events.Insert(Event_Key(EVENT_STEP, 7), Object_NewEvent(-1, 1));

    IBuffer objects(256, BUFFER_GROW, 1);
    Debug_WriteObjects(&objects);
    SectionReader r{objects.Data(), objects.Data() + objects.Position()};
    ASSERT_EQ(r.U32(), 3u);
    for (uint32_t index : {0u, 512u, 1u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(r.U32(), index);
        r.U32();  // flags
        // No sprite, mask or parent; depth 0.
        EXPECT_EQ(Le32({r.U32(), r.U32(), r.U32(), r.U32()}), Le32({0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF}));
        EXPECT_EQ(r.Str(), "o" + std::to_string(index));
        for (uint32_t type = 0; type < 15; ++type) {
            if (index != 1 || type != EVENT_STEP) {
                EXPECT_EQ(r.U32(), 0u) << type;
                continue;
            }
            // The step event without code: no index, no address.
            EXPECT_EQ(r.U32(), 1u);
            EXPECT_EQ(Le32({r.U32(), r.U32(), r.U32(), r.U32()}), Le32({7, 0xFFFFFFFF, 0, 0}));
            EXPECT_EQ(r.Str(), "<null>");
        }
    }
    EXPECT_EQ(r.at, r.end);
    Object_FreeAll();

    // A room whose record has no name (offset 0), and one made at run time
    // (no record): no creation code, no instances.
    const uint8_t record[4] = {};
    const int unnamed = Room_Add();
    Room_Data(unnamed)->record = record;
    Room_Data(unnamed)->recordBase = record;
    Room_Add();
    IBuffer rooms(256, BUFFER_GROW, 1);
    Debug_WriteRooms(&rooms);
    r = SectionReader{rooms.Data(), rooms.Data() + rooms.Position()};
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Str(), "<null>");
    EXPECT_EQ(Le32({r.U32(), r.U32()}), Le32({0xFFFFFFFF, 0}));
    EXPECT_EQ(r.Str(), "__newroom1");
    EXPECT_EQ(Le32({r.U32(), r.U32()}), Le32({0xFFFFFFFF, 0}));
    EXPECT_EQ(r.at, r.end);
    Room_Shutdown();
}

TEST(DebugLineMap, DirectivesPositionsAndLineTexts)
{
    // a / " #line scrMain 10" / b, with a final newline: 22 code points.
    const char* text = "a\n #line scrMain 10\nb\n";
    LineTable table;
    LineTable_Build(&table, text);
    ASSERT_EQ(table.count, 4);
    const struct {
        int32_t position, line;
        const char* file;
    } entries[] = {{0, 1, nullptr}, {1, 10, "scrMain"}, {19, 11, "scrMain"}, {21, 12, "scrMain"}, {22, 12, nullptr}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table.entries[i].position, entries[i].position) << i;
        EXPECT_EQ(table.entries[i].line, entries[i].line) << i;
        EXPECT_EQ(table.entries[i].file ? std::string(table.entries[i].file) : "", entries[i].file ? entries[i].file : "")
            << i;
    }

    const struct {
        const char* text;
        int32_t position, line;
        const char* file;
        const char* lineText;
    } cases[] = {
        {text, 0, 1, "", "a"},
        {text, 20, 11, "scrMain", "b"},
        // The directive at a line's first byte is not one.
        {"a\n#line scrMain 10\nb\n", 19, 3, "", "b"},
        // A newline's own position belongs to the next line; its text is
        // the line it ends.
        {"ab\ncd", 2, 2, "", "ab"},
        {"", 0, -1, "", ""},
        {"x\r\ny", 0, 1, "", "x\r"},
        // Code points, not bytes.
        {"\xC3\xA9\nz", 2, 2, "", "z"},
        // Directives may name any 32-bit number; the count goes on from it
        // in 32 bits.
        {"a\n #line f 2147483647\nb\n", 2, INT32_MAX, "f", " #line f 2147483647"},
        {"a\n #line f 2147483647\nb\n", 22, INT32_MIN, "f", "b"},
        {"a\n #line f -2147483648\nb\n", 2, INT32_MIN, "f", " #line f -2147483648"},
    };
    for (const auto& c : cases) {
        const DebugInfoEntry pair{0, c.position};
        std::string file;
        EXPECT_EQ(Source_MapLine(&pair, c.text, &file), c.line) << c.text << " @" << c.position;
        EXPECT_EQ(file, c.file) << c.text;
        EXPECT_STREQ(Source_LineText(&pair, c.text), c.lineText) << c.text << " @" << c.position;
    }
    EXPECT_EQ(Source_MapLine(nullptr, text), -1);
    EXPECT_STREQ(Source_LineText(nullptr, text), "<unknown source line>");

    // Another text at an address mapped before (a companion loaded again,
    // a caller's buffer reused) gets its own lines, not the old table's.
    char reused[32] = "one line";
    const DebugInfoEntry inFirst{0, 3}, inFifth{0, 8};
    EXPECT_EQ(Source_MapLine(&inFirst, reused), 1);
    std::strcpy(reused, "a\nb\nc\nd\ne");
    EXPECT_EQ(Source_MapLine(&inFifth, reused), 5);

    // A long line is cut within 255 bytes at a code-point boundary.
    std::string longLine(254, 'q');
    longLine += "\xC3\xA9tail";
    const DebugInfoEntry start{0, 0};
    EXPECT_EQ(std::string(Source_LineText(&start, longLine.c_str())), std::string(254, 'q'));

    const DebugInfoEntry pairs[] = {{0, 0}, {8, 3}, {20, 9}};
    const DebugInfo info{int32_t(sizeof pairs), pairs};
    const struct {
        int32_t offset;
        const DebugInfoEntry* found;
    } finds[] = {{-1, nullptr}, {0, &pairs[0]}, {8, &pairs[1]}, {19, &pairs[1]}, {20, &pairs[2]}, {500, &pairs[2]}};
    for (const auto& f : finds) EXPECT_EQ(DebugInfo_FindEntry(&info, f.offset), f.found) << f.offset;
    EXPECT_EQ(DebugInfo_FindEntry(nullptr, 0), nullptr);
}

// Packets handed to the handler as the server would, the replies caught.
class DebugPacketTest : public ValueFixture {
protected:
    static inline std::vector<Bytes> s_sent;
    IBuffer m_reply{131072, BUFFER_GROW, 1};

    void SetUp() override
    {
        ValueFixture::SetUp();
        s_sent.clear();
        Debug_SetSendHook([](NetSocket*, const void* bytes, size_t size) {
            const auto* p = static_cast<const uint8_t*>(bytes);
            s_sent.emplace_back(p, p + size);
            return int(size);
        });
        Run_Flags().debuggerPaused = false;
    }
    void TearDown() override
    {
        Debug_SetSendHook(nullptr);
        Run_Flags().debuggerPaused = false;
        ValueFixture::TearDown();
    }
    void Send(uint32_t command, const Bytes& body = {})
    {
        Bytes packet = Cat({Le32({Debug_PacketMagic, 44, uint32_t(16 + body.size()), command}), body});
        m_reply.Seek(0, 0);
        ProcessDebugPacket(nullptr, &m_reply, packet.data(), packet.size());
    }
    // The one reply sent: its content after magic and length, checking the
    // length field against the bytes sent.
    Bytes Reply()
    {
        EXPECT_EQ(s_sent.size(), 1u);
        if (s_sent.size() != 1) return {};
        const Bytes sent = s_sent[0];
        s_sent.clear();
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 8), Le32({Debug_PacketMagic, uint32_t(sent.size())}));
        return Bytes(sent.begin() + 8, sent.end());
    }
};

TEST_F(DebugPacketTest, LinkRepliesAndBatches)
{
    // No debug companion: command 21 is a single 0.
    Send(21);
    EXPECT_EQ(Reply(), Le32({0}));
    Send(15);
    EXPECT_EQ(Reply(), Le32({15, 0xFFFFFFFF}));
    // A batch: 15, an unknown 99 (nothing after its number), 15 again.
    Send(19, Le32({3, 15, 99, 15}));
    EXPECT_EQ(Reply(), Le32({19, 3, 15, 0xFFFFFFFF, 99, 15, 0xFFFFFFFF}));
    // A batch that claims more than it carries stops where the bytes end.
    Send(19, Le32({0x7FFFFFFF, 15}));
    EXPECT_EQ(Reply(), Le32({19, 0x7FFFFFFF, 15, 0xFFFFFFFF, 0xFFFFFFFD}));
    // Counts far beyond what follows, the packet ending inside a word: the
    // reply stays small.
    Send(19, Cat({Le32({0x3D3D3D3D}), Bytes{1, 2}}));
    EXPECT_EQ(Reply(), Le32({19, 0x3D3D3D3D, 0xFFFFFFFD}));
    Send(12, Cat({Le32({0x3D3D3D3D}), Bytes{1}}));
    EXPECT_EQ(Reply(), Le32({12, 0x3D3D3D3D}));
}

TEST_F(DebugPacketTest, SnapshotsWhileRunningAndPaused)
{
    const Bytes sizes = Le32({0, 0, 0, 0, 0, 0});
    // Running: 0, then the short snapshot (32 bytes with flags 0).
    Send(11, Le32({0}));
    Bytes reply = Reply();
    ASSERT_EQ(reply.size(), 4u + 4 + 32);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 12), Le32({11, 0, 0}));

    // Paused with no code running: 1, the memory pair, then the 62-byte
    // empty form.
    Run_Flags().debuggerPaused = true;
    Send(11, Le32({0}));
    reply = Reply();
    ASSERT_EQ(reply.size(), 4u + 4 + 12 + 62);
    const Bytes snapshot(reply.begin() + 20, reply.end());
    EXPECT_EQ(Bytes(snapshot.begin(), snapshot.begin() + 8), Le64(~uint64_t(0)));
    EXPECT_EQ(Bytes(snapshot.begin() + 8, snapshot.begin() + 17), Cat({Le32({0, 1}), Bytes{0}}));
    EXPECT_EQ(Bytes(snapshot.begin() + 41, snapshot.end()), Cat({Le32({0, 0, 0, 0, 1}), Bytes{0}}));
    // The render-state block with bit 1: the word 38 and 38 words.
    Send(11, Le32({2}));
    EXPECT_EQ(Reply().size(), 4u + 4 + 12 + 62 - 4 + 156);

    // Stopped in code (a runtime error inside its second instruction, the
    // counter already past it): the position is the instruction's own. An
    // older run, with the call stack asked for, stands at its call.
    const uint8_t code[16] = {};
    VMActivation older;
    older.codeBytes = code;
    older.instructionOffset = 8;
    older.pc = 12;
    VMActivation newest;
    newest.codeBytes = code;
    newest.instructionOffset = 4;
    newest.pc = 8;
    newest.outer = &older;
    VMActivation* const running = VM_Running();
    VM_Running() = &newest;
    Send(11, Le32({0x40}));
    reply = Reply();
    VM_Running() = running;
    const uint64_t at = reinterpret_cast<uintptr_t>(code);
    // No self or other: 0xFFFFFFFF and the unset value each; no locals; the
    // marker 0 for self's variables; no arguments; one record.
    const Bytes stopped = Cat({Le64(at), Le32({4, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0, 0, 0, 1}),
                               Le64(at), Le32({8})});
    ASSERT_GT(reply.size(), 20 + stopped.size());
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.begin() + 20 + std::ptrdiff_t(stopped.size())), stopped);
}

TEST_F(DebugPacketTest, ArrayHandlesAreCheckedAgainstTheRegistry)
{
    RefDynamicArrayOfRValue* array = RefDynamicArrayOfRValue::Create();
    RValue one = RValue_Undefined();
    one.InitReal(1);
    RValue holder = RValue_Undefined();
    holder.kind = VALUE_ARRAY;
    holder.arr = array;
    holder.ArraySetElement(&one, nullptr, 0);
    const uint64_t at = reinterpret_cast<uintptr_t>(holder.arr);
    VXObjectBase* plain = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    const uint64_t notArray = reinterpret_cast<uintptr_t>(plain);

    Send(12, Cat({Le32({3}), Le64(at), Le32({0}), Le64(notArray), Le32({0}), Le64(0x1000), Le32({0})}));
    EXPECT_EQ(Reply(), Cat({Le32({12, 3}), Le64(at), Le32({1, 0, 1, 0}), F64(1.0), Le64(notArray), Le32({0, 0, 0}),
                            Le64(0x1000), Le32({0, 0, 0})}));
    // A count with nothing after it: echoed, no entries.
    Send(12);
    EXPECT_EQ(Reply(), Le32({12, 0xFFFFFFFD}));
}

// A debugger's end of the link: a socket connected to the runner's server
// (started here), reads bounded in time only to end a hung run.
int OpenDebuggerSocket()
{
    if (!Debugger_StartServer(0)) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(Debugger_ServerPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval limit{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

Bytes ReadAll(int fd, size_t n)
{
    Bytes data(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = recv(fd, data.data() + got, n - got, 0);
        if (r <= 0) break;
        got += size_t(r);
    }
    data.resize(got);
    return data;
}

// The greeting, the handshake and one command (the mouse probe, 15), as
// the runner's side answers them.
void Handshake(int fd)
{
    EXPECT_EQ(ReadAll(fd, 18), Text("DV:Roradi-Connect"));
    const Bytes handshake = Le32({0x5AC0FFEE, 0x0D15EA5E, 16, 0});
    ASSERT_EQ(send(fd, handshake.data(), handshake.size(), 0), ssize_t(handshake.size()));
    EXPECT_EQ(ReadAll(fd, 12), Le32({0xACCE5501, 0x600DF00D, 12}));
    const Bytes mouse = Le32({Debug_PacketMagic, 44, 16, 15});
    ASSERT_EQ(send(fd, mouse.data(), mouse.size(), 0), ssize_t(mouse.size()));
    EXPECT_EQ(ReadAll(fd, 16), Le32({Debug_PacketMagic, 16, 15, 0xFFFFFFFF}));
}

// A debugger that went through the handshake (served by the Debugger
// Thread); -1 when the server could not be reached.
int ConnectedDebugger()
{
    const int fd = OpenDebuggerSocket();
    if (fd < 0) return -1;
    Debugger_StartThread();
    Handshake(fd);
    Debugger_StopThread();
    return fd;
}

// Sends a command with the one argument 0 and reads its reply's body
// (empty when the link fails).
Bytes Ask(int fd, uint32_t command)
{
    const Bytes ask = Le32({Debug_PacketMagic, 44, 20, command, 0});
    if (send(fd, ask.data(), ask.size(), 0) != ssize_t(ask.size())) return {};
    const Bytes head = ReadAll(fd, 8);
    if (head.size() != 8) return {};
    uint32_t size;
    std::memcpy(&size, head.data() + 4, 4);
    return ReadAll(fd, size - 8);
}

// Quit, leave: the next service closes the server.
void Leave(int fd)
{
    EXPECT_EQ(send(fd, Le32({Debug_PacketMagic, 44, 16, 20}).data(), 16, 0), 16);
    close(fd);
    for (int turn = 0; Debugger_HasServer() && turn < 100000; ++turn) Debug_Tick();
    EXPECT_FALSE(Debugger_HasServer());
    EXPECT_FALSE(Debugger_IsConnected());
}

// The Debugger Thread serves the link on its own while the main thread is
// held (here: blocked reading the socket, as a modal dialog would block it).
TEST(DebuggerThread, ServesWhileTheMainThreadIsHeld)
{
    const int fd = OpenDebuggerSocket();
    ASSERT_GE(fd, 0);
    Debugger_StartThread();
    Debugger_StartThread();  // one thread at most
    EXPECT_TRUE(Debugger_ThreadRunning());
    Handshake(fd);
    EXPECT_TRUE(Debugger_IsConnected());
    Debugger_StopThread();
    EXPECT_FALSE(Debugger_ThreadRunning());
    Debugger_StopThread();  // no thread: nothing to join
    Leave(fd);
}

// A message box with a debugger connected: "Show modal dialog" is logged
// before the box holds the main thread, and the debugger reads it in the
// status report that the Debugger Thread answers while the box is open.
TEST(DebuggerThread, AModalDialogIsLoggedWhileItHoldsTheMainThread)
{
    const int fd = ConnectedDebugger();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Debugger_IsConnected());

    // The box stays open until the debugger has its status report.
    class HeldDialog : public DialogHost {
    public:
        explicit HeldDialog(int fd) : m_fd(fd) {}
        DialogAnswer RunModal(const DialogRequest&) override
        {
            m_threadServed = Debugger_ThreadRunning();
            std::thread debugger([this] { m_status = Ask(m_fd, 1); });
            debugger.join();
            return DialogAnswer{};
        }
        void ShowAsync(int, const DialogRequest&) override {}
        int m_fd;
        bool m_threadServed = false;
        Bytes m_status;
    } host(fd);
    // A version-2 data file logs for the debugger and sends the log with
    // the status report; the runner's start-up joins the engine's log to the
    // debugger's.
    const bool version2 = g_GameFile.version2;
    const int32_t major = g_GameFile.header.majorVersion;
    g_GameFile.version2 = true;
    g_GameFile.header.majorVersion = 2;
    DebugLog_SetHook(Debug_LogQueueAdd);
    Dialog_SetHost(&host);
    ShowMessage("hello");
    Dialog_SetHost(nullptr);
    DebugLog_SetHook(nullptr);
    g_GameFile.version2 = version2;
    g_GameFile.header.majorVersion = major;
    EXPECT_TRUE(host.m_threadServed);
    EXPECT_FALSE(Debugger_ThreadRunning());
    const std::string status(host.m_status.begin(), host.m_status.end());
    EXPECT_NE(status.find("Show modal dialog"), std::string::npos);
    Leave(fd);
}

// The start-up wait: the script preparation, before any game code, prints
// its line, holds the game and serves the link (connection, handshake,
// packets) until the debugger's breakpoint list arrives. The hold stays
// until the debugger resumes the game; the service that sees it resumed
// lets the wait go.
TEST(DebuggerStartWait, ScriptPreparationServesTheLinkUntilTheBreakpointsArrive)
{
    const int fd = OpenDebuggerSocket();
    ASSERT_GE(fd, 0);
    static std::vector<std::string> lines;
    lines.clear();
    Console_Settings().overlayLogHook = [](const char* text) { lines.emplace_back(text); };
    Debugger_SetWaiting(true);
    // The debugger: the handshake and one command, then an empty breakpoint
    // list.
    std::thread debugger([fd] {
        Handshake(fd);
        const Bytes breakpoints = Le32({Debug_PacketMagic, 44, 20, 9, 0});
        (void)!send(fd, breakpoints.data(), breakpoints.size(), 0);
    });
    EXPECT_TRUE(Script_Prepare());
    debugger.join();
    Console_Settings().overlayLogHook = nullptr;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Waiting for debugger to connect...\n"), lines.end());
    EXPECT_TRUE(Debugger_IsConnected());
    EXPECT_TRUE(Debugger_IsWaiting());
    EXPECT_TRUE(Run_Flags().debuggerPaused);

    const Bytes resume = Le32({Debug_PacketMagic, 44, 16, 4});
    ASSERT_EQ(send(fd, resume.data(), resume.size(), 0), ssize_t(resume.size()));
    for (int turn = 0; Debugger_IsWaiting() && turn < 100000; ++turn) Debug_Tick();
    EXPECT_FALSE(Debugger_IsWaiting());
    EXPECT_FALSE(Run_Flags().debuggerPaused);
    Leave(fd);
}

// Nothing could end the wait once the program is asked to close, or once
// the debugger has quit and left (its server gone): the wait ends there,
// and the game is no longer held.
TEST(DebuggerStartWait, ACloseRequestOrADebuggerThatQuitAndLeftEndsTheWait)
{
    ASSERT_TRUE(Debugger_StartServer(0));
    Debugger_SetWaiting(true);
    Timing_SetStopHook([] { return true; });
    EXPECT_TRUE(Script_Prepare());
    Timing_SetStopHook(nullptr);
    Timing_ClearStopRequest();
    EXPECT_FALSE(Debugger_IsWaiting());
    EXPECT_FALSE(Run_Flags().debuggerPaused);

    const int fd = OpenDebuggerSocket();
    ASSERT_GE(fd, 0);
    Debugger_SetWaiting(true);
    std::thread debugger([fd] {
        Handshake(fd);
        const Bytes quit = Le32({Debug_PacketMagic, 44, 16, 20});
        (void)!send(fd, quit.data(), quit.size(), 0);
        close(fd);
    });
    EXPECT_TRUE(Script_Prepare());
    debugger.join();
    EXPECT_FALSE(Debugger_HasServer());
    EXPECT_FALSE(Debugger_IsConnected());
    EXPECT_FALSE(Debugger_IsWaiting());
    EXPECT_FALSE(Run_Flags().debuggerPaused);
}

// A runtime error with a debugger connected: no dialog; the dialog's text,
// laid out once with its underscore line and CR LF line ends (an empty line
// of the report stays), is the last text of the debugger's next snapshot,
// and the game stands until the debugger resumes it. Without a debugger
// nothing is taken.
TEST(DebuggerErrors, AnErrorGoesToTheConnectedDebuggerBeforeAnyDialog)
{
    EXPECT_FALSE(Debugger_HandErrorReport("nobody is there"));
    const int fd = ConnectedDebugger();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Debugger_IsConnected());

    // The debugger: a snapshot, then resume.
    Bytes snapshot;
    std::thread debugger([&] {
        snapshot = Ask(fd, 11);
        if (snapshot.empty()) return;
        const Bytes resume = Le32({Debug_PacketMagic, 44, 16, 4});
        (void)!send(fd, resume.data(), resume.size(), 0);
    });
    const std::string dialogText = Error_FormatDialogText("ERROR in action\n\n\tat line 3\r\nend");
    EXPECT_TRUE(Debugger_HandErrorReport(dialogText.c_str()));
    debugger.join();
    EXPECT_FALSE(Run_Flags().debuggerPaused);
    const std::string expected =
        "\r\n" + std::string(43, '_') + "\r\nERROR in action\r\n\r\n       at line 3\r\nend";
    // The text is the snapshot's last field: its length with the NUL, then
    // the text and the NUL.
    ASSERT_GT(snapshot.size(), expected.size() + 5);
    EXPECT_EQ(std::string(snapshot.end() - std::ptrdiff_t(expected.size()) - 1, snapshot.end() - 1), expected);
    EXPECT_EQ(snapshot.back(), 0);
    uint32_t length = 0;
    std::memcpy(&length, &*(snapshot.end() - std::ptrdiff_t(expected.size()) - 5), 4);
    EXPECT_EQ(length, expected.size() + 1);
    Leave(fd);
}

// The debugger's pause sent now, on this socket, and the link served as a
// long-running script has it served until the pause is in; then the gate
// lets the debugger go on.
int g_pauseFd = -1;
std::promise<void>* g_served = nullptr;
void PauseNowBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    const Bytes pause = Le32({Debug_PacketMagic, 44, 16, 3});
    EXPECT_EQ(send(g_pauseFd, pause.data(), pause.size(), 0), ssize_t(pause.size()));
    for (int turn = 0; !Run_Flags().debuggerPaused && turn < 100000; ++turn) Debug_Tick();
    EXPECT_TRUE(Run_Flags().debuggerPaused);
    if (g_served) g_served->set_value();
    result.InitReal(1);
}

class DebuggerPauseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VM_Install();
        VM_LocalsCount() = 16;
        int index = -1;
        if (!Builtin_Find("t_pause_now", &index)) Function_Add("t_pause_now", PauseNowBuiltin, 0, 0);
    }
    void TearDown() override
    {
        Run_Flags().debuggerPaused = false;
        VM_PauseRequest() = false;
        // The scripts' selves and locals.
        GCObjectTable_FreeAll();
    }
    // Runs text as a code entry; the debugger, meanwhile, asks for a
    // snapshot (after the gate, when one is given), which the stopped game
    // answers, and then resumes the game. The snapshot's paused flag and
    // code position come back in *paused and *position.
    static double RunStopped(int fd, const std::string& text, uint32_t* paused, uint32_t* position,
                             std::future<void>* gate = nullptr)
    {
        BcasmProgram program;
        std::string error;
        EXPECT_TRUE(Bcasm_Assemble(text, &program, &error)) << error;
        VMBuffer buffer(program.code.data(), int32_t(program.code.size()), true);
        CodeBytecode record;
        record.buffer = &buffer;
        record.name = "paused_entry";
        CCode code(-1, 0);
        code.bytecode = &record;
        code.vmBuffer = &buffer;
        code.name = "paused_entry";
        Bytes snapshot;
        std::thread debugger([&] {
            if (gate) gate->wait();
            snapshot = Ask(fd, 11);
            const Bytes resume = Le32({Debug_PacketMagic, 44, 16, 4});
            (void)!send(fd, resume.data(), resume.size(), 0);
        });
        VXObjectBase* self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        RValue result = RValue_Undefined();
        result.InitReal(-1);
        VM_Execute(&code, self, self, result, nullptr, 0, nullptr);
        debugger.join();
        EXPECT_GE(snapshot.size(), 32u);
        if (snapshot.size() >= 32) {
            std::memcpy(paused, snapshot.data() + 4, 4);
            std::memcpy(position, snapshot.data() + 28, 4);
        }
        return result.val;
    }
};

// The debugger's pause: a game held between frames stops the next script
// it runs before its first instruction; a pause that reaches the link while
// a script runs (the link served from inside it) stops that script before
// its next instruction. Either stop serves the debugger, which sees the
// game paused where the script stands, until it resumes the game; the
// script then finishes. A pause withdrawn by the resume stops nothing.
TEST_F(DebuggerPauseTest, APauseStopsTheScriptRunningNextOrNow)
{
    const int fd = ConnectedDebugger();
    ASSERT_GE(fd, 0);
    const Bytes pause = Le32({Debug_PacketMagic, 44, 16, 3});
    const Bytes resume = Le32({Debug_PacketMagic, 44, 16, 4});
    int pauseNow = -1;
    ASSERT_TRUE(Builtin_Find("t_pause_now", &pauseNow));
    ASSERT_FALSE(Run_Flags().running);  // the loop itself serves nothing

    // Held between frames: the pause waits for the next script.
    ASSERT_EQ(send(fd, pause.data(), pause.size(), 0), ssize_t(pause.size()));
    for (int turn = 0; !Run_Flags().debuggerPaused && turn < 100000; ++turn) Debug_Tick();
    ASSERT_TRUE(Run_Flags().debuggerPaused);
    EXPECT_TRUE(VM_PauseRequest());
    uint32_t paused = 0, position = 99;
    EXPECT_EQ(RunStopped(fd, "push.d 7\nconv.d.v\nret.v\n", &paused, &position), 7);
    EXPECT_EQ(paused, 1u);
    EXPECT_EQ(position, 0u);
    EXPECT_FALSE(VM_PauseRequest());
    EXPECT_FALSE(Run_Flags().debuggerPaused);

    // Sent while a script runs and served from inside it: the script stops
    // after the call that served it (the call's word and operand: 8 bytes).
    std::promise<void> served;
    std::future<void> gate = served.get_future();
    g_pauseFd = fd;
    g_served = &served;
    paused = 0;
    position = 99;
    EXPECT_EQ(RunStopped(fd, "call.i #" + std::to_string(pauseNow) + "(0)\npopz.v\npush.d 7\nconv.d.v\nret.v\n",
                         &paused, &position, &gate),
              7);
    g_served = nullptr;
    g_pauseFd = -1;
    EXPECT_EQ(paused, 1u);
    EXPECT_EQ(position, 8u);
    EXPECT_FALSE(VM_PauseRequest());
    EXPECT_FALSE(Run_Flags().debuggerPaused);

    // Paused and resumed between frames: nothing is left to stop a script.
    ASSERT_EQ(send(fd, pause.data(), pause.size(), 0), ssize_t(pause.size()));
    for (int turn = 0; !Run_Flags().debuggerPaused && turn < 100000; ++turn) Debug_Tick();
    ASSERT_EQ(send(fd, resume.data(), resume.size(), 0), ssize_t(resume.size()));
    for (int turn = 0; Run_Flags().debuggerPaused && turn < 100000; ++turn) Debug_Tick();
    EXPECT_FALSE(Run_Flags().debuggerPaused);
    EXPECT_FALSE(VM_PauseRequest());
    Leave(fd);
}

// The debugger's restart has the game stopping until it is performed:
// game_end meanwhile changes nothing, and the restart stays requested.
// Once the restart has been performed, game_end ends the game again.
TEST(DebuggerRestart, GameEndWaitsForTheRestartTheDebuggerAskedFor)
{
    ASSERT_TRUE(Debugger_StartServer(0));
    const int32_t pending = Run_PendingRoom();
    Run_PendingRoom() = kRoomNothingPending;
    const Bytes restart = Le32({Debug_PacketMagic, 44, 16, 14});
    ProcessDebugPacket(nullptr, nullptr, restart.data(), restart.size());
    EXPECT_EQ(Run_PendingRoom(), kRoomRestartGame);
    Game_End();
    EXPECT_EQ(Run_PendingRoom(), kRoomRestartGame);
    // The restart performed gives the patches back and the game is no
    // longer stopping.
    Debug_BreakpointsOff() = false;
    Run_PendingRoom() = kRoomNothingPending;
    Game_End();
    EXPECT_EQ(Run_PendingRoom(), kRoomEndGame);
    Run_PendingRoom() = pending;
    // Quit with nobody connected: the next service closes the server.
    const Bytes quit = Le32({Debug_PacketMagic, 44, 16, 20});
    ProcessDebugPacket(nullptr, nullptr, quit.data(), quit.size());
    Debug_Tick();
    EXPECT_FALSE(Debugger_HasServer());
}

}  // namespace
