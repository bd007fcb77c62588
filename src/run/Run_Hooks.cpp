// The hooks between the layers (see Run_Hooks.h): each lower layer's hook
// gets the upper layer's function, or a small reader of its state.
#include "run/Run_Hooks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "data/Code_Binding.h"
#include "data/Debug_Companion.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "debug/Debug_LineMap.h"
#include "debug/VM_Exec.h"
#include "ds/Buffer_Surface.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "extension/Extension_Settings.h"
#include "file/Async_Request.h"
#include "file/Game_SaveState.h"
#include "file/Json.h"
#include "file/LoadSave.h"
#include "file/Options.h"
#include "graphics/Effect_Info.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Shader.h"
#include "host/Error.h"
#include "host/Profiler.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Event_Names.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Load.h"
#include "instance/Object_Names.h"
#include "instance/Input_Events.h"
#include "io/IO_Main.h"
#include "io/IO_SaveState.h"
#include "io/Input_Maps.h"
#include "net/NetworkManager.h"
#include "net/Network_Event.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_System.h"
#include "physics/Physics_Main.h"
#include "particle/TimeSource.h"
#include "run/OS_Queries.h"
#include "run/Window.h"
#include "run/Window_Mapping.h"
#include "room/Camera.h"
#include "run/Window_Operations.h"
#include "room/Room.h"
#include "room/Room_Sequences.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "run/Builtin_Global_Variables.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Frame.h"
#include "run/Run_Globals.h"
#include "run/Run_InputHooks.h"
#include "run/Run_Main.h"
#include "script/Builtin_Table.h"
#include "draw/App_Surface.h"
#include "draw/Draw_Frame.h"
#include "draw/Draw_SequenceElements.h"
#include "draw/Draw_ShapeBuiltins.h"
#include "draw/Draw_Tilemap.h"
#include "draw/Draw_Views.h"
#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "draw/GR_Surface.h"
#include "draw/GR_Text.h"
#include "draw/GUI_Transform.h"
#include "function/Gif_Writer.h"
#include "sprite/Background_Table.h"
#include "sprite/Texture_DeviceRenderer.h"
#include "sprite/Texture_Device.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Table.h"
#include "script/GameData_View.h"
#include "script/IBuffer.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_Tables.h"
#include "path/Path_Table.h"
#include "sequence/Timeline_Table.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_Load.h"

