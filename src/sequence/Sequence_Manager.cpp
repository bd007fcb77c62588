// The sequence player's least part (see Sequence_Manager.h).
#include "sequence/Sequence_Manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tracks.h"

namespace CSequenceManager {

int32_t CreateInstance(int32_t sequence, float headPosition, float speedScale)
{
    const CSequence* s = Sequence_Get(sequence);
    if (!s) return -1;
    auto instance = std::make_unique<CSequenceInstance>();
    instance->sequence = sequence;
    instance->headPosition = instance->previousHeadPosition =
        s->WrapHeadPosition(headPosition, &instance->headDirection);
    instance->speedScale = std::isfinite(speedScale) ? speedScale : 1.0f;
    CSequenceInstance* made = instance.get();
    const int32_t id = SequenceInstance_Add(std::move(instance));
    SequenceInstance_Evaluate(made, *s, true);
    return id;
}

void DestroyInstance(int32_t id) { SequenceInstance_Remove(id); }

CSequenceInstance* UpdateElement(int32_t instanceId, int64_t frame, double gameSpeed)
{
    CSequenceInstance* instance = SequenceInstance_Find(instanceId);
    const CSequence* s = instance ? Sequence_Get(instance->sequence) : nullptr;
    if (!s) return nullptr;
    if (instance->updatedFrame != frame) {
        instance->updatedFrame = frame;
        instance->previousHeadPosition = instance->headPosition;
        instance->headTurned = false;
        if (!instance->paused && !instance->finished) {
            double step = s->playbackSpeed;
            if (s->playbackSpeedType == kSeqSpeedFramesPerSecond) step = gameSpeed > 0 ? step / gameSpeed : 0.0;
            step *= double(instance->speedScale) * double(instance->headDirection);
            double head = double(instance->headPosition) + (std::isfinite(step) ? step : 0.0);
            head = std::clamp(head, -double(FLT_MAX), double(FLT_MAX));
            const float moved = float(head);
            instance->headPosition = s->WrapHeadPosition(moved, &instance->headDirection, &instance->finished);
            instance->headTurned = instance->finished || instance->headPosition != moved;
        }
    }
    SequenceInstance_Evaluate(instance, *s);
    return instance;
}

}  // namespace CSequenceManager
