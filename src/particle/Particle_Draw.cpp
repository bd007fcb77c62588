// Particle drawing and the built-in shape textures (see Particle_System.h).
// A particle draws its type's sprite when that exists, else its type's
// shape: an embedded image of the game file whose name contains the shape's
// name, else the built-in texture of the shape. Built-in shapes go straight
// into the vertex batch, six vertices a particle.
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/GR_Draw.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "particle/EmbeddedImages.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// Sizes the tables below and bounds the shape number tested in ParticleSystem_DrawParticles.
constexpr int32_t kShapeCount = 14;

// The position is the shape number a particle type stores, and also the offset from
// kEmbeddedImageFirstShape: shape 4 is the star in both. Reordering the names would part them from
// their pictures.
const char* const kShapeNames[kShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square",    "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere",    "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

// The set-up also makes two textures that nothing draws and keeps them
// until shutdown: the table's pointer picture, and an opaque white square
// in memory of its own, which its texture owns and frees.
constexpr int32_t kKeptPointer = 0;
constexpr int32_t kKeptWhite = 1;
constexpr int32_t kKeptCount = 2;
constexpr int32_t kWhiteSide = 64;

// A texture id is kept along with the device texture it stood for. Comparing the two later shows
// whether the id still means the same texture.
struct Shapes {
    int32_t textures[kShapeCount];  // texture ids, -1 none
    D3DTexture* devices[kShapeCount];
    TexturePageEntry* images[kShapeCount];  // from the game file, or none
    int32_t kept[kKeptCount];               // texture ids, -1 none
    D3DTexture* keptDevices[kKeptCount];
};

Shapes& S()
{
    static Shapes s = [] {
        // Zeroes the pointers; the ids then need -1, because 0 counts as a usable id in the tests
        // below.
        Shapes fresh{};
        for (int32_t i = 0; i < kShapeCount; ++i) fresh.textures[i] = -1;
        for (int32_t i = 0; i < kKeptCount; ++i) fresh.kept[i] = -1;
        return fresh;
    }();
    return s;
}

// A 64 x 64 "RAW " image of opaque white; its texture keeps a copy of its
// own, freed with it.
int32_t WhiteSquareTexture()
{
    const TextureDevice& device = Texture_Device();
    if (!device.createFromImage) return -1;
    // 16 header bytes and 64 * 64 * 4 = 16384 pixel bytes, all 255. The header is then written
    // over the first 16, so the pixels stay opaque white.
    std::vector<uint8_t> image(16 + size_t(kWhiteSide) * kWhiteSide * 4, 255);
    const int32_t size[3] = {kWhiteSide, kWhiteSide, 0};  // width, height, four bytes a pixel
    std::memcpy(image.data(), "RAW ", 4);
    std::memcpy(image.data() + 4, size, sizeof size);
    D3DTexture* texture =
        device.createFromImage(image.data(), int64_t(image.size()), kWhiteSide, kWhiteSide, true, false);
    return texture ? GR_Texture_Wrap(texture, kWhiteSide, kWhiteSide) : -1;
}

// The shape's built-in texture; remade when the texture table was emptied
// under it (a new game).
D3DTexture* ShapeTexture(int32_t shape)
{
    Shapes& s = S();
    // A shape whose texture could not be made stays without one and is not tried again here;
    // Particle_InitShapes makes the next attempt.
    if (s.textures[shape] < 0) return nullptr;
    D3DTexture* t = GR_Texture_GetGPUTexture(s.textures[shape]);
    // A mismatch means the id no longer stands for the texture made for it. The new id and device
    // pointer are stored together, so the next call matches and makes nothing.
    if (t != s.devices[shape]) {
        s.textures[shape] = EmbeddedImages_CreateTexture(kEmbeddedImageFirstShape + shape);
        s.devices[shape] = t = s.textures[shape] >= 0 ? GR_Texture_GetGPUTexture(s.textures[shape]) : nullptr;
    }
    return t;
}

// Multiplies one channel of two colours and leaves it in its place, so results can be joined with
// OR. The fraction is cut: 128 * 128 / 255 = 64.25 gives 64.
uint32_t Channel(uint32_t a, uint32_t b, int shift)
{
    const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
    return uint32_t(x * y / 255.0f) << shift;
}

// The four blend states, kept over one range and written back.
struct BlendStates {
    uint32_t values[4];
    static constexpr int kStates[4] = {kRS_SrcBlend, kRS_DestBlend, kRS_SrcBlendAlpha, kRS_DestBlendAlpha};
    BlendStates()
    {
        for (int i = 0; i < 4; ++i) values[i] = RenderStateManager::GetRenderState(kStates[i]);
    }
    void Restore() const
    {
        for (int i = 0; i < 4; ++i) RenderStateManager::SetRenderState(kStates[i], values[i]);
    }
};

void DrawQuad(D3DTexture* texture, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha)
{
    // 24 is the size of one QuadVertex: two texture coordinates, a colour and three position
    // values, four bytes each.
    auto* v = static_cast<QuadVertex*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
    if (!v) return;
    // Cuts the centre to whole pixels towards zero, 10.7 to 10 and -10.7 to -10; the corner
    // offsets keep their fractions.
    const float cx = std::trunc(x), cy = std::trunc(y), z = Graphics_GetDepth();
    // 32 is half the side of a 64-pixel quad, so a scale of 1 draws 64 by 64 around the centre.
    // The corners run top left, top right, bottom right, bottom left.
    const float dx[4] = {-32 * xs, 32 * xs, 32 * xs, -32 * xs};
    const float dy[4] = {-32 * ys, -32 * ys, 32 * ys, 32 * ys};
    float px[4], py[4];
    if (std::fabs(angle) < 0.0001f) {
        for (int k = 0; k < 4; ++k) px[k] = cx + dx[k], py[k] = cy + dy[k];
    } else {
        // Degrees to radians. With y growing downwards a positive angle turns anticlockwise: at 90
        // the offset (32, 0) becomes (0, -32), straight up.
        const float a = angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
        for (int k = 0; k < 4; ++k) {
            px[k] = cx + dx[k] * c + dy[k] * s;
            py[k] = cy - dx[k] * s + dy[k] * c;
        }
    }
    const uint32_t* corners = GR_Draw_GetColours(int32_t(colour), alpha);
    const uint32_t colours[4] = {corners[0], corners[1], corners[2], corners[3]};
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = QuadVertex{kU[k], kV[k], colours[k], px[k], py[k], z};
    }
}

}  // namespace

