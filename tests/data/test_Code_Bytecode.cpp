// Bytecode entries from the writer to the loaded code entries: the code
// chunk's records, the bound string, variable and function references, the
// code-index check and the verifier's refusal at load.
#include <gtest/gtest.h>

#include <cstring>

#include "GameFile_Fixture.h"
#include "data/Code_Bytecode.h"
#include "data/Game_File.h"
#include "data/GameFile_Image.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Table.h"
#include "script/VM_Opcodes.h"
#include "script/Variable_Names.h"

namespace {

// Sets x and a named variable of self, pushes a string and drops it.
constexpr const char* kProgram = R"(
.args 2
.locals 3
.flags 5
    push.d 12.5
    pop.v.d self.x
    push.s "hello"
    popz.s
    push.d 3
    pop.v.d self.score
    push.d 4
    pop.v.d self.score
)";

GameDataBuilder GameWithBytecode(const std::string& text)
{
    GameDataBuilder game = SampleGame();
    GameDataBytecode entry;
    entry.name = "dvl_Object_obj_vm_Create_0";
    std::string error;
    EXPECT_TRUE(Bcasm_Assemble(text, &entry.program, &error)) << error;
    game.bytecode.push_back(entry);
    game.objects.push_back({.name = "obj_vm", .events = {{0, 0, entry.name}}});
    return game;
}

CCode* EntryNamed(const char* name)
{
    for (CCode* code = Code_ListHead(); code; code = code->next)
        if (std::strcmp(code->name, name) == 0) return code;
    return nullptr;
}

class CodeBytecodeTest : public GameFileTest {
protected:
    void SetUp() override
    {
        GameFileTest::SetUp();
        SetCompiledCode(kSampleCode);
    }
};

TEST_F(CodeBytecodeTest, EntriesGetTheirBoundBytecode)
{
    ASSERT_TRUE(LoadAndPrepare(GameWithBytecode(kProgram))) << Log();
    CCode* code = EntryNamed("dvl_Object_obj_vm_Create_0");
    ASSERT_NE(code, nullptr);
    ASSERT_NE(code->vmBuffer, nullptr);
    EXPECT_EQ(code->index, int32_t(kSampleCode.size()));  // after the compiled entries
    EXPECT_EQ(code->argumentCount, 2);
    EXPECT_EQ(code->localsCount, 3);
    EXPECT_EQ(code->codeFlags, 5);
    EXPECT_EQ(code->entryOffset, 0);
    EXPECT_FALSE(code->bytecode->refused);

    const uint8_t* bytes = code->vmBuffer->code;
    // pop.v.d self.x: the operand keeps its flags and names x's id.
    const uint32_t popX = VM_ReadU32(bytes + 12 + 4);
    EXPECT_EQ(popX & 0xF8000000u, 0xA0000000u);
    EXPECT_STREQ(Variable_GetName(int32_t(popX & 0x07FFFFFFu)), "x");
    // Both stores of score name one id, whatever their chain said before.
    const uint32_t first = VM_ReadU32(bytes + 12 + 8 + 8 + 4 + 12 + 4);
    const uint32_t second = VM_ReadU32(bytes + 12 + 8 + 8 + 4 + 12 + 8 + 12 + 4);
    EXPECT_EQ(first & 0x07FFFFFFu, second & 0x07FFFFFFu);
    EXPECT_STREQ(Variable_GetName(int32_t(first & 0x07FFFFFFu)), "score");
    // push.s names the string chunk's entry of "hello".
    const uint32_t string = VM_ReadU32(bytes + 12 + 8 + 4);
    ASSERT_LT(string, g_GameFile.stringCount);
    const uint32_t record = Image_U32(g_GameFile.stringOffsets + 4 * string);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_GameFile.formBase + record + 4), "hello");
}

TEST_F(CodeBytecodeTest, ARefusedEntryIsReportedOnceAndRunsNothing)
{
    // The string index is past the file's strings once the writer has
    // bound it: patch it after writing.
    GameDataBuilder game = GameWithBytecode("push.s \"a\"\npopz.s\n");
    std::vector<uint8_t> bytes = game.Build();
    const uint32_t strings = ReadU32(&bytes[FindChunkData(bytes, "STRG")]);
    // Find the push.s word (0xC0060000) and its operand.
    uint32_t at = 0;
    for (uint32_t p = FindChunkData(bytes, "CODE"); p + 8 <= bytes.size(); p += 4)
        if (ReadU32(&bytes[p]) == 0xC0060000u) {
            at = p + 4;
            break;
        }
    ASSERT_NE(at, 0u);
    WriteU32(bytes, at, strings);
    ASSERT_TRUE(LoadBytes(bytes) && LoadGameData()) << Log();
    CCode* code = EntryNamed("dvl_Object_obj_vm_Create_0");
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->bytecode->refused);
    EXPECT_NE(Log().find("Bytecode of dvl_Object_obj_vm_Create_0 refused at offset 0: string"), std::string::npos)
        << Log();
    RValue result;
    result.InitReal(7);
    result.flags = 0;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, result, 0));
    EXPECT_EQ(result.val, 7);
}

// An older format's record of four bytes whose one instruction names an
// operand past them: the rewrite of its opcodes stops at the record's end
// and leaves the bytes after it as they were, whatever the operand's type.
TEST_F(CodeBytecodeTest, AnOlderRecordsRewriteStopsAtItsEnd)
{
    g_GameFile.codeFormat15 = false;
    for (uint32_t type = 0; type < 16; ++type) {
        // The text "c" at 8, the chunk's data at 12 (one record, at 20):
        // {name 8, length 4, the instruction}; 32 bytes of image, then bytes
        // outside it.
        std::vector<uint8_t> bytes(64, 0xAB);
        std::memcpy(&bytes[8], "c", 2);
        WriteU32(bytes, 12, 1);
        WriteU32(bytes, 16, 20);
        WriteU32(bytes, 20, 8);
        WriteU32(bytes, 24, 4);
        WriteU32(bytes, 28, 0x40000000u | type << 16);
        const ImageView image{bytes.data(), 32};
        ASSERT_TRUE(CODE_Load(image, &bytes[12], 8, true)) << Log();
        for (size_t i = 32; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xAB) << "type " << type << ", byte " << i;
    }
}

}  // namespace
