// The dispatch pass: the second walk over the game file, after the graphics
// back end is up. Every chunk is recorded (GameFile_FindChunk) and handed to
// the reader its tag names in the table below.
#include <vector>

#include "data/Asset_Tags.h"
#include "data/Code_Binding.h"
#include "data/Code_Bytecode.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "data/Language_Table.h"
#include "data/Script_Table.h"
#include "host/Console.h"
#include "script/GC_Main.h"
#include "script/Object_Family.h"
#include "script/Script_Hooks.h"
#include "script/Variable_Global.h"
#include "script/VXObjectBase.h"

namespace {

void (*g_afterChunks)() = nullptr;

// A reader (ChunkReader) gets the chunk data (after the 8-byte head), its
// size and the FORM base; it may keep pointers into the image and fix
// records up in place. It returns false only when it refuses the chunk as
// malformed (with a message naming the chunk and the byte): that fails the
// load, and the walk still goes on so that every fault of the file is
// reported.
struct ChunkHandler {
    uint32_t tag;
    ChunkReader reader;  // null: the chunk is only recorded
    // Sets what the reader fills back to its defaults before every load,
    // whether or not the file holds the chunk; null: nothing to set.
    void (*reset)() = nullptr;
};

GameFileTimelineHooks& TimelineHooks()
{
    static GameFileTimelineHooks hooks;
    return hooks;
}

ImageView LoadedImage() { return ImageView{g_GameFile.formBase, g_GameFile.formSize}; }

bool GEN8_Chunk(uint8_t* data, uint32_t size, uint8_t*) { return GEN8_Load(data, size); }

bool NINE_Chunk(uint8_t*, uint32_t, uint8_t*)
{
    DebugConsole.Output("Nine-slice resource type not handled yet\n");
    return true;
}

// The code Game_End runs: {u32 count, count u32 code indices}.
bool DVEN_Chunk(uint8_t* data, uint32_t size, uint8_t*)
{
    const ChunkCheck check{LoadedImage(), GameFile_Tag("DVEN")};
    if (size < 4) return check.Fail(data, "the game-end code list has no count");
    const uint32_t count = Image_U32(data);
    if (!check.Entries(data + 4, size - 4, count, 4, "game-end code indices")) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!Code_CheckIndex(check, data + 4 + 4 * i, nullptr, nullptr)) return false;
    g_GameFile.gameEndCode = data + 4;
    g_GameFile.gameEndCodeCount = count;
    return true;
}

// {u32 count, count string offsets}; an offset of 0 gives no name.
bool FEAT_Chunk(uint8_t* data, uint32_t size, uint8_t*)
{
    const ChunkCheck check{LoadedImage(), GameFile_Tag("FEAT")};
    if (size < 4) return check.Fail(data, "the feature list has no count");
    const uint32_t count = Image_U32(data);
    if (!check.Entries(data + 4, size - 4, count, 4, "feature names")) return false;
    std::vector<const char*> names(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!check.String(data + 4 + 4 * i, "feature name", &names[i])) return false;
    g_GameFile.features = std::move(names);
    return true;
}

