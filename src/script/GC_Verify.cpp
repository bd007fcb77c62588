// The heap verifier (see GC_Verify.h for what it checks).
#include "script/GC_Verify.h"

#include <cstdarg>
#include <cstdio>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/GC_State.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"

namespace {

// Calls f(referent, what, weak) for every object `object` refers to that
// the verifier knows of (the referent may be null).
template <class F>
void ForEachReference(const VXObjectBase* object, F&& f)
{
    auto value = [&f](const RValue* v, const char* what) {
        const uint32_t k = v->Kind();
        if (k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) f(v->obj, what, false);
    };
    f(object->prototype, "prototype", false);
    f(object->enclosingLocals, "enclosing locals", false);
    if (object->members) {
        for (auto& e : *object->members) value(e.value, "member");
    }
    if (object->slots) {
        for (uint32_t i = 0; i < object->slotCount; ++i) value(&object->slots[i], "slot");
    }
    for (uint32_t i = 0; i < object->weakRefCount; ++i) f(object->weakRefs[i], "weak list", false);
    if (auto* array = dynamic_cast<const RefDynamicArrayOfRValue*>(object)) {
        for (int32_t i = 0; i < array->length; ++i) value(&array->items[i], "element");
    } else if (auto* method = dynamic_cast<const CScriptRef*>(object)) {
        value(&method->boundSelf, "bound self");
        f(method->staticStruct, "static struct", false);
        f(method->capturedScope, "captured scope", false);
    } else if (auto* weak = dynamic_cast<const CWeakRef*>(object)) {
        f(weak->target, "target", true);
    } else if (auto* container = dynamic_cast<const GCObjectContainer*>(object)) {
        for (auto& e : container->objects) f(e.value, "kept object", false);
    }
}

// True when ForEachReference sees everything the object's class marks.
bool Traceable(const VXObjectBase* object)
{
    const std::type_info& type = typeid(*object);
    return type == typeid(VXObjectBase) || type == typeid(RefDynamicArrayOfRValue) || type == typeid(CScriptRef) ||
           type == typeid(CWeakRef) || type == typeid(GCObjectContainer);
}

std::unordered_set<const VXObjectBase*> TableObjects()
{
    const GCObjectTable& table = GCObjectTable_Get();
    std::unordered_set<const VXObjectBase*> objects;
    objects.reserve(size_t(table.count));
    for (int32_t i = 0; i < table.capacity; ++i) {
        if (table.entries[i]) objects.insert(table.entries[i]);
    }
    return objects;
}

// The objects reached from the collector's roots (the global object, the
// container, the root stack and the root list) and from every registered
// object older than `generation`, through strong references.
std::unordered_set<const VXObjectBase*> Reached(const std::unordered_set<const VXObjectBase*>& live, int generation)
{
    const GCCollectorState& s = GC_State();
    std::unordered_set<const VXObjectBase*> reached;
    std::vector<const VXObjectBase*> work;
    auto reach = [&](const VXObjectBase* object) {
        if (object && live.count(object) && reached.insert(object).second) work.push_back(object);
    };
    reach(Variable_GlobalObject());
    reach(GCContainer_Get());
    for (const VXObjectBase* object : s.rootStack) reach(object);
    for (const VXObjectBase* object : s.rootList) reach(object);
    for (const VXObjectBase* object : live) {
        if (object->generation > generation) reach(object);
    }
    while (!work.empty()) {
        const VXObjectBase* object = work.back();
        work.pop_back();
        ForEachReference(object, [&](const VXObjectBase* referent, const char*, bool weak) {
            if (!weak) reach(referent);
        });
    }
    return reached;
}

class Verifier {
public:
    Verifier() : m_live(TableObjects()) {}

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

