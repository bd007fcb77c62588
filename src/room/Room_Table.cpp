// The room table, its names, its reader and the current room.
#include "room/Room_Table.h"

#include <memory>
#include <string>
#include <vector>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "room/Camera.h"
#include "room/Room.h"
#include "room/Room_Order.h"
#include "sprite/Background_Table.h"

// Main thread only: room changes, the frame loop and the builtins read it.
constinit CRoom* g_currentRoom = nullptr;

namespace {
// Slot i holds room i or none; names[i] is its name ("" for an empty slot).
std::vector<std::unique_ptr<CRoom>> g_rooms;
// Kept the same length as g_rooms: the lookups test an index against g_rooms alone and then read
// g_names with it, so both must grow, shrink and clear together.
std::vector<std::string> g_names;
// A room definition made at run time owns the cameras its copy cloned:
// no room end destroys them.
void KeepViewCameras(const CRoom& room)
{
    for (const RoomView& view : room.views)
        if (CCamera* camera = Camera_Manager().GetCamera(view.cameraId)) camera->roomCopyClone = false;
}

void (*g_guiReset)() = nullptr;

}  // namespace

void Room_SetCurrent(CRoom* room) { g_currentRoom = room; }

int* Room_CurrentSpeedField()
{
    // The pointer reaches into the live room, so it must not be held across a room change, which
    // may delete that room.
    CRoom* room = Room_Current();
    return room ? &room->speed : nullptr;
}

void Room_RemoveDestroyedInstances()
{
    if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances(false);
}

void Room_ScrollBackgrounds()
{
    if (CRoom* room = Room_Current()) room->ScrollBackgrounds();
}

bool ROOM_Load(uint8_t* data, uint32_t size, uint8_t* base)
{
    // Rooms answer the asset lookup by name (asset_get_index).
    Asset_SetTableLookup(kAssetRoom, AssetTableLookup{[](const char* name) { return int32_t(Room_FindByName(name)); },
                                                      [](int32_t index) -> const char* {
                                                          // An index without a room gives null here, not the
                                                          // "<undefined>" text Room_Name would return.
                                                          return Room_Exists(index) ? Room_Name(index) : nullptr;
                                                      }});
    // The check comes before anything is cleared, so a refused chunk leaves the previous room
    // table in place.
    if (!GameFile_CheckRooms(ImageView{g_GameFile.formBase, g_GameFile.formSize}, data, size))
        return false;
    const uint32_t count = Image_U32(data);
    if (Data_IsVersion2()) Camera_Manager().Clear();
    g_rooms.clear();
    g_names.clear();
    g_rooms.resize(count);
    g_names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count, so entry 2 is read at byte 12 of data; the offset
        // itself counts from base.
        const uint32_t position = Image_U32(data + 4 + 4 * i);
        // The slot stays null with an empty name, so the rooms after it keep their indices.
        if (position == 0) continue;
        auto room = std::make_unique<CRoom>();
        room->LoadFromWAD(base + position, base);
        // The name is copied before the move, which leaves room null.
        g_names[i] = room->name;
        g_rooms[i] = std::move(room);
    }
    if (Data_IsVersion2()) Camera_Manager().ProtectLoadedSlots();
    Asset_NamesChanged();
    Room_StretchBackgrounds();
    // The new table is already in place by now, even when a refused room order makes the result
    // false.
    return RoomOrder_Load(g_GameFile.header);
}

void Room_StretchBackgrounds()
{
    for (const std::unique_ptr<CRoom>& room : g_rooms) {
        if (!room) continue;
        for (RoomBackground& b : room->backgrounds) {
            if (!b.stretch) continue;
            // Starting from 1 makes a repeated run harmless and leaves a missing or zero-sized
            // background unscaled. A room 1024 wide over a background 256 wide gets an xscale of
            // 4.
            b.xscale = b.yscale = 1;
            const CBackground* background = Background_Data(b.index);
            if (!background) continue;
            if (background->GetWidth() > 0) b.xscale = float(room->width) / float(background->GetWidth());
            if (background->GetHeight() > 0) b.yscale = float(room->height) / float(background->GetHeight());
        }
    }
}

