// Key constructors and marking (see Sequence_Keys.h); their script members
// are Sequence_Properties.cpp's.
#include "sequence/Sequence_Keys.h"

#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Properties.h"

// Builds the key objects that keyframes hold and keeps alive what they name by index.
// SequenceKey_New turns a key type number into the matching class; each constructor there passes
// its own number down to CTrackKeyBase and then has its script members set up. Curve and sequence
// keys extend the marking, because a table index alone keeps nothing alive.
CTrackKeyBase::CTrackKeyBase(int32_t type) : keyType(type)
{
    kind = kObjectKindTrackKey;
    className = "SequenceKeyframeData";
}

bool CCurveTrackKey::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    // A false result from the base ends the call, so the curves are marked only in a pass where
    // the base marking went ahead.
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    if (CAnimCurve* c = TableCurve()) c->Mark(force);
    if (embeddedCurve) embeddedCurve->Mark(force);
    return true;
}

void CCurveTrackKey::ClearCurve()
{
    // All three fields go together: a pointer left in embeddedCurve would still be marked and keep
    // a curve alive that the key no longer uses.
    curveIndex = -1;
    hasEmbeddedCurve = 0;
    embeddedCurve = nullptr;
}

CAnimCurve* CCurveTrackKey::TableCurve() const { return CAnimCurveManager::Curve(curveIndex); }

bool CSequenceTrackKey::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // The index is looked up at each marking, so the sequence kept alive is the one the table
    // gives now; an index without a sequence adds nothing.
    if (CSequence* s = Sequence_Get(sequenceIndex)) s->Mark(force);
    return true;
}

// The setup runs in the constructor body, after the base and the field initialisers, so it meets a
// key with its type number set and its fields at their defaults.
CGraphicTrackKey::CGraphicTrackKey() : CTrackKeyBase(kSeqTrackGraphic) { SequenceKey_SetupProperties(this); }
CAudioTrackKey::CAudioTrackKey() : CTrackKeyBase(kSeqTrackAudio) { SequenceKey_SetupProperties(this); }
CRealTrackKey::CRealTrackKey() : CCurveTrackKey(kSeqTrackReal) { SequenceKey_SetupProperties(this); }
CColorTrackKey::CColorTrackKey() : CCurveTrackKey(kSeqTrackColour) { SequenceKey_SetupProperties(this); }
CBoolTrackKey::CBoolTrackKey() : CTrackKeyBase(kSeqTrackBool) { SequenceKey_SetupProperties(this); }
CStringTrackKey::CStringTrackKey() : CTrackKeyBase(kSeqTrackString) { SequenceKey_SetupProperties(this); }
CSequenceTrackKey::CSequenceTrackKey() : CTrackKeyBase(kSeqTrackSequence) { SequenceKey_SetupProperties(this); }
CSpriteFramesTrackKey::CSpriteFramesTrackKey() : CTrackKeyBase(kSeqTrackSpriteFrames)
{
    SequenceKey_SetupProperties(this);
}
CInstanceTrackKey::CInstanceTrackKey() : CTrackKeyBase(kSeqTrackInstance) { SequenceKey_SetupProperties(this); }
CTextTrackKey::CTextTrackKey() : CTrackKeyBase(kSeqTrackText) { SequenceKey_SetupProperties(this); }
CParticleTrackKey::CParticleTrackKey() : CTrackKeyBase(kSeqTrackParticle) { SequenceKey_SetupProperties(this); }
CMessageEventKey::CMessageEventKey() : CTrackKeyBase(kSeqKeyMessageEvent) { SequenceKey_SetupProperties(this); }
CMomentEventKey::CMomentEventKey() : CTrackKeyBase(kSeqKeyMoment)
{
    SequenceKey_SetupProperties(this);
    AddReal("event", -1, 0);
}

CTrackKeyBase* SequenceKey_New(int32_t keyType)
{
    // Track kinds without a key class, such as kSeqTrackGroup, end in the default and give null.
    switch (keyType) {
    case kSeqTrackGraphic: return new CGraphicTrackKey();
    case kSeqTrackAudio: return new CAudioTrackKey();
    case kSeqTrackReal: return new CRealTrackKey();
    case kSeqTrackColour: return new CColorTrackKey();
    case kSeqTrackBool: return new CBoolTrackKey();
    case kSeqTrackString: return new CStringTrackKey();
    case kSeqTrackSequence: return new CSequenceTrackKey();
    case kSeqTrackSpriteFrames: return new CSpriteFramesTrackKey();
    case kSeqTrackInstance: return new CInstanceTrackKey();
    case kSeqTrackText: return new CTextTrackKey();
    case kSeqTrackParticle: return new CParticleTrackKey();
    case kSeqKeyMessageEvent: return new CMessageEventKey();
    case kSeqKeyMoment: return new CMomentEventKey();
    default: return nullptr;
    }
}
