// NeuQuant colour quantization. The network holds 3 special neurons (black,
// white, and the first pixel's colour) and 253 learning ones; learning
// moves the winner of a biased contest and its neighbours towards each
// sampled colour, with the learning rate and radius shrinking as it goes.
#include "function/Gif_Quantize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kNetSize = 256;
constexpr int kSpecials = 3;
constexpr int kCycles = 100;
constexpr int kSampleFactor = 30;
constexpr int kRadiusBiasShift = 6;
constexpr int kInitRadius = 32 << kRadiusBiasShift;
constexpr int kRadiusDecrease = 30;
constexpr double kInitAlpha = 1024.0;
constexpr double kAlphaBias = 1024.0;
constexpr int kAlphaDecrease = kSampleFactor + (kSampleFactor - 1) / 3;  // 39
constexpr double kBeta = 1.0 / 1024.0;
constexpr int kPrimes[4] = {499, 491, 487, 503};

struct Neuron {
    double b, g, r;
    int index;
};

struct Network {
    Neuron n[kNetSize];
    double bias[kNetSize];
    double freq[kNetSize];
    int ib[kNetSize], ig[kNetSize], ir[kNetSize], num[kNetSize];
    int greenIndex[256];
};

void Init(Network& net)
{
    net.n[0] = {0, 0, 0, 0};
    net.n[1] = {255, 255, 255, 1};
    net.n[2] = {0, 0, 0, 2};
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double v = double((i - kSpecials) * 255) / double(kNetSize - kSpecials);
        net.n[i] = {v, v, v, i};
    }
    for (int i = 0; i < kNetSize; ++i) {
        net.freq[i] = 1.0 / kNetSize;
        net.bias[i] = 0.0;
    }
}

int Contest(Network& net, double b, double g, double r)
{
    double bestd = 1e30, bestBiasd = 1e30;
    int best = -1, bestBias = -1;
    for (int i = kSpecials; i < kNetSize; ++i) {
        const Neuron& n = net.n[i];
        const double dist = std::fabs(b - n.b) + std::fabs(g - n.g) + std::fabs(r - n.r);
        if (dist < bestd) bestd = dist, best = i;
        const double biasDist = dist - net.bias[i];
        if (biasDist < bestBiasd) bestBiasd = biasDist, bestBias = i;
        net.freq[i] -= net.freq[i] * kBeta;
        net.bias[i] += net.freq[i];
    }
    net.freq[best] += kBeta;
    net.bias[best] -= 1.0;
    return bestBias;
}

void Move(Neuron& n, double factor, double b, double g, double r)
{
    n.b -= (n.b - b) * factor;
    n.g -= (n.g - g) * factor;
    n.r -= (n.r - r) * factor;
}

void Learn(Network& net, const uint32_t* pixels, int64_t count)
{
    const int64_t samples = count / kSampleFactor;
    // Frames under 3000 pixels have fewer than 100 samples: decay after
    // every sample rather than dividing by a zero interval.
    const int64_t delta = std::max<int64_t>(1, samples / kCycles);
    double alpha = kInitAlpha;
    int radius = kInitRadius;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    int64_t step = kPrimes[3];
    for (int k = 0; k < 3; ++k)
        if (count % kPrimes[k] != 0) {
            step = kPrimes[k];
            break;
        }
    int64_t pos = 0;
    for (int64_t i = 0; i < samples; ++i) {
        const uint32_t p = pixels[pos];
        const double b = double((p >> 16) & 255), g = double((p >> 8) & 255), r = double(p & 255);
        if (i == 0) net.n[2] = {b, g, r, 2};
        int j = -1;
        for (int s = 0; s < kSpecials; ++s)
            if (net.n[s].b == b && net.n[s].g == g && net.n[s].r == r) {
                j = s;
                break;
            }
        if (j < 0) j = Contest(net, b, g, r);
        if (j >= kSpecials) {
            const double a = alpha / kAlphaBias;
            Move(net.n[j], a, b, g, r);
            if (rad > 0) {
                const double rr = double(rad) * rad;
                const int hi = std::min(j + rad, kNetSize), lo = std::max(j - rad, kSpecials - 1);
                for (int d = 1; j + d < hi || j - d > lo; ++d) {
                    const double f = (rr - double(d - 1) * (d - 1)) / rr * a;
                    if (j + d < hi) Move(net.n[j + d], f, b, g, r);
                    if (j - d > lo) Move(net.n[j - d], f, b, g, r);
                }
            }
        }
        pos += step;
        while (pos >= count) pos -= count;
        if ((i + 1) % delta == 0) {
            alpha -= alpha / kAlphaDecrease;
            radius -= radius / kRadiusDecrease;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
        }
    }
}