    void CheckObject(const VXObjectBase* object)
    {
        ForEachReference(object, [&](const VXObjectBase* referent, const char* what, bool weak) {
            ExpectFrom(object, referent, what, weak);
        });
        CheckRecorded(object);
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

void Note(const GCVerifyResult& found)
{
    GCVerifyResult& seen = Seen();
    if (found.problems > 0 && seen.problems == 0) seen.first = found.first;
    seen.problems += found.problems;
}

// Objects no root reached when a pass began: their generation then, the
// pass that made them (a freed object's memory may come back as another),
// the latest pass that began with them so, and how many passes that should
// have freed them left them alive.
struct DeadObject {
    int generation = 0;
    uint32_t creationPass = 0;
    uint32_t seenAtPass = 0;
    int passes = 0;
};
std::unordered_map<const VXObjectBase*, DeadObject>& DeadObjects()
{
    static std::unordered_map<const VXObjectBase*, DeadObject> dead;
    return dead;
}

// The registered objects into *live, true when the verifier can trace all
// of them. Objects of a class whose references it does not know could keep
// others alive unseen: no judgement then, and the dead objects noted so far
// are forgotten.
bool TraceableTable(std::unordered_set<const VXObjectBase*>* live)
{
    *live = TableObjects();
    for (const VXObjectBase* object : *live) {
        if (!Traceable(object)) {
            DeadObjects().clear();
            return false;
        }
    }
    return true;
}

}  // namespace

GCVerifyResult GC_VerifyHeap()
{
    Verifier verifier;
    verifier.CheckTable();
    verifier.CheckCollector();
    return verifier.Result();
}

void GC_SetVerifyEachCall(bool on)
{
    GC_State().verifyEachCall = on;
    DeadObjects().clear();
}

GCVerifyResult GC_VerifyProblemsSeen() { return Seen(); }

void GC_ClearVerifyProblems()
{
    Seen() = GCVerifyResult{};
    DeadObjects().clear();
}

void GC_VerifyAfterCall() { Note(GC_VerifyHeap()); }

void GC_VerifyPassStart()
{
    auto& dead = DeadObjects();
    std::unordered_set<const VXObjectBase*> live;
    if (!TraceableTable(&live)) return;
    const uint32_t pass = GC_State().pass;
    const std::unordered_set<const VXObjectBase*> reached = Reached(live, kGCGenerations);
    std::unordered_map<const VXObjectBase*, DeadObject> now;
    for (const VXObjectBase* object : live) {
        if (reached.count(object)) continue;
        DeadObject record{object->generation, object->creationPass, pass, 0};
        const auto before = dead.find(object);
        if (before != dead.end() && before->second.creationPass == object->creationPass) {
            record.passes = before->second.passes;
        }
        now.emplace(object, record);
    }
    dead.swap(now);
}

void GC_VerifyAfterPass(int generation)
{
    auto& dead = DeadObjects();
    std::unordered_set<const VXObjectBase*> live;
    if (dead.empty() || !TraceableTable(&live)) return;
    // A pass of generation g frees what no root reached when it began, of
    // generation g or younger, unless an object older than g (which it
    // takes as a root) holds it: garbage a dead old object holds waits for
    // a pass of that object's generation. A dispose hook keeps its object
    // for one pass more.
    const uint32_t pass = GC_State().pass;
    const std::unordered_set<const VXObjectBase*> fromOlder = Reached(live, generation);
    GCVerifyResult found;
    for (auto it = dead.begin(); it != dead.end();) {
        const VXObjectBase* object = it->first;
        DeadObject& record = it->second;
        if (!live.count(object) || object->creationPass != record.creationPass) {
            it = dead.erase(it);
            continue;
        }
        ++it;
        if (record.seenAtPass != pass || record.generation > generation || fromOlder.count(object)) continue;
        if (++record.passes >= 2 && found.problems++ == 0) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "object at index %d (kind %d, generation %d), which no root reaches, outlived two passes "
                          "of its generation",
                          object->tableIndex, object->kind, object->generation);
            found.first = text;
        }
    }
    Note(found);
}
