// The sound chunks: SOND (nine-word records), AGRP (group names), AUDO (the
// entries of group 0) and the group files of the groups above 0.
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

namespace {

// Emits the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// Overwrites four bytes that already exist, so at + 4 must not pass the end. It serves sizes and
// offsets known only once later bytes are in place.
void Patch(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The sounds of a group with bytes, in AUDO entry order.
std::vector<const GameDataSound*> GroupEntries(const GameDataBuilder& game, int32_t group)
{
    // The pointers lead into game.sounds and hold only while that vector is unchanged. The filter
    // and order must match the counting in AudioIndices, or SOND records would point at the wrong
    // entries.
    std::vector<const GameDataSound*> entries;
    for (const GameDataSound& sound : game.sounds)
        if (sound.group == group && !sound.bytes.empty()) entries.push_back(&sound);
    return entries;
}

}  // namespace

std::vector<uint8_t> GameData_SineWav(double frequency, double seconds, int32_t sampleRate,
                                      double amplitude)
{
    const uint32_t frames = uint32_t(std::lround(seconds * sampleRate));
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header gives 36, plus two bytes
    // a frame. One second at 44100 gives 88236.
    Put32(wav, 36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    Put32(wav, 16);
    // Two 16-bit fields share one word: format 1 in the low half, one channel in the high half.
    Put32(wav, 1u | (1u << 16));  // PCM, mono
    Put32(wav, uint32_t(sampleRate));
    Put32(wav, uint32_t(sampleRate) * 2);
    Put32(wav, 2u | (16u << 16));  // block align 2, 16 bits
    tag("data");
    Put32(wav, frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        // The amplitude must stay within -1 to 1 for the scaled sample to fit 16 bits.
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate);
        const int16_t s = int16_t(std::lround(v * 32767.0));
        // Going through uint16_t keeps the two's complement bits: -2 is 0xFFFE, written FE FF.
        wav.push_back(uint8_t(uint16_t(s)));
        wav.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return wav;
}

std::vector<int32_t> GameDataBuilder::AudioIndices() const
{
    std::vector<int32_t> indices;
    // One counter per group, grown on demand. Sounds with bytes in groups 0, 1, 0 get 0, 0, 1; a
    // sound without bytes gets -1 and uses up no number.
    std::vector<int32_t> next;
    for (const GameDataSound& sound : sounds) {
        if (sound.group < 0) throw std::invalid_argument("sound \"" + sound.name + "\" has a negative group");
        if (size_t(sound.group) >= next.size()) next.resize(size_t(sound.group) + 1, 0);
        indices.push_back(sound.bytes.empty() ? -1 : next[size_t(sound.group)]++);
    }
    return indices;
}

void SOND_Write(const GameDataBuilder& game, DataOutput& out)
{
    const std::vector<int32_t> indices = game.AudioIndices();
    out.RecordList(uint32_t(game.sounds.size()), [&](uint32_t i) {
        const GameDataSound& sound = game.sounds[i];
        out.StringRef(sound.name);
        out.I32(sound.flags);
        out.OptionalStringRef(sound.type);
        out.OptionalStringRef(sound.fileName);
        out.U32(sound.effects);
        out.F32(sound.volume);
        out.F32(sound.pitch);
        out.I32(sound.group);
        // An explicit index changes only this record; the AUDO entries keep their list order.
        out.I32(sound.audioIndex >= 0 ? sound.audioIndex : indices[i]);
    });
}

void AGRP_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.RecordList(uint32_t(game.audioGroups.size()),
                   [&](uint32_t i) { out.StringRef(game.audioGroups[i]); });
}

void AUDO_Write(const GameDataBuilder& game, DataOutput& out)
{
    const std::vector<const GameDataSound*> entries = GroupEntries(game, 0);
    out.RecordList(uint32_t(entries.size()), [&](uint32_t i) {
        out.U32(uint32_t(entries[i]->bytes.size()));
        // The length written before the bytes leaves out the zero padding after them.
        out.Bytes(entries[i]->bytes);
        while (out.Position() % 4) out.U8(0);
    });
}

std::vector<uint8_t> GameDataBuilder::BuildAudioGroupFile(int32_t group) const
{
    const std::vector<const GameDataSound*> entries = GroupEntries(*this, group);
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
    // Both size words, here at 4 and at 12 below, stay zero until the entries are in.
    Put32(file, 0);
    file.insert(file.end(), {'A', 'U', 'D', 'O'});
    Put32(file, 0);
    Put32(file, uint32_t(entries.size()));
    // The table starts at byte 20, after two chunk heads and the count, so with two entries the
    // first lands at 28.
    const size_t table = file.size();
    file.resize(file.size() + 4 * entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The previous entry's padding is already in, so every offset is a multiple of 4. A 5-byte
        // sound takes 4 + 5 bytes, padded to 12.
        Patch(file, table + 4 * i, uint32_t(file.size()));
        Put32(file, uint32_t(entries[i]->bytes.size()));
        file.insert(file.end(), entries[i]->bytes.begin(), entries[i]->bytes.end());
        while (file.size() % 4) file.push_back(0);
    }
    // Each size counts what follows its own word: FORM's from byte 8, AUDO's from byte 16.
    Patch(file, 4, uint32_t(file.size() - 8));
    Patch(file, 12, uint32_t(file.size() - 16));
    return file;
}
