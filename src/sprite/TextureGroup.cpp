// The texture-group table (TextureGroup.h).
#include "sprite/TextureGroup.h"

#include <cstdio>
#include <cstring>

#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Device.h"

namespace {
std::vector<TextureGroup> g_groups;
}  // namespace

void TextureGroup_Clear() { g_groups.clear(); }

// The state flags are reset whatever the caller set: load kind 0 starts loaded, other kinds wait
// for a refresh. Growing the vector can move the groups, so pointers from the lookups below must
// not be kept across an add.
int32_t TextureGroup_Add(TextureGroup group)
{
    group.loaded = group.loadKind == 0 ? 1 : 0;
    group.fetched = 0;
    group.failed = 0;
    g_groups.push_back(std::move(group));
    return int32_t(g_groups.size() - 1);
}

int32_t TextureGroup_Count() { return int32_t(g_groups.size()); }

TextureGroup* TextureGroup_Get(int32_t index)
{
    return index >= 0 && size_t(index) < g_groups.size() ? &g_groups[size_t(index)] : nullptr;
}

// The first group wins when names repeat. The index is set to -1 up front, so it is also valid
// after a miss or a null name.
TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index)
{
    if (index) *index = -1;
    if (!name) return nullptr;
    for (size_t i = 0; i < g_groups.size(); ++i)
        if (std::strcmp(g_groups[i].name, name) == 0) {
            if (index) *index = int32_t(i);
            return &g_groups[i];
        }
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int32_t id)
{
    for (TextureGroup& group : g_groups)
        for (int32_t t : group.textures)
            if (t == id) return &group;
    return nullptr;
}

// Run this once per load, since a second pass would take texture ids for page indices. With
// pageIds {7, 9} and pageCount 2, the list {1, 0, 5} becomes {9, 7, 5}.
void TextureGroup_RemapTextures(const int32_t* pageIds, int32_t pageCount)
{
    for (TextureGroup& group : g_groups)
        for (int32_t& t : group.textures)
            if (t >= 0 && t < pageCount) t = pageIds[t];
}

// The lists must already hold texture ids, so this belongs after TextureGroup_RemapTextures. A
// texture listed in two groups ends up with the later one.
void TextureGroup_MarkTextures()
{
    for (size_t g = 0; g < g_groups.size(); ++g) {
        const bool internal = std::strncmp(g_groups[g].name, "__VX__", 6) == 0;
        for (int32_t t : g_groups[g].textures) {
            TextureRecord* record = GR_Texture_Find(t);
            if (!record) continue;
            record->group = int32_t(g);
            record->internal = internal ? 1 : 0;
        }
    }
}

int32_t TextureGroup_GetStatus(int32_t index)
{
    TextureGroup* group = TextureGroup_Get(index);
    TextureLoadManager* manager = TextureLoadManager_Get();
    if (!group || !manager) return -1;
    // Fetched is tested first because a refresh that sets it leaves loaded set as well.
    if (group->fetched) return 3;
    if (group->loaded) return 2;
    if (manager->FindGroupRequest(index, false) >= 0) return 1;
    return 0;
}

// Both flags start at 1 and the pages can only clear them, so a group without pages ends up loaded
// and fetched.
void TextureGroup_RefreshState(int32_t index)
{
    TextureGroup* group = TextureGroup_Get(index);
    if (!group) return;
    group->loaded = group->fetched = 1;
    group->failed = 0;
    const TextureDevice& device = Texture_Device();
    for (int32_t id : group->textures) {
        TextureRecord* record = GR_Texture_Find(id);
        if (!record || !GR_Texture_IsResident(record)) {
            group->loaded = group->fetched = 0;
            // A failed page still marks the group failed.
            if (record && record->loadError) group->failed = 1;
            // One page that is not resident settles the answer, so the pages after it are not
            // looked at and their load errors are not counted.
            return;
        }
        if (record->loadError) group->failed = 1;
        // A page missing from the GPU clears fetched alone, and the walk goes on. A device without
        // an onGPU function never reports a page as fetched.
        if (!device.onGPU || !device.onGPU(record->deviceTexture)) group->fetched = 0;
    }
}

// The group comes from the record, as set by TextureGroup_MarkTextures; an index outside the table
// selects the plain page name. Directory "tex", name "ui", page 2 and extension ".bin" give
// "tex/ui_2.bin". An unknown id gives an empty string.
std::string TextureGroup_PageFileName(int32_t id)
{
    TextureRecord* record = GR_Texture_Find(id);
    if (!record) return std::string();
    char name[260];
    if (TextureGroup* group = TextureGroup_Get(record->group)) {
        if (group->directory[0])
            std::snprintf(name, sizeof name, "%s/%s_%d%s", group->directory, group->name,
                          record->groupPageNumber, group->extension);
        else
            std::snprintf(name, sizeof name, "%s_%d%s", group->name, record->groupPageNumber, group->extension);
    } else {
        std::snprintf(name, sizeof name, "texture_%d.vxtex", record->pageIndex);
    }
    return name;
}
