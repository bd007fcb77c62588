// Writes the seed corpus of fuzz_ds_read: the texts the writers make of
// small containers of every kind, each behind its reader's selector byte.
//   fuzz_ds_read_seeds <folder>
#include <cstdio>
#include <string>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "host/Memory_Manager.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Takes ownership of text and frees it on every path, even when the file can't be opened, so a
// caller must not use it again. A null text still gives a file holding just the selector.
bool Save(const std::string& folder, int n, char selector, char* text)
{
    const std::string path = folder + "/seed" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        // The selector goes out through fputc because selector 0 is a NUL byte, which fputs would
        // take as the end of the string.
        ok = std::fputc(selector, f) != EOF && std::fputs(text ? text : "", f) >= 0;
        std::fclose(f);
    }
    MemoryManager::Free(text);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_ds_read_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    RValue real = RValue_Undefined();
    real.InitReal(1.5);
    RValue text = RValue_Undefined();
    RValue_InitString(&text, "seed");
    RValue array = RValue_Undefined();
    RValue_InitArray(&array);
    RValue_ArrayGetForWrite(&array, 1)->InitReal(2);
    RValue int32 = RValue_Undefined();
    int32.v64 = 7;
    int32.kind = VALUE_INT32;

    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(2, 2);
    CDS_Map map;
    // Each value kind also serves as a map key, while the priority queue gets 1.5 as the second
    // argument for all four.
    for (const RValue* v : {&real, &text, &array, &int32}) {
        list.Add(v);
        stack.Push(v);
        queue.Enqueue(v);
        priority.Add(v, &real);
        map.Add(v, &text);
    }
    grid.Clear(&text);
    // The chain stops at the first failure, and each Write runs just before its own Save, so no
    // unsaved text is left to free. Seed 6 reuses selector 5 to give the map reader a handwritten
    // text, copied because Save frees it.
    bool ok = Save(folder, 0, 0, list.Write()) && Save(folder, 1, 1, stack.Write()) &&
              Save(folder, 2, 2, queue.Write()) && Save(folder, 3, 3, priority.Write()) &&
              Save(folder, 4, 4, grid.Write()) && Save(folder, 5, 5, map.Write()) &&
              Save(folder, 6, 5, Code_StrDup("1:61:3FF0000000000000,2:4000000000000000:6263"));
    RValue_ReleaseRefs(&real);
    RValue_ReleaseRefs(&text);
    RValue_ReleaseRefs(&array);
    return ok ? 0 : 1;
}
