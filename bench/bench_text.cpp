// Text: laying out and drawing 10,000 glyphs a frame (100 lines of 100)
// against submitting 10,000 quads straight to the batch and against a
// layout straight on FreeType into the same batch (goal: the engine's draw
// at most 1.15x the FreeType layout); glyph lookup of
// cached FreeType glyphs against a bare binary search of the same records;
// a cache miss against FreeType's load and render alone (and the SDF miss);
// decoding and counting UTF-8 against plain byte loops and strlen. Run
// under SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/UTF8.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that cannot be opened is not reported here: the stream yields no characters and the
// result is an empty vector. The extra parentheses round the first iterator keep the line from
// being parsed as a function declaration.
std::vector<uint8_t> ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Field order and size are a contract with the batch: 8 bytes of texture coordinates, 4 of colour
// and 12 of position make the 24 passed to Graphics_AllocVerts. The benchmarks fill it by position
// in braces, so moving a field changes what they write.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Set-up shared by the benchmarks here. The order in the constructor matters: the window comes
// before Graphics_Init, and the textures and font are made only once the device is up. A failed
// window, device or font aborts, so no benchmark reports figures for work that was not done.
struct Renderer {
    D3DTexture* target = nullptr;
    D3DTexture* texture = nullptr;
    int32_t font = -1;
    std::string block;  // 100 lines of 100 characters
    Renderer()
    {
        // SDL reads this variable when video starts, so it must be set before the window is
        // created. A driver already chosen in the environment is kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 64;
        if (!Platform_WindowCreate(desc)) std::abort();
        Texture_InstallRenderer();
        if (!Graphics_Init(64, 64, 0)) std::abort();
        target = D3DTexture_Create(16, 16, 0, kTexCreateRenderTarget, kTexFormatRGBA8);
        texture = D3DTexture_Create(8, 8, 0, 0, kTexFormatRGBA8);
        std::memset(texture->pixels, 0xFF, 8 * 8 * 4);
        Bind();
        font = Font_AddFromMemory(ReadFile(kSans), "DejaVuSans.ttf", 12, false, false, 32, 127);
        if (font < 0) std::abort();
        for (int line = 0; line < 100; ++line) {
            for (int i = 0; i < 100; ++i) block += char('!' + (line + i) % 90);
            block += '\n';
        }
    }
    // The view is only 16 x 16 units while the text and quads spread over hundreds, so most of
    // them fall outside it and little time goes into filling pixels.
    void Bind()
    {
        Graphics_SetRenderTarget(0, target);
        Graphics_SetViewPort(0, 0, 16, 16);
        Graphics_SetViewArea(0, 0, 16, 16, 0);
    }
    void EndFrame()
    {
        // The flush comes first so that the batched vertices are submitted within this frame. Bind
        // follows Graphics_StartFrame because the benchmarks never bind for themselves: the next
        // iteration relies on the target and view left here.
        Graphics_Flush();
        Graphics_StartFrame();
        Bind();
        Graphics_EndDeviceFrame();
        Device_Finish();
    }
};

Renderer& TheRenderer()
{
    // Built on the first call, inside whichever benchmark runs first, and kept until exit. Glyphs
    // cached and font settings changed by one benchmark are therefore seen by the next.
    static Renderer r;
    return r;
}

void BM_QuadsStraight(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            auto* v = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleList, r.texture, 24, 6));
            // The division is done in integers before the cast, giving a grid of 100 by 100: quad
            // 250 lands at x = 50 * 7 = 350, y = 2 * 15 = 30.
            const float x = float(i % 100) * 7, y = float(i / 100) * 15;
            const uint32_t c = 0xFFFFFFFF;
            v[0] = {0, 0, c, x, y, 0};
            v[1] = {1, 0, c, x + 7, y, 0};
            v[2] = {1, 1, c, x + 7, y + 9, 0};
            // The second triangle repeats the corners on the shared diagonal, since a triangle
            // list has no shared vertices.
            v[3] = {1, 1, c, x + 7, y + 9, 0};
            v[4] = {0, 1, c, x, y + 9, 0};
            v[5] = {0, 0, c, x, y, 0};
        }
        r.EndFrame();
    }
}
BENCHMARK(BM_QuadsStraight)->Unit(benchmark::kMicrosecond);

