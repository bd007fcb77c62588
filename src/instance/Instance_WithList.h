// The with-gathering list: the instances a `with` statement is about to
// visit, threaded through their withLink nodes. The statement's collector
// appends every instance it reaches, then reads the list front to back
// into its target array and empties it, so the list is empty between
// statements. An instance reached twice (through two object kinds) stays
// once, where it was appended last.
//
// The list record is its own sentinel: its next is the first node and its
// previous the last. Main thread only (the interpreter and compiled code
// run there).
#pragma once
#include <vector>

class CInstance;
class VXObjectBase;

// Moves the instance to the end of the list (out of it first when it is in).
void WithList_Append(CInstance* instance);
// The same; true when the instance was in the list before the call.
bool WithList_AppendCheck(CInstance* instance);
// Appends the listed instances to out, first to last, and empties the list.
void WithList_TakeAll(std::vector<VXObjectBase*>& out);
bool WithList_Empty();
