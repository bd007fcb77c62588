// The mixer: one device block at a time, every playing source's mix
// parameters (distance, cone, gain limits, doppler, panning), resampling of
// its current buffer with linear interpolation on a 14-bit fixed-point
// position, gain ramps into its bus, the buses, and the conversion into the
// device's format; then the update that moves the sources on.
//
// Runs on the device's mixing thread only. ALC_MixData holds the audio lock
// and then "ALC" for the whole block; ALC_UpdateSources holds only "ALC"
// and reports finished sources after letting it go. Nothing in a block
// allocates once the scratch lists and bus buffers have grown.
#include <algorithm>
#include <cmath>
#include <vector>

#include "host/Console.h"
#include "host/Timing.h"
#include "sound/ALC_Internal.h"
#include "sound/ALC_Mix.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_DebugView.h"
#include "sound/Audio_EndOfPlayback.h"
#include "sound/Audio_Main.h"

namespace {

// Mixes the playing sources into one output block and afterwards moves them on by what was heard.
// ALC_MixData reads each source from its position without changing it, and leaves the pitch factor
// and the frames mixed in the record. ALC_UpdateSources computes the same step from these, so it
// has to follow the mix with the same frame count. The gain and attenuation functions keep no
// state; the ramp's starting point lives in each source's previous parameters.
std::atomic<int64_t> g_lastMixTime{0};

// Guarded by the audio lock (selection) and "ALC" (the log, the finished
// list): only the mixing thread touches them.
std::vector<ALsource*> g_selected;
// One entry for each mixed block, emptied by ALC_UpdateSources; its size also picks the slot in
// g_mixCopies.
std::vector<MixLogEntry> g_mixLog;
// Names and not pointers, because they are reported after "ALC" is released, when a record may
// already be gone.
std::vector<uint32_t> g_finished;
// The samples of each log slot as last mixed, for the audio window: the
// log's own addresses are the device's buffers, which the device reuses or
// hands on once a block is out. Slots are never dropped, so a slot past
// the log's count keeps an older block; a slot's storage grows once.
std::vector<AudioDebugBlock> g_mixCopies;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Length(const float* v) { return float(std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))); }

}  // namespace

int64_t ALC_LastMixTime() { return g_lastMixTime.load(std::memory_order_relaxed); }

void ALC_SetLastMixTime(int64_t micros) { g_lastMixTime.store(micros, std::memory_order_relaxed); }