void BM_TextDraw(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    GR_Text_SetFont(r.font);
    GR_Text_Draw(0, 0, r.block.c_str(), -1, -1);  // every glyph cached
    r.EndFrame();
    for (auto _ : state) {
        GR_Text_Draw(0, 0, r.block.c_str(), -1, -1);
        r.EndFrame();
    }
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond);

// The anchor of the text draw: the same 100 lines laid out straight on
// FreeType, each character found by FT_Get_Char_Index and its metrics read
// from a table by glyph index, each quad written to the batch with the
// engine's page coordinates of the glyph (so the same texture and bytes go
// to the device).
void BM_FreeTypeDirectLayout(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    CFontDV* font = Font_Data(r.font);
    GR_Text_SetFont(r.font);
    GR_Text_Draw(0, 0, r.block.c_str(), -1, -1);  // every glyph cached
    r.EndFrame();
    FT_Face face = font->cache.face;
    struct Metrics {
        float advance = 0, left = 0, w = 0, h = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };
    // Indexed by FreeType glyph index, not by character. Entries not filled below stay zero, and
    // their width of 0 makes the draw loop skip them.
    std::vector<Metrics> metrics(size_t(face->num_glyphs));
    D3DTexture* texture = nullptr;
    float U, V, pageX, pageY;
    if (!font->QuadTexture(&texture, &U, &V, &pageX, &pageY)) std::abort();
    for (uint32_t c = 32; c < 127; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        const FontGlyph* g = font->GetGlyph(c);
        // The face has a single glyph slot that each load overwrites, so the metrics are copied
        // out before the next turn. GetGlyph is called before this load, so it cannot replace the
        // slot's contents in between.
        if (FT_Load_Glyph(face, index, 0) != 0 || !g) std::abort();
        Metrics& m = metrics[index];
        // FreeType gives 26.6 fixed point, 64 units to a pixel. The advance is rounded up, so 450
        // becomes 513 >> 6 = 8, while the bearing below is rounded down.
        m.advance = float((face->glyph->advance.x + 63) >> 6);
        m.left = float(face->glyph->metrics.horiBearingX >> 6) - 1;
        // One pixel of border is added on each side, and the page coordinates grow by the same
        // amount so texels stay one to one. A glyph at x = 10 with w = 6 covers 9 to 17 on the
        // page, which is the quad's width of 8.
        m.w = float(g->w + 2), m.h = float(g->h + 2);
        m.u0 = (pageX + float(g->x) - 1) * U, m.u1 = (pageX + float(g->x) + float(g->w) + 1) * U;
        m.v0 = (pageY + float(g->y) - 1) * V, m.v1 = (pageY + float(g->y) + float(g->h) + 1) * V;
    }
    const float lineHeight = float(font->GetLineHeight());
    const uint32_t colour = 0xFFFFFFFF;
    for (auto _ : state) {
        float x = 0, y = 0;
        for (const char* p = r.block.c_str(); *p; ++p) {
            if (*p == '\n') {
                x = 0;
                y += lineHeight;
                continue;
            }
            // The cast through uint8_t keeps a negative char from becoming a huge character code.
            const Metrics& m = metrics[FT_Get_Char_Index(face, FT_ULong(uint8_t(*p)))];
            // A glyph without width still has its border of 2, so this test skips blanks; the
            // advance below applies to them all the same.
            if (m.w > 2) {
                auto* v = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
                const float l = x + m.left, t = y - 1, rr = l + m.w, b = t + m.h;
                v[0] = {m.u0, m.v0, colour, l, t, 0};
                v[1] = {m.u1, m.v0, colour, rr, t, 0};
                v[2] = {m.u1, m.v1, colour, rr, b, 0};
                v[3] = {m.u1, m.v1, colour, rr, b, 0};
                v[4] = {m.u0, m.v1, colour, l, b, 0};
                v[5] = {m.u0, m.v0, colour, l, t, 0};
            }
            x += m.advance;
        }
        r.EndFrame();
    }
}
BENCHMARK(BM_FreeTypeDirectLayout)->Unit(benchmark::kMicrosecond);

// Lookup of cached glyphs: every printable ASCII character.
void BM_GetGlyphCached(benchmark::State& state)
{
    CFontDV* font = Font_Data(TheRenderer().font);
    for (uint32_t c = 32; c < 127; ++c) font->GetGlyph(c);
    for (auto _ : state)
        for (uint32_t c = 32; c < 127; ++c) benchmark::DoNotOptimize(font->GetGlyph(c));
}
BENCHMARK(BM_GetGlyphCached);

