// Seed corpus of fuzz_audio_decode: a few small valid WAV images and the
// fuzz game's audio-group file, each behind its selector byte.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz_AudioGroupGame.h"

namespace {

void Put(std::vector<uint8_t>& v, uint32_t x, int bytes)
{
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

std::vector<uint8_t> Wav(uint8_t selector, uint16_t channels, uint16_t bits, uint32_t frames, bool extraChunk)
{
    std::vector<uint8_t> v{selector, 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put(v, 16, 4);
    Put(v, 1, 2);
    Put(v, channels, 2);
    Put(v, 22050, 4);
    Put(v, 22050u * channels * bits / 8, 4);
    Put(v, channels * bits / 8u, 2);
    Put(v, bits, 2);
    if (extraChunk) {
        v.insert(v.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0});
    }
    const uint32_t bytes = frames * channels * bits / 8;
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put(v, bytes, 4);
    for (uint32_t i = 0; i < bytes; ++i) v.push_back(uint8_t(i * 37));
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    std::vector<std::vector<uint8_t>> seeds = {
        Wav(0, 1, 8, 40, false), Wav(2, 2, 16, 30, true), Wav(4, 1, 16, 64, false), Wav(6, 2, 8, 5, true)};
    std::vector<uint8_t> group{3};
    const std::vector<uint8_t> file = FuzzAudioGroupGame().BuildAudioGroupFile(1);
    group.insert(group.end(), file.begin(), file.end());
    seeds.push_back(group);
    int n = 0;
    for (const auto& s : seeds) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
    }
    return 0;
}
