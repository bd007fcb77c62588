// The SEQN chunk and sprites' sequence blocks (see Sequence_Load.h). The
// record's parts follow each other without gaps; only a track's keyframe
// block first aligns to 4 bytes from the start of the file. A track is
// read whole, children before its keyframe block.
#include "sequence/Sequence_Load.h"

#include <cstring>
#include <optional>
#include <string>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tables.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// Deeper nesting than this refuses the file.
constexpr int kMaxTrackDepth = 64;

// The least a sequence record takes: 4 bytes for the name's offset and 28 for the seven fields
// after it.
constexpr uint64_t kSequenceHead = 32;
// Eight words of 4 bytes: model name, name, sub-type, traits, flag and the counts of tags, curves
// and children.
constexpr uint64_t kTrackRecord = 32;
// Five words of 4 bytes: frame, length, stretch, disabled and the channel count.
constexpr uint64_t kKeyframeRecord = 20;

// A cursor over the record bytes up to `end`.
struct Reader {
    const ChunkCheck& check;
    const uint8_t* at;
    const uint8_t* end;

    // Align4 can move the cursor up to 3 bytes beyond the end; the comparison then gives 0, where
    // a plain difference would turn into a huge unsigned number.
    uint64_t Left() const { return at <= end ? uint64_t(end - at) : 0; }
    // Tests without moving the cursor, so a caller can check a whole record once and then read its
    // fields by offset.
    bool Need(uint64_t n, const char* what) const
    {
        if (Left() >= n) return true;
        return check.Fail(at, "%s runs past the end of the data", what);
    }
    // On failure both the cursor and the value stay as they were, which is why callers can rely on
    // the defaults they set.
    bool I32(int32_t* v, const char* what)
    {
        if (!Need(4, what)) return false;
        *v = Image_I32(at);
        at += 4;
        return true;
    }
    bool F32(float* v, const char* what)
    {
        if (!Need(4, what)) return false;
        *v = Image_F32(at);
        at += 4;
        return true;
    }
    bool Text(std::string* out, const char* what)
    {
        if (!Need(4, what)) return false;
        // The record holds only a 4-byte reference to the text, so the cursor moves by 4 whatever
        // the text's length. An absent text reads as empty here; OptionalText keeps the two apart.
        const char* text = nullptr;
        if (!check.String(at, what, &text)) return false;
        out->assign(text ? text : "");
        at += 4;
        return true;
    }
    // A text that may be absent (offset 0), kept apart from an empty one:
    // a message, a curve's or a channel's name.
    bool OptionalText(std::optional<std::string>* out, const char* what)
    {
        if (!Need(4, what)) return false;
        const char* text = nullptr;
        if (!check.String(at, what, &text)) return false;
        if (text) *out = text;
        else out->reset();
        at += 4;
        return true;
    }
    // A count of entries at least `minEntry` bytes long each; a negative
    // count is no entries.
    bool Count(int32_t* n, uint64_t minEntry, const char* what)
    {
        // Kept so that a bad count is reported at the count itself, as the cursor has moved on by
        // then.
        const uint8_t* field = at;
        if (!I32(n, what)) return false;
        if (*n < 0) *n = 0;
        // The product is formed in 64 bits, so a large count cannot wrap round and pass. For 1000
        // keyframes of at least 20 bytes, 20000 bytes must be left. Passing it also bounds how
        // many objects the caller's loop creates.
        if (uint64_t(*n) * minEntry > Left())
            return check.Fail(field, "%d %s run past the end of the data", *n, what);
        return true;
    }
    void Align4()
    {
        // The position counts from the start of the file, not of the record: at 13 the cursor
        // moves 3 bytes to 16, at 16 the outer remainder makes the step 0.
        const uint32_t position = check.image.PositionOf(at);
        at += (4 - position % 4) % 4;
    }
};

