// The rollback state differ: a debugging aid for determinism. After a sync
// test finds that a frame simulated again gives another checksum, the two
// states are rebuilt into fresh instances outside the room, compared field
// by field and variable by variable, and every difference is printed; the
// first state is "base"/"orig", the second "rollback", and values are
// always printed first state first.
//
// The walk over values and what they reach shares one visited set of value
// slots across the whole run: each slot is compared once, cycles end, and a
// slot seen on one side only shows that the two states share objects
// differently. Member maps are walked in step, by slot order, not by key.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>

class tagIConsole;
class VXObjectBase;
class RefDynamicArrayOfRValue;
struct RValue;

struct RollbackDiffContext {
    std::unordered_set<const RValue*> visited;
    tagIConsole* console = nullptr;  // the debug console when null
};

// Prints the report of the differences between two states.
void RollbackState_Diff(RollbackDiffContext* context, const uint8_t* first, int32_t firstLength,
                        const uint8_t* second, int32_t secondLength);

// The walk, entered once per instance pair through DiffVarMaps with the
// label "varMap". position: the instance's place in the rebuilt lists;
// name: its object's name (the first state's).
void RollbackState_DiffValues(RollbackDiffContext* context, int32_t position, const char* name,
                              const std::string& label, const RValue* first, const RValue* second);
// Two objects' members (slot array, then member map), paired in walk order.
void RollbackState_DiffVarMaps(RollbackDiffContext* context, int32_t position, const char* name,
                               const std::string& label, const VXObjectBase* first, const VXObjectBase* second);
