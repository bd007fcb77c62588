// The mixer's parts, open to the mixer's own files, its tests and its
// benchmark: parameter computation, the resamplers and the gain stage.
#pragma once
#include <cstdint>

#include "sound/VXOpenAL.h"

struct ALCcontext;

// Scales a vector to length 1; a zero vector stays as it is.
void Vec3_Normalize(float* v);
// The distance attenuation of one distance model.
float Mix_Attenuation(int32_t model, float distance, float ref, float max, float rolloff);
void Source_ComputeMixParams(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device,
                             float gain, MixParams* out);
// Whether a block of rampLength frames ramps any of dc mono gains.
bool Mix_Ramps(const float* previous, const float* target, int dc, int rampLength);
// The 14-bit fixed-point position step of a source over its buffer.
uint32_t Mix_Step(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device);

// Writes up to `wanted` frames of the buffer's channels as floats into out,
// reading from the source's play position and fraction (which it leaves
// alone); returns the frames produced, fewer when the data ran out.
using ResampleFunc = uint32_t (*)(float* out, uint32_t wanted, const ALbuffer* buffer, const ALsource* source,
                                  uint32_t step);
// The resampler for channels and bytes per sample, null where none exists.
ResampleFunc Resample_For(int channels, int bytesPerSample);

// The same walk for a mono source, added straight into a stereo bus buffer
// with constant gains (left, right): what a block without a gain ramp does
// in one pass instead of two.
using MixStereoFunc = uint32_t (*)(float* dest, const float* gains, uint32_t wanted, const ALbuffer* buffer,
                                   const ALsource* source, uint32_t step);
MixStereoFunc Resample_MixStereoFor(int channels, int bytesPerSample);

float Mix_ChannelCoefficient(const ALCdevice_struct* device, int sc, int dc, int sourceChannel, int outputChannel);
void Mix_ApplyGains(const ALCdevice_struct* device, int sc, const float* samples, int dc, float* dest,
                    const float* previous, const float* target, int rampLength, int firstFrame, int count);