void Particle_InitShapes()
{
    Shapes& s = S();
    for (int32_t i = 0; i < kShapeCount; ++i) {
        s.textures[i] = EmbeddedImages_CreateTexture(kEmbeddedImageFirstShape + i);
        s.devices[i] = s.textures[i] >= 0 ? GR_Texture_GetGPUTexture(s.textures[i]) : nullptr;
    }
    s.kept[kKeptPointer] = EmbeddedImages_CreateTexture(kEmbeddedImagePointer);
    s.kept[kKeptWhite] = WhiteSquareTexture();
    for (int32_t i = 0; i < kKeptCount; ++i)
        s.keptDevices[i] = s.kept[i] >= 0 ? GR_Texture_GetGPUTexture(s.kept[i]) : nullptr;
}

// A shape for which nothing is found keeps a null image and is drawn with its built-in texture.
void Particle_RegisterShapeNames()
{
    for (int32_t i = 0; i < kShapeCount; ++i) S().images[i] = EMBI_Find(kShapeNames[i], true);
}

void Particle_FreeShapes()
{
    Shapes& s = S();
    for (int32_t i = 0; i < kShapeCount; ++i) {
        // Frees the id just when it still gives the texture made here; after the table was emptied
        // the same number may belong to another texture.
        const bool ours = s.textures[i] >= 0 && GR_Texture_GetGPUTexture(s.textures[i]) == s.devices[i];
        if (ours) GR_Texture_Free(s.textures[i]);
        s.textures[i] = -1;
        s.devices[i] = nullptr;
        s.images[i] = nullptr;
    }
    for (int32_t i = 0; i < kKeptCount; ++i) {
        // The extra null test matters because two null pointers would compare equal.
        if (s.kept[i] >= 0 && s.keptDevices[i] && GR_Texture_GetGPUTexture(s.kept[i]) == s.keptDevices[i])
            GR_Texture_Free(s.kept[i]);
        s.kept[i] = -1;
        s.keptDevices[i] = nullptr;
    }
}

