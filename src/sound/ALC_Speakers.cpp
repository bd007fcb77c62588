// Speaker arrangement, the 512-direction panning table and the output
// channel order of a device's format. The table is built once per open so
// the mixer finds a source's speaker gains with one lookup per block.
#include <cmath>

#include "sound/VXOpenAL.h"

namespace {

// Turns a device's format into a speaker layout, a gain table by direction, and a channel order.
// ALC_SetupSpeakers needs the format set first; it picks the arrangement, fills the panning table
// and ends with SetOutputOrder, which reads the same format again. Pan_DirectionToIndex maps a
// direction to a table row and EntryAngle maps a row back to its angle, so the two must change
// together.
struct Speaker {
    SpeakerChannel channel;
    float degrees;
};

// The speakers other than LFE must be listed by rising angle, because the table search treats
// neighbours in the list as neighbours around the listener.
struct Arrangement {
    int outputChannels;
    int count;
    Speaker speakers[8];
};

bool FormatIn(int32_t f, int32_t a, int32_t b, int32_t c)
{
    return f == a || f == b || f == c;
}

// Output channel count 0 leaves the device's count as it was.
Arrangement ArrangementFor(int32_t f)
{
    if (FormatIn(f, AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32))
        return {1, 1, {{FrontCenter, 0}}};
    if (FormatIn(f, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32))
        return {2, 2, {{FrontLeft, -90}, {FrontRight, 90}}};
    // The range test counts on the 8, 16 and 32 bit constants of a layout being consecutive.
    if (f >= AL_FORMAT_QUAD8 && f <= AL_FORMAT_QUAD32)
        return {4, 4, {{BackLeft, -135}, {FrontLeft, -45}, {FrontRight, 45}, {BackRight, 135}}};
    if (f >= AL_FORMAT_51CHN8 && f <= AL_FORMAT_51CHN32)
        return {6, 6,
                {{BackLeft, -110}, {FrontLeft, -30}, {FrontCenter, 0}, {FrontRight, 30}, {BackRight, 110},
                 {LFE, 0}}};
    if (f >= AL_FORMAT_61CHN8 && f <= AL_FORMAT_61CHN32)
        return {7, 7,
                {{SideLeft, -90}, {FrontLeft, -30}, {FrontCenter, 0}, {FrontRight, 30}, {SideRight, 90},
                 {BackCenter, 180}, {LFE, 0}}};
    if (f >= AL_FORMAT_71CHN8 && f <= AL_FORMAT_71CHN32)
        return {8, 8,
                {{BackLeft, -150}, {SideLeft, -90}, {FrontLeft, -30}, {FrontCenter, 0}, {FrontRight, 30},
                 {SideRight, 90}, {BackRight, 150}, {LFE, 0}}};
    return {0, 0, {}};
}

// Each quarter of the table covers 90 degrees: rows 0 to 255 run from front through right towards
// the back, rows 256 to 511 from -180 degrees back up to the front. Row 64 gives atan(64/64), 45
// degrees. The divisor is at least 1 in every branch.
float EntryAngle(int p)
{
    constexpr float kPi = 3.14159265358979f;
    if (p < 128) return float(std::atan(double(float(p) / float(128 - p))));
    if (p < 256) return kPi / 2 + float(std::atan(double(float(p - 128) / float(256 - p))));
    if (p < 384) return float(std::atan(double(float(p - 256) / float(384 - p)))) - kPi;
    return float(std::atan(double(float(p - 384) / float(512 - p)))) - kPi / 2;
}

}  // namespace

int Pan_DirectionToIndex(float front, float right)
{
    const float d = std::fabs(front) + std::fabs(right);
    int p = 0;
    // A zero vector skips the division and lands on row 0, straight ahead.
    if (d != 0.0f) p = int(double(std::fabs(right) * 128.0f / d) + 0.5);
    if (front < 0) p = 256 - p;
    // The front fold must come first: front -1, right -1 gives 64, then 192, then 320, which
    // EntryAngle reads as -135 degrees. In the other order the result would be negative.
    if (right < 0) p = 512 - p;
    // A tiny negative right rounds to 0 and is folded to 512, which must wrap to row 0.
    return p % 512;
}

