// The SEQN chunk's records and the manifest's sequences (see
// GameData_Sequences.h).
#include "GameData_Sequences.h"

#include <cmath>
#include <limits>

#include "GameData_Json.h"
#include "GameData_Output.h"

namespace {

// Each list goes out as its count followed directly by its items, with no offsets, so the order of
// these calls is the format. A channel is four words (name, type, iterations, point count), and
// each point is six floats: x, value and all four bezier numbers, even where they are 0. The
// curve's own name is left to the caller, since only GameData_WriteCurves stores it.
void WriteChannels(const GameDataSeqCurve& curve, DataOutput& out)
{
    out.I32(int32_t(curve.channels.size()));
    for (const GameDataSeqCurveChannel& c : curve.channels) {
        out.OptionalStringRef(c.name);
        out.I32(c.type);
        out.I32(c.iterations);
        out.I32(int32_t(c.points.size()));
        for (const GameDataSeqCurvePoint& p : c.points) {
            out.F32(p.x), out.F32(p.value);
            for (float b : p.bezier) out.F32(b);
        }
    }
}

// An embedded curve: a word 0, then the channels.
void WriteCurve(const GameDataSeqCurve& curve, DataOutput& out)
{
    out.U32(0);
    WriteChannels(curve, out);
}

// Shared by track keyframes and event keyframes. It ends with the channel count, so the caller
// must write exactly k.channels.size() entries straight after it.
void WriteKeyframeHead(const GameDataSeqKeyframe& k, DataOutput& out)
{
    out.F32(k.frame), out.F32(k.length), out.I32(k.stretch), out.I32(k.disabled);
    out.I32(int32_t(k.channels.size()));
}

// The track kinds' type numbers, by model name.
int32_t TypeOf(const std::string& model)
{
    // The number picks the entry layout in WriteEntry and decides whether WriteTrack writes a
    // keyframe block; it does not go into the file itself. 0 must stay out of this table, because
    // it is the answer for an unknown model.
    static const std::pair<const char*, int32_t> kModels[] = {
        {"GraphicTrack", 1},  {"AudioTrack", 2},     {"RealTrack", 3},         {"ColourTrack", 4},
        {"BoolTrack", 5},     {"StringTrack", 6},    {"SequenceTrack", 7},     {"ClipMaskTrack", 8},
        {"ClipMask_Mask", 9}, {"ClipMask_Subject", 10}, {"GroupTrack", 11},    {"SpriteFramesTrack", 13},
        {"InstanceTrack", 14}, {"TextTrack", 17},    {"ParticleTrack", 18},
    };
    // The match is exact and case-sensitive: "ClipMask_Mask" gives 9, while "clipmask_mask" falls
    // through to 0.
    for (const auto& [name, type] : kModels)
        if (model == name) return type;
    return 0;
}

// The channel number comes first, then fields whose number and meaning depend on the track type
// alone. Nothing in the entry states its size, so a wrong type would shift everything written
// after it.
void WriteEntry(int32_t type, const GameDataSeqChannel& c, DataOutput& out)
{
    out.I32(c.channel);
    switch (type) {
    case 2: out.I32(c.sound), out.I32(c.emitter), out.I32(c.playbackMode); break;
    case 3:
    case 4:
        // Real and colour entries share one layout. The first word is either the float value or
        // the packed colour, then come a flag for an embedded curve and the curve index. The index
        // is written even when the flag is 1, and the curve's data follows only in that case.
        if (type == 3) out.F32(c.value);
        else out.U32(c.colour);
        out.I32(c.curve ? 1 : 0);
        out.I32(c.curveIndex);
        if (c.curve) WriteCurve(*c.curve, out);
        break;
    case 5: out.I32(c.word); break;
    case 6: out.OptionalStringRef(c.text); break;
    case 17: out.OptionalStringRef(c.text), out.I32(c.word), out.I32(c.alignment), out.I32(c.font); break;
    // Graphic, sequence, sprite frames, instance and particle tracks (1, 7, 13, 14 and 18) all
    // come here and store a single asset index, which is -1 when the manifest gave none.
    default: out.I32(c.asset); break;
    }
}

// Writes one track and, by recursion, everything under it. The three counts are written together
// ahead of their lists, so tags, curves and child tracks must follow in that same order. The
// track's own keyframes come last, after all of its descendants.
void WriteTrack(const GameDataSeqTrack& t, DataOutput& out)
{
    const int32_t type = TypeOf(t.model);
    out.StringRef("DV" + t.model);
    out.OptionalStringRef(t.name);
    out.I32(t.subType), out.I32(t.traits), out.I32(t.applyOnce);
    out.I32(int32_t(t.tags.size())), out.I32(int32_t(t.curves.size())), out.I32(int32_t(t.tracks.size()));
    for (const GameDataSeqTag& tag : t.tags) {
        out.I32(tag.kind);
        // Only a tag of kind 0 carries a track id; any other kind is the kind word alone, so
        // linkedTrack is dropped for it.
        if (tag.kind == 0) out.I32(tag.linkedTrack);
    }
    for (const auto& curve : t.curves) {
        // The type name tells whether a curve body follows: "DVAnimCurve" has one, while an empty
        // entry is just the name "DVOther" and still counts in the curve count above.
        out.StringRef(curve ? "DVAnimCurve" : "DVOther");
        if (curve) WriteCurve(*curve, out);
    }
    for (const GameDataSeqTrack& child : t.tracks) WriteTrack(child, out);
    // The clip mask and group kinds (8 to 11) have no keyframe block, not even a count of 0 or
    // padding. Keyframes given for such a track are therefore not written.
    if (type == 0 || (type >= 8 && type <= 11)) return;
    // Pads to the next multiple of 4 and adds nothing when already there: at position 4098 the
    // remainder is 2, so two zero bytes are written; at 4096 the inner 4 becomes 0 through the
    // outer remainder. It has to run after the children, whose length decides the position.
    out.Zeros((4 - out.Position() % 4) % 4);
    // Only real and colour tracks have this word, and it sits between the padding and the keyframe
    // count.
    if (type == 3 || type == 4) out.I32(t.interpolation);
    out.I32(int32_t(t.keyframes.size()));
    for (const GameDataSeqKeyframe& k : t.keyframes) {
        WriteKeyframeHead(k, out);
        for (const GameDataSeqChannel& c : k.channels) WriteEntry(type, c, out);
    }
}

// Messages and moments have the same layout: the keyframe head, then for each channel its number,
// a count and that many strings. There is no track type here, so the other fields of a channel
// entry are ignored.
void WriteEventKeyframes(const std::vector<GameDataSeqKeyframe>& keyframes, bool moments, DataOutput& out)
{
    out.I32(int32_t(keyframes.size()));
    for (const GameDataSeqKeyframe& k : keyframes) {
        WriteKeyframeHead(k, out);
        for (const GameDataSeqChannel& c : k.channels) {
            out.I32(c.channel);
            out.I32(int32_t(c.messages.size()));
            for (const std::string& m : c.messages) {
                // A moment's name is written as a string even when it is empty, whereas an empty
                // message goes through the optional form.
                if (moments) out.StringRef(m);
                else out.OptionalStringRef(m);
            }
        }
    }
}

// --- The manifest

double Number(json_object* value, const std::string& key)
{
    // The type is checked first because json_object_get_double would also convert strings and
    // booleans, which would let "12" pass as a number. A JSON null is refused here too.
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
        throw ManifestError(Quoted(key) + " must be a number");
    const double number = json_object_get_double(value);
    // A double can still be infinite or not a number after parsing, and such a value would
    // otherwise go straight into the record.
    if (!std::isfinite(number)) throw ManifestError(Quoted(key) + " must be a number");
    return number;
}

// Limits the value to the full signed 32-bit range, so the cast cannot change it.
int32_t Int(json_object* value, const std::string& key)
{
    return int32_t(ReadInteger(value, key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Returns its argument so that it can wrap the object inside the foreach macro. The check has to
// come first: json-c returns a null table for a value that is not an object, and the macro would
// read through it.
json_object* Object(json_object* value, const std::string& key)
{
    if (!json_object_is_type(value, json_type_object)) throw ManifestError(Quoted(key) + " must be an object");
    return value;
}

// Calls read once per element with a path such as "tracks[2]", which lets nested readers name the
// exact place in their errors. An empty list is valid and makes no calls. A null element is passed
// on, so read must do its own type check.
template <class Read>
void List(json_object* value, const std::string& key, Read&& read)
{
    if (!json_object_is_type(value, json_type_array)) throw ManifestError(Quoted(key) + " must be a list");
    for (size_t i = 0; i < json_object_array_length(value); ++i)
        read(json_object_array_get_idx(value, i), key + "[" + std::to_string(i) + "]");
}

// Reads both curve assets and the curves owned by tracks or keyframes. A name is accepted in
// either case, but WriteCurve leaves it out for the owned ones.
GameDataSeqCurve Curve(json_object* object, const std::string& where)
{
    GameDataSeqCurve curve;
    json_object_object_foreach(Object(object, where), name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "name") {
            curve.name = ReadString(value, key);
            continue;
        }
        if (field != "channels") throw ManifestError("unknown key " + Quoted(key));
        List(value, key, [&](json_object* c, const std::string& at) {
            GameDataSeqCurveChannel channel;
            json_object_object_foreach(Object(c, at), cname, cvalue)
            {
                const std::string cfield = cname, ckey = at + "." + cfield;
                if (cfield == "name") channel.name = ReadString(cvalue, ckey);
                else if (cfield == "type") channel.type = Int(cvalue, ckey);
                else if (cfield == "iterations") channel.iterations = Int(cvalue, ckey);
                else if (cfield == "points")
                    List(cvalue, ckey, [&](json_object* p, const std::string& pkey) {
                        GameDataSeqCurvePoint point;
                        std::vector<float> words;
                        List(p, pkey, [&](json_object* w, const std::string& wkey) {
                            words.push_back(float(Number(w, wkey)));
                        });
                        // The upper limit keeps the index i - 2 below within the four bezier
                        // slots. Shorter lists leave the rest at 0: [0, 1, 0.5] gives x 0, value
                        // 1, bezier[0] 0.5 and three zeros.
                        if (words.size() < 2 || words.size() > 6)
                            throw ManifestError(Quoted(pkey) + " must hold 2 to 6 numbers");
                        point.x = words[0], point.value = words[1];
                        for (size_t i = 2; i < words.size(); ++i) point.bezier[i - 2] = words[i];
                        channel.points.push_back(point);
                    });
                else throw ManifestError("unknown key " + Quoted(ckey));
            }
            curve.channels.push_back(channel);
        });
    }
    return curve;
}

// Accepts the fields of every track kind, because the keyframes may be read before the track's
// "model" key is seen. WriteEntry later picks the ones its type uses, so a field that does not
// suit the track is silently ignored.
GameDataSeqChannel Channel(json_object* object, int32_t channel, const std::string& where)
{
    GameDataSeqChannel c;
    c.channel = channel;
    json_object_object_foreach(Object(object, where), name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "asset") c.asset = Int(value, key);
        else if (field == "sound") c.sound = Int(value, key);
        else if (field == "emitter") c.emitter = Int(value, key);
        else if (field == "playbackMode") c.playbackMode = Int(value, key);
        else if (field == "value") c.value = float(Number(value, key));
        else if (field == "colour") c.colour = uint32_t(ReadInteger(value, key, 0, 0xFFFFFFFFll));
        else if (field == "curve") c.curveIndex = Int(value, key);
        else if (field == "embeddedCurve") c.curve = Curve(value, key);
        else if (field == "word") c.word = Int(value, key);
        else if (field == "text") c.text = ReadString(value, key);
        else if (field == "alignment") c.alignment = Int(value, key);
        else if (field == "font") c.font = Int(value, key);
        else if (field == "messages") {
            // A moment's "script" is stored in this same list as a single entry, which is why one
            // writer can serve both messages and moments.
            List(value, key, [&](json_object* m, const std::string& mkey) { c.messages.push_back(ReadString(m, mkey)); });
        } else if (field == "script") c.messages = {ReadString(value, key)};
        else throw ManifestError("unknown key " + Quoted(key));
    }
    return c;
}

// Keys left out keep the struct's defaults, so a keyframe without "length" lasts 1 and one without
// "frame" starts at 0.
GameDataSeqKeyframe Keyframe(json_object* object, const std::string& where)
{
    GameDataSeqKeyframe k;
    json_object_object_foreach(Object(object, where), name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "frame") k.frame = float(Number(value, key));
        else if (field == "length") k.length = float(Number(value, key));
        else if (field == "stretch") k.stretch = ReadBool(value, key);
        else if (field == "disabled") k.disabled = ReadBool(value, key);
        else if (field == "channels") {
            // Keyed by channel number.
            json_object_object_foreach(Object(value, key), cname, cvalue)
            {
                char* end = nullptr;
                const long channel = std::strtol(cname, &end, 10);
                // strtol stops at the first character it cannot use, so "12" ends at the
                // terminator and passes, while "1a" stops at the "a" and is refused. The empty key
                // needs its own test, since there the end pointer is already at the terminator.
                if (!*cname || *end) throw ManifestError(Quoted(key + "." + cname) + " must be a channel number");
                k.channels.push_back(Channel(cvalue, int32_t(channel), key + "." + cname));
            }
        } else throw ManifestError("unknown key " + Quoted(key));
    }
    return k;
}

// Used for track keyframes, messages and moments alike; which fields matter is settled when they
// are written.
std::vector<GameDataSeqKeyframe> Keyframes(json_object* value, const std::string& key)
{
    std::vector<GameDataSeqKeyframe> keyframes;
    List(value, key, [&](json_object* k, const std::string& at) { keyframes.push_back(Keyframe(k, at)); });
    return keyframes;
}

// Reads a track and, through "tracks", its children to any depth, with the path growing at each
// level. Keys may come in any order, so checks that depend on a key being present wait until the
// loop is done.
GameDataSeqTrack Track(json_object* object, const std::string& where)
{
    GameDataSeqTrack t;
    json_object_object_foreach(Object(object, where), name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "model") {
            t.model = ReadString(value, key);
            // Refusing unknown names here matters because WriteTrack would take type 0 as a track
            // without keyframes and drop them with no error.
            if (TypeOf(t.model) == 0) throw ManifestError(Quoted(key) + " names no track kind");
        } else if (field == "name") t.name = ReadString(value, key);
        else if (field == "subType") t.subType = Int(value, key);
        else if (field == "traits") t.traits = Int(value, key);
        else if (field == "applyOnce") t.applyOnce = ReadBool(value, key);
        else if (field == "interpolation") t.interpolation = Int(value, key);
        else if (field == "tags") {
            List(value, key, [&](json_object* tag, const std::string& at) {
                GameDataSeqTag g;
                json_object_object_foreach(Object(tag, at), tname, tvalue)
                {
                    const std::string tfield = tname, tkey = at + "." + tfield;
                    if (tfield == "kind") g.kind = Int(tvalue, tkey);
                    else if (tfield == "track") g.linkedTrack = Int(tvalue, tkey);
                    else throw ManifestError("unknown key " + Quoted(tkey));
                }
                t.tags.push_back(g);
            });
        } else if (field == "curves") {
            // Each element becomes a filled entry or an error, so the empty "DVOther" form does
            // not arise from the manifest.
            List(value, key, [&](json_object* c, const std::string& at) { t.curves.push_back(Curve(c, at)); });
        } else if (field == "tracks") {
            List(value, key, [&](json_object* c, const std::string& at) { t.tracks.push_back(Track(c, at)); });
        } else if (field == "keyframes") t.keyframes = Keyframes(value, key);
        else throw ManifestError("unknown key " + Quoted(key));
    }
    // Catches a track whose "model" key is absent; an empty model has already been refused above
    // as an unknown kind.
    if (t.model.empty()) throw ManifestError(Quoted(where) + " needs a \"model\"");
    return t;
}

}  // namespace