void Vec3_Normalize(float* v)
{
    const float len = Length(v);
    if (len == 0.0f) return;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

float Mix_Attenuation(int32_t model, float distance, float ref, float max, float r)
{
    const float cd = std::min(std::max(distance, ref), max);
    // A clamp range with ref above max is empty; the clamped models then do not attenuate at all.
    const bool clampedInvalid = ref > max;
    switch (model) {
    case AL_INVERSE_DISTANCE_CLAMPED:
        if (clampedInvalid) return 1.0f;
        distance = cd;
        [[fallthrough]];
    case AL_INVERSE_DISTANCE: {
        // With ref 1, rolloff 1 and distance 4 the gain is 1/4. The clamped model with max 2 uses
        // distance 2 and stays at 1/2. A zero or negative divisor gives 1.
        const float div = ref + r * (distance - ref);
        return ref > 0.0f && div > 0.0f ? ref / div : 1.0f;
    }
    case AL_LINEAR_DISTANCE_CLAMPED:
        if (clampedInvalid) return 1.0f;
        distance = cd;
        [[fallthrough]];
    case AL_LINEAR_DISTANCE:
        // With ref 1, max 11 and rolloff 1, distance 6 gives 0.5. Without the clamp a distance
        // below ref gives more than 1, such as 1.1 at 0; the source's gain limits come later.
        return max != ref ? 1.0f - r * (std::min(distance, max) - ref) / (max - ref) : 1.0f;
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (clampedInvalid) return 1.0f;
        distance = cd;
        [[fallthrough]];
    case AL_EXPONENT_DISTANCE:
        // With ref 1 and rolloff 0.5, distance 4 gives 0.5. The tests keep zero out of the
        // division and the power.
        return distance > 0.0f && ref > 0.0f ? float(std::pow(double(distance / ref), double(-r))) : 1.0f;
    case AL_INVERSE_DISTANCE_FADED:
    case AL_EXPONENT_DISTANCE_FADED: {
        if (!(ref < max && ref > 0.0f)) return 1.0f;
        // The fade is 1 at ref and reaches exactly 0 at max. With ref 1, max 10 and distance 5.5
        // it is 0.5 to the power 0.55, about 0.68, and the inverse model at rolloff 1 multiplies
        // that by 1/5.5.
        const float f = float(std::pow(double((max - cd) / (max - ref)), double(cd / max)));
        if (model == AL_EXPONENT_DISTANCE_FADED) return f * float(std::pow(double(cd / ref), double(-r)));
        const float t = ref + r * (cd - ref);
        return t > 0.0f ? f * (ref / t) : 1.0f;
    }
    default: return 1.0f;
    }
}

void Source_ComputeMixParams(const ALsource* s, const ALCcontext* ctx, const ALCdevice_struct* device,
                             float gain, MixParams* out)
{
    const float df = s->dopplerFactor * ctx->dopplerFactor;
    float p[3], v[3], d[3], lv[3];
    if (!s->sourceRelative) {
        float N[3] = {ctx->listenerAt[0], ctx->listenerAt[1], ctx->listenerAt[2]};
        float V[3] = {ctx->listenerUp[0], ctx->listenerUp[1], ctx->listenerUp[2]};
        Vec3_Normalize(N);
        Vec3_Normalize(V);
        // The cross product of view and up is the listener's right: the default vectors (0,0,-1)
        // and (0,1,0) give (1,0,0).
        float U[3] = {N[1] * V[2] - N[2] * V[1], N[2] * V[0] - N[0] * V[2], N[0] * V[1] - N[1] * V[0]};
        Vec3_Normalize(U);
        const float q[3] = {s->position[0] - ctx->listenerPosition[0], s->position[1] - ctx->listenerPosition[1],
                            s->position[2] - ctx->listenerPosition[2]};
        // Expresses a world vector in the listener's axes: x to the right, y up, z to the back.
        // With the default orientation it changes nothing. Only the position has the listener's
        // place subtracted first; velocities and directions are just turned.
        auto turn = [&](const float* in, float* o) {
            o[0] = Dot(U, in);
            o[1] = Dot(V, in);
            o[2] = -Dot(N, in);
        };
        turn(q, p);
        turn(s->velocity, v);
        turn(s->direction, d);
        turn(ctx->listenerVelocity, lv);
    } else {
        // A relative source is already given in the listener's axes, and the listener does not
        // move in them, so its velocity is 0.
        for (int i = 0; i < 3; ++i) {
            p[i] = s->position[i];
            v[i] = s->velocity[i];
            d[i] = s->direction[i];
            lv[i] = 0.0f;
        }
    }
    float toListener[3] = {-p[0], -p[1], -p[2]};
    Vec3_Normalize(toListener);
    float dn[3] = {d[0], d[1], d[2]};
    Vec3_Normalize(dn);
    const float distance = Length(p);
    const float ref = s->referenceDistance;
    const float a = Mix_Attenuation(s->distanceModel, distance, ref, s->maxDistance, s->rolloffFactor);

    float angle = 90.0f;
    if (dn[0] != 0.0f || dn[1] != 0.0f || dn[2] != 0.0f) {
        // Rounding can bring the product of two unit vectors slightly past 1, for which acos would
        // return NaN.
        const float c = std::min(1.0f, std::max(-1.0f, Dot(toListener, dn)));
        angle = std::acos(c) * 180.0f / 3.1415927f;
    }
    float cone = 1.0f;
    const float inner = s->coneInnerAngle, outer = s->coneOuterAngle;
    if (inner <= angle && angle <= outer) {
        // An empty cone band (inner = outer) has nothing to blend.
        cone = outer > inner ? 1.0f + (s->coneOuterGain - 1.0f) * (angle - inner) / (outer - inner) : 1.0f;
    } else if (angle > outer) {
        cone = s->coneOuterGain;
    }
    float g = cone * a * gain;
    // The minimum is applied after the maximum and wins if the two cross. The listener's gain
    // comes after both, so it can still take a source below its minimum.
    g = std::min(g, s->maxGain);
    g = std::max(g, s->minGain);
    g *= ctx->listenerGain;

    // Clears the whole array, so channels the device lacks hold 0 and not leftovers.
    for (float& x : out->gains) x = 0.0f;
    const int dc = device->outputChannels;
    // Direct output skips panning and doppler, yet distance, cone and gain limits are already part
    // of g.
    if (s->directOutput) {
        out->pitchFactor = 1.0f;
        for (int i = 0; i < dc && i < kSpeakerChannels; ++i) out->gains[i] = g;
        return;
    }
    if (df == 0.0f) {
        out->pitchFactor = 1.0f;
    } else {
        const float sp = ctx->speedOfSound * ctx->dopplerVelocity;
        // vmax is the speed at which the divisor below would reach 0. Holding speeds 1 short of it
        // keeps the divisor at df or more when df is positive.
        const float vmax = sp / df;
        auto limit = [&](float x) {
            if (x >= vmax) return vmax - 1.0f;
            if (x <= -vmax) return 1.0f - vmax;
            return x;
        };
        const float vs = limit(Dot(toListener, v));
        const float vl = limit(Dot(toListener, lv));
        // Speeds count along the line from source to listener. At a sound speed of 343.3, a source
        // approaching at 34.33 gives about 1.11, and a listener moving away at that speed gives
        // 0.9.
        out->pitchFactor = (sp - df * vl) / (sp - df * vs);
    }
    // Inside the reference distance the vector ends up shorter than 1, so a near source loses
    // direction smoothly instead of jumping between speakers as it passes the listener.
    const float len = std::max(distance, ref);
    float x = p[0], z = p[2];
    if (len > 0.0f) {
        x /= len;
        z /= len;
    }
    const int index = Pan_DirectionToIndex(-z, x);
    const float direct = std::sqrt(x * x + z * z);
    // Equal gains whose squares add up to 1: four channels get 0.5 each.
    const float ambient = 1.0f / std::sqrt(float(dc));
    for (int i = 0; i < dc && i < kSpeakerChannels; ++i) {
        const int ch = device->outputOrder[i];
        // Panned and even shares are blended by the horizontal length. A source at x = 1 with
        // reference distance 4 has direct 0.25, so 0.75 of the even share. A source straight
        // overhead is spread evenly, and LFE takes the full gain unpanned.
        out->gains[i] = ch == LFE ? g : (direct * device->panning[index][ch] + ambient * (1.0f - direct)) * g;
    }
}

// A mono source is fully placed by its gains, so its factor is 1. Left and right of a stereo
// source go to the speakers of their own side, and both feed the centre ones at 0.707. Other
// source widths, and stereo on a channel count not listed, give 0.
float Mix_ChannelCoefficient(const ALCdevice_struct* device, int sc, int dc, int sourceChannel, int outputChannel)
{
    if (sc == 1) return 1.0f;
    if (sc != 2) return 0.0f;
    const int ch = device->outputOrder[outputChannel];
    const bool left = sourceChannel == 0;
    const int front = left ? FrontLeft : FrontRight;
    const int back = left ? BackLeft : BackRight;
    const int side = left ? SideLeft : SideRight;
    switch (dc) {
    case 1: return 0.707f;
    case 2: return ch == front ? 1.0f : 0.0f;
    case 4: return ch == front || ch == back ? 1.0f : 0.0f;
    case 6:
        if (ch == front || ch == back) return 1.0f;
        return ch == FrontCenter ? 0.707f : 0.0f;
    case 7:
        if (ch == front || ch == back) return 1.0f;
        return ch == FrontCenter || ch == BackCenter ? 0.707f : 0.0f;
    case 8:
        if (ch == front || ch == back) return 1.0f;
        if (ch == FrontCenter) return 0.707f;
        return ch == side ? 0.5f : 0.0f;
    default: return 0.0f;
    }
}

// Adds samples into a bus buffer, ramping each source and output channel pair from previous to
// target over rampLength frames, then holding the gain. Samples are interleaved on both sides. The
// rest arrays have room for two source channels and kSpeakerChannels outputs, so sc and dc must
// not exceed these.
void Mix_ApplyGains(const ALCdevice_struct* device, int sc, const float* samples, int dc, float* dest,
                    const float* previous, const float* target, int rampLength, int firstFrame, int count)
{
    // A ramp length of 0 makes each delta 0, so the previous gains hold for the whole block.
    const float inc = rampLength >= 1 ? 1.0f / float(rampLength) : 0.0f;
    const int rampFrames = std::min(count, rampLength);
    float rest[2][kSpeakerChannels];
    int restStart[2][kSpeakerChannels];
    float* out = dest + size_t(firstFrame) * size_t(dc);
    for (int s = 0; s < sc; ++s) {
        for (int o = 0; o < dc; ++o) {
            const float k = Mix_ChannelCoefficient(device, sc, dc, s, o);
            float g = k * previous[o];
            // The gain change per frame: from 0.2 to 0.8 over 480 frames it is 0.00125.
            const float delta = (k * target[o] - g) * inc;
            int start = 0;
            // Must agree with the threshold in Mix_Ramps, which ALC_MixData uses to choose the
            // one-pass path. Below it the previous gain is held.
            if (std::fabs(delta) > 1.1920929e-07f) {
                for (int i = 0; i < rampFrames; ++i) {
                    out[size_t(i) * dc + o] += g * samples[size_t(i) * sc + s];
                    g += delta;
                }
                start = rampFrames;
                // A completed ramp takes the exact target, which drops the rounding gathered by
                // the additions.
                if (rampFrames == rampLength) g = k * target[o];
            }
            // Gains this small are treated as silence, which lets the last loop skip the pair.
            rest[s][o] = std::fabs(g) > 0.001f ? g : 0.0f;
            restStart[s][o] = start;
        }
    }
    // The frames after the ramps: one pass over the frames with every
    // output channel's constant gain.
    int from = 0;
    // The one-pass loops need one common first frame. If one output ramped and another was steady,
    // their starts differ and the general loop at the end does the work.
    bool uniform = true;
    for (int s = 0; s < sc; ++s)
        for (int o = 0; o < dc; ++o) {
            if (s == 0 && o == 0) from = restStart[0][0];
            uniform = uniform && restStart[s][o] == from;
        }
    if (uniform && sc == 1 && dc == 2) {
        const float g0 = rest[0][0], g1 = rest[0][1];
        for (int i = from; i < count; ++i) {
            const float x = samples[i];
            out[size_t(i) * 2] += g0 * x;
            out[size_t(i) * 2 + 1] += g1 * x;
        }
        return;
    }
    if (uniform && sc == 2 && dc == 2) {
        // a and b carry the left input to the left and right outputs, c and d the right input.
        const float a = rest[0][0], b = rest[0][1], c = rest[1][0], d = rest[1][1];
        for (int i = from; i < count; ++i) {
            const float l = samples[size_t(i) * 2], r = samples[size_t(i) * 2 + 1];
            out[size_t(i) * 2] += a * l + c * r;
            out[size_t(i) * 2 + 1] += b * l + d * r;
        }
        return;
    }
    for (int s = 0; s < sc; ++s)
        for (int o = 0; o < dc; ++o) {
            const float g = rest[s][o];
            if (g == 0.0f) continue;
            for (int i = restStart[s][o]; i < count; ++i) out[size_t(i) * dc + o] += g * samples[size_t(i) * sc + s];
        }
}

// Tests the change per frame, not the total, just as Mix_ApplyGains does. The gains are compared
// without a channel coefficient, which is exact for mono sources, where it is 1.
bool Mix_Ramps(const float* previous, const float* target, int dc, int rampLength)
{
    if (rampLength < 1) return false;
    const float inc = 1.0f / float(rampLength);
    for (int o = 0; o < dc; ++o)
        if (std::fabs((target[o] - previous[o]) * inc) > 1.1920929e-07f) return true;
    return false;
}

uint32_t Mix_Step(const ALsource* s, const ALbuffer* b, const ALCdevice_struct* device)
{
    // A 44100 Hz buffer on a 48000 Hz device at normal pitch gives 15052, a little under one frame
    // (16384) per output frame. Zero, negative and NaN steps all become 0 below, and the source
    // stands still.
    const float step = s->pitchFactor * s->pitch * float(b->frequency) / float(device->frequency) * 16384.0f;
    // A step past 2^30 (a pitch of tens of thousands) would overflow the
    // fixed-point sums; such a source is held at that speed.
    if (!(step > 0.0f)) return 0;
    if (step >= 1073741824.0f) return 1u << 30;
    return uint32_t(step);
}

void ALC_MixData(ALCdevice_struct* device, void* output, uint32_t frames)
{
    if (!alcGetCurrentContext() || frames == 0) return;
    // The manager is looked up under the audio lock: it is destroyed under
    // it too.
    Audio_Lock();
    AudioBusManager* buses = Audio_BusManager();
    if (!buses || !buses->MainBus()) {
        Audio_Unlock();
        return;
    }
    ALCLock hold;
    ALCcontext* ctx = hold.ctx;
    // The context may have been unset since the test at the top. Like the other early returns,
    // this leaves the output block unwritten.
    if (!ctx) {
        Audio_Unlock();
        return;
    }
    g_selected.clear();
    int widest = 0;
    for (ALsource* s = ctx->sourceHead; s; s = s->next) {
        if (s->state != AL_PLAYING || !s->currentBuffer || !(s->listenerMask & device->listenerMask)) continue;
        g_selected.push_back(s);
        // The shared mix buffer first holds resampled source frames, so it is prepared for the
        // widest source selected.
        widest = std::max(widest, ChannelsFromFormat(s->currentBuffer->format));
    }
    const int dc = ChannelsFromFormat(device->format);
    const int db = BytesFromFormat(device->format);
    buses->PrepareBuffers(size_t(widest), size_t(dc), frames);
    AudioBuffer& mix = buses->GetMixBuffer();
    const int64_t lastMix = g_lastMixTime.load(std::memory_order_relaxed);

    for (ALsource* s : g_selected) {
        // A source without a bus is put on the main bus and stays there.
        if (!s->bus) s->bus = buses->MainBus();
        float* dest = s->bus->GetBuffer().Data();
        ALbuffer* b = s->currentBuffer;
        const int sc = ChannelsFromFormat(b->format);
        const int sb = BytesFromFormat(b->format);
        uint32_t n = frames;
        s->framesMixed = 0;
        if (s->playPosition == 0 && lastMix > 0) {
            // Places a fresh start inside the block: played 5000 microseconds after the last mix
            // at 48000 Hz, it begins 240 frames in. Of a 480-frame block 240 remain, and
            // framesMixed tells the update to advance by just those. An offset outside the block
            // starts at its first frame.
            const int64_t offset = (s->playTime - lastMix) * int64_t(device->frequency) / 1000000;
            if (offset > 0 && offset < int64_t(frames)) {
                dest += size_t(offset) * size_t(dc);
                n = frames - uint32_t(offset);
                s->framesMixed = int32_t(n);
            }
        }
        bool firstBlock = false;
        // Previous gains are computed afresh, so a new start does not ramp from those of an
        // earlier playback. Clearing the flag also tells ALC_UpdateSources that the source has
        // been mixed.
        if (s->justStarted) {
            s->currentGain = s->gain;
            Source_ComputeMixParams(s, ctx, device, s->gain, &s->previous);
            s->justStarted = false;
            firstBlock = true;
        }
        MixParams target;
        Source_ComputeMixParams(s, ctx, device, s->gain, &target);
        const ResampleFunc resample = Resample_For(sc, sb);
        if (!resample) {
            DebugConsole.Output("no mixing function for %d source channels %d source bytes\n", sc, sb);
            continue;
        }
        // Has to be stored before Mix_Step, which reads it from the source, and stays there for
        // the update's own step.
        s->pitchFactor = target.pitchFactor;
        const MixStereoFunc direct = dc == 2 ? Resample_MixStereoFor(sc, sb) : nullptr;
        if (direct && (firstBlock || !Mix_Ramps(s->previous.gains, target.gains, 2, int(n)))) {
            // No ramp: the gains the stage would hold, applied while
            // resampling.
            float gains[2];
            // Uses the previous gains and the same 0.001 cut as Mix_ApplyGains, so a source sounds
            // the same on either path.
            for (int o = 0; o < 2; ++o)
                gains[o] = std::fabs(s->previous.gains[o]) > 0.001f ? s->previous.gains[o] : 0.0f;
            direct(dest, gains, n, b, s, Mix_Step(s, b, device));
        } else {
            const uint32_t produced = resample(mix.Data(), n, b, s, Mix_Step(s, b, device));
            Mix_ApplyGains(device, sc, mix.Data(), dc, dest, s->previous.gains, target.gains,
                           firstBlock ? 0 : int(n), 0, int(std::min(n, produced)));
        }
        // The next block's ramp starts from this target.
        s->previous = target;
        s->currentGain = s->gain;
    }

    // The buffer served as resampling scratch until here; now it takes the device's channel count
    // to receive the summed buses.
    mix.Resize(size_t(dc), frames);
    buses->ProcessBuses(mix.Data(), dc, int(frames));
    const float* in = mix.Data();
    const size_t total = size_t(frames) * size_t(dc);
    if (db == 2) {
        auto* o = static_cast<int16_t*>(output);
        for (size_t i = 0; i < total; ++i) {
            // Full scale 1.0 becomes 32768, one more than 16 bits can hold, so the ends are tested
            // before the cast.
            const float v = in[i] * 32768.0f;
            // NaN fails both tests and is written as silence.
            o[i] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : v == v ? int16_t(v) : 0;
        }
    } else if (db == 4) {
        std::copy(in, in + total, static_cast<float*>(output));
    }
    g_mixLog.push_back({output, int32_t(frames), int32_t(dc), int32_t(db)});
    if (g_mixCopies.size() < g_mixLog.size()) g_mixCopies.resize(g_mixLog.size());
    AudioDebugBlock& copy = g_mixCopies[g_mixLog.size() - 1];
    const auto* bytes = static_cast<const uint8_t*>(output);
    if (db == 2 || db == 4) copy.samples.assign(bytes, bytes + total * size_t(db));
    else copy.samples.clear();
    copy.frames = int32_t(frames);
    copy.channels = int32_t(dc);
    copy.bytesPerSample = int32_t(db);
    // Taken after the mixing work; the next block measures the play times of fresh sources against
    // it.
    g_lastMixTime.store(Timing_Time(), std::memory_order_relaxed);
    Audio_Unlock();
    // "ALC" is let go when hold leaves scope, after the audio lock: the
    // two are independent locks and the order of leaving does not matter.
}

// Copies the oldest entries first, up to capacity, and returns their number. The entries point at
// the device's buffers and carry no samples.
int ALC_CopyMixLog(MixLogEntry* entries, int capacity)
{
    Audio_Lock();
    int n = 0;
    {
        ALCLock hold;
        n = std::min(capacity, int(g_mixLog.size()));
        std::copy(g_mixLog.begin(), g_mixLog.begin() + n, entries);
    }
    Audio_Unlock();
    return n;
}

void Audio_DebugMixBlocks(std::vector<AudioDebugBlock>& out)
{
    Audio_Lock();
    {
        ALCLock hold;
        out.resize(g_mixCopies.size());
        for (size_t i = 0; i < g_mixCopies.size(); ++i) {
            const AudioDebugBlock& from = g_mixCopies[i];
            // Assigning into the caller's vectors reuses their storage when the same list is
            // passed again.
            out[i].samples.assign(from.samples.begin(), from.samples.end());
            out[i].frames = from.frames;
            out[i].channels = from.channels;
            out[i].bytesPerSample = from.bytesPerSample;
        }
    }
    Audio_Unlock();
}

void ALC_UpdateSources(ALCdevice_struct* device, uint32_t frames)
{
    g_finished.clear();
    {
        ALCLock hold;
        if (!hold.ctx) return;
        for (ALsource* s = hold.ctx->sourceHead; s; s = s->next) {
            if (s->state != AL_PLAYING || !s->currentBuffer) continue;
            ALbuffer* b = s->currentBuffer;
            // Must match the mix's own tests, the mask and an existing resampler, or a source
            // would advance without being heard.
            const bool heard = (s->listenerMask & device->listenerMask) &&
                               Resample_For(ChannelsFromFormat(b->format), BytesFromFormat(b->format));
            // Played after the block was mixed: it starts with the next one.
            if (heard && s->justStarted) continue;
            // A source nobody hears still moves on at its own pitch so that
            // it reaches its end.
            if (!heard) s->pitchFactor = 1.0f;
            const uint32_t m = s->framesMixed > 0 ? uint32_t(s->framesMixed) : frames;
            // 480 frames at step 15052 make 7224960: 440 whole frames and a fraction of 16000 kept
            // for the next block. Sums are 64 bits wide because a step can reach 2^30.
            const uint64_t total = uint64_t(m) * Mix_Step(s, b, device) + s->fraction;
            const uint64_t advance = total >> 14;
            s->fraction = uint32_t(total & 16383u);
            uint64_t pos = uint64_t(s->playPosition) + advance;
            for (;;) {
                // A source that began the block past loopEnd is not pulled back and plays to the
                // buffer's end. With a loop from 100 to 500, position 520 wraps to 120, and the
                // modulo brings 950 to 150. An empty loop range is ignored, which also avoids a
                // modulo by 0.
                if (s->looping && pos >= b->loopEnd && pos - advance < b->loopEnd && b->loopEnd > b->loopStart) {
                    pos = (pos - b->loopEnd) % (b->loopEnd - b->loopStart) + b->loopStart;
                    // Wrapped: now before loopEnd, so it is not wrapped again.
                    break;
                }
                if (pos >= b->frameCount) {
                    if (s->queueHead) {
                        // The overshoot carries into the next queued buffer: position 1010 in a
                        // buffer of 1000 frames continues at 10. The loop then tests again, as
                        // that buffer may be shorter still.
                        pos -= b->frameCount;
                        b = b->queueNext;
                        s->currentBuffer = b;
                        ++s->buffersProcessed;
                        if (b) continue;
                    }
                    // Reached when a lone buffer or the last queued one is used up. The position
                    // returns to 0.
                    s->state = AL_STOPPED;
                    pos = 0;
                    g_finished.push_back(s->name);
                }
                break;
            }
            s->playPosition = uint32_t(pos);
        }
        // The next round of blocks fills the log from its first slot again; the sample copies stay
        // for the audio window.
        g_mixLog.clear();
    }
    if (!g_finished.empty()) EndOfPlaybackManager::SourcesFinished(g_finished.data(), g_finished.size());
}
