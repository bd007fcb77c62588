// Sequences: loading 200 sequence records of 10 graphic tracks with 50
// keyframes each into collector objects, against a plain parse of the same
// bytes into plain structs; and the keyframe range search over a store of
// 10,000 keyframes, against two std::upper_bound calls on the same frames.
// Each iteration times both sides one after the other; the counter "ratio"
// (objects over plain) compares them under the same load of the machine.
// Goals: loading at most 4x, the range search at most 1.5x.
//
// Curves and rows: a linear curve channel of 2 points, cached, evaluated
// at 4,096 positions, against the clamped interpolation formula written
// inline; and a real track's row of 1,000 points (cached) read at 4,096
// heads, against std::upper_bound and a lerp over plain arrays of the same
// points. Goals: at most 1.5x each.
//
// Playing: 100 sequence elements of 10 graphic tracks, each with a position
// and a rotation track of 8 linear keyframes, updated as the room's
// sequence phase updates them (head advance, wrap, node evaluation and
// node matrices), against a plain loop doing the same keyframe searches,
// interpolation and matrix products over plain arrays. Goal: at most 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/GameFile_Check.h"
#include "graphics/Graphics_Matrix.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Load.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tables.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// One load therefore makes 200 * 10 * 50 = 100,000 keyframes.
constexpr int kSequences = 200, kTracks = 10, kKeyframes = 50;

// The whole built image, with the place of its SEQN chunk: seqn is the offset of the chunk's
// content, past the 8-byte header, and seqnSize the length of that content.
struct File {
    std::vector<uint8_t> bytes;
    uint32_t seqn = 0, seqnSize = 0;
};

const File& TheFile()
{
    static File file = [] {
        GameDataBuilder game;
        GameDataSequence s;
        s.name = "seq";
        // The length is 100 frames. The keyframes start at 0, 2, up to 98 and last 2 frames each,
        // so they fill it without gaps.
        s.length = float(kKeyframes * 2);
        for (int t = 0; t < kTracks; ++t) {
            GameDataSeqTrack track;
            track.model = "GraphicTrack";
            track.name = "track";
            for (int k = 0; k < kKeyframes; ++k) {
                GameDataSeqKeyframe keyframe;
                keyframe.frame = float(2 * k), keyframe.length = 2;
                GameDataSeqChannel c;
                c.asset = k;
                keyframe.channels = {c};
                track.keyframes.push_back(keyframe);
            }
            s.tracks.push_back(track);
        }
        // All 200 records are copies of one sequence, so every record costs the same to read.
        game.sequences.assign(kSequences, s);
        File f;
        f.bytes = game.Build();
        // Walks the chunks from offset 8, after the file's own tag and size. Each has a 4-byte
        // tag, a 4-byte size and then its content, so a chunk at 8 with 100 bytes of content puts
        // the next at 116. The condition makes sure a whole header is left to read.
        for (uint32_t at = 8; at + 8 <= f.bytes.size();) {
            uint32_t size;
            std::memcpy(&size, &f.bytes[at + 4], 4);
            if (std::memcmp(&f.bytes[at], "SEQN", 4) == 0) f.seqn = at + 8, f.seqnSize = size;
            at += 8 + size;
        }
        return f;
    }();
    return file;
}

// The plain side: the same walk of the same bytes into plain structs.
struct PlainKey {
    int32_t channel, asset;
};
struct PlainKeyframe {
    float frame, length;
    bool stretch, disabled;
    std::vector<PlainKey> keys;
};
struct PlainTrack {
    std::string model, name;
    int32_t subType, traits;
    std::vector<PlainKeyframe> keyframes;
};
struct PlainSequence {
    std::string name;
    float speed, length;
    std::vector<PlainTrack> tracks;
};

// Reads four bytes and moves the caller's pointer past them, so a series of calls walks a record
// in order. memcpy makes the read valid at any alignment.
int32_t Word(const uint8_t*& p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
}
float Real(const uint8_t*& p)
{
    float v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
}
// The record stores an offset from the start of the file, not from p. Zero means no string and
// gives an empty one; otherwise the characters run up to a terminating zero.
std::string Text(const uint8_t* base, const uint8_t*& p)
{
    const uint32_t offset = uint32_t(Word(p));
    return offset ? std::string(reinterpret_cast<const char*>(base + offset)) : std::string();
}

