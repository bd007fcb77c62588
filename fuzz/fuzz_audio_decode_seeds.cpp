// Seed corpus of fuzz_audio_decode: a few small valid WAV images, the fuzz
// game's audio-group file and, when oggenc is at hand, short Ogg Vorbis
// clips encoded from those WAVs, each behind its selector byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <string>
#include <vector>

#include "Fuzz_AudioGroupGame.h"

namespace {

// Appends the low bytes of x, least significant first as RIFF wants them: 22050 (0x5622) in 4
// bytes becomes 22 56 00 00.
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
    // Bytes per second: 2 channels at 16 bits give 22050 * 2 * 16 / 8 = 88200.
    Put(v, 22050u * channels * bits / 8, 4);
    Put(v, channels * bits / 8u, 2);
    Put(v, bits, 2);
    if (extraChunk) {
        // The chunk's length is odd (3), so a pad byte follows its data; a reader must skip 4
        // bytes to land on the next chunk.
        v.insert(v.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0});
    }
    const uint32_t bytes = frames * channels * bits / 8;
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put(v, bytes, 4);
    for (uint32_t i = 0; i < bytes; ++i) v.push_back(uint8_t(i * 37));
    return v;
}

// The WAV (without its selector) encoded by oggenc; empty without oggenc.
std::vector<uint8_t> Ogg(uint8_t selector, const std::vector<uint8_t>& wav, const std::string& folder)
{
    const std::string in = folder + "/ogg_in.wav";
    const std::string out = folder + "/ogg_out.ogg";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return {};
    // Leaves out the selector at index 0, so that the file oggenc reads starts at "RIFF".
    std::fwrite(wav.data() + 1, 1, wav.size() - 1, f);
    std::fclose(f);
    std::vector<uint8_t> v;
    if (std::system(("oggenc -Q -q 0 -o '" + out + "' '" + in + "' 2>/dev/null").c_str()) == 0) {
        if (FILE* o = std::fopen(out.c_str(), "rb")) {
            v.push_back(selector);
            // An int, since EOF must stay distinct from a 0xFF byte.
            int c;
            while ((c = std::fgetc(o)) != EOF) v.push_back(uint8_t(c));
            std::fclose(o);
        }
    }
    // Both work files lie in the corpus folder and would otherwise be taken as seeds.
    std::remove(in.c_str());
    std::remove(out.c_str());
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    // Even selectors reach the WAV path; bit 1 loops (2 and 6), and the bits above it set the
    // pitch: 0.37 for 0 and 2, 0.74 for 4 and 6.
    std::vector<std::vector<uint8_t>> seeds = {
        Wav(0, 1, 8, 40, false), Wav(2, 2, 16, 30, true), Wav(4, 1, 16, 64, false), Wav(6, 2, 8, 5, true)};
    std::vector<uint8_t> group{3};
    const std::vector<uint8_t> file = FuzzAudioGroupGame().BuildAudioGroupFile(1);
    group.insert(group.end(), file.begin(), file.end());
    seeds.push_back(group);
    // Both are 1 mod 4, the Ogg path: 0x05 loops from the start, 0xA1 plays once with startMs 10 *
    // 40 = 400.
    for (const auto& [selector, channels, frames] : {std::tuple{uint8_t(0x05), 1, 3000}, std::tuple{uint8_t(0xA1), 2, 6000}}) {
        std::vector<uint8_t> ogg = Ogg(selector, Wav(0, uint16_t(channels), 16, uint32_t(frames), false), argv[1]);
        if (!ogg.empty()) seeds.push_back(std::move(ogg));
    }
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
