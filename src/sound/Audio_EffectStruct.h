// Effect structs: the script objects game code holds for an effect (one
// class per effect type, object kind 27). A struct stores its clamped
// parameters and makes one processor per bus slot it is put into; a
// parameter written on the struct reaches every processor it made.
//
// Ownership: the struct's list and the slot share each processor; the
// EQ's band processors are held by the band structs' lists and linked
// weakly by the EQ processor. Lists change on the main thread under the
// audio lock (slot changes) or at the struct's destruction, which may run
// on the collector's thread: there the audio lock is held only while the
// bus slots are emptied, and the processors are released after it.
#pragma once
#include <memory>
#include <vector>

#include "script/VXObjectBase.h"
#include "sound/Audio_Effect.h"

class AudioEffectStruct : public VXObjectBase {
public:
    // Builds a struct of types 0 to 9, reading initial parameters from init
    // (may be null).
    AudioEffectStruct(int32_t type, VXObjectBase* init);
    ~AudioEffectStruct() override;

    void Destroy(bool keepMap) override;
    void DestroyOnGCThread(bool keepMap, GCDeferList* defer) override;

    virtual std::shared_ptr<AudioEffect> CreateProcessor();
    // Drops the first list entry that is this processor.
    virtual void RemoveProcessor(const std::shared_ptr<AudioEffect>& processor);
    // Clamps (the frequency rule for the filters), floors integer entries,
    // stores and forwards.
    virtual void SetParameter(int index, float value);
    void ForwardParameter(int index, float value);
    float GetParameter(int index) const;
    int32_t Type() const { return m_type; }
    int ParameterCount() const { return int(m_params.size()); }
    size_t ProcessorCount() const { return m_processors.size(); }

protected:
    struct EQTag {};
    AudioEffectStruct(int32_t type, VXObjectBase* init, EQTag);

    int32_t m_type;
    std::vector<float> m_params;
    std::vector<std::shared_ptr<AudioEffect>> m_processors;
};

class EQEffectStruct final : public AudioEffectStruct {
public:
    explicit EQEffectStruct(VXObjectBase* init);
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    std::shared_ptr<AudioEffect> CreateProcessor() override;
    void RemoveProcessor(const std::shared_ptr<AudioEffect>& processor) override;
    AudioEffectStruct* Band(int i) const { return m_bands[i]; }

private:
    AudioEffectStruct* m_bands[8] = {};
};

// A struct of type 0 to 10 (null for any other type); init is read only
// when it is a plain struct.
AudioEffectStruct* AudioEffectStruct_CreateByType(int32_t type, VXObjectBase* init);
// The effect struct of a script value, else none.
AudioEffectStruct* AudioEffectStruct_FromValue(const RValue* value);
