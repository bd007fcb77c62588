// Ogg Vorbis clips the tests make themselves: a WAV written here, encoded
// by oggenc, and the reference samples and stream facts that oggdec and
// ogginfo give for it. The clips live in the test's temporary folder.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct OggClip {
    int channels = 1;
    int rate = 44100;
    int quality = 3;
    double seconds = 1.0;
    std::vector<uint8_t> bytes;      // the .ogg file
    std::vector<int16_t> reference;  // oggdec's samples, interleaved
    std::string path;                // where the .ogg file lies
    int infoRate = 0;                // as ogginfo states them
    int infoChannels = 0;
    double infoSeconds = 0.0;

    int64_t Frames() const { return int64_t(reference.size()) / channels; }
};

inline std::vector<uint8_t> OggClip_ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string OggClip_Run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    return out;
}

// A 16-bit WAV of a tone per channel (440 Hz and up by a fifth for each
// further channel) with a slow swell, so neighbouring frames differ.
inline void OggClip_WriteWav(const std::string& path, int channels, int rate, double seconds)
{
    const uint32_t frames = uint32_t(rate * seconds);
    const uint32_t dataBytes = frames * uint32_t(channels) * 2;
    std::vector<uint8_t> v;
    auto put = [&](uint32_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
    };
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(uint32_t(channels), 2);
    put(uint32_t(rate), 4);
    put(uint32_t(rate * channels * 2), 4);
    put(uint32_t(channels * 2), 2);
    put(16, 2);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (uint32_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const double swell = 0.25 + 0.2 * std::sin(2 * M_PI * 1.5 * t);
        for (int c = 0; c < channels; ++c) {
            const double hz = 440.0 * std::pow(1.5, c);
            put(uint32_t(uint16_t(int16_t(std::lround(32767.0 * swell * std::sin(2 * M_PI * hz * t))))), 2);
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
}

// The encoded clips live until the test program ends, then go.
inline void OggClip_RemoveAtExit(const std::string& path)
{
    struct Files {
        std::vector<std::string> paths;
        ~Files()
        {
            for (const std::string& p : paths) std::remove(p.c_str());
        }
    };
    static Files files;
    files.paths.push_back(path);
}

// Encodes the clip with oggenc and reads it back with oggdec and ogginfo.
inline OggClip OggClip_Make(int channels, int rate, int quality, double seconds)
{
    OggClip clip;
    clip.channels = channels;
    clip.rate = rate;
    clip.quality = quality;
    clip.seconds = seconds;
    std::string dir = ::testing::TempDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    // Test cases run as processes side by side: each has files of its own.
    const std::string stem = dir + "clip_" + std::to_string(getpid()) + "_" + std::to_string(channels) + "_" + std::to_string(rate) + "_" +
                             std::to_string(quality) + "_" + std::to_string(int(seconds * 1000));
    OggClip_WriteWav(stem + ".wav", channels, rate, seconds);
    clip.path = stem + ".ogg";
    OggClip_Run("oggenc -Q -q " + std::to_string(quality) + " -o '" + clip.path + "' '" + stem + ".wav' 2>&1");
    OggClip_RemoveAtExit(clip.path);
    clip.bytes = OggClip_ReadFile(clip.path);
    OggClip_Run("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + stem + ".raw' '" + clip.path + "' 2>&1");
    const std::vector<uint8_t> raw = OggClip_ReadFile(stem + ".raw");
    std::remove((stem + ".wav").c_str());
    std::remove((stem + ".raw").c_str());
    clip.reference.resize(raw.size() / 2);
    for (size_t i = 0; i < clip.reference.size(); ++i)
        clip.reference[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
    const std::string info = OggClip_Run("ogginfo '" + clip.path + "' 2>&1");
    auto after = [&](const char* key) -> const char* {
        const size_t at = info.find(key);
        return at == std::string::npos ? "" : info.c_str() + at + std::strlen(key);
    };
    clip.infoRate = std::atoi(after("Rate: "));
    clip.infoChannels = std::atoi(after("Channels: "));
    int minutes = 0;
    double secs = 0.0;
    if (std::sscanf(after("Playback length: "), "%dm:%lfs", &minutes, &secs) == 2)
        clip.infoSeconds = minutes * 60 + secs;
    return clip;
}
