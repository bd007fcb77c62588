// The asset-tag builtins (Asset_Tag_Builtins.h).
//
// An asset is named by its name (a string first argument, looked up over
// every kind) or by an index with a kind argument. Wrong argument counts
// and a missing kind are runtime errors; the builtin then returns the
// result it had already set (0, or a new empty array).
#include "data/Asset_Tag_Builtins.h"

#include <string>

#include "data/Asset_Lookup.h"
#include "data/Asset_Tags.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

struct AssetArgument {
    int32_t index = -1;
    int32_t kind = -1;
};

// Argument 0 as an asset; the kind from argument kindArgument when the
// asset is given by index. False, after raising missingKind, when that
// argument is not there.
bool ReadAsset(int argc, RValue* args, int kindArgument, const char* missingKind, AssetArgument* out)
{
    if (args[0].Kind() == VALUE_STRING) {
        const char* name = RValue_StringText(&args[0]);
        out->index = name ? Asset_FindByName(name, &out->kind) : -1;
        return true;
    }
    if (argc <= kindArgument) {
        Error_Raise("%s", missingKind);
        return false;
    }
    out->index = VXGI32(args, 0);
    out->kind = VXGI32(args, kindArgument);
    return true;
}

RefDynamicArrayOfRValue* NewArray(RValue& result)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    return RValue_InitArray(&result);
}

void AppendString(RefDynamicArrayOfRValue* array, const char* text)
{
    const int32_t at = array->Length();
    if (!RefArray_SetLength(array, at + 1)) return;
    RValue_InitString(array->ElementAt(at), text);
}

void AppendReal(RefDynamicArrayOfRValue* array, double value)
{
    const int32_t at = array->Length();
    if (!RefArray_SetLength(array, at + 1)) return;
    array->ElementAt(at)->InitReal(value);
}

// The arguments of the builtins that take an asset, a tag list and an
// optional kind: the count, the asset and the list (read under listName).
// False, after the error, when one of them is wrong.
bool ReadAssetAndTags(int argc, RValue* args, const char* name, const char* listName, AssetArgument* asset,
                      std::vector<const char*>* tags)
{
    const std::string prefix = std::string(name) + "() - ";
    if (argc != 2 && argc != 3) {
        Error_Raise("%swrong number of arguments", prefix.c_str());
        return false;
    }
    if (!ReadAsset(argc, args, 2, (prefix + "asset type argument is required").c_str(), asset)) return false;
    return Resource_GetStringList(args, 1, listName, tags);
}

// asset_add_tags and asset_remove_tags: asset, tags, [kind].
template <bool (*Change)(int32_t, int32_t, const char**, int32_t)>
void ChangeTags(RValue& result, int argc, RValue* args, const char* name)
{
    result.InitReal(0);
    AssetArgument asset;
    std::vector<const char*> tags;
    if (!ReadAssetAndTags(argc, args, name, name, &asset, &tags)) return;
    result.val = Change(asset.index, asset.kind, tags.data(), int32_t(tags.size())) ? 1 : 0;
}

void F_AssetAddTags(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    ChangeTags<TagManager_AddTags>(result, argc, args, "asset_add_tags");
}

void F_AssetRemoveTags(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    ChangeTags<TagManager_RemoveTags>(result, argc, args, "asset_remove_tags");
}

// asset_has_tags and asset_has_any_tag: asset, tags, [kind]. Both read their
// list under the name "asset_has_tag".
void HasTags(RValue& result, int argc, RValue* args, const char* name, bool all)
{
    result.InitReal(0);
    AssetArgument asset;
    std::vector<const char*> tags;
    if (!ReadAssetAndTags(argc, args, name, "asset_has_tag", &asset, &tags)) return;
    result.val = TagManager_HasTags(asset.index, asset.kind, tags.data(), int32_t(tags.size()), all) ? 1 : 0;
}

void F_AssetHasTags(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    HasTags(result, argc, args, "asset_has_tag", true);
}

void F_AssetHasAnyTag(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    HasTags(result, argc, args, "asset_has_any_tag", false);
}

void F_AssetClearTags(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(0);
    if (argc != 1 && argc != 2) {
        Error_Raise("asset_clear_tags() - wrong number of arguments");
        return;
    }
    AssetArgument asset;
    if (!ReadAsset(argc, args, 1, "asset_clear_tags() - asset type argument is required", &asset)) return;
    result.val = TagManager_ClearTags(asset.index, asset.kind) ? 1 : 0;
}

void F_AssetGetTags(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = NewArray(result);
    // The count message names tag_get_assets, as it always has.
    if (argc != 1 && argc != 2) {
        Error_Raise("tag_get_assets() - wrong number of arguments");
        return;
    }
    AssetArgument asset;
    if (!ReadAsset(argc, args, 1, "asset_get_tags() - asset type argument is required", &asset)) return;
    if (const AssetTagEntry* entry = TagManager_GetTags(asset.index, asset.kind))
        for (int32_t i = 0; i < entry->count; ++i) AppendString(array, entry->tags[i]);
}

void F_TagGetAssetIds(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = NewArray(result);
    if (argc != 2) {
        Error_Raise("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!Resource_GetStringList(args, 0, "tag_get_asset_ids", &tags)) return;
    const int32_t kind = VXGI32(args, 1);
    for (int32_t id : TagManager_GetAssetIds(tags.data(), kind, int32_t(tags.size()))) AppendReal(array, id);
}

void F_TagGetAssets(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = NewArray(result);
    if (argc != 1) {
        Error_Raise("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!Resource_GetStringList(args, 0, "tag_get_assets", &tags)) return;
    for (const char* name : TagManager_GetAssetNames(tags.data(), int32_t(tags.size())))
        AppendString(array, name);
}

}  // namespace

bool Resource_GetStringList(RValue* args, int i, const char* builtin, std::vector<const char*>* out)
{
    out->clear();
    const RValue& value = args[i];
    if (value.Kind() == VALUE_STRING) {
        out->push_back(RValue_StringText(&value));
        return true;
    }
    // An empty array has no element store yet and is an empty list; only
    // an array value without an array is refused.
    if (value.Kind() == VALUE_ARRAY && value.arr) {
        RefDynamicArrayOfRValue* array = value.arr;
        for (int32_t e = 0; e < array->Length(); ++e) {
            const RValue* element = array->ElementAt(e);
            if (element->Kind() == VALUE_STRING) out->push_back(RValue_StringText(element));
        }
        return true;
    }
    if (value.Kind() == VALUE_ARRAY)
        DebugConsole.Output("%s: array parameter %d invalid\n", builtin, i + 1);
    else
        DebugConsole.Output("%s: parameter %d should be string or array of strings\n", builtin, i + 1);
    return false;
}

void AssetTags_RegisterBuiltins()
{
    Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2, 0);
    Function_Add("tag_get_assets", F_TagGetAssets, 1, 0);
    Function_Add("asset_get_tags", F_AssetGetTags, 1, 0);
    Function_Add("asset_add_tags", F_AssetAddTags, 2, 0);
    Function_Add("asset_remove_tags", F_AssetRemoveTags, 2, 0);
    Function_Add("asset_has_tags", F_AssetHasTags, 2, 0);
    Function_Add("asset_has_any_tag", F_AssetHasAnyTag, 2, 0);
    Function_Add("asset_clear_tags", F_AssetClearTags, 1, 0);
}
