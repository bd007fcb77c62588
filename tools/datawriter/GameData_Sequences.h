// The writer's sequences: the "SEQN" chunk (a word, the count, the record
// offsets, then the records) and the sequence record a sprite's sequence
// block holds, with the manifest's "sequences" list.
//
// Record: name, loop mode, speed, speed type, length, x and y origin (whole
// numbers), volume; the message keyframes; the tracks (each its record,
// tags, owned curves, children, then its keyframe block aligned to 4 bytes
// from the start of the file); the event scripts; the moment keyframes.
#pragma once
#include <json-c/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DataOutput;

struct GameDataSeqCurvePoint {
    float x = 0, value = 0;
    float bezier[4] = {0, 0, 0, 0};
};

struct GameDataSeqCurveChannel {
    std::string name{};
    int32_t type = 0;
    int32_t iterations = 16;
    std::vector<GameDataSeqCurvePoint> points{};
};

struct GameDataSeqCurve {
    std::string name{};  // written for the curve assets (ACRV) only
    std::vector<GameDataSeqCurveChannel> channels{};
};

// One channel entry of a keyframe: the channel number and the fields its
// track kind writes (the rest are ignored).
struct GameDataSeqChannel {
    int32_t channel = 0;
    int32_t asset = -1;  // sprite, sequence, image, object or particle system
    int32_t sound = -1, emitter = -1, playbackMode = 0;
    float value = 0;                // real
    uint32_t colour = 0xFFFFFFFFu;  // colour: alpha on top, red in the low byte
    int32_t curveIndex = -1;        // real and colour
    std::optional<GameDataSeqCurve> curve{};  // embedded (real and colour)
    int32_t word = 0;               // bool value word; text wrap word
    std::string text{};             // string and text keys; empty: none
    int32_t alignment = 0, font = -1;
    std::vector<std::string> messages{};  // message keys; a moment's script name (at most one)
};

struct GameDataSeqKeyframe {
    float frame = 0, length = 1;
    int32_t stretch = 0, disabled = 0;
    std::vector<GameDataSeqChannel> channels{};
};

struct GameDataSeqTag {
    int32_t kind = 0;
    int32_t linkedTrack = -1;  // a link's track id
};

struct GameDataSeqTrack {
    std::string model{};  // "GraphicTrack", ...: written after the two-letter prefix "DV"
    std::string name{};
    int32_t subType = 0, traits = 0, applyOnce = 0;
    std::vector<GameDataSeqTag> tags{};
    // Owned curves; an empty entry is written as a resource of another type.
    std::vector<std::optional<GameDataSeqCurve>> curves{};
    std::vector<GameDataSeqTrack> tracks{};
    int32_t interpolation = 0;  // real and colour
    std::vector<GameDataSeqKeyframe> keyframes{};
};

struct GameDataSeqEventScript {
    int32_t event = 0;
    std::string script{};  // a script's name
};

struct GameDataSequence {
    // None writes offset 0; an empty text is written as a name.
    std::optional<std::string> name{};
    int32_t loopmode = 0;
    float speed = 30;
    int32_t speedType = 0;
    float length = 0;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1;
    std::vector<GameDataSeqKeyframe> messages{}, moments{};
    std::vector<GameDataSeqTrack> tracks{};
    std::vector<GameDataSeqEventScript> events{};
};

// One record at the output's position.
void GameData_WriteSequenceRecord(const GameDataSequence& sequence, DataOutput& out);
// The chunk's data: a word 0, the count, the offsets (0 for an empty slot),
// the records.
void GameData_WriteSequences(const std::vector<std::optional<GameDataSequence>>& sequences, DataOutput& out);
// The ACRV chunk's data: a word 0, the count, the record offsets, then
// each curve: its name, a word 0, the channels with their points.
void GameData_WriteCurves(const std::vector<GameDataSeqCurve>& curves, DataOutput& out);
// The manifest form (README.md): one curve asset.
GameDataSeqCurve GameData_ReadCurve(json_object* object, const std::string& key);
// The manifest form (README.md): one sequence.
GameDataSequence GameData_ReadSequence(json_object* object, const std::string& key);