// The parts follow one another with counts but no offsets, so their order is fixed. Because
// WriteTrack aligns by the output's position, the bytes depend on where the record starts and must
// not be built elsewhere and copied to a place with another alignment.
void GameData_WriteSequenceRecord(const GameDataSequence& s, DataOutput& out)
{
    // A missing name and an empty one differ: the first is the word 0, the second a reference to
    // an empty string.
    if (s.name) out.StringRef(*s.name);
    else out.U32(0);
    out.I32(s.loopmode), out.F32(s.speed), out.I32(s.speedType), out.F32(s.length);
    out.I32(s.xorigin), out.I32(s.yorigin), out.F32(s.volume);
    WriteEventKeyframes(s.messages, false, out);
    out.I32(int32_t(s.tracks.size()));
    for (const GameDataSeqTrack& t : s.tracks) WriteTrack(t, out);
    out.I32(int32_t(s.events.size()));
    for (const GameDataSeqEventScript& e : s.events) out.I32(e.event), out.OptionalStringRef(e.script);
    WriteEventKeyframes(s.moments, true, out);
}

// The offset table is reserved as zeros and filled in as each record's start becomes known. With
// two curves and the table at position P, eight zero bytes are written, and the second curve's
// offset is patched at P + 4.
void GameData_WriteCurves(const std::vector<GameDataSeqCurve>& curves, DataOutput& out)
{
    out.U32(0);
    const uint32_t count = uint32_t(curves.size());
    out.U32(count);
    const uint32_t table = out.Position();
    out.Zeros(4 * count);
    for (uint32_t i = 0; i < count; ++i) {
        out.Patch32(table + 4 * i, out.Position());
        out.OptionalStringRef(curves[i].name);
        // From this word on, the layout is the same as an embedded curve's; only the name before
        // it is extra.
        out.U32(0);
        WriteChannels(curves[i], out);
    }
}

