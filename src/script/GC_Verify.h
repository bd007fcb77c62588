// The heap verifier: a debug check that every reference the collector can
// see leads to a live object. Tests switch it on to catch a collector (or a
// caller) that frees an object something still refers to, and, at the
// start and end of passes, one that leaves garbage behind.
//
// It walks every registered object and looks at what it refers to: the
// prototype, member and slot values of kinds 2, 6 and 11, the weak
// references, array elements, a method's bound self and static struct, the
// container's objects and a weak reference's target; and at what the
// collector holds: remembered sets, the marking queue, the root stack, the
// global object and the container. A reference is good when it points at an
// object registered in the object table; the pointer itself is never
// followed, so a freed object is reported, not read. It also checks that
// every object sits at its own table index, inside its generation's range,
// that no remembered set is older than an object it holds, and, between
// passes, that every reference to a younger object is recorded: its holder
// is in the remembered set of each generation from the younger object's up
// to its own, or, for an array element, the element's card says so.
// Garbage that a sweep under way has not reached yet is not checked: it may
// refer to garbage already freed.
// Classes of other subsystems are checked through their base members.
//
// Main thread only; it costs a walk of the whole heap.
#pragma once
#include <cstdint>
#include <string>

struct GCVerifyResult {
    int32_t problems = 0;
    std::string first;  // the first problem found, for the test's message
};

GCVerifyResult GC_VerifyHeap();

// Verify at the end of every collection call, adding what is found to the
// running total.
void GC_SetVerifyEachCall(bool on);
// The running total since it was last cleared.
GCVerifyResult GC_VerifyProblemsSeen();
void GC_ClearVerifyProblems();
// The collector's hook at the end of a call.
void GC_VerifyAfterCall();
// The collector's hooks at the start of every pass and the end of every
// finished pass (of the generation given) while verifying each call: the
// start notes the objects no root reaches, the end reports one that a pass
// of its generation should have freed and that is still there after the
// second such pass (the first may keep it for its dispose hook). Neither
// judges while the table holds an object of a class whose references the
// verifier does not know.
void GC_VerifyPassStart();
void GC_VerifyAfterPass(int generation);