// A curve's channels with their points (a count, then the channel
// records back to back).
bool ReadCurveChannels(Reader& r, CAnimCurve* curve)
{
    int32_t channelCount = 0;
    // A channel takes at least 16 bytes: name, curve type, iterations and point count.
    if (!r.Count(&channelCount, 16, "curve channels")) return false;
    curve->MarkChanged();
    for (int32_t c = 0; c < channelCount; ++c) {
        auto* channel = new CAnimCurveChannel();
        // The channel joins the curve before it is read, so after a false return the curve may
        // hold a part-read channel and must be given up as a whole.
        curve->channels.push_back(channel);
        GC_WriteBarrier(curve, channel);
        int32_t pointCount = 0;
        if (!r.OptionalText(&channel->name, "curve channel name") || !r.I32(&channel->curveType, "curve type") ||
            !r.I32(&channel->iterations, "curve iterations") || !r.Count(&pointCount, 24, "curve points"))
            return false;
        channel->MarkChanged();
        for (int32_t p = 0; p < pointCount; ++p) {
            auto* point = new CCurvePoint();
            channel->points.push_back(point);
            GC_WriteBarrier(channel, point);
            // No check is needed for each point: Count has made sure of 24 bytes apiece, 4 for
            // posx, 4 for value and 16 for the four bezier numbers.
            point->posx = Image_F32(r.at);
            point->value = Image_F32(r.at + 4);
            for (int i = 0; i < 4; ++i) point->bezier[i] = Image_F32(r.at + 8 + 4 * i);
            point->MarkChanged();
            r.at += 24;
        }
    }
    return true;
}

// An embedded curve: a word not read, then the channels. In the curve
// table when `table` is set, else private.
CAnimCurve* ReadCurve(Reader& r, bool table)
{
    // The word must still be consumed, or the channel count would be read 4 bytes too early.
    int32_t unused = 0;
    if (!r.I32(&unused, "curve head")) return nullptr;
    // Tracks ask for a table curve, which takes a slot there; a key's embedded curve takes none
    // and is reached through the key.
    CAnimCurve* curve = table ? CAnimCurveManager::CreateCurve() : new CAnimCurve();
    return ReadCurveChannels(r, curve) ? curve : nullptr;
}

// The fixed part of a keyframe record as the file gives it. Event keyframes use only its flags and
// channel count unchanged: they may move the frame and pass a length of 0.
struct KeyframeHead {
    float frame = 0, length = 0;
    bool stretch = false, disabled = false;
    int32_t channels = 0;
};

bool ReadKeyframeHead(Reader& r, KeyframeHead* k, uint64_t minEntry)
{
    // One check covers all 20 bytes: 16 are read by offset, and Count takes the last 4 and tests
    // that the channel entries fit behind them.
    if (!r.Need(kKeyframeRecord, "keyframe record")) return false;
    k->frame = Image_F32(r.at);
    k->length = Image_F32(r.at + 4);
    k->stretch = Image_I32(r.at + 8) != 0;
    k->disabled = Image_I32(r.at + 12) != 0;
    r.at += 16;
    return r.Count(&k->channels, minEntry, "keyframe channels");
}

// Bytes of a channel entry of each key type, before any embedded curve.
uint64_t EntryBytes(int32_t type)
{
    // The sizes include the channel number. Most kinds add one word, making 8; audio, real and
    // colour entries add three, making 16; text entries add four, making 20.
    switch (type) {
    case kSeqTrackAudio:
    case kSeqTrackReal:
    case kSeqTrackColour: return 16;
    case kSeqTrackText: return 20;
    default: return 8;
    }
}