// Takes the fields strictly in the order they lie in the record, with no lookup of any kind. A
// change in the layout that GameDataBuilder writes has to be followed here, since one word too
// many or too few shifts everything after it.
PlainSequence ParsePlain(const uint8_t* base, const uint8_t* p)
{
    PlainSequence s;
    s.name = Text(base, p);
    // The comma operator fixes the reads from left to right, which separate function arguments
    // would not. Values that are not kept are still read, to move p on.
    Word(p), s.speed = Real(p), Word(p), s.length = Real(p), Word(p), Word(p), Real(p);
    // Only the count is stepped over. That is enough because TheFile adds no message keyframes;
    // with some present, the next word would not be the track count.
    Word(p);  // no message keyframes
    const int32_t tracks = Word(p);
    for (int32_t t = 0; t < tracks; ++t) {
        PlainTrack track;
        track.model = Text(base, p);
        track.name = Text(base, p);
        track.subType = Word(p), track.traits = Word(p);
        Word(p), Word(p), Word(p), Word(p);
        const int32_t n = Word(p);
        for (int32_t k = 0; k < n; ++k) {
            PlainKeyframe keyframe;
            keyframe.frame = Real(p), keyframe.length = Real(p);
            keyframe.stretch = Word(p) != 0, keyframe.disabled = Word(p) != 0;
            const int32_t channels = Word(p);
            for (int32_t c = 0; c < channels; ++c) {
                PlainKey key;
                key.channel = Word(p), key.asset = Word(p);
                keyframe.keys.push_back(key);
            }
            track.keyframes.push_back(std::move(keyframe));
        }
        s.tracks.push_back(std::move(track));
    }
    return s;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Both sides read the same records through the same offset table, and each collects its results in
// a vector, so the difference between them is the making of the objects and the checks of the
// loader.
void BM_LoadSequences(benchmark::State& state)
{
    const File& f = TheFile();
    uint8_t* base = const_cast<uint8_t*>(f.bytes.data());
    const ImageView image{base, uint32_t(f.bytes.size())};
    const ChunkCheck check{image, 0x4E514553u};
    // The offsets begin 8 bytes into the chunk's content, four bytes for each sequence. Each
    // counts from the start of the file, which is why base is added to it and not table.
    const uint8_t* table = base + f.seqn + 8;
    auto load = [&] {
        std::vector<CSequence*> loaded;
        for (int i = 0; i < kSequences; ++i) {
            uint32_t offset;
            std::memcpy(&offset, table + 4 * i, 4);
            loaded.push_back(Sequence_ReadRecord(check, base + offset, base + f.seqn + f.seqnSize));
        }
        return loaded;
    };
    auto parse = [&] {
        std::vector<PlainSequence> parsed;
        for (int i = 0; i < kSequences; ++i) {
            uint32_t offset;
            std::memcpy(&offset, table + 4 * i, 4);
            parsed.push_back(ParsePlain(base, base + offset));
        }
        return parsed;
    };
    // One untimed round first: the object table and the allocator's pools
    // reach their size, as the plain side's heap does.
    load(), parse();
    // Empties the table again, so the first timed load starts from the same state as the later
    // ones.
    GCObjectTable_FreeAll();
    double objects = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<CSequence*> loaded = load();
        auto t1 = std::chrono::steady_clock::now();
        std::vector<PlainSequence> parsed = parse();
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(loaded.data());
        benchmark::DoNotOptimize(parsed.data());
        // Three clock readings split the iteration in two: t0 to t1 is the loader, t1 to t2 the
        // plain parse. Freeing the results of either falls after t2 and is in neither sum.
        objects += Seconds(t0, t1), plain += Seconds(t1, t2);
        // The pause only affects the time the library reports itself; the counters come from the
        // clock readings above. The pointers in loaded are dead after the free and are not used
        // again.
        state.PauseTiming();
        GCObjectTable_FreeAll();
        state.ResumeTiming();
    }
    // Gives 0 instead of dividing by zero when no plain time was measured.
    state.counters["ratio"] = plain > 0 ? objects / plain : 0;
    state.counters["objects_ms"] = objects * 1000 / double(state.iterations());
    state.counters["plain_ms"] = plain * 1000 / double(state.iterations());
}
BENCHMARK(BM_LoadSequences)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_IndexRanges(benchmark::State& state)
{
    constexpr int kCount = 10000;
    auto* store = new IKeyframeStore(1);
    std::vector<float> frames;
    // Keyframe i starts at frame i and lasts one frame, without channels. The plain list gets the
    // same starts in the same ascending order, which std::upper_bound depends on.
    for (int i = 0; i < kCount; ++i) {
        store->AddKeyframe(float(i), 1, false, false, nullptr);
        frames.push_back(float(i));
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(0, float(kCount));
    std::vector<std::pair<float, float>> steps(4096);
    // Each step covers 1.5 frames, so away from the end of the list it passes one or two keyframe
    // starts. From 3.2 to 4.7 the bounds are 4 and 5; from 3.6 to 5.1 they are 4 and 6.
    for (auto& s : steps) s.first = at(random), s.second = s.first + 1.5f;
    double searched = 0, bounds = 0;
    // Both sides add to it, so neither search can be dropped as unused. It is 64 bits wide because
    // the two bounds alone can add up to 4096 * 2 * 10,000 = 81,920,000 per iteration, which could
    // overflow 32 bits within 27.
    int64_t sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& [from, to] : steps) {
            int32_t start[2], end[2];
            store->GetKeyframeIndexRanges(0, 1, float(kCount), from, to, 1, start, end, true, false);
            sink += start[0] + end[0];
        }
        auto t1 = std::chrono::steady_clock::now();
        for (const auto& [from, to] : steps) {
            sink += std::upper_bound(frames.begin(), frames.end(), from) - frames.begin();
            sink += std::upper_bound(frames.begin(), frames.end(), to) - frames.begin();
        }
        auto t2 = std::chrono::steady_clock::now();
        searched += Seconds(t0, t1), bounds += Seconds(t1, t2);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ratio"] = bounds > 0 ? searched / bounds : 0;
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_IndexRanges);