void ALC_SetupSpeakers(ALCdevice_struct* device)
{
    constexpr float kPi = 3.14159265358979f;
    const Arrangement a = ArrangementFor(device->format);
    if (a.outputChannels > 0) device->outputChannels = a.outputChannels;
    // The panned speakers: the listed ones but LFE, in list order.
    SpeakerChannel ch[8];
    float angle[8];
    int n = 0;
    for (int i = 0; i < a.count; ++i) {
        // LFE has no direction, so its gain stays 0 in every row.
        if (a.speakers[i].channel == LFE) continue;
        ch[n] = a.speakers[i].channel;
        angle[n] = a.speakers[i].degrees * kPi / 180.0f;
        ++n;
    }
    for (int p = 0; p < kPanningEntries; ++p) {
        float* gains = device->panning[p];
        for (int c = 0; c < kSpeakerChannels; ++c) gains[c] = 0.0f;
        // An unrecognised format leaves silent rows.
        if (n == 0) continue;
        if (n == 1) {
            gains[ch[0]] = 1.0f;
            continue;
        }
        float theta = EntryAngle(p);
        bool found = false;
        for (int s = 0; s < n - 1; ++s) {
            if (angle[s] <= theta && theta < angle[s + 1]) {
                // The arc between two speakers is stretched to a quarter circle, so the squared
                // gains sum to 1. In stereo, straight ahead gives alpha 45 degrees and about 0.707
                // on each side.
                const float alpha = (theta - angle[s]) * (kPi / 2) / (angle[s + 1] - angle[s]);
                gains[ch[s]] = std::cos(alpha);
                gains[ch[s + 1]] = std::sin(alpha);
                found = true;
                break;
            }
        }
        if (found) continue;
        // What remains is the arc from the last speaker round the back to the first. In stereo,
        // -135 degrees becomes 225, and alpha is 135 * 90 / 180 = 67.5, so the left speaker is the
        // louder.
        if (theta < angle[0]) theta += 2 * kPi;
        const float alpha = (theta - angle[n - 1]) * (kPi / 2) / (angle[0] + 2 * kPi - angle[n - 1]);
        gains[ch[n - 1]] = std::cos(alpha);
        gains[ch[0]] = std::sin(alpha);
    }
    device->SetOutputOrder();
}

// Slots past the format's channel count, and all slots for an unrecognised format, keep their
// earlier values.
void ALCdevice_struct::SetOutputOrder()
{
    static const int32_t kMono[] = {FrontCenter};
    static const int32_t kStereo[] = {FrontLeft, FrontRight};
    static const int32_t kQuad[] = {FrontLeft, FrontRight, BackLeft, BackRight};
    static const int32_t k51[] = {FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight};
    static const int32_t k61[] = {FrontLeft, FrontRight, FrontCenter, LFE, BackCenter, SideLeft, SideRight};
    static const int32_t k71[] = {FrontLeft, FrontRight, FrontCenter, LFE,
                                  BackLeft,  BackRight,  SideLeft,    SideRight};
    const int32_t f = format;
    const int32_t* order = nullptr;
    int n = 0;
    if (FormatIn(f, AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32)) order = kMono, n = 1;
    else if (FormatIn(f, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32)) order = kStereo, n = 2;
    else if (f >= AL_FORMAT_QUAD8 && f <= AL_FORMAT_QUAD32) order = kQuad, n = 4;
    else if (f >= AL_FORMAT_51CHN8 && f <= AL_FORMAT_51CHN32) order = k51, n = 6;
    else if (f >= AL_FORMAT_61CHN8 && f <= AL_FORMAT_61CHN32) order = k61, n = 7;
    else if (f >= AL_FORMAT_71CHN8 && f <= AL_FORMAT_71CHN32) order = k71, n = 8;
    for (int i = 0; i < n; ++i) outputOrder[i] = order[i];
}

void ALCdevice_struct::OpenOutput(const char*) {}

int32_t ALC_FloatFormatForChannels(int channels)
{
    switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    // Counts without a layout here, such as 3 or 5, give 0.
    default: return 0;
    }
}
