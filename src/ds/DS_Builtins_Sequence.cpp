// The ds_stack_*, ds_queue_* and ds_priority_* builtins (main thread, no
// lock). Pop and dequeue move the value into the result (no count changes);
// top, head, tail and the finds copy it.
#include "ds/DS_Builtins.h"
#include "ds/DS_Builtins_Common.h"
#include "ds/DS_Sequence.h"

namespace {

// Gives scripts their stack, queue and priority containers, each held in a per-type table and
// named by a numeric index. A builtin turns its first argument into a container through the table,
// calls one container method and puts the answer in result; when the lookup yields null it stops
// there and leaves result as it was. Operations that are the same for the three types are
// templates that pick their table through TableOf, and the rest are written per type.
// DsSequence_RegisterBuiltins ties both sorts to their script names, the templates once per
// container type.
template <class T>
DsTable<T>& TableOf();
// The primary template has no body, so another container type needs its own specialization here
// before the shared templates below can link with it.
template <>
DsTable<CDS_Stack>& TableOf<CDS_Stack>() { return DsStack_Table(); }
template <>
DsTable<CDS_Queue>& TableOf<CDS_Queue>() { return DsQueue_Table(); }
template <>
DsTable<CDS_Priority>& TableOf<CDS_Priority>() { return DsPriority_Table(); }

// n is the position of the index among the arguments: 0 for nearly every builtin, 1 for the source
// of a copy.
template <class T>
T* Get(RValue* args, int n = 0) { return DsBuiltin_Get(TableOf<T>(), args, n); }

template <class T>
DS_BUILTIN(ds_create)
{
    // The table holds the new container from here on; the index it returns is the script's only
    // handle, and ds_destroy is what deletes the object.
    result.AssignReal(TableOf<T>().Add(new T));
}

template <class T>
DS_BUILTIN(ds_destroy)
{
    // The raw index is needed as well as the pointer, to empty the slot below, so this does not go
    // through Get.
    const int32_t index = VXGI32(args, 0);
    T* container = TableOf<T>().Get(index);
    if (!container) return DsBuiltin_NoStructure();
    // The slot is emptied rather than removed: other containers keep their indexes, and the table
    // does not hold a pointer to a deleted object.
    TableOf<T>().slots[index] = nullptr;
    delete container;
}

template <class T>
DS_BUILTIN(ds_clear)
{
    if (T* c = Get<T>(args)) c->Clear();
}

template <class T>
DS_BUILTIN(ds_copy)
{
    // Argument 0 is overwritten and argument 1 is read. The source is looked up only once the
    // destination is found, and nothing changes unless both exist.
    T* dest = Get<T>(args, 0);
    if (!dest) return;
    if (T* source = Get<T>(args, 1)) dest->Assign(source);
}

template <class T>
DS_BUILTIN(ds_size)
{
    if (T* c = Get<T>(args)) result.AssignReal(c->Size());
}

template <class T>
DS_BUILTIN(ds_empty)
{
    if (T* c = Get<T>(args)) result.AssignReal(c->Empty() ? 1 : 0);
}

template <class T>
DS_BUILTIN(ds_write)
{
    if (T* c = Get<T>(args)) DsBuiltin_SetText(result, c->Write());
}

DS_BUILTIN(ds_stack_push)
{
    if (argc < 2) return DsBuiltin_NoStructure();
    CDS_Stack* stack = Get<CDS_Stack>(args);
    if (!stack) return;
    // Values start at args[1] and go in from left to right, so pushing 1, 2, 3 in one call leaves
    // 3 on top.
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

DS_BUILTIN(ds_stack_pop)
{
    CDS_Stack* stack = Get<CDS_Stack>(args);
    if (!stack) return;
    // Pop hands back a slot, or null when there is nothing to take; in that case result stays
    // untouched.
    if (RValue* slot = stack->Pop()) DsValue_MoveOut(&result, slot);
}

DS_BUILTIN(ds_stack_top)
{
    CDS_Stack* stack = Get<CDS_Stack>(args);
    if (!stack) return;
    if (RValue* slot = stack->Top()) DsValue_CopyOut(&result, slot);
}

DS_BUILTIN(ds_stack_read)
{
    CDS_Stack* stack = Get<CDS_Stack>(args);
    if (!stack) return;
    // The text is fetched only after the stack is found, so a bad index ends the call before
    // argument 1 is looked at.
    const char* text = VXGS(args, 1);
    stack->Read(text, DsBuiltin_LegacyFlag(argc, args));
}

DS_BUILTIN(ds_queue_enqueue)
{
    if (argc < 2) return;
    CDS_Queue* queue = Get<CDS_Queue>(args);
    if (!queue) return;
    // Left to right again: enqueueing 1, 2, 3 in one call makes 1 the first of them to be
    // dequeued.
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

DS_BUILTIN(ds_queue_dequeue)
{
    CDS_Queue* queue = Get<CDS_Queue>(args);
    if (!queue) return;
    if (RValue* slot = queue->Dequeue()) DsValue_MoveOut(&result, slot);
}

DS_BUILTIN(ds_queue_head)
{
    CDS_Queue* queue = Get<CDS_Queue>(args);
    if (!queue) return;
    if (RValue* slot = queue->Head()) DsValue_CopyOut(&result, slot);
}

DS_BUILTIN(ds_queue_tail)
{
    CDS_Queue* queue = Get<CDS_Queue>(args);
    if (!queue) return;
    if (RValue* slot = queue->Tail()) DsValue_CopyOut(&result, slot);
}

DS_BUILTIN(ds_queue_read)
{
    CDS_Queue* queue = Get<CDS_Queue>(args);
    if (!queue) return;
    const char* text = VXGS(args, 1);
    queue->Read(text, DsBuiltin_LegacyFlag(argc, args));
}

DS_BUILTIN(ds_priority_add)
{
    // args[1] and args[2] are read without a look at argc, so this relies on the three arguments
    // given at registration.
    if (CDS_Priority* pq = Get<CDS_Priority>(args)) pq->Add(&args[1], &args[2]);
}

DS_BUILTIN(ds_priority_change_priority)
{
    if (CDS_Priority* pq = Get<CDS_Priority>(args)) pq->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(ds_priority_find_priority)
{
    CDS_Priority* pq = Get<CDS_Priority>(args);
    if (!pq) return;
    // A null slot means no priority was found for the value, and result is left alone.
    if (RValue* slot = pq->FindPriority(&args[1])) DsValue_CopyOut(&result, slot);
}

DS_BUILTIN(ds_priority_delete_value)
{
    if (CDS_Priority* pq = Get<CDS_Priority>(args)) pq->DeleteValue(&args[1]);
}

DS_BUILTIN(ds_priority_delete_min)
{
    // Unlike pop and dequeue, the container receives result itself and fills it while removing the
    // entry, so no slot passes through here.
    if (CDS_Priority* pq = Get<CDS_Priority>(args)) pq->DeleteMin(&result);
}

DS_BUILTIN(ds_priority_delete_max)
{
    if (CDS_Priority* pq = Get<CDS_Priority>(args)) pq->DeleteMax(&result);
}

DS_BUILTIN(ds_priority_find_min)
{
    CDS_Priority* pq = Get<CDS_Priority>(args);
    if (!pq) return;
    if (RValue* slot = pq->FindMin()) DsValue_CopyOut(&result, slot);
}

DS_BUILTIN(ds_priority_find_max)
{
    CDS_Priority* pq = Get<CDS_Priority>(args);
    if (!pq) return;
    if (RValue* slot = pq->FindMax()) DsValue_CopyOut(&result, slot);
}

DS_BUILTIN(ds_priority_read)
{
    CDS_Priority* pq = Get<CDS_Priority>(args);
    if (!pq) return;
    const char* text = VXGS(args, 1);
    // argc is tested first, so args[2] is not read when the script passed only two arguments; the
    // flag is then false.
    pq->Read(text, argc > 2 && VXGB(args, 2));
}

}  // namespace

void DsSequence_RegisterBuiltins()
{
    // The first number has to agree with what the body reads, since most bodies index args without
    // checking argc. The push and enqueue builtins take a varying number of values, are registered
    // with -1 and test argc themselves.
    Function_Add("ds_stack_create", ds_create<CDS_Stack>, 0, 1);
    Function_Add("ds_stack_destroy", ds_destroy<CDS_Stack>, 1, 1);
    Function_Add("ds_stack_clear", ds_clear<CDS_Stack>, 1, 1);
    Function_Add("ds_stack_copy", ds_copy<CDS_Stack>, 2, 1);
    Function_Add("ds_stack_size", ds_size<CDS_Stack>, 1, 1);
    Function_Add("ds_stack_empty", ds_empty<CDS_Stack>, 1, 1);
    Function_Add("ds_stack_push", ds_stack_push, -1, 1);
    Function_Add("ds_stack_pop", ds_stack_pop, 1, 1);
    Function_Add("ds_stack_top", ds_stack_top, 1, 1);
    Function_Add("ds_stack_write", ds_write<CDS_Stack>, 1, 1);
    Function_Add("ds_stack_read", ds_stack_read, 2, 1);
    Function_Add("ds_queue_create", ds_create<CDS_Queue>, 0, 1);
    Function_Add("ds_queue_destroy", ds_destroy<CDS_Queue>, 1, 1);
    Function_Add("ds_queue_clear", ds_clear<CDS_Queue>, 1, 1);
    Function_Add("ds_queue_copy", ds_copy<CDS_Queue>, 2, 1);
    Function_Add("ds_queue_size", ds_size<CDS_Queue>, 1, 1);
    Function_Add("ds_queue_empty", ds_empty<CDS_Queue>, 1, 1);
    Function_Add("ds_queue_enqueue", ds_queue_enqueue, -1, 1);
    Function_Add("ds_queue_dequeue", ds_queue_dequeue, 1, 1);
    Function_Add("ds_queue_head", ds_queue_head, 1, 1);
    Function_Add("ds_queue_tail", ds_queue_tail, 1, 1);
    Function_Add("ds_queue_write", ds_write<CDS_Queue>, 1, 1);
    Function_Add("ds_queue_read", ds_queue_read, 2, 1);
    Function_Add("ds_priority_create", ds_create<CDS_Priority>, 0, 1);
    Function_Add("ds_priority_destroy", ds_destroy<CDS_Priority>, 1, 1);
    Function_Add("ds_priority_clear", ds_clear<CDS_Priority>, 1, 1);
    Function_Add("ds_priority_copy", ds_copy<CDS_Priority>, 2, 1);
    Function_Add("ds_priority_size", ds_size<CDS_Priority>, 1, 1);
    Function_Add("ds_priority_empty", ds_empty<CDS_Priority>, 1, 1);
    Function_Add("ds_priority_add", ds_priority_add, 3, 1);
    Function_Add("ds_priority_change_priority", ds_priority_change_priority, 3, 1);
    Function_Add("ds_priority_find_priority", ds_priority_find_priority, 2, 1);
    Function_Add("ds_priority_delete_value", ds_priority_delete_value, 2, 1);
    Function_Add("ds_priority_delete_min", ds_priority_delete_min, 1, 1);
    Function_Add("ds_priority_find_min", ds_priority_find_min, 1, 1);
    Function_Add("ds_priority_delete_max", ds_priority_delete_max, 1, 1);
    Function_Add("ds_priority_find_max", ds_priority_find_max, 1, 1);
    Function_Add("ds_priority_write", ds_write<CDS_Priority>, 1, 1);
    Function_Add("ds_priority_read", ds_priority_read, 2, 1);
}