// Draws particles from first up to but not including end. For n particles, 0, n, 1 goes forwards
// and n - 1, -1, -1 backwards; the steps must land exactly on end, as the loop tests for
// inequality.
void ParticleSystem_DrawParticles(const CParticleSystem* system, const CParticleEmitter* emitter, int32_t first,
                                  int32_t end, int32_t step, uint32_t colour, float alpha)
{
    const BlendStates kept;
    bool additive = false;
    Shapes& shapes = S();
    for (int32_t i = first; i != end; i += step) {
        const CParticle& p = emitter->particles[size_t(i)];
        // Ends the whole run rather than skipping one particle, and keeps the division by p.life
        // below from meeting zero.
        if (p.life <= 0) break;
        const CParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        const CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        int32_t subImage = 0;
        TexturePageEntry* image = nullptr;
        D3DTexture* texture = nullptr;
        if (sprite) {
            const int32_t n = sprite->frameCount;
            if (n <= 0) break;
            // A still particle keeps its own frame. Stretched, the frames spread over the life: 8
            // frames at age 15 of 60 give 8 * 15 / 60 = 2, plus p.frame. Otherwise the frame
            // advances by one per unit of age. The 64-bit product cannot overflow.
            if (!t->animate) subImage = p.frame;
            else if (t->stretch) subImage = int32_t(int64_t(n) * p.age / p.life) + p.frame;
            else subImage = p.frame + p.age;
        } else {
            if (t->shape < 0 || t->shape >= kShapeCount) break;
            image = shapes.images[t->shape];
            // A missing texture skips this particle alone, while a shape number out of range ends
            // the run.
            if (!image && !(texture = ShapeTexture(t->shape))) continue;
        }
        float angle = p.angle;
        if (t->ang_relative) angle += p.direction;
        // The seed shifts the phase, so particles of equal age do not wiggle together. Doubling it
        // here sets the angle's phase apart from the size's.
        angle += Particle_Wiggle(p.age + 2 * p.seed, 16) * t->ang_wiggle;
        const float size = p.size + Particle_Wiggle(p.age + p.seed, 16) * t->size_wiggle;
        // The blend state changes just where neighbours differ, so a run of additive particles
        // sets it once.
        if (t->additive && !additive) {
            Graphics_SetBlendMode(1);
            additive = true;
        } else if (!t->additive && additive) {
            // Puts back the states found on entry, which need not be the default blending.
            kept.Restore();
            additive = false;
        }
        const uint32_t c = uint32_t(p.colour);
        const uint32_t tint = Channel(c, colour, 0) | Channel(c, colour, 8) | Channel(c, colour, 16);
        const float a = alpha * p.alpha;
        const float x = system->x + p.x, y = system->y + p.y;
        const float xs = size * t->xscale, ys = size * t->yscale;
        // The sprite and DrawQuad take the angle in degrees, GR_TPE_Draw is given radians.
        if (sprite) sprite->Draw(float(subImage), x, y, xs, ys, angle, tint, a);
        else if (image) GR_TPE_Draw(image, 32, 32, x, y, xs, ys, angle * 0.017453292f, tint, a);
        else DrawQuad(texture, x, y, xs, ys, angle, tint, a);
    }
    // The loop is left by break, not return, so this also runs after an early end and the caller
    // gets its blend states back.
    if (additive) kept.Restore();
}
