// Sound records, the SOND, AUDO and AGRP readers, sound ids and sound
// preparation.
#include "sound/Audio_Sound.h"

#include <cstring>
#include <memory>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "sound/Audio_BufferSound.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Stream.h"
#include "sound/VXOpenAL.h"

namespace {

// g_sounds and g_names are indexed together by asset number; a null record marks a number without
// a sound and keeps the later ones in place. Empty g_groupNames makes binding and preparation put
// the sounds they handle in group 0, so SOND and AGRP have to be read before an AUDO chunk is
// bound.
std::vector<std::unique_ptr<cAudio_Sound>> g_sounds;
std::vector<std::string> g_names;
std::vector<std::string> g_groupNames;

// A file of fileSize bytes from base, for checked reads of its offsets.
struct FileBytes {
    const uint8_t* base;
    uint64_t size;

    bool Fits(uint64_t offset, uint64_t length) const
    {
        // Subtracting avoids a sum that could wrap. With 100 bytes, offset 90 takes a length of 10
        // but not 11, and offset 101 fails before the subtraction.
        return offset <= size && length <= size - offset;
    }
    // Text at offset (0: empty) when it ends inside the file.
    bool Text(uint32_t offset, std::string* out) const
    {
        out->clear();
        if (offset == 0) return true;
        if (offset >= size) return false;
        const void* end = std::memchr(base + offset, 0, size_t(size - offset));
        if (!end) return false;
        out->assign(reinterpret_cast<const char*>(base + offset));
        return true;
    }
};

FileBytes GameFileBytes() { return FileBytes{g_GameFile.formBase, g_GameFile.formSize}; }

// The last field read starts at byte 32 and takes four, so one check of 36 bytes covers every read
// of the record in ReadSound.
constexpr uint32_t kSondRecordSize = 36;

// The record list of a chunk: the count and a table of count words inside
// the chunk. Reports and answers false when the table does not fit.
bool ChunkList(const char* tag, const uint8_t* chunk, uint32_t size, uint32_t* count)
{
    if (size < 4) {
        DebugConsole.Output("%s chunk: no count\n", tag);
        return false;
    }
    *count = Image_U32(chunk);
    // The product is taken in 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32.
    // A chunk of 20 bytes has room for four entries. On failure the count keeps the rejected
    // number, so callers must not use it.
    if (uint64_t(*count) * 4 > uint64_t(size) - 4) {
        DebugConsole.Output("%s chunk: %u entries do not fit in %u bytes\n", tag, *count, size);
        return false;
    }
    return true;
}

std::unique_ptr<cAudio_Sound> ReadSound(const FileBytes& file, uint32_t index, uint32_t offset,
                                        std::string* name)
{
    name->clear();
    if (!file.Fits(offset, kSondRecordSize)) {
        DebugConsole.Output("SOND record %u at %u lies outside the file\n", index, offset);
        return nullptr;
    }
    const uint8_t* record = file.base + offset;
    if (!file.Text(Image_U32(record), name)) {
        DebugConsole.Output("SOND record %u: the name lies outside the file\n", index);
        name->clear();
    }
    auto sound = std::make_unique<cAudio_Sound>();
    if (!file.Text(Image_U32(record + 12), &sound->fileName)) {
        DebugConsole.Output("SOND record %u: the file name lies outside the file\n", index);
        sound->fileName.clear();
    }
    sound->gain.SetAt(Image_F32(record + 20), 0, 0);
    sound->pitch = 1.0f;
    sound->audioIndex = Image_I32(record + 32);
    sound->alBuffer = 0;
    sound->lengthSeconds = -1.0f;
    sound->groupId = Image_I32(record + 28);
    const SoundKind kind = Audio_SoundKindFromFlags(Image_I32(record + 4));
    sound->streamed = kind.streamed;
    sound->compressed = kind.compressed;
    sound->decompressOnLoad = kind.decompressOnLoad;
    return sound;
}

const char* SoundNameOf(int32_t index)
{
    if (index < 0 || size_t(index) >= g_names.size() || !g_sounds[size_t(index)]) return nullptr;
    return g_names[size_t(index)].c_str();
}

bool DispatchAUDO(uint8_t* chunk, uint32_t size, uint8_t*)
{
    const FileBytes file = GameFileBytes();
    // Entry offsets count from the start of the file, not of the chunk, hence the file's base.
    return Audio_WAVs(chunk, size, file.base, file.size, 0);
}

}  // namespace

cAudio_Sound::~cAudio_Sound()
{
    FreeBuffer();
    queueVoice = nullptr;
}

