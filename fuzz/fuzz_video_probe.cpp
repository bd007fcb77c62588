// libFuzzer target: any bytes as a video container, read by libavformat
// through a memory source (the container probe, stream setup and the first
// packets decoded, scaled to YUY2 and converted to RGBA). Every frame the
// decoder hands out has exactly the size opening reported.
#include <cstdint>
#include <span>
#include <vector>

#include "function/Video_Decoder.h"
#include "function/Video_Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VideoDecoder decoder;
    decoder.SetPixelLimit(128 * 128);
    decoder.SetThreads(1);
    if (!decoder.OpenMemory(data, size)) return 0;
    const VideoSourceInfo& info = decoder.Info();
    std::vector<uint8_t> rgba(size_t(info.width) * info.height * 4);
    int64_t time = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 16; ++i) {
            const VideoDecoder::Output out = decoder.Next(&time);
            if (out == VideoDecoder::kEnd) break;
            if (out != VideoDecoder::kVideoFrame) continue;
            const std::span<const uint8_t> frame = decoder.Frame();
            if (frame.size() != size_t(info.stride) * info.height) __builtin_trap();
            Video_ConvertYUY2(frame.data(), frame.size(), info.stride, info.width, info.height, rgba.data());
        }
        if (!decoder.CanSeek() || !decoder.Seek(info.duration / 2)) break;
    }
    return 0;
}