// Positions spread over a little more than 0..1, some outside.
std::vector<float> Positions(float from, float to)
{
    // A fixed seed, so a given range yields the same positions on every run.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> at(from, to);
    std::vector<float> positions(4096);
    for (float& p : positions) p = at(random);
    return positions;
}

void BM_CurveEvaluate(benchmark::State& state)
{
    auto* channel = new CAnimCurveChannel();
    // Keeps the channel registered with the collector while it is in use here; the matching remove
    // comes before the table is freed.
    GCContainer_Add(channel);
    const float x0 = 0.1f, y0 = 2, x1 = 0.9f, y1 = 7;
    for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
        auto* point = new CCurvePoint();
        point->posx = x, point->value = y;
        channel->points.push_back(point);
        // The channel has just gained a reference to a new object, and the barrier makes that
        // store known to the collector.
        GC_WriteBarrier(channel, point);
    }
    channel->Evaluate(0.5f);  // fills the cache
    // About two positions in seven lie outside 0..1, so the clamping takes part on the inline side
    // too.
    const std::vector<float> positions = Positions(-0.2f, 1.2f);
    double curve = 0, inline_ = 0;
    float sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (float p : positions) sink += channel->Evaluate(p);
        auto t1 = std::chrono::steady_clock::now();
        for (float p : positions) {
            // The position is clamped to 0..1, not to the two points, so the line runs on beyond
            // them. At 0.5 it gives 2 + 5 * 0.4 / 0.8 = 4.5, at 0 it gives 1.375 and at 1 it gives
            // 7.625.
            const float c = std::clamp(p, 0.0f, 1.0f);
            sink += y0 + (y1 - y0) * (c - x0) / (x1 - x0);
        }
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sink);
        curve += Seconds(t0, t1), inline_ += Seconds(t1, t2);
    }
    state.counters["ratio"] = inline_ > 0 ? curve / inline_ : 0;
    GCContainer_Remove(channel);
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_CurveEvaluate);

