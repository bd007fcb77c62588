// The texture builtins (Texture_Builtins.h). The first argument of
// texture_is_ready, texture_prefetch and texture_flush is a group name (a
// string) or a texture id (anything else). Missing groups and sprites are
// reported on the debug console only.
#include "sprite/Texture_Builtins.h"

#include <vector>

#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/TextureGroup.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Device.h"

namespace {

// Script handlers that pass a call on to the texture table, the texture groups or the load
// manager. A string argument picks the group path here, and null sends the ready, prefetch and
// flush handlers down the single-id path. This helper reads args[0] unchecked, so callers test
// argc first. Handlers with early returns store a default result before them, so a refused call
// still returns a defined value. Prefetch and flush act texture by texture, then refresh the
// group's state once the work is done.
const char* GroupName(RValue* args) { return args[0].Kind() == VALUE_STRING ? RValue_StringText(&args[0]) : nullptr; }

// Takes a non-null record. A record without a device texture, or a device without this entry,
// counts as no render target, so the callers still need their own deviceTexture test.
bool IsRenderTarget(const TextureRecord* record)
{
    const TextureDevice& device = Texture_Device();
    return record->deviceTexture && device.isRenderTarget && device.isRenderTarget(record->deviceTexture);
}

// The tests run from cheap to specific and stop at the first failure; the null test must stay
// first because the later ones read the record. With no device installed, onGPU is null and every
// id is reported as not ready.
bool IsReady(int32_t id)
{
    const TextureRecord* record = GR_Texture_Find(id);
    const TextureDevice& device = Texture_Device();
    return record && !IsRenderTarget(record) && GR_Texture_IsResident(record) && device.onGPU &&
           device.onGPU(record->deviceTexture);
}

// Unknown ids, render targets and borrowed textures are passed over silently. The result of
// prepare is dropped, so a failed upload does not reach the script.
void Prefetch(int32_t id)
{
    TextureRecord* record = GR_Texture_Get(id, false, false, false, true);
    if (!record || IsRenderTarget(record)) return;
    const TextureDevice& device = Texture_Device();
    if (record->deviceTexture && !record->borrowed && device.prepare) device.prepare(record->deviceTexture);
}

// Gives up only the device resources; the record and its device texture object stay, so a later
// Prefetch can prepare the same texture again. Render targets and borrowed textures are left
// alone, as in Prefetch.
void Flush(int32_t id)
{
    TextureRecord* record = GR_Texture_Find(id);
    const TextureDevice& device = Texture_Device();
    if (!record || IsRenderTarget(record) || !record->deviceTexture || record->borrowed) return;
    if (device.release) device.release(record->deviceTexture);
}

// A group is ready only when all its textures are. With three textures of which the second is not
// ready, the loop returns at the second and the result stays 0.
void F_TextureIsReady(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(0);
    if (argc < 1) return;
    if (const char* name = GroupName(args)) {
        TextureGroup* group = TextureGroup_FindByName(name, nullptr);
        if (!group) {
            DebugConsole.Output("texture_is_ready(): Texture group %s not found\n", name);
            return;
        }
        for (int32_t id : group->textures)
            if (!IsReady(id)) return;
        // Reached with no texture failing its test, which is also the case for a group with an
        // empty list: that gives 1.
        result.InitReal(1);
        return;
    }
    result.InitReal(IsReady(VXGI32(args, 0)) ? 1 : 0);
}

// The result stays -1 on success as well, so a script learns the outcome from texture_is_ready and
// not from this call.
void F_TexturePrefetch(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    if (argc < 1) return;
    if (const char* name = GroupName(args)) {
        int32_t index;
        TextureGroup* group = TextureGroup_FindByName(name, &index);
        if (!group) {
            DebugConsole.Output("texture_prefetch(): Texture group %s not found\n", name);
            return;
        }
        // The loop walks a copy, so it stays valid even if fetching a texture changes the group's
        // own list.
        const std::vector<int32_t> ids = group->textures;
        for (int32_t id : ids) Prefetch(id);
        // Refreshed after the whole list, so the state takes in what happened to each texture. The
        // index is read only once the group was found.
        TextureGroup_RefreshState(index);
        return;
    }
    const int32_t id = VXGI32(args, 0);
    Prefetch(id);
    GR_Texture_RefreshGroupState(id);
}

// Pending requests are cancelled before anything is released; in the other order a request still
// waiting could bring a texture back after its flush. Without a load manager there is nothing to
// cancel and the release still takes place.
void F_TextureFlush(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    if (argc < 1) return;
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (const char* name = GroupName(args)) {
        int32_t index;
        TextureGroup* group = TextureGroup_FindByName(name, &index);
        if (!group) {
            DebugConsole.Output("texture_flush(): Texture group %s not found\n", name);
            return;
        }
        if (manager) manager->CancelGroupRequests(index, true);
        for (int32_t id : group->textures) Flush(id);
        TextureGroup_RefreshState(index);
        return;
    }
    const int32_t id = VXGI32(args, 0);
    if (manager) manager->CancelTextureRequests(id, true);
    Flush(id);
    GR_Texture_RefreshGroupState(id);
}

// texturegroup_get_textures/sprites/fonts/tilesets: a new array of the
// list (reals), empty for a missing group.
template <std::vector<int32_t> TextureGroup::*List>
void GroupList(RValue& result, int argc, RValue* args, const char* message)
{
    // The result is set before the error is raised, so it holds a value whatever the raise does.
    if (argc != 1) {
        result.InitReal(-1);
        Error_Raise("%s", message);
        return;
    }
    // The result may still hold a reference, which has to be released before the slot is
    // overwritten, or its count would never drop.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    const char* name = GroupName(args);
    TextureGroup* group = name ? TextureGroup_FindByName(name, nullptr) : nullptr;
    // The result already holds the new array, so leaving here returns it empty. An argument that
    // is not a string ends here too, with no console line.
    if (!group || !array) return;
    const std::vector<int32_t>& list = group->*List;
    // The length is set once before any element is written, so ElementAt stays inside the array: a
    // list of 3 fills indices 0 to 2.
    if (!RefArray_SetLength(array, int32_t(list.size()))) return;
    for (size_t i = 0; i < list.size(); ++i) array->ElementAt(int32_t(i))->InitReal(list[i]);
}

// The four list builtins differ only in the member pointer, which selects the group's list at
// compile time, and in the error text.
void F_GroupTextures(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    GroupList<&TextureGroup::textures>(result, argc, args,
                                       "texturegroup_get_textures() - needs the name of the texture group");
}
void F_GroupSprites(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    GroupList<&TextureGroup::sprites>(result, argc, args,
                                      "texturegroup_get_sprites() - needs the name of the texture group");
}
void F_GroupFonts(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    GroupList<&TextureGroup::fonts>(result, argc, args, "texturegroup_get_fonts() - needs the name of the texture group");
}
void F_GroupTilesets(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    GroupList<&TextureGroup::tilesets>(result, argc, args,
                                       "texturegroup_get_tilesets() - needs the name of the texture group");
}

// Returns 0 when the manager accepts the load. A missing or non-string name, no manager, an
// unknown group or a refused load all leave -1.
void F_GroupLoad(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    const char* name = argc >= 1 ? GroupName(args) : nullptr;
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (!name || !manager) return;
    int32_t index;
    if (!TextureGroup_FindByName(name, &index)) {
        DebugConsole.Output("texturegroup_load(): Texture group %s not found\n", name);
        return;
    }
    // Prefetch is on unless the script turns it off: one argument gives true, and a second
    // argument of false gives false. Whether the load is asynchronous comes from the manager's
    // current setting, not from the script.
    const bool prefetch = argc < 2 || VXGB(args, 1);
    if (manager->LoadGroup(index, prefetch, manager->asyncLoading)) result.InitReal(0);
}

// Has the same preconditions as F_GroupLoad, and turns to 0 only when UnloadGroup reports success.
void F_GroupUnload(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    const char* name = argc >= 1 ? GroupName(args) : nullptr;
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (!name || !manager) return;
    int32_t index;
    if (!TextureGroup_FindByName(name, &index)) {
        DebugConsole.Output("texturegroup_load(): Texture group %s not found\n", name);
        return;
    }
    if (manager->UnloadGroup(index)) result.InitReal(0);
}

// Needs no load manager, as the status comes from the group table. A status of -1 means
// undetermined, so the script sees the same -1 as for a missing group, and only the console line
// tells them apart.
void F_GroupStatus(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    const char* name = argc >= 1 ? GroupName(args) : nullptr;
    if (!name) return;
    int32_t index;
    if (!TextureGroup_FindByName(name, &index)) {
        DebugConsole.Output("texturegroup_load(): Texture group %s not found\n", name);
        return;
    }
    const int32_t status = TextureGroup_GetStatus(index);
    if (status == -1) {
        DebugConsole.Output("texturegroup_load(): Texture group %s status can't be determined\n", name);
        return;
    }
    result.InitReal(status);
}

// Each argument is optional and applied in order; settings whose argument is not given keep their
// value. The result is -1 in every case.
void F_GroupSetMode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (!manager) return;
    // The sense is inverted: true asks for explicit loading and so switches implicit loading off.
    if (argc >= 1) manager->implicitLoading = !VXGB(args, 0);
    if (argc >= 2) {
        manager->debugMessages = VXGB(args, 1);
        const uint32_t flags = DebugOverlay_Flags();
        // Turning messages on also turns the overlay itself on. Turning them off clears only the
        // texture-group bit, so other overlay content stays visible.
        DebugOverlay_SetFlags(manager->debugMessages ? flags | kOverlayTextureGroups | kOverlayOn
                                                     : flags & ~uint32_t(kOverlayTextureGroups));
    }
    if (argc >= 3) {
        const int32_t sprite = VXGI32(args, 2);
        if (Sprite_Exists(sprite)) {
            manager->fallbackSprite = sprite;
        } else {
            DebugConsole.Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                                sprite);
            // An id that names no sprite is not stored; -1 takes its place, which also drops a
            // fallback set by an earlier call.
            manager->fallbackSprite = -1;
        }
    }
}

