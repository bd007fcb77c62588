// The UV arrays of texture-page entries (Texture_UVs.h).
#include "sprite/Texture_UVs.h"

#include "sprite/GR_Texture.h"
#include "sprite/Texture_PageEntry.h"

// Turns an entry's pixel rectangle into eight script values by scaling it with its page's texture
// size. Texture_EntryUVs writes these defaults before anything can fail, so a false return still
// leaves a usable array.
void Texture_DefaultUVs(double out[8])
{
    const double defaults[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) out[i] = defaults[i];
}

bool Texture_EntryUVs(const TexturePageEntry* e, double out[8])
{
    Texture_DefaultUVs(out);
    if (!e) return false;
    const TextureRecord* page = GR_Texture_Get(e->texturePage, true, false, false, true);
    if (!page) return false;
    // The UV scale of the device texture, else the record's own size.
    float invW = page->invTexWidth, invH = page->invTexHeight;
    // The negated test also catches NaN. A record 1024 wide gives 1/1024.
    if (!(invW > 0)) invW = page->width > 0 ? 1.0f / float(page->width) : 0.0f;
    if (!(invH > 0)) invH = page->height > 0 ? 1.0f / float(page->height) : 0.0f;
    if (!(invW > 0) || !(invH > 0)) return false;
    out[0] = float(e->sourceX) * invW;
    out[1] = float(e->sourceY) * invH;
    out[2] = float(e->sourceX + e->targetWidth) * invW;
    out[3] = float(e->sourceY + e->targetHeight) * invH;
    out[4] = e->targetX;
    out[5] = e->targetY;
    // An original width of 0 would divide by zero, so it counts as untrimmed; 48 of 64 pixels
    // gives 0.75.
    out[6] = e->originalWidth != 0 ? double(e->sourceWidth) / double(e->originalWidth) : 1.0;
    out[7] = e->originalHeight != 0 ? double(e->sourceHeight) / double(e->originalHeight) : 1.0;
    return true;
}
