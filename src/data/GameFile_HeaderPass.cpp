// The header pass: the first walk over the game file, before the window
// exists. It checks the container, reads the header (window size and flags,
// names, the version-2 flag), registers the builtins, notes the string,
// code and variable chunks for the steps that follow, and reads the
// extension chunk, loading and initialising the extension libraries.
//
// "GEN7" and "GENL" headers are read here as "GEN8" is; the dispatch pass
// reads only "GEN8" and counts the other two as unknown chunks, which fails
// the load there.
#include <iterator>

#include "data/Code_Binding.h"
#include "data/Code_Bytecode.h"
#include "data/GameFile_Check.h"
#include "data/GameFile_Header.h"
#include "extension/Extension_Package.h"
#include "extension/Extension_Runtime.h"
#include "host/Console.h"

namespace {

void (*g_builtinRegistrar)() = nullptr;

// What this pass sets is set afresh, so a second game file read in the same
// process starts from nothing.
void ResetHeaderPassState(uint8_t* image, uint32_t size)
{
    GameFileState& g = g_GameFile;
    g.formBase = image;
    g.formSize = size;
    g.header = GameHeader{};
    g.version2 = g.codeFormat15 = g.codeChunkPresent = false;
    g.noExternalCalls = g.extensionFlag = false;
    g.stringCount = 0;
    g.stringOffsets = nullptr;
    g.variChunk = nullptr;
    g.variWords = 0;
    g.extnChunk = nullptr;
    g.extnSize = 0;
    Extension_Free();
    Code_FreeBytecode();
}

bool ReadHeaderChunk(const ImageView& image, const ImageChunk& chunk)
{
    QuietConsole.Output("Get Header Information\n");
    GameFileState& g = g_GameFile;
    if (!GameHeader_Read(image, chunk.data, chunk.size, &g.header)) return false;
    const GameHeader& h = g.header;
    g.noExternalCalls = (h.infoFlags & kInfoFlag_NoExternalCalls) != 0;
    g.extensionFlag = (h.infoFlags & kInfoFlag_ExtensionFlag) != 0;
    g.codeFormat15 = h.formatVersion >= 15;
    QuietConsole.Output("InitDVLFunctions\n");
    g.version2 = h.majorVersion >= 2;
    if (g_builtinRegistrar) g_builtinRegistrar();
    return true;
}

// {u32 count, count offsets}, each of a record {u32 length, the text, NUL}.
bool ReadStringChunk(const ImageView& image, const ImageChunk& chunk)
{
    QuietConsole.Output("ID_STRG\n");
    const ChunkCheck check{image, chunk.tag};
    uint32_t count;
    if (!check.OffsetList(chunk.data, chunk.size, "string", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* field = chunk.data + 4 + 4 * i;
        const uint8_t* record = check.Record(field, 4, "string record");
        if (!record) return false;
        const uint32_t at = image.PositionOf(record);
        const uint64_t length = Image_U32(record);
        if (!image.Fits(at, 4 + length + 1) || record[4 + length] != 0)
            return check.Fail(field, "string %u at %u does not end with a NUL inside the file", i,
                              at);
    }
    g_GameFile.stringCount = count;
    g_GameFile.stringOffsets = chunk.data + 4;
    return true;
}

// The chunks this pass reads. A file holds each of them once: a second one
// would read over what the first set up.
class ReadOnce {
public:
    // False, with the refusal, for a second chunk of a tag this pass reads.
    bool First(const ImageView& image, const ImageChunk& chunk)
    {
        for (size_t i = 0; i < std::size(kTags); ++i) {
            if (kTags[i] != chunk.tag) continue;
            if (m_first[i])
                return GameFile_RefuseSecondChunk(image, chunk.tag, chunk.data, m_first[i]);
            m_first[i] = chunk.data;
        }
        return true;
    }

private:
    static constexpr uint32_t kTags[] = {GameFile_Tag("STRG"), GameFile_Tag("GEN7"),
                                         GameFile_Tag("GEN8"), GameFile_Tag("GENL"),
                                         GameFile_Tag("CODE"), GameFile_Tag("VARI"),
                                         GameFile_Tag("EXTN")};
    const uint8_t* m_first[std::size(kTags)] = {};
};

}  // namespace

void GameFile_SetBuiltinRegistrar(void (*registrar)()) { g_builtinRegistrar = registrar; }

bool GetHeaderInformation(uint8_t* image, uint32_t size)
{
    ResetHeaderPassState(image, size);
    ImageView view{image, size};
    if (!image || !view.CheckContainer()) return false;

    bool haveHeader = false;
    ReadOnce once;
    bool walked = view.WalkChunks([&](const ImageChunk& chunk) {
        if (chunk.size == 0) return true;
        if (!once.First(view, chunk)) return false;
        GameFileState& g = g_GameFile;
        switch (chunk.tag) {
        case GameFile_Tag("STRG"):
            return ReadStringChunk(view, chunk);
        case GameFile_Tag("GEN7"):
        case GameFile_Tag("GEN8"):
        case GameFile_Tag("GENL"):
            haveHeader = ReadHeaderChunk(view, chunk);
            return haveHeader;
        case GameFile_Tag("CODE"):
            QuietConsole.Output("Code_Load()\n");
            // The records' layout follows the header's code format.
            g.codeChunkPresent = true;
            return CODE_Load(view, chunk.data, chunk.size, haveHeader);
        case GameFile_Tag("VARI"):
            QuietConsole.Output("VARI_Load()\n");
            // VARI_Load reads the code format the header set.
            if (!haveHeader)
                return ChunkCheck{view, chunk.tag}.Fail(chunk.data,
                                                        "the variables come before the header");
            g.variChunk = chunk.data;
            g.variWords = chunk.size / 4;
            // A chunk too short to hold a variable only empties the tables.
            return VARI_Load(chunk.data, chunk.size, image) || chunk.size < 32;
        case GameFile_Tag("EXTN"):
            g.extnChunk = chunk.data;
            g.extnSize = chunk.size;
            return EXTN_Load(chunk.data, chunk.size, image);
        default:
            return true;
        }
    });
    if (!walked) return false;
    if (!haveHeader) {
        MainConsole.Output("The game file has no header chunk\n");
        return false;
    }
    // The extension libraries are loaded and initialised here, before the
    // window exists, once every builtin is registered.
    if (g_GameFile.extnChunk) Extension_Prepare();
    return true;
}
