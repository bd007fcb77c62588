// The heap verifier (see GC_Verify.h for what it checks).
#include "script/GC_Verify.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "script/GC_State.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"

namespace {

class Verifier {
public:
    Verifier()
    {
        const GCObjectTable& table = GCObjectTable_Get();
        m_live.reserve(size_t(table.count));
        for (int32_t i = 0; i < table.capacity; ++i) {
            if (table.entries[i]) m_live.insert(table.entries[i]);
        }
    }

    void CheckTable()
    {
        const GCObjectTable& table = GCObjectTable_Get();
        const GCCollectorState& s = GC_State();
        for (int32_t i = 0; i < table.capacity; ++i) {
            const VXObjectBase* object = table.entries[i];
            if (!object) continue;
            if (object->tableIndex != i) Problem("object at index %d has table index %d", i, object->tableIndex);
            if (object->generation < 0 || object->generation >= kGCGenerations) {
                Problem("object at index %d has generation %d", i, object->generation);
                continue;
            }
            const GCGeneration& g = s.generations[object->generation];
            if (i < g.lowIndex || i > g.highIndex) {
                Problem("object at index %d lies outside generation %d's range [%d, %d]", i, object->generation,
                        g.lowIndex, g.highIndex);
            }
            // Garbage the sweep under way has not reached yet may refer to
            // garbage it has freed; nothing reads it any more.
            if (!GC_IsDoomed(object)) CheckObject(object);
        }
    }

    void CheckCollector()
    {
        const GCCollectorState& s = GC_State();
        for (int g = 0; g < kGCGenerations; ++g) {
            for (auto& e : s.generations[g].remembered) {
                Expect(e.key, "remembered set", g);
                // Forgetting an object looks in the sets up to its own
                // generation (as the sweep under way will make it) only.
                if (m_live.count(e.key) && GCSweep_EffectiveGeneration(s, e.key) < g) {
                    Problem("remembered set %d holds an object of generation %d", g, e.key->generation);
                }
            }
        }
        // Sets being walked or merged: a cleared entry is one that went.
        auto checkFrozen = [&](const GCFrozenSet& frozen) {
            for (auto& e : frozen.set) {
                if (e.value) Expect(e.value, "frozen remembered set", frozen.target);
            }
        };
        if (s.rootSetFrozen) checkFrozen(s.rootSet);
        for (const GCFrozenSet& frozen : s.merges) checkFrozen(frozen);
        for (const RefDynamicArrayOfRValue* array : s.cardArrays) Expect(array, "carded arrays", 0);
        for (size_t i = s.queuePosition; i < s.queue.size(); ++i) {
            if (s.queue[i].object) Expect(s.queue[i].object, "marking queue", int32_t(i));
        }
        for (size_t i = 0; i < s.rootStack.size(); ++i) {
            if (s.rootStack[i]) Expect(s.rootStack[i], "root stack", int32_t(i));
        }
        if (VXObjectBase* global = Variable_GlobalObject()) Expect(global, "global object", 0);
        if (VXObjectBase* container = GCContainer_Get()) Expect(container, "object container", 0);
    }

    GCVerifyResult Result() const { return m_result; }

private:
    void Problem(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_result.problems++ > 0) return;
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        m_result.first = text;
    }

    void Expect(const VXObjectBase* referent, const char* holder, int32_t where)
    {
        if (!m_live.count(referent)) {
            Problem("%s (%d) refers to %p, which is not a live object", holder, where,
                    static_cast<const void*>(referent));
        }
    }

    // A strong reference must lead to a live object, and one the sweep
    // under way keeps: its holder is kept, so a held object that marking
    // did not reach (a store the barrier did not see) would be freed under
    // it. A weak reference may lead to an object the sweep will free.
    void ExpectFrom(const VXObjectBase* from, const VXObjectBase* referent, const char* what, bool weak = false)
    {
        if (!referent) return;
        if (!m_live.count(referent)) {
            Problem("object at index %d (kind %d) refers to %p through its %s, which is not a live object",
                    from->tableIndex, from->kind, static_cast<const void*>(referent), what);
        } else if (!weak && GC_IsDoomed(referent)) {
            Problem("object at index %d (kind %d) refers to the object at index %d through its %s, which marking "
                    "did not reach and the sweep will free",
                    from->tableIndex, from->kind, referent->tableIndex, what);
        }
    }