// One channel entry of a track's keyframe block into a new key.
CTrackKeyBase* ReadEntry(Reader& r, int32_t type)
{
    if (!r.Need(EntryBytes(type), "keyframe channel")) return nullptr;
    CTrackKeyBase* key = SequenceKey_New(type);
    key->channel = Image_I32(r.at);
    // The fields are read through f, while the cursor moves past the fixed part at once; an
    // embedded curve therefore starts exactly at the cursor.
    const uint8_t* f = r.at + 4;
    r.at += EntryBytes(type);
    switch (type) {
    case kSeqTrackGraphic: static_cast<CGraphicTrackKey*>(key)->spriteIndex = Image_I32(f); break;
    case kSeqTrackAudio: {
        auto* k = static_cast<CAudioTrackKey*>(key);
        k->soundIndex = Image_I32(f);
        k->emitterIndex = Image_I32(f + 4);
        k->playbackMode = Image_I32(f + 8);
        break;
    }
    case kSeqTrackReal:
    case kSeqTrackColour: {
        auto* k = static_cast<CCurveTrackKey*>(key);
        // Both kinds have the same layout and differ only in how the first word is taken, as a
        // float or as colour bits.
        if (type == kSeqTrackReal) static_cast<CRealTrackKey*>(key)->value = Image_F32(f);
        else static_cast<CColorTrackKey*>(key)->colour = Image_U32(f);
        k->hasEmbeddedCurve = Image_I32(f + 4);
        k->curveIndex = Image_I32(f + 8);
        // The curve's bytes follow the entry only when the flag is not 0. They have to be read
        // here, as the next entry begins where they end.
        if (k->hasEmbeddedCurve) {
            k->embeddedCurve = ReadCurve(r, false);
            if (!k->embeddedCurve) return nullptr;
            GC_WriteBarrier(k, k->embeddedCurve);
        }
        break;
    }
    // Only the low byte of the word counts: 1 gives true, 0x100 gives false.
    case kSeqTrackBool: static_cast<CBoolTrackKey*>(key)->value = (Image_U32(f) & 0xFF) != 0; break;
    case kSeqTrackString: {
        const char* text = nullptr;
        if (!r.check.String(f, "string key", &text)) return nullptr;
        static_cast<CStringTrackKey*>(key)->value = text ? text : "";
        break;
    }
    case kSeqTrackSequence: static_cast<CSequenceTrackKey*>(key)->sequenceIndex = Image_I32(f); break;
    case kSeqTrackSpriteFrames: static_cast<CSpriteFramesTrackKey*>(key)->imageIndex = Image_I32(f); break;
    case kSeqTrackInstance: static_cast<CInstanceTrackKey*>(key)->objectIndex = Image_I32(f); break;
    case kSeqTrackText: {
        auto* k = static_cast<CTextTrackKey*>(key);
        const char* text = nullptr;
        if (!r.check.String(f, "text key", &text)) return nullptr;
        k->text = text ? text : "";
        // Only exactly 1 turns wrapping on, unlike the keyframe flags, where any number but 0
        // counts as set.
        k->wrap = Image_I32(f + 4) == 1;
        k->alignment = Image_I32(f + 8);
        k->fontIndex = Image_I32(f + 12);
        break;
    }
    case kSeqTrackParticle: static_cast<CParticleTrackKey*>(key)->particleSystemIndex = Image_I32(f); break;
    default: break;
    }
    return key;
}

// Hands a keyframe to a store; a refused one (an equal frame) is dropped
// with its map, whose keys are left to the collector.
bool AddKeyframe(IKeyframeStore* store, const KeyframeHead& k, float frame, float length, SequenceChannelMap* map)
{
    // On success the map belongs to the new keyframe and the caller may read it but not free it;
    // after a false return the map is gone. A missing store counts as a refusal.
    if (store && store->AddKeyframe(frame, length, k.stretch, k.disabled, map)) return true;
    SequenceChannelMap_Free(map);
    return false;
}