// The bytecode table: {u32 count, count offsets of code records}. Compiled
// code reads nothing of it; the header pass has read the records with
// bytecode (Code_Bytecode.h), and here every record's name is checked.
bool CODE_Chunk(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image = LoadedImage();
    const ChunkCheck check{image, GameFile_Tag("CODE")};
    uint32_t count;
    if (!check.OffsetList(data, size, "code record", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = check.Record(data + 4 + 4 * i, 8, "code record");
        const char* name;
        if (!record || !check.String(record, "code name", &name)) return false;
    }
    return true;
}

// Every tag a game file may hold. The header pass has already read STRG,
// VARI and EXTN; DAFL, HELP, RASP, PSPS and STAT carry nothing the runner
// uses. Chunks come in file order, and readers rely on it: GEN8 before the
// readers that test its format version, SCPT before FUNC (function names
// may be scripts), TPAG before TXTR, OPTN before AGRP.
//
// The readers of the subsystems above the loader are registered by them at
// start-up (GameFile_SetChunkReader: objects, rooms); until a subsystem is
// built, or registers, its chunks are only recorded. The object and room
// readers check their chunk before they read it.
ChunkHandler kChunkHandlers[] = {
    {GameFile_Tag("GEN8"), GEN8_Chunk},
    {GameFile_Tag("OPTN"), nullptr},
    {GameFile_Tag("LANG"), LANG_Load},
    {GameFile_Tag("EXTN"), nullptr},
    {GameFile_Tag("SOND"), nullptr},
    {GameFile_Tag("AGRP"), nullptr},
    {GameFile_Tag("SPRT"), nullptr},
    {GameFile_Tag("BGND"), nullptr},
    {GameFile_Tag("PATH"), nullptr},
    {GameFile_Tag("SCPT"), SCPT_Load},
    {GameFile_Tag("GLOB"), GLOB_Load},
    {GameFile_Tag("DVEN"), DVEN_Chunk},
    {GameFile_Tag("SHDR"), nullptr},
    {GameFile_Tag("FONT"), nullptr},
    {GameFile_Tag("TMLN"), nullptr},
    {GameFile_Tag("OBJT"), nullptr},
    {GameFile_Tag("ROOM"), nullptr},
    {GameFile_Tag("TPAG"), nullptr},
    {GameFile_Tag("TXTR"), nullptr},
    {GameFile_Tag("CODE"), CODE_Chunk},
    {GameFile_Tag("FUNC"), FUNC_Load},
    {GameFile_Tag("TAGS"), TAGS_Load},
    {GameFile_Tag("FEAT"), FEAT_Chunk},
    {GameFile_Tag("NINE"), NINE_Chunk},
    {GameFile_Tag("EMBI"), nullptr},
    {GameFile_Tag("TGIN"), nullptr},
    {GameFile_Tag("FEDS"), nullptr},
    {GameFile_Tag("AUDO"), nullptr},
    {GameFile_Tag("PSEM"), nullptr},
    {GameFile_Tag("PSYS"), nullptr},
    {GameFile_Tag("SEQN"), nullptr},
    {GameFile_Tag("ACRV"), nullptr},
    {GameFile_Tag("STRG"), nullptr},
    {GameFile_Tag("VARI"), nullptr},
    {GameFile_Tag("DAFL"), nullptr},
    {GameFile_Tag("HELP"), nullptr},
    {GameFile_Tag("RASP"), nullptr},
    {GameFile_Tag("PSPS"), nullptr},
    {GameFile_Tag("STAT"), nullptr},
};

ChunkHandler* FindHandler(uint32_t tag)
{
    for (ChunkHandler& handler : kChunkHandlers)
        if (handler.tag == tag) return &handler;
    return nullptr;
}

// What the dispatch pass reads is read afresh, so a second load starts
// from nothing.
void ResetDispatchState(uint8_t* image, uint32_t size)
{
    GameFileState& g = g_GameFile;
    g.chunks.clear();
    g.formBase = image;
    g.formSize = size;
    g.gameEndCode = nullptr;
    g.gameEndCodeCount = 0;
    g.features.clear();
    Script_Init();
    Language_Free();
    TagManager_Free();
    if (TimelineHooks().init) TimelineHooks().init();
    for (const ChunkHandler& handler : kChunkHandlers)
        if (handler.reset) handler.reset();
}

// The global object: a struct with a slot for every variable the game
// names, holding the collector's object container as "ObjectContainer".
// Every load makes its own, so a game loaded after another (a relaunch with
// another file, a second load in one process) starts with none of the
// first one's globals; the old object is left to the collector.
void CreateGlobalObject()
{
    // The collector's thread may hold a batch of the old object's graph.
    GC_CompleteThreadWork();
    VXObjectBase* global = VXObjectBase_Alloc(uint32_t(Code_MemberSlotCount()), VALUE_UNSET,
                                              OBJECT_KIND_STRUCT, true);
    Variable_SetGlobalObject(global);
    if (GCObjectContainer* container = GCContainer_Get())
        global->AddObject("ObjectContainer", container, 0);
    else
        GCContainer_Create();
}

// Every entry of the room order must name a room of the file.
bool CheckRoomOrder()
{
    const GameFileChunk* rooms = GameFile_FindChunk(GameFile_Tag("ROOM"));
    const uint32_t roomCount = rooms && rooms->size >= 4 ? Image_U32(rooms->data) : 0;
    const GameHeader& h = g_GameFile.header;
    const ChunkCheck check{LoadedImage(), GameFile_Tag("GEN8")};
    for (uint32_t i = 0; i < h.roomOrderCount; ++i) {
        const int32_t room = GameFile_RoomOrder(i);
        if (room < 0 || uint32_t(room) >= roomCount || Image_U32(rooms->data + 4 + 4 * room) == 0)
            return check.Fail(h.roomOrder + 4 * i, "room order entry %u names room %d, which the "
                              "file does not have", i, room);
    }
    return true;
}

}  // namespace

void GameFile_SetTimelineHooks(const GameFileTimelineHooks& hooks) { TimelineHooks() = hooks; }
void GameFile_SetAfterChunksHook(void (*hook)()) { g_afterChunks = hook; }
const GameFileTimelineHooks& GameFile_TimelineHooks() { return TimelineHooks(); }

bool GameFile_SetChunkReader(uint32_t tag, ChunkReader reader)
{
    ChunkHandler* handler = FindHandler(tag);
    if (!handler) return false;
    handler->reader = reader;
    return true;
}

bool GameFile_SetChunkReset(uint32_t tag, void (*reset)())
{
    ChunkHandler* handler = FindHandler(tag);
    if (!handler) return false;
    handler->reset = reset;
    return true;
}

bool LoadGameData()
{
    QuietConsole.Output("LoadGameData()\n");
    return ProcessChunks(g_GameFile.image, g_GameFile.size);
}

bool ProcessChunks(uint8_t* image, uint32_t size)
{
    QuietConsole.Output("initialise everything! %p, %u\n", static_cast<void*>(image), size);
    ResetDispatchState(image, size);
    ImageView view{image, size};
    if (!image || !view.CheckContainer()) return false;
    Code_BindVariablesFirst();
    CreateGlobalObject();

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
        if (const GameFileChunk* first = GameFile_FindChunk(chunk.tag)) {
            result = GameFile_RefuseSecondChunk(view, chunk.tag, chunk.data, first->data);
            return true;
        }
        g_GameFile.chunks.push_back(GameFileChunk{chunk.tag, chunk.data, chunk.size});
        if (handler->reader && !handler->reader(chunk.data, chunk.size, image)) result = false;
        return true;
    });
    if (!walked || !result) return false;
    if (!CheckRoomOrder()) return false;
    if (g_afterChunks) g_afterChunks();
    Code_BindNames();
    // The references are bound: the bytecode can be checked against them.
    Code_VerifyBytecode();
    return true;
}
