// Sprite collision masks and the per-pixel tests.
//
// Room pixels and sprite pixels: the room pixel (px, py) covers
// [px, px + 1) x [py, py + 1), and a test samples its centre. A room point
// maps into the sprite by undoing the instance's placement: subtract the
// position, rotate back by the angle, divide by the scales, add the origin.
// That is the inverse of the placement the bounding box is built from, so
// an unrotated 16 x 16 sprite at (10, 10) covers exactly the room pixels 10
// to 25 on each axis.
#include <algorithm>
#include <cmath>

#include "sprite/Sprite_Table.h"

namespace {

constexpr float kPi = 3.1415927f;

// The room pixels a box touches on one axis, generously: the samples
// themselves decide which of them the sprite covers.
void PixelSpan(float lo, float hi, int32_t* first, int32_t* last)
{
    *first = int32_t(std::floor(lo));
    *last = int32_t(std::ceil(hi));
}

SpritePose Rounded(SpritePose pose)
{
    pose.x = std::nearbyint(pose.x);
    pose.y = std::nearbyint(pose.y);
    return pose;
}

}  // namespace

void CSprite::AllocateMasks(int32_t count)
{
    masks.assign(size_t(count > 0 ? count : 0),
                 std::vector<uint8_t>(size_t(MaskRowBytes()) * size_t(height > 0 ? height : 0), 0));
}

