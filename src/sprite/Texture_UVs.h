// The UV array scripts get for a texture-page entry: where the entry lies
// on its page and how it was trimmed.
#pragma once
#include <cstdint>

struct TexturePageEntry;

// [left, top, right, bottom, x offset, y offset, width ratio, height ratio]
// of the entry on its page; the default [0, 0, 1, 1, 0, 0, 1, 1] for none
// or when the page's texture record can't be had (false then).
bool Texture_EntryUVs(const TexturePageEntry* entry, double out[8]);
// The default array.
void Texture_DefaultUVs(double out[8]);