void BM_RowEvaluate(benchmark::State& state)
{
    constexpr int kPoints = 1000;
    CSequenceBaseTrack* track = SequenceTrack_New(kSeqTrackReal);
    GCContainer_Add(track);
    track->interpolation = 1;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<float> xs, ys;
    // The points lie at frames 0, 2, up to 1998. Each keyframe has a map of its own with one key
    // in channel 0, and xs and ys receive the same points for the plain side.
    for (int i = 0; i < kPoints; ++i) {
        SequenceChannelMap* map = SequenceChannelMap_New();
        auto* key = static_cast<CRealTrackKey*>(SequenceKey_New(kSeqTrackReal));
        key->channel = 0;
        key->value = value(random);
        map->Insert(0, key);
        track->keyframeStore->AddKeyframe(float(2 * i), 1, false, false, map);
        xs.push_back(float(2 * i)), ys.push_back(key->value);
    }
    const float length = float(2 * kPoints);
    float out = 0;
    // Done once ahead of the loop, so that the timed calls measure reading the row and not
    // building it.
    track->EvaluateRow(0, 0, length, &out);  // builds the row
    // A row with fewer points would make the comparison meaningless. After the error the timed
    // loop does not run, both sums stay 0 and so does the ratio.
    if (track->rows.empty() || track->rows[0].count != kPoints) state.SkipWithError("the row is not 1,000 points");
    // Heads run from -10 to 2010, so some fall before the first point and some after the last one
    // at 1998, and all three branches below are used.
    const std::vector<float> heads = Positions(-10, length + 10);
    double row = 0, plain = 0;
    float sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (float h : heads) {
            track->EvaluateRow(0, h, length, &out);
            sink += out;
        }
        auto t1 = std::chrono::steady_clock::now();
        for (float h : heads) {
            // i is the first point after the head, so the head lies between i - 1 and i. For a
            // head of 3 the points are at 2 and 4, i is 2, and the result is halfway between ys[1]
            // and ys[2].
            const size_t i = size_t(std::upper_bound(xs.begin(), xs.end(), h) - xs.begin());
            if (i == 0) sink += ys.front();
            else if (i == xs.size()) sink += ys.back();
            else sink += ys[i - 1] + (ys[i] - ys[i - 1]) * (h - xs[i - 1]) / (xs[i] - xs[i - 1]);
        }
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sink);
        row += Seconds(t0, t1), plain += Seconds(t1, t2);
    }
    state.counters["ratio"] = plain > 0 ? row / plain : 0;
    GCContainer_Remove(track);
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_RowEvaluate);

// A real parameter track of linear keyframes at the frames, one value per
// channel per keyframe.
CSequenceBaseTrack* ParameterTrack(const char* name, const std::vector<float>& frames,
                                   const std::vector<std::vector<float>>& values)
{
    CSequenceBaseTrack* t = SequenceTrack_New(kSeqTrackReal);
    t->name = name;
    // Has to follow the name: it takes no argument, and up to here the name is all that sets a
    // position track apart from a rotation track.
    t->DeriveSubType();
    t->interpolation = 1;
    for (size_t k = 0; k < frames.size(); ++k) {
        SequenceChannelMap* map = SequenceChannelMap_New();
        // The outer index of values is the keyframe, the inner one the channel: two for a
        // position, one for a rotation.
        for (size_t c = 0; c < values[k].size(); ++c) {
            auto* key = static_cast<CRealTrackKey*>(SequenceKey_New(kSeqTrackReal));
            key->channel = int32_t(c);
            key->value = values[k][c];
            map->Insert(int32_t(c), key);
        }
        t->keyframeStore->AddKeyframe(frames[k], 1, false, false, map);
    }
    return t;
}

// The value at a head of keys at `frames`, held before the first and after
// the last, linear between.
float Lerp(const std::vector<float>& frames, const float* values, float head)
{
    // With keys at 0, 8, up to 56, a head of 12 gives i = 2 and the middle of values[1] and
    // values[2]. A head of exactly 8 also gives i = 2, with a fraction of 0, so it yields
    // values[1]. A head of 60 gives i = 8 and the last value is held. values needs one entry per
    // frame.
    const size_t i = size_t(std::upper_bound(frames.begin(), frames.end(), head) - frames.begin());
    if (i == 0) return values[0];
    if (i == frames.size()) return values[frames.size() - 1];
    return values[i - 1] + (values[i] - values[i - 1]) * (head - frames[i - 1]) / (frames[i] - frames[i - 1]);
}