GameDataSeqCurve GameData_ReadCurve(json_object* object, const std::string& key) { return Curve(object, key); }

void GameData_WriteSequences(const std::vector<std::optional<GameDataSequence>>& sequences, DataOutput& out)
{
    out.U32(0);
    const uint32_t count = uint32_t(sequences.size());
    out.U32(count);
    const uint32_t table = out.Position();
    out.Zeros(4 * count);
    for (uint32_t i = 0; i < count; ++i) {
        // An empty slot keeps the 0 already in the table and has no record, yet it still counts,
        // so later sequences keep their index.
        if (!sequences[i]) continue;
        out.Patch32(table + 4 * i, out.Position());
        GameData_WriteSequenceRecord(*sequences[i], out);
    }
}

// Keys left out keep the struct's defaults, such as speed 30 and volume 1. An unknown key or a
// wrong type throws ManifestError with the full path.
GameDataSequence GameData_ReadSequence(json_object* object, const std::string& where)
{
    GameDataSequence s;
    json_object_object_foreach(Object(object, where), name, value)
    {
        const std::string field = name, key = where + "." + field;
        // Giving "name" as "" still sets the optional, so it is written as an empty string and not
        // as the 0 of a missing name.
        if (field == "name") s.name = ReadString(value, key);
        else if (field == "loopmode") s.loopmode = Int(value, key);
        else if (field == "speed") s.speed = float(Number(value, key));
        else if (field == "speedType") s.speedType = Int(value, key);
        else if (field == "length") s.length = float(Number(value, key));
        else if (field == "volume") s.volume = float(Number(value, key));
        else if (field == "origin") {
            std::vector<int32_t> xy;
            List(value, key, [&](json_object* v, const std::string& at) { xy.push_back(Int(v, at)); });
            // The list is collected in full before its length is checked, so one number or three
            // are refused and the origin is set only from a complete pair.
            if (xy.size() != 2) throw ManifestError(Quoted(key) + " must be [x, y]");
            s.xorigin = xy[0], s.yorigin = xy[1];
        } else if (field == "tracks") {
            List(value, key, [&](json_object* t, const std::string& at) { s.tracks.push_back(Track(t, at)); });
        } else if (field == "events") {
            List(value, key, [&](json_object* e, const std::string& at) {
                // Both keys are optional: a missing event stays 0, and a missing script stays
                // empty and is written in the optional string form.
                GameDataSeqEventScript script;
                json_object_object_foreach(Object(e, at), ename, evalue)
                {
                    const std::string efield = ename, ekey = at + "." + efield;
                    if (efield == "event") script.event = Int(evalue, ekey);
                    else if (efield == "script") script.script = ReadString(evalue, ekey);
                    else throw ManifestError("unknown key " + Quoted(ekey));
                }
                s.events.push_back(script);
            });
        } else if (field == "messages") s.messages = Keyframes(value, key);
        else if (field == "moments") s.moments = Keyframes(value, key);
        else throw ManifestError("unknown key " + Quoted(key));
    }
    return s;
}