void F_TextureDebugMessages(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    if (argc >= 1) GR_Texture_SetDebugLevel(VXGI32(args, 0));
}

}  // namespace

// The third argument is the number of script arguments. It is -1 for texturegroup_load and
// texturegroup_set_mode, whose handlers accept a varying number and look at argc themselves.
void Texture_RegisterBuiltins()
{
    Function_Add("texture_is_ready", F_TextureIsReady, 1, 0);
    Function_Add("texture_prefetch", F_TexturePrefetch, 1, 0);
    Function_Add("texture_flush", F_TextureFlush, 1, 0);
    Function_Add("texturegroup_get_textures", F_GroupTextures, 1, 0);
    Function_Add("texturegroup_get_sprites", F_GroupSprites, 1, 0);
    Function_Add("texturegroup_get_fonts", F_GroupFonts, 1, 0);
    Function_Add("texturegroup_get_tilesets", F_GroupTilesets, 1, 0);
    Function_Add("texturegroup_load", F_GroupLoad, -1, 0);
    Function_Add("texturegroup_unload", F_GroupUnload, 1, 0);
    Function_Add("texturegroup_get_status", F_GroupStatus, 1, 0);
    Function_Add("texturegroup_set_mode", F_GroupSetMode, -1, 0);
    Function_Add("texture_debug_messages", F_TextureDebugMessages, 1, 0);
}
