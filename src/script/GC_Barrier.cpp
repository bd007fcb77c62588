// The collector's narrow interfaces used by the value model (see
// GC_Barrier.h): the collector state itself, the write barrier, the
// write-parent stack, counters, the sweep range, the remembered sets,
// forgetting objects, the marking queue entries and the defer list.
#include "script/GC_Barrier.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "script/GC_State.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"

int g_GCScanYoungest = -1;

GCCollectorState& GC_State()
{
    // Lives as long as the process, as the object table does: objects a
    // sweep has taken out of the table belong to it until they are
    // destroyed, and a process may end in the middle of a sweep.
    static GCCollectorState* state = [] {
        auto* made = new GCCollectorState();
        for (int g = 0; g < kGCGenerations; ++g) made->generations[g].index = g;
        // The heap goal may be set from the environment (a multiple of the
        // live data, 1.1 to 100).
        if (const char* text = std::getenv("RUNNER_GC_HEAP_GOAL")) {
            char* end = nullptr;
            const double goal = std::strtod(text, &end);
            if (end != text && *end == '\0' && goal >= 1.1 && goal <= 100.0) made->heapGoal = goal;
        }
        return made;
    }();
    return *state;
}

namespace {

int ClampGeneration(int32_t generation)
{
    return generation < 0 ? 0 : generation >= kGCGenerations ? kGCGenerations - 1 : generation;
}

bool IsMarked(const VXObjectBase* object, uint32_t pass) { return object->lastMarkPass >= pass; }

// During a pass, a child stored into a parent that marking has passed
// already (or will never trace: outside the sweep range, or older than the
// pass collects) would be missed; it is queued instead.
void QueueIfMissed(GCCollectorState& s, VXObjectBase* parent, VXObjectBase* child)
{
    if (!s.sweep.Holds(child->tableIndex) || IsMarked(child, s.pass)) return;
    if (child->generation > s.collectGeneration) return;
    if (IsMarked(parent, s.pass) || !s.sweep.Holds(parent->tableIndex) ||
        parent->generation > s.collectGeneration) {
        child->Mark(false);
    }
}

// Makes the array's cards reach `card`, the new ones clean. False when
// there is no memory for them.
bool GrowCards(RefDynamicArrayOfRValue* array, int32_t card)
{
    if (card < array->cardCount) return true;
    const int32_t wanted = std::max(card + 1, ((array->capacity - 1) >> kGCCardShift) + 1);
    void* grown = MemRealloc(array->cards, uint64_t(wanted));
    if (!grown) return false;
    array->cards = static_cast<uint8_t*>(grown);
    std::memset(array->cards + array->cardCount, kGCCardClean, size_t(wanted - array->cardCount));
    array->cardCount = wanted;
    return true;
}

void LowerCard(GCCollectorState& s, RefDynamicArrayOfRValue* array, int32_t card, int generation)
{
    if (array->cards[card] > generation) array->cards[card] = uint8_t(generation);
    if (!(array->flags & OBJECT_FLAG_CARDED)) {
        array->flags |= OBJECT_FLAG_CARDED;
        s.cardArrays.push_back(array);
    }
}

// Lowers the card of `slot` to the child's generation. False when the
// array takes no cards (too small, the slot outside its store, no memory):
// the caller remembers the array instead.
bool NoteCard(GCCollectorState& s, RefDynamicArrayOfRValue* array, const RValue* slot, int generation)
{
    if (array->capacity < kGCCardMinElements || slot < array->items || slot >= array->items + array->capacity) {
        return false;
    }
    const int32_t card = int32_t((slot - array->items) >> kGCCardShift);
    if (!GrowCards(array, card)) return false;
    LowerCard(s, array, card, generation);
    return true;
}

VXObjectBase* ElementObject(const RValue& v)
{
    return v.Kind() == VALUE_ARRAY ? static_cast<VXObjectBase*>(v.arr) : RValue_AsObject(&v);
}

// The parent is recorded, not the child: a pass scans what the parent holds
// when it runs, so a child the parent has let go since is not kept.
void Barrier(VXObjectBase* parent, VXObjectBase* child, const RValue* slot)
{
    GCCollectorState& s = GC_State();
    if (s.marking) QueueIfMissed(s, parent, child);
    const int parentGeneration = ClampGeneration(GCSweep_EffectiveGeneration(s, parent));
    const int childGeneration = ClampGeneration(GCSweep_EffectiveGeneration(s, child));
    if (parentGeneration <= childGeneration) return;
    if (slot && parent->kind == OBJECT_KIND_ARRAY &&
        NoteCard(s, static_cast<RefDynamicArrayOfRValue*>(parent), slot, childGeneration)) {
        return;
    }
    for (int g = childGeneration; g < parentGeneration; ++g) s.generations[g].Remember(parent);
}

}  // namespace