void cAudio_Sound::FreeBuffer()
{
    // Both 0 and -1 mean no buffer. Setting -1 after the delete makes the destructor's call do
    // nothing when the buffer was freed earlier.
    if (alBuffer > 0 && alIsBuffer(uint32_t(alBuffer))) {
        const uint32_t name = uint32_t(alBuffer);
        alDeleteBuffers(1, &name);
        alBuffer = -1;
    }
}

SoundKind Audio_SoundKindFromFlags(int32_t flags)
{
    // 100 gives a streamed sound, 102 one kept compressed in memory, 103 one decoded during
    // preparation; 0, 101 and the rest are prepared as WAV data.
    if (flags >= 1 && flags <= 100) return {true, true, false};
    if (flags == 102) return {false, true, false};
    if (flags == 103) return {false, false, true};
    return {false, false, false};
}

bool Audio_Load(uint8_t* chunk, uint32_t size, uint8_t*)
{
    QuietConsole.Output("Audio_Load()\n");
    // The group table lists the records about to go (and a load still
    // running works on them); it is made again when the game is prepared.
    AudioGroup::Clear();
    uint32_t count = 0;
    if (!ChunkList("SOND", chunk, size, &count)) count = 0;
    const FileBytes file = GameFileBytes();
    // Clearing first destroys the old records and their AL buffers. A resize alone would leave an
    // old record wherever the new chunk has offset 0.
    g_sounds.clear();
    g_sounds.resize(count);
    g_names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Image_U32(chunk + 4 + 4 * i);
        if (offset == 0) continue;
        g_sounds[i] = ReadSound(file, i, offset, &g_names[i]);
    }
    Asset_SetTableLookup(kAssetSound, AssetTableLookup{Audio_FindSoundByName, SoundNameOf});
    return true;
}

bool Audio_WAVs(const uint8_t* chunk, uint32_t size, const uint8_t* fileBase, uint64_t fileSize,
                int32_t group)
{
    QuietConsole.Output("Audio_WAVs()\n");
    const FileBytes file{fileBase, fileSize};
    // The reader addresses entries by audioIndex; the count bounds them.
    uint32_t count = 0;
    if (!ChunkList("AUDO", chunk, size, &count)) count = 0;
    for (uint32_t i = 0; i < g_sounds.size(); ++i) {
        cAudio_Sound* sound = g_sounds[i].get();
        if (!sound) continue;
        if (g_groupNames.empty()) sound->groupId = 0;
        if (sound->groupId != group) continue;
        // Unbound before the checks, so a sound that fails them keeps no pointer into a file bound
        // earlier.
        sound->data = nullptr;
        if (sound->audioIndex < 0 || uint32_t(sound->audioIndex) >= count) {
            DebugConsole.Output("Sound %u: audio index %d is not in its AUDO table of %u\n", i,
                                sound->audioIndex, count);
            continue;
        }
        const uint32_t offset = Image_U32(chunk + 4 + 4 * uint32_t(sound->audioIndex));
        if (offset == 0) continue;
        // The length word must itself lie in the file before it is read, so the order of the two
        // tests matters. An entry at 100 with length 50 needs a file of at least 154 bytes.
        if (!file.Fits(offset, 4) || !file.Fits(uint64_t(offset) + 4, Image_U32(fileBase + offset))) {
            DebugConsole.Output("Sound %u: its AUDO entry at %u lies outside the file\n", i, offset);
            continue;
        }
        // This is a pointer and not a copy: the file's bytes must stay in memory as long as the
        // sound may use them.
        sound->data = fileBase + offset;
    }
    return true;
}

bool AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t*)
{
    if (!Audio_IsEnabled()) return true;
    QuietConsole.Output("AudioGroup_Load()\n");
    g_groupNames.clear();
    uint32_t count = 0;
    if (!ChunkList("AGRP", chunk, size, &count)) return true;
    const FileBytes file = GameFileBytes();
    g_groupNames.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Image_U32(chunk + 4 + 4 * i);
        if (!file.Fits(offset, 4) || offset == 0) {
            DebugConsole.Output("AGRP record %u at %u lies outside the file\n", i, offset);
            continue;
        }
        if (!file.Text(Image_U32(file.base + offset), &g_groupNames[i]))
            DebugConsole.Output("AGRP record %u: the name lies outside the file\n", i);
    }
    return true;
}

void Audio_RegisterChunkReaders()
{
    GameFile_SetChunkReader(GameFile_Tag("SOND"), Audio_Load);
    GameFile_SetChunkReader(GameFile_Tag("AUDO"), DispatchAUDO);
    GameFile_SetChunkReader(GameFile_Tag("AGRP"), AudioGroup_Load);
}

