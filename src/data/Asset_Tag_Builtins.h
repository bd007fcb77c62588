// The asset-tag builtins: tag_get_asset_ids, tag_get_assets,
// asset_get_tags, asset_add_tags, asset_remove_tags, asset_has_tags,
// asset_has_any_tag and asset_clear_tags, over the tag store (Asset_Tags.h).
#pragma once
#include <vector>

#include "script/RValue.h"

// The tag list of argument i (from 0): one string, or the string elements
// of an array in order (other elements skipped). False, with a message on
// the debug console naming `builtin` and the argument from 1, for an array
// value without an array or a value of another kind. The texts belong to
// the argument's strings.
bool Resource_GetStringList(RValue* args, int i, const char* builtin, std::vector<const char*>* out);

// Registers the eight builtins, in their fixed order.
void AssetTags_RegisterBuiltins();
