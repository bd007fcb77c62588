// libFuzzer target: sound images as game data and game code hand them to
// the audio layer. The first byte selects the decoder (even: RIFF WAVE;
// the Ogg decoder joins on odd selectors), the rest is the image. An image
// that loads is then played through the mixer, looping or not and at a
// pitch taken from the selector, so that every read of the resamplers is
// checked against the image too.
//
// Each input is copied into a block of exactly its size, so a read one byte
// past the end is caught.
#include <cstdint>
#include <cstring>
#include <memory>

#include "sound/Audio_Bus.h"
#include "sound/VXOpenAL.h"

namespace {

ALCdevice_struct* g_device = nullptr;

void Start()
{
    // A device without a thread: the target drives the mixer itself.
    ALC_SetOutputDeviceFactory([]() -> ALCdevice_struct* { return new ALCdevice_struct; });
    ALC_Init(nullptr, nullptr);
    ALC_SetOutputDeviceFactory(nullptr);
    g_device = ALCcontext_GetDevice(alcGetCurrentContext());
    Audio_CreateBusManager();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_device) Start();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    if (selector & 1) return 0;
    std::unique_ptr<uint8_t[]> image(new uint8_t[size - 1]);
    std::memcpy(image.get(), data + 1, size - 1);
    const uint32_t buffer = Wav_CreateBuffer(image.get(), size - 1);
    alGetError();
    if (buffer == 0) return 0;

    uint32_t source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, int32_t(buffer));
    alSourcei(source, AL_LOOPING, (selector >> 1) & 1);
    alSourcef(source, AL_PITCH, float((selector >> 2) + 1) * 0.37f);
    alSourcef(source, AL_SAMPLE_OFFSET, float(selector) * 3.0f);
    alSourced(source, AL_SEC_LOOP_START, double(selector & 0x0F) / 1000.0);
    alSourcePlay(source);
    int16_t out[2 * 256];
    for (int block = 0; block < 4; ++block) {
        ALC_MixData(g_device, out, 256);
        ALC_UpdateSources(g_device, 256);
    }
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    uint32_t b = buffer;
    alDeleteBuffers(1, &b);
    alGetError();
    return 0;
}