void GC_WriteBarrier(VXObjectBase* parent, VXObjectBase* child)
{
    if (parent && child) Barrier(parent, child, nullptr);
}

void GC_WriteBarrierSlot(VXObjectBase* parent, VXObjectBase* child, const RValue* slot)
{
    if (parent && child) Barrier(parent, child, slot);
}

void GC_WriteBarrierShifted(RefDynamicArrayOfRValue* array, int32_t from, int32_t to, int32_t shift)
{
    if (!array) return;
    GCCollectorState& s = GC_State();
    from = std::max(from, 0);
    to = std::min(to, array->length);
    if (from >= to) return;
    // A child moved from a slice that marking has not reached into one it
    // has passed would be missed.
    if (s.marking) {
        for (int32_t i = from; i < to; ++i) {
            if (VXObjectBase* child = ElementObject(array->items[i])) QueueIfMissed(s, array, child);
        }
    }
    // Each element was recorded where it came from, by its card or by the
    // array in the remembered sets (which stays). A card takes the youngest
    // of the cards its elements came from, taken before any of those is
    // changed: cards are walked away from the side the elements came from.
    const int32_t sourceCards = array->cardCount;
    if (sourceCards == 0 || shift == 0) return;
    const int32_t first = from >> kGCCardShift;
    const int32_t last = (to - 1) >> kGCCardShift;
    const int32_t step = shift > 0 ? 1 : -1;
    for (int32_t card = shift > 0 ? first : last; card >= first && card <= last; card += step) {
        const int32_t low = std::max(from, card << kGCCardShift);
        const int32_t high = std::min(to, (card + 1) << kGCCardShift) - 1;
        const int32_t sourceLow = std::max(low + shift, 0) >> kGCCardShift;
        const int32_t sourceHigh = std::min((high + shift) >> kGCCardShift, sourceCards - 1);
        uint8_t youngest = kGCCardClean;
        for (int32_t c = sourceLow; c <= sourceHigh; ++c) youngest = std::min(youngest, array->cards[c]);
        if (youngest == kGCCardClean) continue;
        if (!GrowCards(array, card)) {
            // No memory for the card: the elements go through the barrier
            // one by one, which remembers the array instead.
            for (int32_t i = low; i <= high; ++i) {
                if (VXObjectBase* child = ElementObject(array->items[i])) Barrier(array, child, &array->items[i]);
            }
            continue;
        }
        LowerCard(s, array, card, youngest);
    }
}

void GC_WriteBarrierTracedRoot(VXObjectBase* parent, VXObjectBase* child)
{
    GCCollectorState& s = GC_State();
    if (parent && child && s.marking) QueueIfMissed(s, parent, child);
}

// --- The write-parent stack.

constinit int g_gcRootStackDepth = 0;

void GCRootStack_Push(VXObjectBase* object)
{
    std::vector<VXObjectBase*>& stack = GC_State().rootStack;
    stack.push_back(object);
    g_gcRootStackDepth = int(stack.size());
}

void GCRootStack_Pop(int count)
{
    std::vector<VXObjectBase*>& stack = GC_State().rootStack;
    if (count <= 0) return;
    if (size_t(count) >= stack.size()) stack.clear();
    else stack.resize(stack.size() - size_t(count));
    g_gcRootStackDepth = int(stack.size());
}

