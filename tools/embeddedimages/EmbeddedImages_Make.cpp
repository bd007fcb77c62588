// embeddedimages_make: writes the program's embedded image table as a C++
// source file (src/particle/EmbeddedImages.h describes the table). The
// pictures are drawn here from their descriptions: the fourteen particle
// shape masks, an opaque square, the debug font's glyph sheet (the sheet
// the debug text draws with, from the glyph boxes it keeps) and a small
// arrow pointer as a PNG file.
//
//   embeddedimages_make <output.cpp>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "draw/Debug_FontSheet.h"

namespace {

constexpr int kSide = 64;
constexpr double kCentre = 32.0;

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutBig32(Bytes& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

uint8_t Byte(double alpha) { return uint8_t(std::clamp(std::lround(alpha), 0L, 255L)); }

// A white RAW image whose alpha is the mask, row by row from the top.
Bytes Raw(int width, int height, const std::vector<uint8_t>& alpha)
{
    Bytes out = {'R', 'A', 'W', ' '};
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put32(out, 0);
    for (const uint8_t a : alpha) {
        out.insert(out.end(), {255, 255, 255, a});
    }
    return out;
}

// A 64 x 64 mask from the alpha at each pixel's centre, averaged over 4 x 4
// samples for smooth edges.
Bytes Shape(const std::function<double(double x, double y)>& alphaAt)
{
    std::vector<uint8_t> alpha(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            double sum = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    sum += alphaAt(x + (sx + 0.5) / 4 - kCentre, y + (sy + 0.5) / 4 - kCentre);
            alpha[size_t(y) * kSide + size_t(x)] = Byte(sum / 16);
        }
    }
    return Raw(kSide, kSide, alpha);
}

double Distance(double x, double y) { return std::sqrt(x * x + y * y); }
// 1 inside radius r, 0 outside, a one-pixel ramp between.
double Inside(double d, double r) { return std::clamp(r - d + 0.5, 0.0, 1.0); }
double Fade(double d, double from, double to) { return std::clamp((to - d) / (to - from), 0.0, 1.0); }

bool InStar(double x, double y, double outer, double inner)
{
    // Five points, one straight up; the polygon's edges by the crossing rule.
    std::array<double, 20> p{};
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? inner : outer;
        p[size_t(2 * i)] = r * std::cos(a);
        p[size_t(2 * i + 1)] = r * std::sin(a);
    }
    bool in = false;
    for (int i = 0, j = 9; i < 10; j = i++) {
        const double xi = p[size_t(2 * i)], yi = p[size_t(2 * i + 1)], xj = p[size_t(2 * j)], yj = p[size_t(2 * j + 1)];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

std::vector<Bytes> ParticleShapes()
{
    std::vector<Bytes> shapes;
    // 0 pixel: one opaque pixel with twelve fainter ones around it.
    {
        std::vector<uint8_t> alpha(size_t(kSide) * kSide, 0);
        const auto set = [&](int dx, int dy, uint8_t a) { alpha[size_t(32 + dy) * kSide + size_t(32 + dx)] = a; };
        set(0, 0, 255);
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) set(dx, dy, 128);
        for (const auto& [dx, dy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) set(dx, dy, 64);
        for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) set(dx, dy, 32);
        shapes.push_back(Raw(kSide, kSide, alpha));
    }
    // 1 disk.
    shapes.push_back(Shape([](double x, double y) { return 255 * Inside(Distance(x, y), 28); }));
    // 2 square: 56 x 56 opaque with a one-pixel border of 105.
    shapes.push_back(Shape([](double x, double y) {
        const double m = std::max(std::fabs(x), std::fabs(y));
        return m < 28 ? 255.0 : m < 29 ? 105.0 : 0.0;
    }));
    // 3 line: 56 x 11, brightest along its middle.
    shapes.push_back(Shape([](double x, double y) {
        if (std::fabs(x) >= 28 || std::fabs(y) >= 5.5) return 0.0;
        return 255 * (1 - std::fabs(y) / 6.5) * std::min(1.0, (28 - std::fabs(x)) / 3);
    }));
    // 4 star: five points, about 50 across, at most 175.
    shapes.push_back(Shape([](double x, double y) { return InStar(x, y, 25, 10) ? 175.0 : 0.0; }));
    // 5 circle: a thin outline of radius 26.
    shapes.push_back(Shape([](double x, double y) {
        return 255 * std::clamp(1.5 - std::fabs(Distance(x, y) - 26), 0.0, 1.0);
    }));
    // 6 ring: brightest from radius 20 to 28, clear inside.
    shapes.push_back(Shape([](double x, double y) {
        const double d = Distance(x, y);
        if (d < 12 || d > 31) return 0.0;
        if (d < 20) return 255 * (d - 12) / 8;
        if (d > 28) return 255 * (31 - d) / 3;
        return 255.0;
    }));
    // 7 sphere: 220 at the centre, 0 by radius 32.
    shapes.push_back(Shape([](double x, double y) { return 220 * Fade(Distance(x, y), 0, 32); }));
    // 8 flare: a bright centre with a long soft fall-off.
    shapes.push_back(Shape([](double x, double y) {
        const double d = Distance(x, y);
        return 255 * std::exp(-d / 7) * Fade(d, 28, 32);
    }));
    // 9 spark: a small bright centre with a short fall-off.
    shapes.push_back(Shape([](double x, double y) {
        const double d = Distance(x, y) / 4;
        return 255 * std::exp(-d * d);
    }));
    // 10 explosion: about 190 out to radius 16, gone by 36.
    shapes.push_back(Shape([](double x, double y) { return 190 * Fade(Distance(x, y), 16, 36); }));
    // 11 cloud: faint over nearly the whole image.
    shapes.push_back(Shape([](double x, double y) { return 30 * Fade(Distance(x, y), 24, 34); }));
    // 12 smoke: 200 at the centre, 0 by radius 36.
    shapes.push_back(Shape([](double x, double y) {
        const double f = Fade(Distance(x, y), 0, 36);
        return 200 * f * f;
    }));
    // 13 snow: an opaque core of radius 12 fading out by 28.
    shapes.push_back(Shape([](double x, double y) { return 255 * Fade(Distance(x, y), 12, 28); }));
    return shapes;
}

uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0) { return uint32_t(crc32(crc, data, uInt(n))); }