cAudio_Sound* Audio_GetSound(int32_t id)
{
    // Refused before the casts, which would turn -1 into 4294967295 and let it resolve as asset
    // 67295.
    if (id < 0) return nullptr;
    const uint32_t q = uint32_t(id) / 100000u;
    const uint32_t r = uint32_t(id) % 100000u;
    if (q == 3) return Audio_GetStream(id);
    if (q == 1) return Audio_GetBufferSound(id);
    if (q == 2) return Audio_GetPlayQueue(id);
    // By now 100007 has gone to the buffer sounds, while 7 and 400007 both reach asset 7. To get
    // the sound a voice is playing, its id must be turned into the sound's id before the call.
    if (r >= g_sounds.size()) return nullptr;
    return g_sounds[r].get();
}

int32_t Audio_SoundCount() { return int32_t(g_sounds.size()); }

void Audio_PrepareSound(cAudio_Sound* sound, int32_t group)
{
    if (!Audio_IsEnabled() || !sound || !sound->data) return;
    if (!g_groupNames.empty()) {
        if (sound->groupId != group) return;
    } else {
        sound->groupId = 0;
    }
    if (sound->streamed) {
        // An empty path makes Audio_PlayInSyncGroup look the file up at the next play.
        sound->streamPath.clear();
        return;
    }
    const uint32_t length = Image_U32(sound->data);
    const uint8_t* bytes = sound->data + 4;
    // A compressed sound ends with only a pointer to its stored bytes, while decompress-on-load
    // goes on to make an AL buffer. DecompressOgg is given nothing but the sound, so the bytes and
    // size are set first.
    if (sound->decompressOnLoad || sound->compressed) {
        sound->compressedData = bytes;
        sound->compressedSize = length;
        if (sound->decompressOnLoad) {
            // The block belongs to the buffer; a sound without a buffer
            // stays silent.
            const uint32_t buffer = DecompressOgg(sound);
            if (buffer != 0) sound->alBuffer = int32_t(buffer);
        }
        return;
    }
    // Judged by the name alone: a group's load thread runs this, and the
    // layer's last error may be another thread's.
    const uint32_t buffer = Wav_CreateBuffer(bytes, length);
    if (buffer != 0) sound->alBuffer = int32_t(buffer);
}

void Audio_PrepareSounds()
{
    if (!Audio_IsEnabled()) return;
    AudioGroup::AssignSounds();
    for (auto& sound : g_sounds) Audio_PrepareSound(sound.get(), 0);
}

void Audio_PrepareGroupSounds(int32_t group, void (*countLoaded)(int32_t group))
{
    const size_t count = g_sounds.size();
    for (size_t i = 0; i < count; ++i) {
        cAudio_Sound* sound = g_sounds[i].get();
        if (!sound || sound->groupId != group) continue;
        Audio_PrepareSound(sound, group);
        // Counted even when preparation found no data or made no buffer, so the total reaches the
        // number of sounds in the group.
        if (countLoaded) countLoaded(group);
    }
}

std::vector<int32_t> Audio_GetGroupAssets(int32_t group)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < g_sounds.size(); ++i)
        if (g_sounds[i] && g_sounds[i]->groupId == group) out.push_back(int32_t(i));
    return out;
}

// The scan goes on after a match, so of equal names at 3 and 8 the answer is 8. Slots without a
// record have empty names and are skipped, or a search for an empty name would find them. The name
// must not be null.
int32_t Audio_FindSoundByName(const char* name)
{
    int32_t found = -1;
    for (size_t i = 0; i < g_names.size(); ++i)
        if (g_sounds[i] && g_names[i] == name) found = int32_t(i);
    return found;
}

// Unlike SoundNameOf this does no range check: the index must lie within the name table. A number
// without a record gives an empty string.
const char* Audio_GetSoundName(int32_t index) { return g_names[size_t(index)].c_str(); }

const std::vector<std::string>& Audio_GroupNames() { return g_groupNames; }

void Audio_UpdateSoundGains()
{
    for (auto& sound : g_sounds)
        if (sound) sound->gain.Update();
    Audio_UpdateBufferSoundGains();
}

void Audio_FreeSounds()
{
    // The group table refers to the records, so it goes before them.
    AudioGroup::Clear();
    Audio_FreeBufferSounds();
    Audio_StreamTable().clear();
    g_sounds.clear();
    g_names.clear();
    g_groupNames.clear();
    Asset_NamesChanged();
}
