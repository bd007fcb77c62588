// The ds_list_* builtins. Only creation and clearing hold DsMutex: the
// other threads that touch lists (JSON decoding, extensions) create, fill
// and clear them through the index-level functions.
#include "ds/DS_Builtins.h"
#include "ds/DS_Builtins_Common.h"
#include "ds/DS_List.h"
#include "host/Console.h"

namespace {

CDS_List* GetList(RValue* args, int n) { return DsBuiltin_Get(DsList_Table(), args, n); }

DS_BUILTIN(ds_list_create)
{
    // Held while the new list is put into the table, so that two threads creating lists cannot
    // work on the table at once.
    DsMutexGuard lock;
    result.AssignReal(DsList_Table().Add(new CDS_List));
}

DS_BUILTIN(ds_list_destroy)
{
    const int32_t index = VXGI32(args, 0);
    // Only the range is tested here. An index inside it whose slot is empty passes and is left to
    // DsList_DestroyIndex.
    if (index < 0 || index >= DsList_Table().count) return DsBuiltin_NoStructure();
    DsList_DestroyIndex(index);
}

DS_BUILTIN(ds_list_clear)
{
    // Taken before the lookup, so that the list found is still the one being cleared.
    DsMutexGuard lock;
    if (CDS_List* list = GetList(args, 0)) list->Clear();
}

DS_BUILTIN(ds_list_copy)
{
    CDS_List* dest = GetList(args, 0);
    if (!dest) return;
    if (CDS_List* source = GetList(args, 1)) dest->Assign(source);
}

DS_BUILTIN(ds_list_size)
{
    result.AssignReal(0);
    if (CDS_List* list = GetList(args, 0)) result.AssignReal(list->Size());
}

DS_BUILTIN(ds_list_empty)
{
    if (CDS_List* list = GetList(args, 0)) result.AssignReal(list->Empty() ? 1 : 0);
}

DS_BUILTIN(ds_list_add)
{
    // Needs the list and at least one value; with fewer arguments it raises the same error as a
    // dead index.
    if (argc < 2) return DsBuiltin_NoStructure();
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    // Values go in one by one in argument order, so ds_list_add(list, 4, 5) adds 4 and then 5.
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

DS_BUILTIN(ds_list_insert)
{
    if (CDS_List* list = GetList(args, 0)) list->Insert(VXGI32(args, 1), &args[2]);
}

DS_BUILTIN(ds_list_replace)
{
    if (CDS_List* list = GetList(args, 0)) list->Replace(VXGI32(args, 1), &args[2]);
}

DS_BUILTIN(ds_list_delete)
{
    if (CDS_List* list = GetList(args, 0)) list->Delete(VXGI32(args, 1));
}

DS_BUILTIN(ds_list_find_index)
{
    if (CDS_List* list = GetList(args, 0)) result.AssignReal(list->FindIndex(&args[1]));
}

DS_BUILTIN(ds_list_find_value)
{
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    RValue v;
    // A position that ValueAt refuses is not an error: nothing is printed and the result stays as
    // the caller set it.
    if (list->ValueAt(VXGI32(args, 1), &v)) DsValue_CopyOut(&result, &v);
}

void IsMarked(RValue& result, RValue* args, uint32_t mark)
{
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    RValue v;
    // Marks are extra bits in the kind field beside the value's type, so the raw field is tested.
    // A refused position gives no answer at all, not false.
    if (list->ValueAt(VXGI32(args, 1), &v)) result.AssignBool((v.kind & mark) != 0);
}

DS_BUILTIN(ds_list_is_map) { IsMarked(result, args, kDsMarkMap); }
DS_BUILTIN(ds_list_is_list) { IsMarked(result, args, kDsMarkList); }

void Mark(RValue& result, RValue* args, uint32_t mark)
{
    // The -1 remains for a dead list or a position without an element, so it signals that nothing
    // was marked.
    result.AssignReal(-1);
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    // Get gives a pointer to the stored element where ValueAt fills a separate value; marking a
    // copy would leave the list unchanged.
    RValue* v = list->Get(VXGI32(args, 1));
    if (!v) return;
    // The bit is added with an or, because overwriting the field would lose the type of the value.
    v->kind |= mark;
    DsValue_CopyOut(&result, v);
}

DS_BUILTIN(ds_list_mark_as_map) { Mark(result, args, kDsMarkMap); }
DS_BUILTIN(ds_list_mark_as_list) { Mark(result, args, kDsMarkList); }

DS_BUILTIN(ds_list_sort)
{
    if (CDS_List* list = GetList(args, 0)) list->Sort(VXGB(args, 1));
}

DS_BUILTIN(ds_list_shuffle)
{
    if (CDS_List* list = GetList(args, 0)) list->Shuffle();
}

DS_BUILTIN(ds_list_write)
{
    if (CDS_List* list = GetList(args, 0)) DsBuiltin_SetText(result, list->Write());
}

DS_BUILTIN(ds_list_read)
{
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    const char* text = VXGS(args, 1);
    list->Read(text, DsBuiltin_LegacyFlag(argc, args));
}

DS_BUILTIN(ds_list_set)
{
    const int32_t index = VXGI32(args, 0);
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    const int32_t position = VXGI32(args, 1);
    // A negative position is refused here with a console line and no runtime error. The pre and
    // post forms have no such test and pass the position straight to Set.
    if (position < 0) {
        MainConsole.Output("LIST %d index is negative (%d)\n", index, position);
        return;
    }
    // The last argument is where Set would put the old value; null says that it is not wanted.
    list->Set(position, &args[2], nullptr);
}

DS_BUILTIN(ds_list_set_pre)
{
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    list->Set(VXGI32(args, 1), &args[2], nullptr);
    // The answer is the value passed in, whether or not Set accepted the position.
    DsValue_CopyOut(&result, &args[2]);
}

DS_BUILTIN(ds_list_set_post)
{
    CDS_List* list = GetList(args, 0);
    if (!list) return;
    // Set writes the old value straight into the result, so any map or list mark must be removed
    // before the script sees it. When Set reports false the result is not touched.
    if (list->Set(VXGI32(args, 1), &args[2], &result)) result.kind &= ~kDsMarks;
}

}  // namespace

void DsList_RegisterBuiltins()
{
    Function_Add("ds_list_create", ds_list_create, 0, 1);
    Function_Add("ds_list_destroy", ds_list_destroy, 1, 1);
    Function_Add("ds_list_clear", ds_list_clear, 1, 1);
    Function_Add("ds_list_copy", ds_list_copy, 2, 1);
    Function_Add("ds_list_size", ds_list_size, 1, 1);
    Function_Add("ds_list_empty", ds_list_empty, 1, 1);
    // Registered with -1, since any number of values may follow the list.
    Function_Add("ds_list_add", ds_list_add, -1, 1);
    Function_Add("ds_list_insert", ds_list_insert, 3, 1);
    Function_Add("ds_list_replace", ds_list_replace, 3, 1);
    Function_Add("ds_list_delete", ds_list_delete, 2, 1);
    Function_Add("ds_list_find_index", ds_list_find_index, 2, 1);
    Function_Add("ds_list_find_value", ds_list_find_value, 2, 1);
    Function_Add("ds_list_is_map", ds_list_is_map, 2, 1);
    Function_Add("ds_list_is_list", ds_list_is_list, 2, 1);
    Function_Add("ds_list_mark_as_list", ds_list_mark_as_list, 2, 1);
    Function_Add("ds_list_mark_as_map", ds_list_mark_as_map, 2, 1);
    Function_Add("ds_list_sort", ds_list_sort, 2, 1);
    Function_Add("ds_list_shuffle", ds_list_shuffle, 1, 1);
    Function_Add("ds_list_write", ds_list_write, 1, 1);
    Function_Add("ds_list_read", ds_list_read, 2, 1);
    Function_Add("ds_list_set", ds_list_set, 3, 1);
    Function_Add("ds_list_set_post", ds_list_set_post, 3, 1);
    Function_Add("ds_list_set_pre", ds_list_set_pre, 3, 1);
}