    void ExpectValue(const VXObjectBase* from, const RValue* v, const char* what)
    {
        const uint32_t k = v->Kind();
        if (k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) ExpectFrom(from, v->obj, what);
    }

    void CheckObject(const VXObjectBase* object)
    {
        ExpectFrom(object, object->prototype, "prototype");
        ExpectFrom(object, object->enclosingLocals, "enclosing locals");
        if (object->members) {
            for (auto& e : *object->members) ExpectValue(object, e.value, "member");
        }
        if (object->slots) {
            for (uint32_t i = 0; i < object->slotCount; ++i) ExpectValue(object, &object->slots[i], "slot");
        }
        for (uint32_t i = 0; i < object->weakRefCount; ++i) ExpectFrom(object, object->weakRefs[i], "weak list");
        CheckRecorded(object);
        if (auto* array = dynamic_cast<const RefDynamicArrayOfRValue*>(object)) {
            for (int32_t i = 0; i < array->length; ++i) ExpectValue(object, &array->items[i], "element");
        } else if (auto* method = dynamic_cast<const CScriptRef*>(object)) {
            ExpectValue(object, &method->boundSelf, "bound self");
            ExpectFrom(object, method->staticStruct, "static struct");
            ExpectFrom(object, method->capturedScope, "captured scope");
        } else if (auto* weak = dynamic_cast<const CWeakRef*>(object)) {
            ExpectFrom(object, weak->target, "target", true);
        } else if (auto* container = dynamic_cast<const GCObjectContainer*>(object)) {
            for (auto& e : container->objects) ExpectFrom(object, e.value, "kept object");
        }
    }

    // Between passes, every reference from an object to a younger one is
    // recorded: the holder is in the remembered set of each generation from
    // the younger object's up to its own, or, for an array element, the
    // element's card is at most the younger object's generation. (The
    // container is traced by every pass and records nothing.)
    void CheckRecorded(const VXObjectBase* object)
    {
        const GCCollectorState& s = GC_State();
        if (s.marking || s.sweeping || object->generation <= 0 || object->kind == OBJECT_KIND_CONTAINER) return;
        auto* holder = const_cast<VXObjectBase*>(object);
        const auto* array = dynamic_cast<const RefDynamicArrayOfRValue*>(object);
        auto recorded = [&](const RValue& v, int32_t element, const char* what) {
            const uint32_t k = v.Kind();
            if (!(k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) || !v.obj || !m_live.count(v.obj)) {
                return true;
            }
            const int c = v.obj->generation;
            if (c < 0 || c >= object->generation) return true;
            const int32_t card = element >> kGCCardShift;
            if (element >= 0 && card < array->cardCount && array->cards[card] <= c) return true;
            for (int g = c; g < object->generation; ++g) {
                if (!s.generations[g].remembered.Find(holder)) {
                    Problem("object at index %d (kind %d, generation %d) holds an object of generation %d through its "
                            "%s %d, and remembered set %d does not record it",
                            object->tableIndex, object->kind, object->generation, c, what, element, g);
                    return false;
                }
            }
            return true;
        };
        if (object->members) {
            for (auto& e : *object->members) {
                if (!recorded(*e.value, -1, "member")) return;
            }
        }
        if (object->slots) {
            for (uint32_t i = 0; i < object->slotCount; ++i) {
                if (!recorded(object->slots[i], -1, "slot")) return;
            }
        }
        if (array) {
            for (int32_t i = 0; i < array->length; ++i) {
                if (!recorded(array->items[i], i, "element")) return;
            }
        }
    }

    std::unordered_set<const VXObjectBase*> m_live;
    GCVerifyResult m_result;
};

GCVerifyResult& Seen()
{
    static GCVerifyResult seen;
    return seen;
}

}  // namespace

GCVerifyResult GC_VerifyHeap()
{
    Verifier verifier;
    verifier.CheckTable();
    verifier.CheckCollector();
    return verifier.Result();
}

void GC_SetVerifyEachCall(bool on) { GC_State().verifyEachCall = on; }

GCVerifyResult GC_VerifyProblemsSeen() { return Seen(); }

void GC_ClearVerifyProblems() { Seen() = GCVerifyResult{}; }

void GC_VerifyAfterCall()
{
    const GCVerifyResult found = GC_VerifyHeap();
    GCVerifyResult& seen = Seen();
    if (found.problems > 0 && seen.problems == 0) seen.first = found.first;
    seen.problems += found.problems;
}