void GCRootStack_PopOne() { GCRootStack_Pop(1); }

VXObjectBase* GCRootStack_Top()
{
    const std::vector<VXObjectBase*>& stack = GC_State().rootStack;
    return stack.empty() ? nullptr : stack.back();
}

VXObjectBase* GCRootStack_At(int index)
{
    const std::vector<VXObjectBase*>& stack = GC_State().rootStack;
    return (index >= 0 && size_t(index) < stack.size()) ? stack[size_t(index)] : nullptr;
}

// --- Counters and ranges.

uint32_t GC_CurrentPass() { return GC_State().pass; }
int GC_GetAllocGeneration() { return GC_State().allocGeneration; }
void GC_SetAllocGeneration(int generation)
{
    if (generation >= 0 && generation < kGCGenerations) GC_State().allocGeneration = generation;
}

GCSweepRange GC_GetSweepRange() { return GC_State().sweep; }
void GC_SetSweepRange(int32_t start, int32_t end)
{
    GC_State().sweep.start = start;
    GC_State().sweep.end = end < start ? start : end;
}

// --- Generations and remembered sets.

GCGeneration* GC_Generation(int index)
{
    if (index < 0 || index >= kGCGenerations) return nullptr;
    return &GC_State().generations[index];
}

void GCGeneration::Remember(VXObjectBase* object)
{
    object->flags |= OBJECT_FLAG_REMEMBERED;
    remembered.Insert(object, object);
}

void GCGeneration::ForgetObject(VXObjectBase* object) { remembered.Remove(object); }

namespace {

// A frozen set keeps its entries in place: the object's value is cleared.
void ForgetFrozen(GCFrozenSet& frozen, VXObjectBase* object)
{
    if (auto* e = frozen.set.Find(object); e && e->value) {
        e->value = nullptr;
        frozen.gone.push_back(object);
    }
}

}  // namespace

void GC_ForgetRemembered(VXObjectBase* object)
{
    if (!(object->flags & OBJECT_FLAG_REMEMBERED)) return;
    GCCollectorState& s = GC_State();
    // An object is only ever in the sets of its own generation and younger
    // ones, but while sets are being aged or merged that may be one more.
    const int generation = ClampGeneration(object->generation + 1);
    for (int g = 0; g <= generation; ++g) s.generations[g].ForgetObject(object);
    if (s.rootSetFrozen) ForgetFrozen(s.rootSet, object);
    for (GCFrozenSet& frozen : s.merges) ForgetFrozen(frozen, object);
    object->flags &= ~uint32_t(OBJECT_FLAG_REMEMBERED);
}

namespace {

// What forgetting an object at `index` clears besides its sets and queue
// entries. A set bit with no object behind it would make the sweep think
// it had seen every object before it had.
void ForgetPlace(GCCollectorState& s, VXObjectBase* object, int32_t index, bool rootStack)
{
    if (index >= 0 && size_t(index >> 5) < s.markBits.size()) s.markBits[size_t(index >> 5)] &= ~(1u << (index & 31));
    if (index >= 0 && size_t(index) < s.indexGeneration.size()) s.indexGeneration[size_t(index)] = kGCNoGeneration;
    if (rootStack) std::replace(s.rootStack.begin(), s.rootStack.end(), object, static_cast<VXObjectBase*>(nullptr));
    std::replace(s.rootList.begin(), s.rootList.end(), object, static_cast<VXObjectBase*>(nullptr));
}

}  // namespace

void GC_ForgetObject(VXObjectBase* object)
{
    if (!object) return;
    GCCollectorState& s = GC_State();
    GC_ForgetRemembered(object);
    if (object->flags & (OBJECT_FLAG_QUEUED | OBJECT_FLAG_CARDS_QUEUED)) {
        for (size_t i = s.queuePosition; i < s.queue.size(); ++i) {
            if (s.queue[i].object == object) s.queue[i].object = nullptr;
        }
        object->flags &= ~uint32_t(OBJECT_FLAG_QUEUED | OBJECT_FLAG_CARDS_QUEUED);
    }
    if (object->flags & OBJECT_FLAG_CARDED) {
        auto& list = s.cardArrays;
        list.erase(std::remove(list.begin(), list.end(), object), list.end());
        object->flags &= ~uint32_t(OBJECT_FLAG_CARDED);
    }
    ForgetPlace(s, object, object->tableIndex, !(object->flags & OBJECT_FLAG_OFF_ROOT_STACK));
}