// Needs the records sorted by ascending ch. The range is half open: hi = mid drops the middle
// record, and found stays null when the character is absent.
void BM_BinarySearchBare(benchmark::State& state)
{
    CFontDV* font = Font_Data(TheRenderer().font);
    const std::vector<FontGlyph*>& glyphs = font->glyphs;
    for (auto _ : state)
        for (uint32_t c = 32; c < 127; ++c) {
            size_t lo = 0, hi = glyphs.size();
            const FontGlyph* found = nullptr;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (glyphs[mid]->ch == c) {
                    found = glyphs[mid];
                    break;
                }
                if (glyphs[mid]->ch < c) lo = mid + 1;
                else hi = mid;
            }
            benchmark::DoNotOptimize(found);
        }
}
BENCHMARK(BM_BinarySearchBare);

// A miss: the glyph is taken off its page before each lookup, so it is
// loaded, rendered and copied into a cell. Argument: SDF off (0) or on (1).
void BM_GetGlyphMiss(benchmark::State& state)
{
    CFontDV* font = Font_Data(TheRenderer().font);
    // The font is shared, so the setting is put back after the loop; otherwise later benchmarks
    // would run with SDF on.
    font->EnableSDF(state.range(0) != 0);
    FontGlyph* g = font->GetGlyph('W');
    for (auto _ : state) {
        // The record is fetched once and marked again each time, which relies on the font keeping
        // it at the same address when it renders the glyph anew.
        g->x = g->y = -1;
        benchmark::DoNotOptimize(font->GetGlyph('W'));
    }
    font->EnableSDF(false);
}
BENCHMARK(BM_GetGlyphMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeLoadRender(benchmark::State& state)
{
    CFontDV* font = Font_Data(TheRenderer().font);
    FT_Face face = font->cache.face;
    for (auto _ : state) {
        // The load must be repeated in each iteration, because rendering turns the slot's outline
        // into a bitmap.
        FT_Load_Glyph(face, FT_Get_Char_Index(face, 'W'), 0);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
}
BENCHMARK(BM_FreeTypeLoadRender)->Unit(benchmark::kMicrosecond);

// 1 MB texts: ASCII (0) or mixed one- to four-byte characters (1).
const std::string& Text(int mixed)
{
    static std::string texts[2];
    std::string& t = texts[mixed];
    if (t.empty()) {
        const char* pieces[] = {"a", "Z", "7", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xD0\x96"};
        // Stepping by 7 modulo 8 visits all eight pieces, in the order 0, 7, 6 and so on, so every
        // eight characters take 15 bytes. Whole pieces are appended, so no character is cut at the
        // end, and none holds a zero byte that would stop the loops early.
        for (size_t i = 0; t.size() < (1u << 20); ++i) t += mixed ? pieces[(i * 7) % 8] : pieces[i % 4];
    }
    return t;
}

void BM_Utf8Decode(benchmark::State& state)
{
    const std::string& t = Text(int(state.range(0)));
    for (auto _ : state) {
        uint32_t sum = 0;
        // utf8_next_char moves p itself, hence no increment in the loop header. The sum uses every
        // decoded value, so the decoding cannot be dropped.
        for (const char* p = t.c_str(); *p;) sum += utf8_next_char(&p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_Utf8Decode)->Arg(0)->Arg(1);

void BM_ByteLoop(benchmark::State& state)
{
    const std::string& t = Text(int(state.range(0)));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const char* p = t.c_str(); *p; ++p) sum += uint8_t(*p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_ByteLoop)->Arg(0)->Arg(1);

void BM_Utf8Strlen(benchmark::State& state)
{
    const std::string& t = Text(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(utf8_strlen(t.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_Utf8Strlen)->Arg(0)->Arg(1);

void BM_Strlen(benchmark::State& state)
{
    const std::string& t = Text(int(state.range(0)));
    for (auto _ : state) {
        // The pointer itself is volatile, so it is read afresh each time and the compiler cannot
        // compute the length once and reuse it.
        const char* volatile p = t.c_str();
        benchmark::DoNotOptimize(std::strlen(p));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_Strlen)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
