// RIFF WAVE images: hand-built edge cases, and files written by sox read
// back to the samples sox gives as raw data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Audio_TestLayer.h"

namespace {

namespace fs = std::filesystem;

// Builds RIFF WAVE images in memory or has sox write them, passes them to Wav_CreateBuffer, and
// checks the resulting buffer or the 0 that means refusal. Chunks are appended to a body first and
// Riff wraps it last, because its size field needs the finished length. Inspect then copies the
// buffer's fields out for comparison. A buffer points into its image instead of owning samples, so
// the image has to outlive every use of that data.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// Low byte first: 22050 is 0x5622 and is stored as 0x22, 0x56.
void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// A sizeField other than the default writes a false length while the body stays as given. The
// default ~0u stands for the real size, so that value itself cannot be written. id needs at least
// four characters.
void Chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body, uint32_t sizeField = ~0u)
{
    v.insert(v.end(), id, id + 4);
    Put32(v, sizeField == ~0u ? uint32_t(body.size()) : sizeField);
    v.insert(v.end(), body.begin(), body.end());
    // Chunks start at even offsets, and the size field does not count the pad: a body of 3 bytes
    // is stored with size 3 and takes 8 + 3 + 1 = 12 bytes.
    if (body.size() & 1) v.push_back(0);
}

// Gives the 16-byte "fmt " body; tag 1 is PCM and 3 is float. The byte rate and frame size are
// derived: 2 channels of 16 bits at 22050 Hz give 88200 and 4.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::vector<uint8_t> f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, uint16_t(channels * bits / 8));
    Put16(f, bits);
    return f;
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks)
{
    std::vector<uint8_t> v{'R', 'I', 'F', 'F'};
    // The size leaves out its own field and the "RIFF" before it, so it is 8 less than the whole
    // image.
    Put32(v, uint32_t(chunks.size() + 4));
    v.insert(v.end(), {'W', 'A', 'V', 'E'});
    v.insert(v.end(), chunks.begin(), chunks.end());
    return v;
}

struct Read {
    int32_t format = 0, frequency = 0;
    uint32_t frames = 0;
    const uint8_t* data = nullptr;
};

// The lock is held through both lookup and copy, so the buffer cannot change in between. If the
// lookup gives null, the zero defaults come back.
Read Inspect(uint32_t name)
{
    Read r;
    ALCLock hold;
    if (const ALbuffer* b = ALC_FindBuffer(hold.ctx, name)) {
        r.format = b->format;
        r.frequency = b->frequency;
        r.frames = b->frameCount;
        r.data = b->data;
    }
    return r;
}