void CSprite::SetMaskPixel(int32_t mask, int32_t px, int32_t py, bool on)
{
    if (mask < 0 || size_t(mask) >= masks.size() || px < 0 || py < 0 || px >= width || py >= height) return;
    uint8_t& byte = masks[size_t(mask)][size_t(py) * size_t(MaskRowBytes()) + size_t(px >> 3)];
    const uint8_t bit = uint8_t(0x80u >> (px & 7));
    byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

bool CSprite::MaskPixel(int32_t frame, int32_t px, int32_t py) const
{
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    // A sprite that does not collide precisely, or has no masks, covers its
    // whole bounding box.
    if (masks.empty() || collisionKind != SPRITE_COLLISION_PRECISE)
        return float(px) >= bboxLeft && float(px) <= bboxRight && float(py) >= bboxTop && float(py) <= bboxBottom;
    const int32_t n = int32_t(masks.size());
    const int32_t m = n == 1 ? 0 : ((frame % n) + n) % n;
    const std::vector<uint8_t>& mask = masks[size_t(m)];
    const size_t at = size_t(py) * size_t(MaskRowBytes()) + size_t(px >> 3);
    return at < mask.size() && (mask[at] & (0x80u >> (px & 7))) != 0;
}

bool CSprite::SampleRoom(const SpritePose& pose, float rx, float ry) const
{
    if (pose.xscale == 0 || pose.yscale == 0) return false;
    float u = rx - pose.x;
    float v = ry - pose.y;
    if (pose.angle != 0) {
        const float a = pose.angle * kPi / 180.0f;
        const float c = std::cos(a), s = std::sin(a);
        const float du = u, dv = v;
        u = c * du - s * dv;
        v = s * du + c * dv;
    }
    const float lx = std::floor(u / pose.xscale + float(xorigin));
    const float ly = std::floor(v / pose.yscale + float(yorigin));
    if (!(lx >= 0 && ly >= 0 && lx < float(width) && ly < float(height))) return false;
    return MaskPixel(pose.frame, int32_t(lx), int32_t(ly));
}

bool CSprite::MaskCollideInstances(const SpritePose& ownPose, const CSprite& other, const SpritePose& otherPose,
                                   bool integerPositions) const
{
    const SpritePose a = integerPositions ? Rounded(ownPose) : ownPose;
    const SpritePose b = integerPositions ? Rounded(otherPose) : otherPose;
    const float lox = std::max(a.left, b.left), hix = std::min(a.right, b.right);
    const float loy = std::max(a.top, b.top), hiy = std::min(a.bottom, b.bottom);
    if (lox > hix || loy > hiy) return false;
    int32_t x0, x1, y0, y1;
    PixelSpan(lox, hix, &x0, &x1);
    PixelSpan(loy, hiy, &y0, &y1);
    for (int32_t py = y0; py <= y1; ++py) {
        for (int32_t px = x0; px <= x1; ++px) {
            const float cx = float(px) + 0.5f, cy = float(py) + 0.5f;
            if (SampleRoom(a, cx, cy) && other.SampleRoom(b, cx, cy)) return true;
        }
    }
    return false;
}

bool CSprite::MaskCollidePoint(const SpritePose& pose, float px, float py) const
{
    return SampleRoom(pose, std::floor(px) + 0.5f, std::floor(py) + 0.5f);
}

bool CSprite::MaskCollideRectangle(const SpritePose& pose, float x1, float y1, float x2, float y2) const
{
    const float lox = std::max(std::min(x1, x2), pose.left), hix = std::min(std::max(x1, x2), pose.right);
    const float loy = std::max(std::min(y1, y2), pose.top), hiy = std::min(std::max(y1, y2), pose.bottom);
    if (lox > hix || loy > hiy) return false;
    const int32_t px0 = int32_t(std::floor(lox)), px1 = int32_t(std::floor(hix));
    const int32_t py0 = int32_t(std::floor(loy)), py1 = int32_t(std::floor(hiy));
    for (int32_t py = py0; py <= py1; ++py)
        for (int32_t px = px0; px <= px1; ++px)
            if (SampleRoom(pose, float(px) + 0.5f, float(py) + 0.5f)) return true;
    return false;
}

bool CSprite::MaskCollideEllipse(const SpritePose& pose, float x1, float y1, float x2, float y2) const
{
    const float ex0 = std::min(x1, x2), ex1 = std::max(x1, x2);
    const float ey0 = std::min(y1, y2), ey1 = std::max(y1, y2);
    const double cx = (double(ex0) + ex1) / 2, cy = (double(ey0) + ey1) / 2;
    const double rx = (double(ex1) - ex0) / 2, ry = (double(ey1) - ey0) / 2;
    if (rx <= 0 || ry <= 0) return MaskCollideRectangle(pose, x1, y1, x2, y2);
    const float lox = std::max(ex0, pose.left), hix = std::min(ex1, pose.right);
    const float loy = std::max(ey0, pose.top), hiy = std::min(ey1, pose.bottom);
    if (lox > hix || loy > hiy) return false;
    const int32_t px0 = int32_t(std::floor(lox)), px1 = int32_t(std::floor(hix));
    const int32_t py0 = int32_t(std::floor(loy)), py1 = int32_t(std::floor(hiy));
    for (int32_t py = py0; py <= py1; ++py) {
        const double ny = (py - cy) / ry;
        for (int32_t px = px0; px <= px1; ++px) {
            const double nx = (px - cx) / rx;
            if (nx * nx + ny * ny > 1.0) continue;
            if (SampleRoom(pose, float(px) + 0.5f, float(py) + 0.5f)) return true;
        }
    }
    return false;
}

bool CSprite::MaskCollideLine(const SpritePose& pose, float x1, float y1, float x2, float y2) const
{
    // One sample per room pixel the line passes: steps of at most one pixel
    // along the longer axis.
    const float dx = x2 - x1, dy = y2 - y1;
    const float span = std::max(std::fabs(dx), std::fabs(dy));
    const int32_t steps = int32_t(std::ceil(span));
    for (int32_t i = 0; i <= steps; ++i) {
        const float t = steps > 0 ? float(i) / float(steps) : 0.0f;
        const float px = std::floor(x1 + t * dx), py = std::floor(y1 + t * dy);
        if (px < std::floor(pose.left) || px > pose.right || py < std::floor(pose.top) || py > pose.bottom) continue;
        if (SampleRoom(pose, px + 0.5f, py + 0.5f)) return true;
    }
    return false;
}