bool ReadKeyframeBlock(Reader& r, CSequenceBaseTrack* track)
{
    // The alignment comes before the interpolation word, so that word and the keyframe count after
    // it both start from the aligned position.
    r.Align4();
    IKeyframeStore* store = track->GetKeyframeStore();
    const int32_t type = track->type;
    if (type == kSeqTrackReal || type == kSeqTrackColour) {
        // Only real and colour tracks carry this word; for the others the block starts with the
        // keyframe count.
        if (!r.I32(&track->interpolation, "interpolation")) return false;
    }
    int32_t count = 0;
    if (!r.Count(&count, kKeyframeRecord, "keyframes")) return false;
    for (int32_t i = 0; i < count; ++i) {
        KeyframeHead k;
        if (!ReadKeyframeHead(r, &k, EntryBytes(type))) return false;
        // Until AddKeyframe takes it, the map belongs to this function, so each return before that
        // has to free it.
        SequenceChannelMap* map = SequenceChannelMap_New();
        for (int32_t c = 0; c < k.channels; ++c) {
            CTrackKeyBase* key = ReadEntry(r, type);
            if (!key) {
                SequenceChannelMap_Free(map);
                return false;
            }
            // The map entry and the key's own channel field come from the same number and so
            // agree.
            map->Insert(key->channel, key);
        }
        // An accepted map is the new keyframe's; a real track's store keeps
        // the table curves its keys name reported to the collector.
        if (AddKeyframe(store, k, k.frame, k.length, map) && type == kSeqTrackReal) {
            for (const auto& e : *map)
                if (CAnimCurve* c = static_cast<CCurveTrackKey*>(e.value)->TableCurve()) GC_WriteBarrier(store, c);
        }
    }
    // A keyframe refused for an equal frame does not fail the block: the first one in the file
    // stays and reading goes on.
    return true;
}

// The track kinds by model name, compared from its third character.
struct TrackModel {
    const char* name;
    int32_t type;
};
// No row has type 0, which leaves 0 free to mean that no model matched.
constexpr TrackModel kTrackModels[] = {
    {"GraphicTrack", kSeqTrackGraphic},         {"AudioTrack", kSeqTrackAudio},
    {"RealTrack", kSeqTrackReal},               {"ColourTrack", kSeqTrackColour},
    {"BoolTrack", kSeqTrackBool},               {"StringTrack", kSeqTrackString},
    {"SequenceTrack", kSeqTrackSequence},       {"ClipMaskTrack", kSeqTrackClipMask},
    {"ClipMask_Mask", kSeqTrackClipMaskMask},   {"ClipMask_Subject", kSeqTrackClipMaskSubject},
    {"GroupTrack", kSeqTrackGroup},             {"SpriteFramesTrack", kSeqTrackSpriteFrames},
    {"InstanceTrack", kSeqTrackInstance},       {"TextTrack", kSeqTrackText},
    {"ParticleTrack", kSeqTrackParticle},
};

int32_t TrackType(const std::string& model)
{
    // The comparison starts at the third character, so a shorter name would be read beyond its
    // terminator. The first two characters are not compared: any two followed by RealTrack give
    // kSeqTrackReal.
    if (model.size() < 2) return 0;
    for (const TrackModel& m : kTrackModels)
        if (std::strcmp(model.c_str() + 2, m.name) == 0) return m.type;
    return 0;
}