TEST(Wav, ImagesAcceptedAndRefused)
{
    TestLayer layer;
    const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> c;

    // An odd-sized chunk before "data": its pad byte is skipped.
    c.clear();
    Chunk(c, "fmt ", Fmt(1, 2, 22050, 16));
    Chunk(c, "LIST", {9, 9, 9});
    Chunk(c, "data", pcm);
    std::vector<uint8_t> image = Riff(c);
    uint32_t name = Wav_CreateBuffer(image.data(), image.size());
    ASSERT_NE(name, 0u);
    const Read r = Inspect(name);
    EXPECT_EQ(r.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(r.frequency, 22050);
    EXPECT_EQ(r.frames, 2u);
    // "data" is the last chunk and has an even size, so no pad follows and the samples are the
    // image's last 8 bytes.
    EXPECT_EQ(r.data, image.data() + image.size() - pcm.size());  // refers, never copies

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    auto build = [](std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> chunks) {
        std::vector<uint8_t> body;
        for (const auto& [id, b] : chunks) Chunk(body, id, b);
        return Riff(body);
    };
    std::vector<uint8_t> truncated = build({{"fmt ", Fmt(1, 1, 8000, 8)}, {"data", pcm}});
    // The chunk still claims 8 bytes, but only 7 remain.
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> hugeChunk;
    Chunk(hugeChunk, "fmt ", Fmt(1, 1, 8000, 8));
    // Adding the 8-byte chunk header to this size wraps to 0 in 32 bits, so a bounds check done in
    // that width would let it pass.
    Chunk(hugeChunk, "data", pcm, 0xFFFFFFF8u);
    std::vector<uint8_t> shortFmt;
    // Four bytes hold just the tag and the channel count, with no rate or bit depth.
    Chunk(shortFmt, "fmt ", {1, 0, 1, 0});
    Chunk(shortFmt, "data", pcm);
    const Case refused[] = {
        {"data before fmt", build({{"data", pcm}, {"fmt ", Fmt(1, 1, 8000, 8)}})},
        {"float samples", build({{"fmt ", Fmt(3, 1, 8000, 32)}, {"data", pcm}})},
        {"24-bit samples", build({{"fmt ", Fmt(1, 1, 8000, 24)}, {"data", {1, 2, 3, 4, 5, 6}}})},
        {"three channels", build({{"fmt ", Fmt(1, 3, 8000, 8)}, {"data", {1, 2, 3}}})},
        {"rate 0", build({{"fmt ", Fmt(1, 1, 0, 8)}, {"data", pcm}})},
        {"truncated data", truncated},
        {"chunk size past the image", Riff(hugeChunk)},
        {"short fmt", Riff(shortFmt)},
        {"no data chunk", build({{"fmt ", Fmt(1, 1, 8000, 8)}})},
        {"empty data", build({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", {}}})},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"too short", {'R', 'I', 'F', 'F'}},
    };
    for (const Case& k : refused) EXPECT_EQ(Wav_CreateBuffer(k.image.data(), k.image.size()), 0u) << k.what;
    // Refusal shows only in the returned name; it must not raise an AL error.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

std::vector<uint8_t> Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Files from an outside writer: what sox writes as WAV must load to the
// bytes sox gives as raw data in the same encoding.
TEST(Wav, FilesWrittenBySox)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    TestLayer layer;
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("wav_sox_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* options;  // sox output options
        int32_t format;       // 0: refused
    };
    const Case cases[] = {
        {"-b 8 -e unsigned-integer -c 1", AL_FORMAT_MONO8},
        {"-b 8 -e unsigned-integer -c 2", AL_FORMAT_STEREO8},
        {"-b 16 -e signed-integer -c 1", AL_FORMAT_MONO16},
        {"-b 16 -e signed-integer -c 2", AL_FORMAT_STEREO16},
        {"-b 32 -e floating-point -c 1", 0},
        {"-b 24 -e signed-integer -c 1", 0},
    };
    for (const Case& c : cases) {
        const fs::path wav = dir / "t.wav", raw = dir / "t.raw";
        const std::string synth = " synth 0.0101 sine 1000 sine 300";
        // The raw file is converted from the WAV just written, not synthesised again, so both hold
        // the same samples and can be compared byte for byte.
        const std::string make = "sox -n -r 11025 " + std::string(c.options) + " " + wav.string() + synth +
                                 " && sox " + wav.string() + " -t raw " + raw.string();
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        std::vector<uint8_t> image = Slurp(wav);
        const std::vector<uint8_t> samples = Slurp(raw);
        if (c.format != 0) {
            // An extra chunk of odd size after "fmt ": the reader skips it
            // and its pad byte.
            const size_t fmtEnd = 12 + 8 + (image[16] | image[17] << 8);
            // The insertion point is 12 bytes of RIFF header, 8 of chunk header and the "fmt "
            // size read from the image: 36 for a 16-byte body. The RIFF size is not raised by the
            // 14 bytes added, and the image must still load.
            const uint8_t extra[] = {'x', 't', 'r', 'a', 5, 0, 0, 0, 1, 2, 3, 4, 5, 0};
            image.insert(image.begin() + long(fmtEnd), extra, extra + sizeof extra);
        }
        const uint32_t name = Wav_CreateBuffer(image.data(), image.size());
        if (c.format == 0) {
            EXPECT_EQ(name, 0u) << c.options;
            continue;
        }
        ASSERT_NE(name, 0u) << c.options;
        const Read r = Inspect(name);
        EXPECT_EQ(r.format, c.format) << c.options;
        EXPECT_EQ(r.frequency, 11025) << c.options;
        const size_t bytes = size_t(r.frames) * size_t(BytesFromFormat(r.format) * ChannelsFromFormat(r.format));
        // Equal sizes are required first, so that memcmp stays inside both blocks.
        ASSERT_EQ(bytes, samples.size()) << c.options;
        EXPECT_EQ(std::memcmp(r.data, samples.data(), bytes), 0) << c.options;
        uint32_t n = name;
        // The image dies at the end of this round, so the buffer that refers to it goes first.
        alDeleteBuffers(1, &n);
    }
    fs::remove_all(dir);
}

}  // namespace