int Room_Add()
{
    // Empty slots are not reused: a table of 5 slots gives index 5 and the name "__newroom5".
    const int index = int(g_rooms.size());
    auto room = std::make_unique<CRoom>();
    room->name = "__newroom" + std::to_string(index);
    g_names.push_back(room->name);
    g_rooms.push_back(std::move(room));
    Asset_NamesChanged();
    return index;
}

int Room_Duplicate(int roomIndex)
{
    const CRoom* source = Room_Data(roomIndex);
    if (!source) return -1;
    const int index = int(g_rooms.size());
    auto room = std::make_unique<CRoom>();
    room->CopyRoom(*source, false);
    room->OwnRecords();
    // Runs after CopyRoom, because it goes by the camera ids in the copy's views.
    KeepViewCameras(*room);
    room->name = "__newroom" + std::to_string(index);
    g_names.push_back(room->name);
    g_rooms.push_back(std::move(room));
    Asset_NamesChanged();
    return index;
}

bool Room_Assign(int destination, int source)
{
    const CRoom* from = Room_Data(source);
    if (!from || !Room_Exists(destination)) return false;
    auto room = std::make_unique<CRoom>();
    room->CopyRoom(*from, false);
    room->OwnRecords();
    KeepViewCameras(*room);
    // The slot keeps its name.
    room->name = g_names[size_t(destination)];
    // The old definition is freed only here, after the copy is complete, so assigning a room to
    // itself works. Pointers got earlier from Room_Data for this slot dangle afterwards. The name
    // list is unchanged, so Asset_NamesChanged is not needed.
    g_rooms[size_t(destination)] = std::move(room);
    return true;
}

CRoom* Room_Data(int roomIndex)
{
    if (roomIndex < 0 || size_t(roomIndex) >= g_rooms.size()) return nullptr;
    return g_rooms[size_t(roomIndex)].get();
}

bool Room_Exists(int roomIndex) { return Room_Data(roomIndex) != nullptr; }

int Room_Number() { return int(g_rooms.size()); }

int32_t Room_Count()
{
    int32_t count = 0;
    // With 4 slots of which one is empty this gives 3, while Room_Number gives 4.
    for (const std::unique_ptr<CRoom>& room : g_rooms) count += room ? 1 : 0;
    return count;
}

const char* Room_Name(int roomIndex)
{
    // The text belongs to the table, so use or copy it before rooms are added or freed.
    return Room_Exists(roomIndex) ? g_names[size_t(roomIndex)].c_str() : "<undefined>";
}

int Room_FindByName(const char* name)
{
    if (!name) return -1;
    // Empty slots are skipped first, so searching for "" cannot match their blank names.
    for (size_t i = 0; i < g_rooms.size(); ++i)
        if (g_rooms[i] && g_names[i] == name) return int(i);
    return -1;
}

void Room_Shutdown()
{
    g_currentRoom = nullptr;
    // Swapping with a temporary releases the vector's storage as well, which clear() need not do.
    std::vector<std::unique_ptr<CRoom>>().swap(g_rooms);
    std::vector<std::string>().swap(g_names);
    Asset_NamesChanged();
    RoomOrder_Free();
}

void Room_SetGuiResetHook(void (*hook)()) { g_guiReset = hook; }

void Room_FreeAll()
{
    // Unlike Room_Shutdown, this leaves g_currentRoom as it is.
    std::vector<std::unique_ptr<CRoom>>().swap(g_rooms);
    std::vector<std::string>().swap(g_names);
    Asset_NamesChanged();
    RoomOrder_Free();
    if (g_guiReset) g_guiReset();
}

int32_t& Room_TileIdCounter()
{
    static int32_t counter = 0;
    return counter;
}