void GC_ForgetUnread(VXObjectBase* object, int32_t index)
{
    if (object) ForgetPlace(GC_State(), object, index, true);
}

// --- Marking entry points.

bool GC_PassUnderWay() { return GC_State().marking || GC_State().sweeping; }
bool GC_Marking() { return GC_State().marking; }

bool GC_IsDoomed(const VXObjectBase* object)
{
    const GCCollectorState& s = GC_State();
    if (!s.sweeping || !object) return false;
    const int32_t index = object->tableIndex;
    return index >= s.sweepCursor && index >= s.passStart && index < s.passEnd &&
           object->generation <= s.collectGeneration && !GCMark_IsMarkedIndex(index);
}

void GC_NoteNewObject(VXObjectBase* object)
{
    GCCollectorState& s = GC_State();
    const int g = ClampGeneration(object->generation);
    ++s.allocatedObjects;
    s.generations[g].WidenRange(object->tableIndex);
    GC_SetIndexGeneration(s, object->tableIndex, g);
    if (s.sweeping && g <= s.collectGeneration) {
        if (object->tableIndex < s.newLow[g]) s.newLow[g] = object->tableIndex;
        if (object->tableIndex > s.newHigh[g]) s.newHigh[g] = object->tableIndex;
    }
}

int32_t GC_TakeCompactedIndex()
{
    GCCollectorState& s = GC_State();
    if (!s.sliding || s.sweepNext >= s.sweep.end) return -1;
    return s.sweepNext++;
}

void GC_QueueObject(VXObjectBase* object, bool force) { GC_State().queue.push_back({object, 0, force, false}); }

void GC_MarkValue(const RValue* value, VXObjectBase*)
{
    const uint32_t k = value->Kind();
    if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value->obj) value->obj->Mark(false);
}

int GC_MarkGenerationLimit() { return GC_State().markGenerationLimit; }

void GC_CountMarked() { ++GC_State().markedCount; }

// --- The defer list.

bool GCDeferList_MainThreadOnly(const RValue* value)
{
    const uint32_t k = value->Kind();
    return k == VALUE_ARRAY || (k == VALUE_PTR && (value->flags & VALUE_FLAG_OWNS_PTR));
}

bool GCDeferList_MustDefer(const RValue* value)
{
    return value->Kind() == VALUE_STRING || GCDeferList_MainThreadOnly(value);
}

void GCDeferList_Complete(GCDeferList* list)
{
    for (size_t i = list->decref.size(); i-- > 0;) {
        const GCDeferList::Entry& e = list->decref[i];
        RValue* v = e.value;
        switch (v->Kind()) {
        case VALUE_STRING:
        case VALUE_PTR:
            RValue_ReleaseRefs(v);
            break;
        case VALUE_ARRAY:
            // The array's lifetime is the collector's: only the count. It is
            // alive here: arrays freed with this batch are deleted below.
            if (v->arr) v->arr->DecRef();
            break;
        default:
            DebugConsole.Output("Invalid rval found in decref list\n");
            break;
        }
        RValue_SetUnset(v);
        if (e.recycleCell) GCValueCell_Free(v);
    }
    list->decref.clear();
    GCValueCell_FreeBatch(list->cellBatch.data(), list->cellBatch.size());
    list->cellBatch.clear();
    for (void* block : list->deferredBlocks) MemoryManager::Free(block);
    list->deferredBlocks.clear();
    for (size_t i = list->deferredArrays.size(); i-- > 0;) {
        if (list->deferredArrays[i]) delete list->deferredArrays[i];
        else DebugConsole.Output("NULL array found in free list\n");
    }
    list->deferredArrays.clear();
}