// Reads a track and, by calling itself, its whole subtree. The parts come in a fixed order: head,
// tags, curves, children, keyframes. None has a stored size to skip by, so a failure in any of
// them gives up the track.
CSequenceBaseTrack* ReadTrack(Reader& r, int depth)
{
    // Top tracks come in with depth 1, so 64 levels are read and the 65th is refused. The limit
    // also bounds the recursion on the stack.
    if (depth > kMaxTrackDepth) {
        r.check.Fail(r.at, "tracks nest deeper than %d", kMaxTrackDepth);
        return nullptr;
    }
    if (!r.Need(kTrackRecord, "track record")) return nullptr;
    const uint8_t* record = r.at;
    std::string model;
    if (!r.Text(&model, "track model name")) return nullptr;
    // The kind is settled first because it decides which track object is made, and with it whether
    // a keyframe block is read at the end.
    const int32_t type = TrackType(model);
    if (type == 0) {
        r.check.Fail(record, "the track record names no track kind (\"%s\")", model.c_str());
        return nullptr;
    }
    CSequenceBaseTrack* track = SequenceTrack_New(type);
    // The counts are read without a size check of their own: a negative one runs no loop, and one
    // too large ends at the first read that meets the end of the data.
    int32_t applyOnce = 0, tagCount = 0, curveCount = 0, childCount = 0;
    // The terms run from left to right and stop at the first failure, so their order is the order
    // of the words in the file.
    if (!r.Text(&track->name, "track name") || !r.I32(&track->subType, "track sub-type") ||
        !r.I32(&track->traits, "track traits") || !r.I32(&applyOnce, "track flag") ||
        !r.I32(&tagCount, "tag count") || !r.I32(&curveCount, "curve count") || !r.I32(&childCount, "child count"))
        return nullptr;
    track->applyOnce = applyOnce != 0;
    for (int32_t i = 0; i < tagCount; ++i) {
        int32_t kind = 0, linked = -1;
        if (!r.I32(&kind, "track tag")) return nullptr;
        // A link tag takes 8 bytes, any other 4; for the others linked stays at -1.
        if (kind == kTrackTagLink && !r.I32(&linked, "linked track id")) return nullptr;
        track->SetTag(kind, linked);
    }
    for (int32_t i = 0; i < curveCount; ++i) {
        std::string resource;
        if (!r.Text(&resource, "curve resource type")) return nullptr;
        if (resource != "DVAnimCurve") continue;
        CAnimCurve* curve = ReadCurve(r, true);
        if (!curve) return nullptr;
        track->AddOwnCurve(curve);
    }
    for (int32_t i = 0; i < childCount; ++i) {
        CSequenceBaseTrack* child = ReadTrack(r, depth + 1);
        if (!child) return nullptr;
        track->AddChild(child);
    }
    // A track without a store has no block at all, so the cursor is not aligned for it either and
    // the next track follows directly.
    if (track->keyframeStore && !ReadKeyframeBlock(r, track)) return nullptr;
    return track;
}

// Message and moment keyframes: length 0, and a frame within 0.0002 below
// the sequence's length snaps to it.
bool ReadEventKeyframes(Reader& r, CSequence* s, bool moments)
{
    int32_t count = 0;
    if (!r.Count(&count, kKeyframeRecord, moments ? "moment keyframes" : "message keyframes")) return false;
    IKeyframeStore* store = moments ? s->momentKeyframes : s->messageEventKeyframes;
    for (int32_t i = 0; i < count; ++i) {
        KeyframeHead k;
        // An event entry takes at least 8 bytes, its channel number and its count of names or
        // messages.
        if (!ReadKeyframeHead(r, &k, 8)) return false;
        float frame = k.frame;
        // In a sequence of length 60 a frame of 59.9999 becomes 60, while 59.9997 stays. This
        // needs s->length, so the sequence's head must have been read before.
        if (frame > s->length - 0.0002f && frame < s->length) frame = s->length;
        SequenceChannelMap* map = SequenceChannelMap_New();
        for (int32_t c = 0; c < k.channels; ++c) {
            // Marks the start of the entry, so that a bad count can be reported at entry + 4,
            // where it stands.
            const uint8_t* entry = r.at;
            int32_t channel = 0, n = 0;
            if (!r.I32(&channel, "event channel") || !r.I32(&n, "event count")) {
                SequenceChannelMap_Free(map);
                return false;
            }
            CTrackKeyBase* key = nullptr;
            if (moments) {
                // A moment key has room for one script name. A count of 0 or less leaves the name
                // empty and consumes no further bytes.
                if (n > 1) {
                    SequenceChannelMap_Free(map);
                    return r.check.Fail(entry + 4, "a moment names %d scripts", n);
                }
                auto* moment = new CMomentEventKey();
                key = moment;
                if (n > 0 && !r.Text(&moment->eventName, "moment script name")) {
                    SequenceChannelMap_Free(map);
                    return false;
                }
            } else {
                // Each message is a 4-byte reference, so 5 messages need 20 bytes. Checking before
                // the resize keeps a damaged count from asking for a vector far larger than the
                // data.
                if (n < 0 || uint64_t(n) * 4 > r.Left()) {
                    SequenceChannelMap_Free(map);
                    return r.check.Fail(entry + 4, "a message key of %d messages", n);
                }
                auto* message = new CMessageEventKey();
                key = message;
                // The new elements start out as absent messages; the loop then fills in those that
                // have a text.
                message->events.resize(size_t(n));
                for (int32_t m = 0; m < n; ++m) {
                    if (!r.OptionalText(&message->events[size_t(m)], "message")) {
                        SequenceChannelMap_Free(map);
                        return false;
                    }
                }
            }
            key->channel = channel;
            map->Insert(channel, key);
        }
        // The result is not needed: a second keyframe on an equal frame is dropped with its map,
        // and two frames that both snap to the length meet in this way.
        AddKeyframe(store, k, frame, 0, map);
    }
    return true;
}

