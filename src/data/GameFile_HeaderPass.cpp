// The header pass: the first walk over the game file, before the window
// exists. It checks the container, reads the header (window size and flags,
// names, the version-2 flag), registers the builtins and notes the string,
// code, variable and extension chunks for the steps that follow.
#include "data/GameFile_Header.h"
#include "host/Console.h"

namespace {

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
    InitDVLFunctions();
    return true;
}

}  // namespace

bool GetHeaderInformation(uint8_t* image, uint32_t size)
{
    ResetHeaderPassState(image, size);
    ImageView view{image, size};
    if (!image || !view.CheckContainer()) return false;

    bool haveHeader = false;
    bool walked = view.WalkChunks([&](const ImageChunk& chunk) {
        if (chunk.size == 0) return true;
        GameFileState& g = g_GameFile;
        switch (chunk.tag) {
        case GameFile_Tag("STRG"):
            QuietConsole.Output("ID_STRG\n");
            if (!view.CheckOffsetList(chunk.data, chunk.size, &g.stringCount)) {
                MainConsole.Output("The STRG chunk's string list runs past its end\n");
                return false;
            }
            g.stringOffsets = chunk.data + 4;
            return true;
        case GameFile_Tag("GEN7"):
        case GameFile_Tag("GEN8"):
        case GameFile_Tag("GENL"):
            haveHeader = ReadHeaderChunk(view, chunk);
            return haveHeader;
        case GameFile_Tag("CODE"):
            QuietConsole.Output("Code_Load()\n");
            // The game logic is compiled in, so nothing of the table is kept.
            g.codeChunkPresent = true;
            return true;
        case GameFile_Tag("VARI"):
            QuietConsole.Output("VARI_Load()\n");
            g.variChunk = chunk.data;
            g.variWords = chunk.size / 4;
            return true;
        case GameFile_Tag("EXTN"):
            g.extnChunk = chunk.data;
            g.extnSize = chunk.size;
            return true;
        default:
            return true;
        }
    });
    if (!walked) return false;
    if (!haveHeader) {
        MainConsole.Output("The game file has no header chunk\n");
        return false;
    }
    return true;
}