void BM_SequenceUpdate(benchmark::State& state)
{
    constexpr int kElements = 100, kTracks = 10, kKeys = 8;
    constexpr float kLength = 64;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<float> frames;
    // The last key is at 56 and the sequence is 64 long, so the final 8 frames of each loop hold
    // the last value.
    for (int k = 0; k < kKeys; ++k) frames.push_back(float(8 * k));
    // Per track: x, y and angle of each key.
    std::vector<std::vector<float>> xs(kTracks), ys(kTracks), angles(kTracks);
    auto* sequence = new CSequence();
    sequence->length = kLength;
    // Looping at one frame per update is what the plain loop imitates with head += 1 and its wrap.
    // A change to the speed or the mode here has to be made there too.
    sequence->loopmode = kSeqPlayLoop;
    sequence->playbackSpeed = 1;
    sequence->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    const int32_t index = Sequence_Add(sequence);
    for (int t = kTracks - 1; t >= 0; --t) {
        std::vector<std::vector<float>> position, rotation;
        for (int k = 0; k < kKeys; ++k) {
            xs[size_t(t)].push_back(value(random));
            ys[size_t(t)].push_back(value(random));
            angles[size_t(t)].push_back(value(random));
            // The tracks get the very values just put in the plain arrays. Those are indexed by t,
            // so they stay matched although the tracks are added from last to first.
            position.push_back({xs[size_t(t)].back(), ys[size_t(t)].back()});
            rotation.push_back({angles[size_t(t)].back()});
        }
        CSequenceBaseTrack* graphic = SequenceTrack_New(kSeqTrackGraphic);
        graphic->AddChild(ParameterTrack("rotation", frames, rotation));
        graphic->AddChild(ParameterTrack("position", frames, position));
        sequence->AddTrack(graphic);
    }
    // places keeps pointers to the elements of masks, so masks has its full size from the start
    // and must not grow afterwards.
    std::vector<uint32_t> masks(kElements, 0);
    std::vector<SequenceElementPlace> places(kElements);
    std::vector<float> heads(kElements);
    for (int e = 0; e < kElements; ++e) {
        // The heads are spread 0.37 frames apart, from 0 to 36.63, so the elements do not all
        // search at the same place. Instance and plain head start from the same value.
        heads[size_t(e)] = std::fmod(float(e) * 0.37f, kLength);
        places[size_t(e)].instanceId = CSequenceManager::CreateInstance(index, heads[size_t(e)], 1);
        places[size_t(e)].elementId = e;
        places[size_t(e)].changedMask = &masks[size_t(e)];
    }
    for (const SequenceElementPlace& p : places) CSequenceManager::UpdateElement(p, false, 60);  // nodes made
    double played = 0, plain = 0;
    float sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const SequenceElementPlace& p : places) {
            const CSequenceInstance* i = CSequenceManager::UpdateElement(p, false, 60);
            // Reading one matrix entry of the result keeps the update from being treated as
            // unused; the plain side does the same with out.
            sink += i->activeTracks->matrix.m[12];
        }
        auto t1 = std::chrono::steady_clock::now();
        for (float& head : heads) {
            head += 1;
            // A head of 63.5 becomes 64.5 and wraps to 0.5. The test comes first so that fmod runs
            // only on the rare step that passes the end.
            if (head >= kLength) head = std::fmod(head, kLength);
            for (int t = 0; t < kTracks; ++t) {
                const float x = Lerp(frames, xs[size_t(t)].data(), head);
                const float y = Lerp(frames, ys[size_t(t)].data(), head);
                const float angle = Lerp(frames, angles[size_t(t)].data(), head);
                // The order is scale, rotation, then translation. The scale is the identity but is
                // multiplied in all the same, so that each track costs three matrix products, or
                // 3,000 per iteration over 100 elements of 10 tracks.
                Matrix44 m, s, r, p, out;
                Matrix_Identity(&m);
                Matrix_Identity(&s);
                Matrix_Multiply(&out, m, s);
                Matrix_BuildRotationZ(&r, angle);
                Matrix_Multiply(&m, out, r);
                Matrix_Identity(&p);
                p.m[12] = x;
                p.m[13] = y;
                Matrix_Multiply(&out, m, p);
                sink += out.m[12];
            }
        }
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sink);
        played += Seconds(t0, t1), plain += Seconds(t1, t2);
    }
    state.counters["ratio"] = plain > 0 ? played / plain : 0;
    // The registered sequence is given up first, and the object table is emptied after that.
    Sequence_FreeAll();
    GCObjectTable_FreeAll();
}
BENCHMARK(BM_SequenceUpdate);

}  // namespace

BENCHMARK_MAIN();