bool ReadSequence(Reader& r, CSequence* s)
{
    // This one check covers the name and the seven fields read by offset below it.
    if (!r.Need(kSequenceHead, "sequence record")) return false;
    if (!r.OptionalText(&s->name, "sequence name")) return false;
    // The name has moved the cursor by 4, so h stands at the second word of the record and the 28
    // bytes from here complete the 32.
    const uint8_t* h = r.at;
    s->loopmode = Image_I32(h);
    s->playbackSpeed = Image_F32(h + 4);
    s->playbackSpeedType = Image_I32(h + 8);
    s->length = Image_F32(h + 12);
    // The origin is stored as whole numbers, unlike the speed, length and volume around it.
    s->xorigin = float(Image_I32(h + 16));
    s->yorigin = float(Image_I32(h + 20));
    s->volume = Image_F32(h + 24);
    r.at += 28;
    if (!ReadEventKeyframes(r, s, false)) return false;
    int32_t trackCount = 0;
    if (!r.Count(&trackCount, kTrackRecord, "tracks")) return false;
    for (int32_t i = 0; i < trackCount; ++i) {
        CSequenceBaseTrack* track = ReadTrack(r, 1);
        if (!track) return false;
        s->AddTrack(track);
    }
    int32_t scriptCount = 0;
    if (!r.Count(&scriptCount, 8, "event scripts")) return false;
    for (int32_t i = 0; i < scriptCount; ++i) {
        int32_t event = -1;
        std::string name;
        if (!r.I32(&event, "event index") || !r.Text(&name, "event script name")) return false;
        // An entry without a name or an event is passed over, as is one whose name gives no script
        // id below; neither fails the load.
        if (name.empty() || event == -1) continue;
        const int32_t id = Sequence_EventScriptId(name.c_str());
        if (id < 0) continue;
        bool replaced = false;
        // An event listed twice keeps its first place and takes the later script: event 3 with ids
        // 10 and then 12 ends as one entry with 12.
        for (auto& entry : s->eventScripts)
            if (entry.first == event) entry.second = id, replaced = true;
        if (!replaced) s->eventScripts.emplace_back(event, id);
    }
    // The moments close the record, after the tracks and the event scripts, while the messages
    // stand before the tracks.
    return ReadEventKeyframes(r, s, true);
}

}  // namespace

CSequence* Sequence_ReadRecord(const ChunkCheck& check, const uint8_t* record, const uint8_t* end)
{
    Reader r{check, record, end};
    auto* s = new CSequence();
    // Kept alive while it is read: a collection may run between objects.
    GCContainer_Add(s);
    const bool ok = ReadSequence(r, s);
    // Removed on success and on failure alike. From here on a sequence that was read is the
    // caller's to keep reachable, and SEQN_Load adds it to the table at once.
    GCContainer_Remove(s);
    return ok ? s : nullptr;
}

