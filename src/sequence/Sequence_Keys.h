// The keys of sequence keyframes: one class per kind of channel data (the
// sprite a graphic track shows, the sound an audio track plays, a value,
// a colour, a text...), each a collector object of kind 16 that a
// keyframe's channel map refers to under its channel number.
//
// Ownership: a key owns its texts; it names assets, curves and sequences
// by index and keeps an embedded curve alive through its marking, never
// owning it. One key object may sit in the maps of several keyframes.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequence/Sequence_Object.h"

class CAnimCurve;

// Key type numbers: the track type of the key's track; 15 and 16 are a
// sequence's message and moment keys.
enum : int32_t { kSeqKeyMessageEvent = 15, kSeqKeyMoment = 16 };

class CTrackKeyBase : public CSequenceBaseClass {
public:
    explicit CTrackKeyBase(int32_t keyType);
    // The asset the key names (sprite, sequence, object, particle system,
    // or a sprite-frames key's image), -1 for kinds that name none.
    virtual int32_t Asset() const { return -1; }

    const int32_t keyType;
    int32_t channel = -1;
};

class CGraphicTrackKey final : public CTrackKeyBase {
public:
    CGraphicTrackKey();
    int32_t Asset() const override { return spriteIndex; }
    int32_t spriteIndex = -1;
};

class CAudioTrackKey final : public CTrackKeyBase {
public:
    CAudioTrackKey();
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;  // 0 loops while the key is active
};

// Real and colour keys: a plain value, or a curve named by its index in
// the curve table or embedded in the key. Marking keeps both curves alive
// whatever hasEmbeddedCurve says.
class CCurveTrackKey : public CTrackKeyBase {
public:
    using CTrackKeyBase::CTrackKeyBase;
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    // Storing a plain value or colour drops the curve.
    void ClearCurve();
    // The table's curve at curveIndex, or none.
    CAnimCurve* TableCurve() const;

    int32_t hasEmbeddedCurve = 0;
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;
};

class CRealTrackKey final : public CCurveTrackKey {
public:
    CRealTrackKey();
    float value = 0;
};

class CColorTrackKey final : public CCurveTrackKey {
public:
    CColorTrackKey();
    uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte, then blue, green, red
};

class CBoolTrackKey final : public CTrackKeyBase {
public:
    CBoolTrackKey();
    bool value = false;
};

class CStringTrackKey final : public CTrackKeyBase {
public:
    CStringTrackKey();
    std::string value;
};

class CSequenceTrackKey final : public CTrackKeyBase {
public:
    CSequenceTrackKey();
    int32_t Asset() const override { return sequenceIndex; }
    // The sequence it names, through the sequence table.
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    int32_t sequenceIndex = -1;
};

class CSpriteFramesTrackKey final : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey();
    int32_t Asset() const override { return imageIndex; }
    int32_t imageIndex = 0;
};

class CInstanceTrackKey final : public CTrackKeyBase {
public:
    CInstanceTrackKey();
    int32_t Asset() const override { return objectIndex; }
    int32_t objectIndex = -1;
};

class CTextTrackKey final : public CTrackKeyBase {
public:
    CTextTrackKey();
    std::string text;
    bool wrap = false;
    int32_t alignment = 0;  // bits 0-7 horizontal, bits 8-15 vertical
    int32_t fontIndex = -1;
};

class CParticleTrackKey final : public CTrackKeyBase {
public:
    CParticleTrackKey();
    int32_t Asset() const override { return particleSystemIndex; }
    int32_t particleSystemIndex = -1;
};

class CMessageEventKey final : public CTrackKeyBase {
public:
    CMessageEventKey();
    // Each message, or none where the file gave no text (an empty text is
    // a message of its own; an absent one reads as empty).
    std::vector<std::optional<std::string>> events;
};

// A moment's script, by name until the game is prepared; then the member
// "event" holds its method value (or -1).
class CMomentEventKey final : public CTrackKeyBase {
public:
    CMomentEventKey();
    std::string eventName;
};

// A new key of a type number (track types with keys, 15, 16); none for
// another number.
CTrackKeyBase* SequenceKey_New(int32_t keyType);
