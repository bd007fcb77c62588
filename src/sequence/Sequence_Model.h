// The sequence model as far as drawing reads it: sequences with their
// track trees, tracks with their keys, the evaluated node of each track,
// and the live sequence instances with what their tracks created.
//
// Tracks own their children; the evaluated nodes of a list stand in the
// order of its evaluated tracks (parameter tracks and disabled tracks have
// none). Instances and sequences belong to their tables until
// Sequence_FreeAll. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics_Matrix.h"

enum SequenceTrackKind : int32_t {
    kSeqTrackGraphic = 1,
    kSeqTrackAudio = 2,
    kSeqTrackReal = 3,
    kSeqTrackColour = 4,
    kSeqTrackBool = 5,
    kSeqTrackString = 6,
    kSeqTrackSequence = 7,
    kSeqTrackClipMask = 8,
    kSeqTrackClipMaskMask = 9,
    kSeqTrackClipMaskSubject = 10,
    kSeqTrackGroup = 11,
    kSeqTrackSpriteFrames = 13,
    kSeqTrackInstance = 14,
    kSeqTrackText = 17,
    kSeqTrackParticle = 18,
};

enum : int32_t { kSeqSpeedFramesPerSecond = 0, kSeqSpeedFramesPerGameFrame = 1 };
enum : int32_t { kSeqPlayOneShot = 0, kSeqPlayLoop = 1, kSeqPlayPingPong = 2 };

// One key of a track: it spans [start, start + length) in frames, or up to
// the next key's start when it lasts to the next key. Its channels hold
// the assets (sprite, sequence, object or particle asset; -1 an invalid
// channel); text keys carry their text.
struct SequenceKey {
    float start = 0;
    float length = 1;
    bool lastsToNextKey = false;
    std::vector<int32_t> channels;
    std::string text;
    int32_t font = -1;
    uint32_t alignment = 0;  // as GR_Text_LayoutBox takes it
    bool wrap = false;

    // The asset of the first valid channel, -1 when none is.
    int32_t Asset() const;
};

struct CSequenceBaseTrack {
    int32_t id = 0;
    int32_t kind = kSeqTrackGroup;
    bool enabled = true;  // false: the disable tag (no node, not drawn)
    bool visible = true;  // false: the invisible tag (evaluated, not drawn)
    std::vector<SequenceKey> keys;  // ascending start
    std::vector<std::unique_ptr<CSequenceBaseTrack>> children;

    bool IsParameter() const { return kind >= kSeqTrackReal && kind <= kSeqTrackString; }
    // The key active at the head position in a sequence of that length, or
    // none.
    const SequenceKey* ActiveKey(float head, float sequenceLength) const;
    CSequenceBaseTrack* Child(int32_t kind) const;
};

struct CSequence {
    int32_t index = -1;
    std::string name;
    float length = 60;
    float playbackSpeed = 60;
    int32_t playbackSpeedType = kSeqSpeedFramesPerSecond;
    int32_t playbackMode = kSeqPlayOneShot;
    float xorigin = 0, yorigin = 0;
    std::vector<std::unique_ptr<CSequenceBaseTrack>> tracks;

    // A head position brought back into [0, length] by the playback mode:
    // a loop wraps it round into [0, length), ping-pong reflects it at either end and turns
    // the direction, one-shot stops at the end it ran past and reports it
    // finished. NaN counts as 0; a length of 0 or less gives 0.
    float WrapHeadPosition(float head, float* direction = nullptr, bool* finished = nullptr) const;
    // The first sprite-frames track, or none.
    const CSequenceBaseTrack* SpriteFramesTrack() const;
};

// Node bits telling which text values a track gave.
enum : uint32_t {
    kSeqNodeFrameSize = 1u << 20,
    kSeqNodeCharSpacing = 1u << 21,
    kSeqNodeLineSpacing = 1u << 22,
    kSeqNodeParagraphSpacing = 1u << 23,
};
// overrideFlags bits.
enum : uint8_t { kSeqOverrideImageSpeed = 4, kSeqOverrideImageIndex = 8 };

// The evaluated state of one track at the head position.
struct TrackEvalNode {
    Matrix44 matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    float colourMultiply[4] = {1, 1, 1, 1};
    float colourAdd[4] = {0, 0, 0, 0};
    float imageIndex = 0;
    float imageSpeed = 1;
    uint8_t overrideFlags = 0;
    uint32_t setMask = 0;
    float frameSizeX = -1, frameSizeY = -1;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    std::vector<TrackEvalNode> children;
};

// A particle system a particle track made, and the asset it came from.
struct SequenceTrackParticles {
    int32_t system = -1;
    int32_t asset = -1;
    // The frame stamp of the system's last step: one step a frame however
    // many views draw the track.
    int64_t steppedFrame = INT64_MIN;
};

// What scripts see of a live sequence instance (the layer builtins read
// and change it in place).
struct LayerSequenceInstance {
    int32_t sequence = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1;
    float speedScale = 1;
    bool paused = false;
    bool finished = false;
};

struct CSequenceInstance : LayerSequenceInstance {
    int32_t id = -1;
    // The frame stamp of the last update: the head moves once a frame
    // however many views draw the element.
    int64_t updatedFrame = -1;
    // The last update's step wrapped the head, turned it at an end or
    // finished the sequence.
    bool headTurned = false;
    std::vector<TrackEvalNode> activeTracks;  // the top-level tracks' nodes
    // Instances made for instance-track channels, by the path of track ids
    // from the top (the channel's index last).
    std::map<std::vector<int32_t>, int32_t> trackInstances;
    // Particle tracks' systems by track id (TrackMap_Find).
    std::map<int32_t, SequenceTrackParticles> particles;
};

// Tables: a sequence takes the next index; an instance the next id.
int32_t Sequence_Add(std::unique_ptr<CSequence> sequence);
CSequence* Sequence_Get(int32_t index);
int32_t SequenceInstance_Add(std::unique_ptr<CSequenceInstance> instance);
CSequenceInstance* SequenceInstance_Find(int32_t id);
SequenceTrackParticles* TrackMap_Find(CSequenceInstance* instance, int32_t trackId);
// Ends an instance; what its particle tracks made is the caller's to free
// first.
void SequenceInstance_Remove(int32_t id);
int32_t SequenceInstance_Count();

// One fresh node (identity, no colour change) per evaluated track of a
// list, children within; a sequence track's node holds the nodes of the
// sequence its key at the head names.
std::vector<TrackEvalNode> Sequence_BuildNodes(const std::vector<std::unique_ptr<CSequenceBaseTrack>>& tracks,
                                               float head, const CSequence& owner, int depth = 0);

// A sprite's own sequence (its frame timing), by sprite index; none unless
// one was set.
void Sequence_SetSpriteSequence(int32_t sprite, int32_t sequence);
CSequence* Sequence_ForSprite(int32_t sprite);
// The frame a sprite's own sequence shows at a time in its frames (wrapped
// by the sequence's mode), -1 without a sprite-frames key there.
int32_t Sequence_SpriteFrameAt(const CSequence* sequence, float time);
