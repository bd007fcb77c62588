// The path builtins of the resource group: thin wrappers over the path table
// (path/Path_Table.h). Queries of a missing path answer -1 (0 for the
// closed flag) and raise nothing; changes of a missing path do nothing.
#include "function/Function_Path.h"

#include <cstring>

#include "function/Function_Support.h"
#include "host/Error.h"
#include "path/Path_Table.h"

namespace {

// Turns argument n into an integer index and looks it up in the path table. A null result stands
// for a missing path, so each caller tests it before use.
CPath* Arg(RValue* args, int n) { return Path_Data(VXGI32(args, n)); }

FUNCTION_BUILTIN(F_PathExists) { result.AssignReal(Path_Exists(VXGI32(args, 0)) ? 1 : 0); }

FUNCTION_BUILTIN(F_PathGetName)
{
    // No existence test is made here: the index goes straight to Path_Name, and std::strlen relies
    // on getting a zero-terminated string back.
    const char* name = Path_Name(VXGI32(args, 0));
    Function_SetText(result, name, std::strlen(name));
}

// A query of the path at argument 0; -1 when there is none.
template <typename Query>
void Ask(RValue& result, RValue* args, Query query)
{
    const CPath* path = Arg(args, 0);
    // The query runs only when the path exists, so it can take a reference. Its answer, whether an
    // integer or a floating value, becomes a double to share one type with the -1: a path of 4
    // points gives 4.0 from F_PathGetNumber, a missing one -1.0.
    result.AssignReal(path ? double(query(*path)) : -1.0);
}

FUNCTION_BUILTIN(F_PathGetLength) { Ask(result, args, [](const CPath& p) { return p.GetLength(); }); }
FUNCTION_BUILTIN(F_PathGetKind) { Ask(result, args, [](const CPath& p) { return p.GetKind(); }); }
FUNCTION_BUILTIN(F_PathGetPrecision) { Ask(result, args, [](const CPath& p) { return p.GetPrecision(); }); }
FUNCTION_BUILTIN(F_PathGetNumber) { Ask(result, args, [](const CPath& p) { return p.GetNumPoints(); }); }

FUNCTION_BUILTIN(F_PathGetClosed)
{
    const CPath* path = Arg(args, 0);
    // Does not go through Ask, because a missing path has to answer 0 here. A script therefore
    // cannot tell an open path from a missing one by this builtin alone; path_exists can.
    result.AssignReal(path && path->GetClosed() ? 1 : 0);
}

// The lambda captures args by reference and converts argument 1 only when Ask calls it, so for a
// missing path that argument is never read.
FUNCTION_BUILTIN(F_PathGetPointX) { Ask(result, args, [&](const CPath& p) { return p.GetPoint(VXGI32(args, 1)).x; }); }
FUNCTION_BUILTIN(F_PathGetPointY) { Ask(result, args, [&](const CPath& p) { return p.GetPoint(VXGI32(args, 1)).y; }); }
FUNCTION_BUILTIN(F_PathGetPointSpeed)
{
    Ask(result, args, [&](const CPath& p) { return p.GetPoint(VXGI32(args, 1)).speed; });
}
// Argument 1 is read with VXGF here and not with VXGI32: these three queries take a position
// value, while the point queries above take an integer point index.
FUNCTION_BUILTIN(F_PathGetX) { Ask(result, args, [&](const CPath& p) { return p.GetX(VXGF(args, 1)); }); }
FUNCTION_BUILTIN(F_PathGetY) { Ask(result, args, [&](const CPath& p) { return p.GetY(VXGF(args, 1)); }); }
FUNCTION_BUILTIN(F_PathGetSpeed) { Ask(result, args, [&](const CPath& p) { return p.GetSpeed(VXGF(args, 1)); }); }

FUNCTION_BUILTIN(F_PathSetKind)
{
    // The pointer exists only inside the if, and argument 1 is converted only when the path was
    // found. Nothing is written to result, on success or not; the other plain changes below follow
    // the same pattern.
    if (CPath* path = Arg(args, 0)) path->SetKind(VXGI32(args, 1));
}

FUNCTION_BUILTIN(F_PathSetClosed)
{
    if (CPath* path = Arg(args, 0)) path->SetClosed(VXGB(args, 1));
}

FUNCTION_BUILTIN(F_PathSetPrecision)
{
    if (CPath* path = Arg(args, 0)) path->SetPrecision(VXGI32(args, 1));
}

FUNCTION_BUILTIN(F_PathAdd) { result.AssignReal(Path_Add()); }

FUNCTION_BUILTIN(F_PathDuplicate)
{
    const int32_t index = VXGI32(args, 0);
    // Unlike the plain changes, a missing path is an error here. The test comes before the call,
    // and result gets 0 after the message, so it holds a defined number if Error_Raise returns.
    if (!Path_Exists(index)) {
        Error_Raise("Trying to duplicate non-existing path.");
        result.AssignReal(0);
        return;
    }
    result.AssignReal(Path_Duplicate(index));
}

FUNCTION_BUILTIN(F_PathAssign)
{
    // There is no test of the two indexes up front: a false from Path_Assign is the one sign of
    // failure, and the same message covers every cause.
    if (!Path_Assign(VXGI32(args, 0), VXGI32(args, 1))) Error_Raise("Error assigning a path.");
}

FUNCTION_BUILTIN(F_PathAppend)
{
    CPath* path = Arg(args, 0);
    // The destination is tested before the source, so when both are missing the message is about
    // the destination. Nothing has been changed at either return.
    if (!path) return Error_Raise("Appending to non-existing path.");
    const CPath* source = Arg(args, 1);
    if (!source) return Error_Raise("Appending a non-existing path.");
    // When both arguments name the same index, path and source are one object, and Append extends
    // the very path it reads from.
    path->Append(source);
}

FUNCTION_BUILTIN(F_PathDelete)
{
    const int32_t index = VXGI32(args, 0);
    if (!Path_Exists(index)) {
        Error_Raise("Trying to delete non-existing path.");
        result.AssignReal(0);
        return;
    }
    // Past the existence test, the answer is whether Path_Delete itself succeeded: 1 for success
    // and 0 for failure, the same 0 that a missing path gives.
    result.AssignReal(Path_Delete(index) ? 1 : 0);
}

FUNCTION_BUILTIN(F_PathAddPoint)
{
    if (CPath* path = Arg(args, 0)) path->AddPoint(VXGF(args, 1), VXGF(args, 2), VXGF(args, 3));
}

FUNCTION_BUILTIN(F_PathInsertPoint)
{
    // The point index comes right after the path, which moves the three point values to arguments
    // 2 to 4; in F_PathAddPoint they are arguments 1 to 3.
    if (CPath* path = Arg(args, 0)) path->InsertPoint(VXGI32(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4));
}

FUNCTION_BUILTIN(F_PathChangePoint)
{
    if (CPath* path = Arg(args, 0)) path->ChangePoint(VXGI32(args, 1), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4));
}