bool SEQN_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("SEQN")};
    const uint8_t* end = data + size;
    // The count is the chunk's second word, so 8 bytes must be there before it is read; the
    // subtraction below relies on this too.
    if (size < 8) return check.Fail(data, "the chunk is %u bytes long", size);
    int32_t count = Image_I32(data + 4);
    if (count < 0) count = 0;
    if (uint64_t(count) * 4 > uint64_t(size) - 8)
        return check.Fail(data + 4, "%d sequence records run past the end of the chunk", count);
    // The old table is freed only after the count has been checked, so a chunk refused above
    // leaves it as it was.
    Sequence_LoadInit();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* field = data + 8 + 4 * uint64_t(i);
        const uint32_t offset = Image_U32(field);
        CSequence* s = nullptr;
        // A record without data still gets an empty sequence, so that the ones after it keep their
        // numbers.
        if (offset == 0) {
            s = new CSequence();
        } else {
            // Offsets count from the start of the file, so one can lie inside the file and yet
            // outside this chunk; both are tested.
            if (!image.Fits(offset, kSequenceHead) || image.base + offset < data || image.base + offset >= end)
                return check.Fail(field, "sequence record %d at %u lies outside the chunk", i, offset);
            s = Sequence_ReadRecord(check, image.base + offset, end);
            if (!s) return false;
        }
        Sequence_Add(s);
        // The index is the record's place in the chunk, the number by which sequence keys name it.
        s->index = i;
        s->fromDataFile = true;
    }
    // Sequences answer the asset lookup by name and index.
    Asset_SetTableLookup(kAssetSequence, AssetTableLookup{Sequence_Find, Sequence_Name});
    return true;
}

void Sequence_LoadInit() { Sequence_FreeTable(); }

bool ACRV_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("ACRV")};
    const uint8_t* end = data + size;
    // Curve assets own the lowest slots, which track curves would hold
    // were the sequences read first.
    const GameFileChunk* sequences = GameFile_FindChunk(GameFile_Tag("SEQN"));
    // Without a SEQN chunk there is no order to keep and the check passes.
    if (sequences && sequences->data < data)
        return check.Fail(data, "the chunk comes after the SEQN chunk, whose curves hold its slots");
    if (size < 8) return check.Fail(data, "the chunk is %u bytes long", size);
    int32_t count = Image_I32(data + 4);
    if (count < 0) count = 0;
    if (uint64_t(count) * 4 > uint64_t(size) - 8)
        return check.Fail(data + 4, "%d curve records run past the end of the chunk", count);
    // The table has to be empty before the loop, since each new curve must land in the slot of its
    // record number.
    AnimCurve_FreeAll();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* field = data + 8 + 4 * uint64_t(i);
        const uint32_t offset = Image_U32(field);
        // The 12 bytes are the name, the unread word and the channel count. Offset 0 is refused
        // here, while SEQN_Load takes it for an empty sequence.
        if (offset == 0 || !image.Fits(offset, 12) || image.base + offset < data || image.base + offset >= end)
            return check.Fail(field, "curve record %d at %u lies outside the chunk", i, offset);
        Reader r{check, image.base + offset, end};
        CAnimCurve* curve = CAnimCurveManager::CreateCurve();
        // Keys name curves by slot, so a curve in another slot than its record number would give
        // them the wrong one.
        if (curve->index != i) return check.Fail(field, "curve %d cannot take slot %d", i, i);
        int32_t unused = 0;
        if (!r.OptionalText(&curve->name, "curve name") || !r.I32(&unused, "curve record") || !ReadCurveChannels(r, curve))
            return false;
        curve->fromDataFile = true;
    }
    // The lookup is set only when all records have been read; each failure above returns before
    // it.
    Asset_SetTableLookup(kAssetAnimCurve, AssetTableLookup{CAnimCurveManager::Find, CAnimCurveManager::Name});
    return true;
}
