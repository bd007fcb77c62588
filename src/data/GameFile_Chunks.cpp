// The dispatch pass: the second walk over the game file, after the graphics
// back end is up. Every chunk is recorded (GameFile_FindChunk) and handed to
// the reader its tag names in the table below.
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "host/Console.h"

namespace {

// A reader gets the chunk data (after the 8-byte head), its size and the
// FORM base; it may keep pointers into the image and fix records up in
// place. It returns false only when it refuses the chunk as malformed: that
// fails the load, and the walk still goes on.
using ChunkReader = bool (*)(uint8_t* data, uint32_t size, uint8_t* base);

enum class ChunkLayout : uint8_t {
    Raw,
    // {u32 count, count u32 record offsets}: the dispatcher checks that the
    // list fits in the chunk and that every offset is 0 or inside the image
    // before the reader sees it.
    AssetList,
};

struct ChunkHandler {
    uint32_t tag;
    ChunkReader reader;  // null: the chunk is only recorded
    ChunkLayout layout;
};

bool GEN8_Chunk(uint8_t* data, uint32_t size, uint8_t*) { return GEN8_Load(data, size); }

bool NINE_Chunk(uint8_t*, uint32_t, uint8_t*)
{
    DebugConsole.Output("Nine-slice resource type not handled yet\n");
    return true;
}

constexpr ChunkLayout Raw = ChunkLayout::Raw;
constexpr ChunkLayout List = ChunkLayout::AssetList;

// Every tag a game file may hold. The header pass has already read STRG,
// VARI and EXTN; DAFL, HELP, RASP, PSPS and STAT carry nothing the runner
// uses. Chunks come in file order, and readers rely on it: GEN8 before the
// readers that test its format version, TPAG before TXTR, OPTN before AGRP.
constexpr ChunkHandler kChunkHandlers[] = {
    {GameFile_Tag("GEN8"), GEN8_Chunk, Raw},
    {GameFile_Tag("OPTN"), nullptr, Raw},
    {GameFile_Tag("LANG"), nullptr, Raw},
    {GameFile_Tag("EXTN"), nullptr, Raw},
    {GameFile_Tag("SOND"), nullptr, Raw},
    {GameFile_Tag("AGRP"), nullptr, Raw},
    {GameFile_Tag("SPRT"), nullptr, Raw},
    {GameFile_Tag("BGND"), nullptr, Raw},
    {GameFile_Tag("PATH"), nullptr, Raw},
    {GameFile_Tag("SCPT"), nullptr, Raw},
    {GameFile_Tag("GLOB"), nullptr, Raw},
    {GameFile_Tag("DVEN"), nullptr, Raw},
    {GameFile_Tag("SHDR"), nullptr, Raw},
    {GameFile_Tag("FONT"), nullptr, Raw},
    {GameFile_Tag("TMLN"), nullptr, Raw},
    {GameFile_Tag("OBJT"), nullptr, Raw},
    {GameFile_Tag("ROOM"), nullptr, List},
    {GameFile_Tag("TPAG"), nullptr, Raw},
    {GameFile_Tag("TXTR"), nullptr, Raw},
    {GameFile_Tag("CODE"), nullptr, Raw},
    {GameFile_Tag("FUNC"), nullptr, Raw},
    {GameFile_Tag("TAGS"), nullptr, Raw},
    {GameFile_Tag("FEAT"), nullptr, Raw},
    {GameFile_Tag("NINE"), NINE_Chunk, Raw},
    {GameFile_Tag("EMBI"), nullptr, Raw},
    {GameFile_Tag("TGIN"), nullptr, Raw},
    {GameFile_Tag("FEDS"), nullptr, Raw},
    {GameFile_Tag("AUDO"), nullptr, Raw},
    {GameFile_Tag("PSEM"), nullptr, Raw},
    {GameFile_Tag("PSYS"), nullptr, Raw},
    {GameFile_Tag("SEQN"), nullptr, Raw},
    {GameFile_Tag("ACRV"), nullptr, Raw},
    {GameFile_Tag("STRG"), nullptr, Raw},
    {GameFile_Tag("VARI"), nullptr, Raw},
    {GameFile_Tag("DAFL"), nullptr, Raw},
    {GameFile_Tag("HELP"), nullptr, Raw},
    {GameFile_Tag("RASP"), nullptr, Raw},
    {GameFile_Tag("PSPS"), nullptr, Raw},
    {GameFile_Tag("STAT"), nullptr, Raw},
};

const ChunkHandler* FindHandler(uint32_t tag)
{
    for (const ChunkHandler& handler : kChunkHandlers)
        if (handler.tag == tag) return &handler;
    return nullptr;
}

}  // namespace

bool LoadGameData()
{
    QuietConsole.Output("LoadGameData()\n");
    return ProcessChunks(g_GameFile.image, g_GameFile.size);
}

bool ProcessChunks(uint8_t* image, uint32_t size)
{
    QuietConsole.Output("initialise everything! %p, %u\n", static_cast<void*>(image), size);
    g_GameFile.chunks.clear();
    g_GameFile.formBase = image;
    g_GameFile.formSize = size;
    ImageView view{image, size};
    if (!image || !view.CheckContainer()) return false;

    bool result = true;
    bool walked = view.WalkChunks([&](const ImageChunk& chunk) {
        QuietConsole.Output("Process Chunk: %s   %u  (%4.2fMB)\n", Image_TagName(chunk.tag).text,
                            chunk.size, double(float(chunk.size) * (1.0f / 1048576.0f)));
        if (chunk.size == 0) return true;
        const ChunkHandler* handler = FindHandler(chunk.tag);
        if (!handler) {
            DebugConsole.Output("unknown Chunk %s:%d\n", Image_TagName(chunk.tag).text,
                                int32_t(chunk.tag));
            result = false;
            return true;
        }
        GameFileChunk record{chunk.tag, chunk.data, chunk.size, 0};
        if (handler->layout == ChunkLayout::AssetList &&
            !view.CheckOffsetList(chunk.data, chunk.size, &record.count)) {
            MainConsole.Output("The %s chunk's record list runs past its end or out of the file\n",
                               Image_TagName(chunk.tag).text);
            result = false;
            return true;
        }
        g_GameFile.chunks.push_back(record);
        if (handler->reader && !handler->reader(chunk.data, chunk.size, image)) result = false;
        return true;
    });
    return walked && result;
}