int Clamp(double v) { return std::clamp(int(v + 0.5), 0, 255); }

void Unbias(Network& net)
{
    for (int i = 0; i < kNetSize; ++i) {
        net.ib[i] = Clamp(net.n[i].b);
        net.ig[i] = Clamp(net.n[i].g);
        net.ir[i] = Clamp(net.n[i].r);
        net.num[i] = i;
    }
}

void BuildIndex(Network& net)
{
    int previous = 0, start = 0;
    for (int i = 0; i < kNetSize; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kNetSize; ++j)
            if (net.ig[j] < net.ig[smallest]) smallest = j;
        if (smallest != i) {
            std::swap(net.ib[i], net.ib[smallest]);
            std::swap(net.ig[i], net.ig[smallest]);
            std::swap(net.ir[i], net.ir[smallest]);
            std::swap(net.num[i], net.num[smallest]);
        }
        const int g = net.ig[i];
        if (g != previous) {
            net.greenIndex[previous] = (start + i) >> 1;
            for (int v = previous + 1; v < g; ++v) net.greenIndex[v] = i;
            previous = g;
            start = i;
        }
    }
    net.greenIndex[previous] = (start + kNetSize - 1) >> 1;
    for (int v = previous + 1; v < 256; ++v) net.greenIndex[v] = kNetSize - 1;
}

int Search(const Network& net, int b, int g, int r)
{
    int i = net.greenIndex[g], j = i - 1;
    int bestd = 1000, best = -1;
    while (i < kNetSize || j >= 0) {
        if (i < kNetSize) {
            int dist = net.ig[i] - g;
            if (dist >= bestd) {
                i = kNetSize;
            } else {
                dist += std::abs(net.ib[i] - b);
                if (dist < bestd) {
                    dist += std::abs(net.ir[i] - r);
                    if (dist < bestd) bestd = dist, best = i;
                }
                ++i;
            }
        }
        if (j >= 0) {
            int dist = g - net.ig[j];
            if (dist >= bestd) {
                j = -1;
            } else {
                dist += std::abs(net.ib[j] - b);
                if (dist < bestd) {
                    dist += std::abs(net.ir[j] - r);
                    if (dist < bestd) bestd = dist, best = j;
                }
                --j;
            }
        }
    }
    return best;
}

}  // namespace

void Gif_FixedPalette(GifRGB out[256])
{
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b)
                out[r * 32 + g * 4 + b] = {uint8_t((r + 0.5) * 255 / 8), uint8_t((g + 0.5) * 255 / 8),
                                           uint8_t((b + 0.5) * 255 / 4)};
}

uint8_t Gif_FixedIndex(uint32_t rgba)
{
    const float r = float(rgba & 255), g = float((rgba >> 8) & 255), b = float((rgba >> 16) & 255);
    return uint8_t(int(std::floor(r * 8.0f / 256.0f)) * 32 + int(std::floor(g * 8.0f / 256.0f)) * 4 +
                   int(std::floor(b * 4.0f / 256.0f)));
}

void Gif_Quantize(const uint32_t* pixels, int64_t count, GifRGB palette[256], uint8_t* indices)
{
    auto net = std::make_unique<Network>();
    Init(*net);
    Learn(*net, pixels, count);
    Unbias(*net);
    BuildIndex(*net);
    for (int k = 0; k < kNetSize; ++k) palette[k] = {uint8_t(net->ir[k]), uint8_t(net->ig[k]), uint8_t(net->ib[k])};
    // The search gives the same index for the same colour: a direct-mapped
    // cache of recent colours skips it for repeats (flat areas, gradients).
    constexpr uint32_t kCacheBits = 16;
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour has this tag
    std::vector<uint32_t> tags(size_t(1) << kCacheBits, kEmpty);
    std::vector<uint8_t> found(size_t(1) << kCacheBits);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t colour = pixels[i] & 0xFFFFFFu;
        const uint32_t slot = (colour * 2654435761u) >> (32 - kCacheBits);
        if (tags[slot] != colour) {
            tags[slot] = colour;
            found[slot] = uint8_t(Search(*net, int((colour >> 16) & 255), int((colour >> 8) & 255), int(colour & 255)));
        }
        indices[i] = found[slot];
    }
}