void Chunk(Bytes& png, const char* tag, const Bytes& data)
{
    PutBig32(png, uint32_t(data.size()));
    Bytes body(tag, tag + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, Crc(body.data(), body.size()));
}

// A 64 x 64 8-bit RGBA PNG of an arrow pointer, white with a black outline,
// its tip at the centre; a comment fills it to kPointerBytes, the size the
// table gives it (every entry then starts below the sum of the entry sizes).
constexpr size_t kPointerBytes = 3018;

Bytes PointerPng()
{
    const auto inArrow = [](double x, double y) {
        // Tip at (0, 0), pointing up and left: a triangle and a short tail.
        if (x < 0 || y < 0) return false;
        if (y <= 20 && x <= y * 0.6) return true;
        return x >= 3 && x <= 7 && y >= 14 && y <= 26 && std::fabs(x - 5 - (y - 14) * 0.3) <= 2;
    };
    Bytes raw;
    for (int y = 0; y < kSide; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < kSide; ++x) {
            const double px = x - kCentre, py = y - kCentre;
            const bool in = inArrow(px, py);
            bool edge = false;
            for (int dy = -1; dy <= 1 && !in; ++dy)
                for (int dx = -1; dx <= 1; ++dx) edge = edge || inArrow(px + dx, py + dy);
            const uint8_t c = in ? 255 : 0, a = in || edge ? 255 : 0;
            raw.insert(raw.end(), {c, c, c, a});
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, kSide);
    PutBig32(header, kSide);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    // 12 bytes for this chunk's length, tag and check, 12 for IEND's.
    const char keyword[] = "Comment";
    const size_t used = png.size() + 12 + sizeof keyword + 12;
    if (used > kPointerBytes) {
        std::fprintf(stderr, "embeddedimages_make: the pointer picture needs %zu bytes\n", used);
        std::exit(1);
    }
    Bytes comment(keyword, keyword + sizeof keyword);  // the keyword and its NUL
    comment.resize(comment.size() + (kPointerBytes - used), ' ');
    Chunk(png, "tEXt", comment);
    Chunk(png, "IEND", {});
    return png;
}

// The table: count, {size, offset} per entry, zero padding to 256, then the
// entries, each starting at the next multiple of 128 after the one before.
Bytes Table(const std::vector<Bytes>& entries)
{
    Bytes out;
    Put32(out, uint32_t(entries.size()));
    out.resize(4 + 8 * entries.size());
    size_t at = 256;
    for (size_t i = 0; i < entries.size(); ++i) {
        at = (at + 127) / 128 * 128;
        for (int k = 0; k < 4; ++k) {
            out[4 + 8 * i + size_t(k)] = uint8_t(entries[i].size() >> (8 * k));
            out[8 + 8 * i + size_t(k)] = uint8_t(at >> (8 * k));
        }
        out.resize(at, 0);
        out.insert(out.end(), entries[i].begin(), entries[i].end());
        at = out.size();
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: embeddedimages_make <output.cpp>\n");
        return 2;
    }
    std::vector<Bytes> entries;
    entries.push_back(Raw(kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide, 255)));
    for (Bytes& shape : ParticleShapes()) entries.push_back(std::move(shape));
    entries.push_back(Raw(kDebugFontSheetWidth, kDebugFontSheetHeight, DebugFont_Coverage()));
    entries.push_back(PointerPng());
    const Bytes table = Table(entries);

    const std::string path = argv[1], temporary = path + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        std::perror(temporary.c_str());
        return 1;
    }
    std::fprintf(out, "// Generated by embeddedimages_make; do not edit.\n#include \"particle/EmbeddedImages.h\"\n\n");
    std::fprintf(out, "alignas(16) const uint8_t EmbeddedImageTable[%zu] = {", table.size());
    for (size_t i = 0; i < table.size(); ++i) std::fprintf(out, "%s%u,", i % 32 ? "" : "\n", table[i]);
    std::fprintf(out, "\n};\n");
    const bool ok = std::fclose(out) == 0;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