FUNCTION_BUILTIN(F_PathDeletePoint)
{
    if (CPath* path = Arg(args, 0)) path->DeletePoint(VXGI32(args, 1));
}

FUNCTION_BUILTIN(F_PathClearPoints)
{
    if (CPath* path = Arg(args, 0)) path->Clear();
}

FUNCTION_BUILTIN(F_PathReverse)
{
    if (CPath* path = Arg(args, 0)) path->Reverse();
}

FUNCTION_BUILTIN(F_PathMirror)
{
    if (CPath* path = Arg(args, 0)) path->Mirror();
}

FUNCTION_BUILTIN(F_PathFlip)
{
    if (CPath* path = Arg(args, 0)) path->Flip();
}

FUNCTION_BUILTIN(F_PathRotate)
{
    if (CPath* path = Arg(args, 0)) path->Rotate(VXGF(args, 1));
}

FUNCTION_BUILTIN(F_PathRescale)
{
    if (CPath* path = Arg(args, 0)) path->Rescale(VXGF(args, 1), VXGF(args, 2));
}

FUNCTION_BUILTIN(F_PathShift)
{
    if (CPath* path = Arg(args, 0)) path->Shift(VXGF(args, 1), VXGF(args, 2));
}

}  // namespace

// The number after each function equals the count of arguments it reads: F_PathInsertPoint reads
// args[0] to args[4] and is registered with 5. None of these builtins looks at argc, so a builtin
// that starts to read one more argument needs its number raised here too.
void Path_RegisterBuiltins()
{
    Function_Add("path_exists", F_PathExists, 1, 0);
    Function_Add("path_get_name", F_PathGetName, 1, 0);
    Function_Add("path_get_length", F_PathGetLength, 1, 0);
    Function_Add("path_get_kind", F_PathGetKind, 1, 0);
    Function_Add("path_get_closed", F_PathGetClosed, 1, 0);
    Function_Add("path_get_precision", F_PathGetPrecision, 1, 0);
    Function_Add("path_get_number", F_PathGetNumber, 1, 0);
    Function_Add("path_get_point_x", F_PathGetPointX, 2, 0);
    Function_Add("path_get_point_y", F_PathGetPointY, 2, 0);
    Function_Add("path_get_point_speed", F_PathGetPointSpeed, 2, 0);
    Function_Add("path_get_x", F_PathGetX, 2, 0);
    Function_Add("path_get_y", F_PathGetY, 2, 0);
    Function_Add("path_get_speed", F_PathGetSpeed, 2, 0);
    Function_Add("path_set_kind", F_PathSetKind, 2, 0);
    Function_Add("path_set_closed", F_PathSetClosed, 2, 0);
    Function_Add("path_set_precision", F_PathSetPrecision, 2, 0);
    Function_Add("path_add", F_PathAdd, 0, 0);
    Function_Add("path_duplicate", F_PathDuplicate, 1, 0);
    Function_Add("path_assign", F_PathAssign, 2, 0);
    Function_Add("path_append", F_PathAppend, 2, 0);
    Function_Add("path_delete", F_PathDelete, 1, 0);
    Function_Add("path_add_point", F_PathAddPoint, 4, 0);
    Function_Add("path_insert_point", F_PathInsertPoint, 5, 0);
    Function_Add("path_change_point", F_PathChangePoint, 5, 0);
    Function_Add("path_delete_point", F_PathDeletePoint, 2, 0);
    Function_Add("path_clear_points", F_PathClearPoints, 1, 0);
    Function_Add("path_reverse", F_PathReverse, 1, 0);
    Function_Add("path_mirror", F_PathMirror, 1, 0);
    Function_Add("path_flip", F_PathFlip, 1, 0);
    Function_Add("path_rotate", F_PathRotate, 2, 0);
    Function_Add("path_rescale", F_PathRescale, 3, 0);
    Function_Add("path_shift", F_PathShift, 3, 0);
}