namespace {

// gif_add_surface reads surfaces through the surface table.
bool ReadSurfaceForGif(int32_t surface, GifSurfacePixels* out)
{
    int32_t w = 0, h = 0, format = 0;
    uint8_t* pixels = nullptr;
    if (!GR_Surface_ReadPixels(surface, &w, &h, &format, &pixels)) return GR_Surface_Exists(surface);
    out->width = w;
    out->height = h;
    out->rgba8 = format == 6;
    out->formatName = GR_Surface_FormatName(format);
    if (pixels) {
        out->pixels.resize(size_t(int64_t(w) * h));
        std::memcpy(out->pixels.data(), pixels, out->pixels.size() * 4);
        std::free(pixels);
    }
    return true;
}

// Surface transfers of buffers and sprites reach the surface table here.
bool LookupSurfaceForBuffer(int32_t surface, int32_t* texture, int32_t* width, int32_t* height)
{
    if (!GR_Surface_Exists(surface)) return false;
    *texture = GR_Surface_GetTexture(surface);
    *width = GR_Surface_GetWidth(surface);
    *height = GR_Surface_GetHeight(surface);
    return true;
}

// After a sprite changed: the boxes of every instance of the current room
// (active, then deactivated) that shows it are stale.
void InvalidateSpriteBoxes(int32_t sprite)
{
    CRoom* room = Room_Current();
    if (!room) return;
    for (CInstance* list : {room->activeHead, room->deactivatedHead})
        for (CInstance* i = list; i; i = i->next)
            if (i->spriteIndex == sprite) {
                i->instanceFlags |= INSTANCE_BBOX_DIRTY;
                i->MarkCollisionDirty();
            }
}

// --- What the profiler names.

bool ProfilerVersion2() { return Data_IsVersion2(); }

const char* ProfilerBuiltinName(int index)
{
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int argumentCount = 0;
    Function_Get(index, &name, &function, &argumentCount);
    return name;
}

void ProfilerCodeNames(std::vector<std::string>* names)
{
    for (CCode* code = Code_ListHead(); code; code = code->next) {
        if (code->index < 0) continue;
        if (size_t(code->index) >= names->size()) names->resize(size_t(code->index) + 1);
        (*names)[size_t(code->index)] = code->name ? code->name : "";
    }
}

const char* ProfilerGameFile() { return Runner_GameFile().c_str(); }

// --- What the script runtime reads of the game.

bool InGameImage(const void* address)
{
    const uint8_t* image = g_GameFile.image;
    const auto* p = static_cast<const uint8_t*>(address);
    return image && p >= image && p < image + g_GameFile.size;
}

// --- The frame loop's values that builtin variables below it show.

int64_t StepDelta() { return Run_FrameState().stepDelta; }
// The view the frame is drawing (view_current).
int ViewCurrent() { return Draw_CurrentView(); }

// --- What the loader hands up.

// Word 3 of the header is the last instance id the game's rooms use;
// instances made while the game runs take the ids after it. The same for
// legacy tiles.
void TakeHeader(const GameHeader& header)
{
    Instance_IdCounter() = header.firstInstanceId;
    Room_TileIdCounter() = header.firstTileId;
}

bool GameEndRequested()
{
    const int32_t pending = Run_PendingRoom();
    return pending == kRoomEndGame || pending == kRoomEndAfterError;
}

// --- The room geometry of the input passes and gestures.

void InputWindowToRoom(int wx, int wy, int* rx, int* ry)
{
    *rx = wx;
    *ry = wy;
    if (Room_Current()) Window_ToRoomPosition(wx, wy, rx, ry);
}
float InputDpiX() { return float(Display_GetDpiX()); }
float InputDpiY() { return float(Display_GetDpiY()); }

// --- What the socket table hands game code.

constexpr int32_t kNetworkingAsyncEvent = 68;

// A message becomes a fixed buffer of its own (position 0, every byte used)
// that the event owns: scripts copy what they keep. -1 when it cannot be
// had (a message over the buffer size limit).
int32_t NetworkDataBuffer(const uint8_t* bytes, size_t size)
{
    if (size > size_t(IBuffer_MaxSize(1))) return -1;
    const int32_t index = Buffer_Create(int32_t(size), 0, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return -1;
    if (size) std::memcpy(buffer->Data(), bytes, size);
    buffer->RaiseUsedSize(int64_t(size));
    return index;
}

// The event's map, keys in the order scripts have always seen them; all
// numbers are reals. The async list's lock comes before the map table's.
void PostNetworkEvent(const NetworkEvent& e)
{
    std::lock_guard<std::recursive_mutex> queue(HttpMutex());
    const int32_t buffer = e.type == NetworkEvent_Data ? NetworkDataBuffer(e.bytes, e.size) : -1;
    DsMutex_Enter();
    const int32_t map = CreateDsMap(0);
    const char* ip = e.ip ? e.ip : "";
    DsMap_AddRealByIndex(map, "type", double(e.type));
    switch (e.type) {
    case NetworkEvent_Connect:
    case NetworkEvent_Disconnect:
        DsMap_AddRealByIndex(map, "id", e.id);
        DsMap_AddRealByIndex(map, "socket", e.socket);
        DsMap_AddRealByIndex(map, "port", e.port);
        DsMap_AddRealByIndex(map, "other_port", e.otherPort);
        DsMap_AddStringByIndex(map, "ip", ip);
        break;
    case NetworkEvent_Data:
        DsMap_AddRealByIndex(map, "id", e.id);
        DsMap_AddRealByIndex(map, "buffer", buffer);
        DsMap_AddRealByIndex(map, "size", double(e.size));
        DsMap_AddStringByIndex(map, "ip", ip);
        DsMap_AddRealByIndex(map, "port", e.port);
        if (e.messageType) DsMap_AddRealByIndex(map, "message_type", e.messageType);
        break;
    case NetworkEvent_ConnectResult:
        DsMap_AddRealByIndex(map, "socket", e.socket);
        DsMap_AddRealByIndex(map, "id", e.id);
        DsMap_AddRealByIndex(map, "succeeded", e.succeeded ? 1.0 : 0.0);
        DsMap_AddStringByIndex(map, "ip", ip);
        DsMap_AddRealByIndex(map, "port", e.port);
        break;
    }
    DsMutex_Leave();
    if (buffer >= 0) {
        Async_PostMapEventWithBuffer(map, buffer, kNetworkingAsyncEvent);
    } else {
        Async_PostMapEvent(map, kNetworkingAsyncEvent);
    }
}

// --- What game code hands the process host.

void SetExitCode(int code) { Runner_ExitCode() = code; }

// Tiled quads tile only under a flat camera; none active counts as flat.
bool CurrentCameraIsOrthographic()
{
    const CCamera* camera = Camera_Manager().GetActiveCamera();
    return !camera || camera->IsOrthoFlag();
}

void InstallDrawWindowHooks()
{
    DrawWindowHooks hooks;
    hooks.setDrawEvents = [](bool on) { Run_Globals().drawEventsEnabled = on; };
    hooks.roomToWindow = [](float x, float y, int32_t* wx, int32_t* wy) {
        int ix = 0, iy = 0;
        View_RoomToWindow(ViewCurrent(), x, y, &ix, &iy);
        *wx = ix;
        *wy = iy;
    };
    hooks.appSurfaceRect = [](int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
        int il = 0, it = 0, ir = 0, ib = 0;
        Window_GetAppSurfacePosition(&il, &it, &ir, &ib);
        *l = il, *t = it, *r = ir, *b = ib;
    };
    hooks.clientWidth = [] { return int32_t(Window_GetClientWidth()); };
    hooks.clientHeight = [] { return int32_t(Window_GetClientHeight()); };
    Draw_SetWindowHooks(hooks);
}

// The interpreter's place in the code that failed, for the error report.
bool InterpreterErrorPlace(ErrorInterpreterPlace* place)
{
    const VMActivation* a = VM_Running();
    if (!a) return false;
    place->codeName = a->codeName ? a->codeName : "";
    DebugInfo info;
    const char* source = nullptr;
    if (a->code && Debug_CodeInfo(a->code, &info, &source)) {
        // The companion names the script of each code entry.
        const char* script = a->code->index >= 0 ? DebugCompanion_ScriptName(uint32_t(a->code->index)) : nullptr;
        const DebugInfoEntry* pair = DebugInfo_FindEntry(&info, a->instructionOffset);
        place->hasDebugInfo = true;
        place->script = script ? script : "";
        place->line = Source_MapLine(pair, source);
        place->lineText = Source_LineText(pair, source);
    }
    return true;
}

}  // namespace

void Run_InstallHooks()
{
    ErrorContext errors;
    errors.interpreterPlace = InterpreterErrorPlace;
    errors.objectName = Object_Name;
    errors.roomName = Room_Name;
    errors.timelineName = TimeLine_Name;
    errors.eventName = Event_GetName;
    errors.clearInput = IO_Clear;
    Error_SetContext(errors);
    Gif_SetSurfaceReader(ReadSurfaceForGif);
    Buffer_SetSurfaceLookup(LookupSurfaceForBuffer);
    Draw_InstallElementHooks();
    Sequence_PlaybackHooks().measuredFps = [] { return float(Run_FrameState().fps); };

    ProfilerSources profiler;
    profiler.version2 = ProfilerVersion2;
    profiler.builtinCount = Function_Count;
    profiler.builtinName = ProfilerBuiltinName;
    profiler.codeCount = Code_ListCount;
    profiler.codeNames = ProfilerCodeNames;
    profiler.gameFile = ProfilerGameFile;
    profiler.saveFolder = GetSavePrePend;
    Profiler::SetSources(profiler);

    GameDataSource game;
    game.script = Script_Data;
    game.scriptByFunction = Script_FindByFunction;
    game.memberSlotCount = Code_MemberSlotCount;
    game.inImage = InGameImage;
    game.string = GameFile_String;
    GameData_SetSource(game);

    GameFile_SetBuiltinRegistrar(InitDVLFunctions);
    GameFile_SetChunkReader(GameFile_Tag("OBJT"), OBJT_Load);
    GameFile_SetChunkReader(GameFile_Tag("ROOM"), ROOM_Load);
    GameFile_SetChunkReset(GameFile_Tag("ROOM"), Room_FreeAll);
    Room_SetGuiResetHook([] {
        GuiSettings& gui = GUI_Settings();
        gui.maximise = false;
        gui.maxScaleX = gui.maxScaleY = 1.0f;
    });
    GameFile_SetAfterChunksHook(Room_AddSequenceLists);
    Texture_RegisterChunkReaders();
    // The game file's embedded images may stand in for the particle shapes.
    GameFile_SetChunkReader(GameFile_Tag("EMBI"), [](uint8_t* data, uint32_t size, uint8_t* base) {
        if (!EMBI_Load(data, size, base)) return false;
        Particle_RegisterShapeNames();
        return true;
    });
    Particle_RegisterLoaders();
    Sprite_RegisterChunkReaders();
    Background_RegisterChunkReader();
    Background_SetLoadedHook(Room_StretchBackgrounds);
    Sprite_InstallLoadHooks();
    GameFile_Settings().freeing = Sprite_ReleaseGameFile;
    SpriteHooks& sprites = Sprite_Hooks();
    sprites.invalidateBBoxes = InvalidateSpriteBoxes;
    sprites.integerCollision = [] { return Options_IntegerCollision(); };
    sprites.surfacePart = GR_Surface_Screenshot_Part;
    sprites.cullingOff = GR_Surface_NoCull;
    Draw_SetCursorSource([] { return int32_t(Run_Globals().cursorSprite); }, [] { return Run_Globals().stepCount; });
    Font_RegisterChunkReader();
    Font_InstallSDFShader();
    Draw_InstallTileHooks();
    Draw_InstallViewHooks();
    ViewPortHooks& ports = Draw_ViewPortHooks();
    ports.registerPort = [](int slot, const RoomView& v) {
        View_RegisterPort(slot, float(v.portX), float(v.portY), float(v.portW), float(v.portH), v.viewX, v.viewY,
                          v.viewW, v.viewH, v.angle, v.surfaceId, v.cameraId);
    };
    ports.clearPort = View_UnregisterPort;
    ports.setScale = [](float x, float y) {
        View_PortScaleX = x;
        View_PortScaleY = y;
    };
    Audio_RegisterChunkReaders();
    Path_RegisterLoader();
    TimeLine_RegisterLoader();
    Shader_RegisterChunkReader();
    Effects_RegisterChunkReader();
    GameFile_SetHeaderReader(TakeHeader);
    Script_SetGameEndCheck(GameEndRequested);

    Variable_BuiltIn_SetRegistrars(Variable_BuiltIn_InitInstance, Variable_BuiltIn_InitGlobals);
    BuiltinVarFrameSource frame;
    frame.stepDelta = StepDelta;
    frame.viewCurrent = ViewCurrent;
    BuiltinVar_SetFrameSource(frame);
    // Root 1 of the time sources receives the step's delta_time.
    Run_SetTimeSourcePass([] { TimeSource_Tick(Run_FrameState().stepDelta); });
    Run_SetParticlePass(ParticleSystem_UpdateAll);
    // The live-wallpaper link exists in wallpaper mode only.
    Run_SetWallpaperPass([] {
        if (NetworkManager_Active()) NetworkManager_Process();
    });
    Physics_InstallHooks();
    RoomParticleHooks& particles = Room_ParticleHooks();
    particles.clearEffects = Effect_ClearAll;
    particles.roomEnd = ParticleSystem_RoomEnd;
    particles.roomStart = ParticleSystem_RoomStart;
    particles.applyDepths = ParticleSystem_ApplyQueuedDepths;
    Room_SetSurfaceSizeHook(ApplicationSurface_ResizeForRoom);
    Room_SetStreamPollHook(Audio_PollStreams);
    // The effects scale to the frames counted in the last whole second.
    Effect_SetMeasuredRateHook([] { return int32_t(Run_FrameState().fps); });

    // Game end: the cursor, the sounds, the draw state (no font, the
    // options' draw colour, full alpha) and the render states as they are
    // when a game starts.
    Run_SetGameEndResetHook([] {
        Window_SetCursor(0);
        Audio_StopAll(true);
        GR_Text_Reset();
        Graphics_SetDefaultStates();
    });
    Game_SetExitCodeHook(SetExitCode);
    InstallDrawWindowHooks();

    IOHostHooks& input = IO_Host();
    input.saveFolder = GetSavePrePend;
    input.bundleFolder = GetBundlePrePend;
    input.processMessages = ProcessMessages;
    Run_InstallInputHooks();

    // The maps of gesture events and answered dialogs are data-structure
    // maps, which game code reads with the map builtins.
    InputMapFunctions maps;
    maps.create = [] { return CreateDsMap(0); };
    maps.addReal = [](int32_t map, const char* key, double value) { DsMap_AddRealByIndex(map, key, value); };
    maps.addString = [](int32_t map, const char* key, const char* value) {
        DsMap_AddStringByIndex(map, key, value);
    };
    maps.destroy = [](int32_t map) { DsMap_DestroyIndex(map); };
    InputMap_SetFunctions(maps);

    InputMappingHooks& mapping = Input_Mapping();
    mapping.windowToRoom = InputWindowToRoom;
    mapping.viewAt = View_FindAtWindowPoint;
    mapping.viewToRoom = View_WindowToRoom;
    mapping.dpiX = InputDpiX;
    mapping.dpiY = InputDpiY;

    ExtensionSettings& extensions = Extension_Settings();
    extensions.saveFolder = GetSavePrePend;
    extensions.bundleFolder = GetBundlePrePend;

    // Before the graphics device makes its first texture.
    Texture_InstallRenderer();
    QuadTarget quads = Texture_QuadTarget();
    quads.orthographic = CurrentCameraIsOrthographic;
    Texture_SetQuadTarget(quads);
    LoadSaveSettings& files = LoadSave_Settings();
    files.saveFolder = GetSavePrePend;
    files.bundleFolder = GetBundlePrePend;
    files.parameters = CommandLine_Tokens;
    Options_InstallChunkReader();
    Json_InstallSecureMaps();
    Options_SetAudioSink(Audio_SetEnabledFlag);
    Options_SetWindowSink([](const EngineOptions& options, bool colour) {
        if (colour) Window_SetColour(options.windowColour | 0xFF000000u);
        Window_State().allowFullscreenSwitch = (options.flags & OPTIONS_FULLSCREEN_SWITCH) != 0;
        Options_IntegerCollision() = (options.flags & OPTIONS_INTEGER_COLLISION) != 0;
    });

    // The game values of a save-state's header, the cameras, the rooms and
    // the virtual keys.
    Run_InstallSaveStateRooms();
    IO_InstallSaveStateVirtualKeys();
    SaveStateHooks& saveStates = SaveState_Hooks();
    saveStates.getHeader = [](SaveStateHeader* h) {
        const RunGlobals& g = Run_Globals();
        h->gameId = g.gameId;
        h->room = Run_CurrentRoomIndex();
        h->pendingRoom = Run_PendingRoom();
        h->transitionKind = Run_TransitionKind();
        h->score = int32_t(g.score);
        h->showScore = g.showScore;
        h->showScoreSet = g.showScoreWritten;
        h->captionScore = g.captionScore;
        h->lives = int32_t(g.lives);
        h->showLives = g.showLives;
        h->captionLives = g.captionLives;
        h->health = g.health;
        h->showHealth = g.showHealth;
        h->captionHealth = g.captionHealth;
        h->cursorSprite = g.cursorSprite;
        h->stepCount = int32_t(g.stepCount);
        h->drawEvents = g.drawEventsEnabled;
    };
    saveStates.setHeader = [](const SaveStateHeader& h) {
        RunGlobals& g = Run_Globals();
        g.gameId = h.gameId;
        Run_PendingRoom() = h.pendingRoom;
        Run_TransitionKind() = h.transitionKind;
        g.score = h.score;
        g.showScore = h.showScore;
        g.showScoreWritten = h.showScoreSet;
        g.captionScore = h.captionScore;
        g.lives = h.lives;
        g.showLives = h.showLives;
        g.captionLives = h.captionLives;
        g.health = h.health;
        g.showHealth = h.showHealth;
        g.captionHealth = h.captionHealth;
        g.cursorSprite = h.cursorSprite;
        g.stepCount = h.stepCount;
        g.drawEventsEnabled = h.drawEvents;
    };

    // The maps of async events live in the data-structure map table; events
    // posted with a buffer delete it after the event.
    AsyncMapService& asyncMaps = Async_MapService();
    asyncMaps.create = [] { return CreateDsMap(0); };
    asyncMaps.destroy = DsMap_DestroyByIndex;
    asyncMaps.addString = [](int32_t map, const char* key, const char* value) {
        DsMap_AddStringByIndex(map, key, value);
    };
    asyncMaps.addReal = [](int32_t map, const char* key, double value) { DsMap_AddRealByIndex(map, key, value); };
    asyncMaps.lock = DsMutex_Enter;
    asyncMaps.unlock = DsMutex_Leave;
    asyncMaps.deleteBuffer = Buffer_Delete;

    ExtensionFileServices& fileServices = Extension_FileServices();
    Network_SetEventPoster(PostNetworkEvent);

    fileServices.postMapEvent = [](int32_t map, int32_t kind) { Async_PostMapEvent(map, kind); };
    fileServices.postMapEventWithBuffer = Async_PostMapEventWithBuffer;
    fileServices.requestIds = Async_RequestIdCounter();
    fileServices.allow = [](int list, const char* path, bool directory) {
        AllowList_Add(list ? ALLOW_WRITE : ALLOW_READ, path, directory);
    };
    fileServices.allowed = [](int list, const char* path, bool directoriesOnly) {
        const AllowListKind kind = list ? ALLOW_WRITE : ALLOW_READ;
        return directoriesOnly ? AllowList_ContainsDir(kind, path) : AllowList_IsAllowed(kind, path);
    };
}
