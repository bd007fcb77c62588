// Matrix builtins: script matrices as arrays of 16 numbers (rows one after
// the other), the three transform matrices the renderer draws with, and a
// stack of 51 accumulated matrices.
#include <cmath>
#include <cstring>

#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Transform.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"

namespace {

// Lets scripts read and replace the renderer's view, projection and world matrices, build and
// combine matrices of their own, and keep a stack of accumulated ones. A builtin checks its
// arguments, copies a script array into a Matrix44 with ReadMatrix, computes in floats and hands a
// new script array back through ResultMatrix or ResultArray, so script arrays are not changed in
// place. Refused input raises an error and returns before any state changes. The stack builtins
// share g_stack, which Matrix_RegisterBuiltins must set up first. Vectors are rows on the left of
// the matrix, so translation sits in items 12 to 14.
constexpr int kStackTop = 50;
// Pi divided by 180: script angles are in degrees, while std::sin and std::cos take radians.
constexpr float kDegToRad = 0.017453292f;

// top is the index of the entry in use, not a count, and stays within 0..kStackTop. Entry 0 is in
// use even when the stack counts as empty, so reading entries[top] needs no check.
struct MatrixStack {
    Matrix44 entries[kStackTop + 1];
    int top = 0;
};
MatrixStack g_stack;

// The common signature that Function_Add expects. The two object parameters stay unnamed because
// no builtin here uses them.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// Replaces result with a new array of count reals, each float widened to double.
void ResultArray(RValue& result, const float* values, int count)
{
    // The old value gives up its references before it is overwritten; afterwards nothing would
    // point to them. The undefined value gives RValue_InitArray a clean start.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    // Without the full length ElementAt must not be used for these indices, so no item is written.
    if (!RefArray_SetLength(array, count)) return;
    for (int i = 0; i < count; ++i) array->ElementAt(i)->InitReal(double(values[i]));
}

void ResultMatrix(RValue& result, const Matrix44& m) { ResultArray(result, m.m, 16); }

// The array of argument n, or null.
RefDynamicArrayOfRValue* ArrayOf(RValue* args, int n)
{
    return args[n].Kind() == VALUE_ARRAY ? args[n].arr : nullptr;
}

// The first 16 items as a matrix; the caller has checked the length.
void ReadMatrix(RefDynamicArrayOfRValue* array, Matrix44* out)
{
    for (int i = 0; i < 16; ++i) {
        // Items that are already reals skip the conversion call; other kinds go through
        // RValue_ToReal. Both paths narrow to float.
        RValue* v = array->ElementAt(i);
        out->m[i] = v->Kind() == VALUE_REAL ? float(v->val) : float(RValue_ToReal(v));
    }
}

BUILTIN(F_MatrixGet)
{
    (void)argc;
    const int32_t kind = VXGI32(args, 0);
    // Scripts reach just the view (0), projection (1) and world (2). The two products at 3 and 4
    // are derived by GR_Matrix_Set and are not offered.
    if (kind < 0 || kind > 2) {
        Error_Raise("Illegal matrix type");
        return;
    }
    Matrix44 m;
    GR_Matrix_Get(kind, m.m);
    ResultMatrix(result, m);
}

BUILTIN(F_MatrixSet)
{
    (void)result;
    const int32_t kind = VXGI32(args, 0);
    if (kind < 0 || kind > 2) {
        Error_Raise("Illegal matrix type");
        return;
    }
    // The matrix argument is required (a missing one is never read).
    if (argc < 2) {
        Error_Raise("Illegal argument type, expecting matrix");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayOf(args, 1);
    if (!array) {
        Error_Raise("Illegal argument type, expecting matrix");
        return;
    }
    // Exactly 16 items are required here, unlike matrix_transform_vertex, which accepts a longer
    // array and reads its first 16.
    if (array->Length() != 16) {
        Error_Raise("Illegal matrix");
        return;
    }
    Matrix44 m;
    ReadMatrix(array, &m);
    // The world matrix does not describe the camera, so this case leaves the camera matrices
    // alone.
    if (kind == 2) {
        GR_Matrix_Set(kMatrixWorld, m.m);
    } else if (kind == 1) {
        GR_Matrix_Set(kMatrixProjection, m.m);
        // GR_Matrix_Set comes first, because the camera is given the stored matrices and would
        // otherwise receive the old projection.
        Graphics_SetCameraMatrices(GR_Matrix(kMatrixView), GR_Matrix(kMatrixProjection), nullptr, nullptr);
    } else {
        // The camera receives a y-flipped copy of the projection: flip is an identity with item 5
        // set to -1. The product goes into a local, so the stored projection that shaders use
        // keeps its sign.
        Matrix44 flip, projection;
        Matrix_Identity(&flip);
        flip.m[5] = -1.0f;
        Matrix_Multiply(&projection, GR_Matrix(kMatrixProjection), flip);
        GR_Matrix_Set(kMatrixView, m.m);
        Graphics_SetCameraMatrices(GR_Matrix(kMatrixView), projection, nullptr, nullptr);
    }
}

BUILTIN(F_MatrixBuildIdentity)
{
    (void)argc;
    (void)args;
    Matrix44 m;
    Matrix_Identity(&m);
    ResultMatrix(result, m);
}

BUILTIN(F_MatrixBuild)
{
    if (argc != 9) {
        Error_Raise("Illegal argument count or type");
        return;
    }
    const float x = VXGF(args, 0), y = VXGF(args, 1), z = VXGF(args, 2);
    // Arguments 3 to 5 are the x, y and z angles, negated before use. A z angle of 90 gives c =
    // -90 degrees, so sc = -1 and cc = 0; with unit scales and no other angle or translation, the
    // point (1, 0, 0) becomes (0, -1, 0).
    const float a = -VXGF(args, 3) * kDegToRad, b = -VXGF(args, 4) * kDegToRad, c = -VXGF(args, 5) * kDegToRad;
    const float sx = VXGF(args, 6), sy = VXGF(args, 7), sz = VXGF(args, 8);
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    // For a row vector this rotates about y, then x, then z. The scales multiply whole columns, so
    // they act on the rotated result, and the translation in the last row is added unscaled.
    const float m[16] = {(cc * cb - sc * sa * sb) * sx, (sc * cb + sa * cc * sb) * sy, -sb * ca * sz, 0,
                         -sc * ca * sx, cc * ca * sy, sa * sz, 0,
                         (sc * sa * cb + cc * sb) * sx, (sc * sb - sa * cc * cb) * sy, cb * ca * sz, 0,
                         x, y, z, 1};
    ResultArray(result, m, 16);
}

BUILTIN(F_MatrixBuildLookAt)
{
    (void)argc;
    // Nine numbers in three groups: the eye position, the point looked at and the up direction.
    const float eye[3] = {VXGF(args, 0), VXGF(args, 1), VXGF(args, 2)};
    const float at[3] = {VXGF(args, 3), VXGF(args, 4), VXGF(args, 5)};
    const float up[3] = {VXGF(args, 6), VXGF(args, 7), VXGF(args, 8)};
    Matrix44 m;
    Matrix_BuildLookAt(&m, eye, at, up);
    ResultMatrix(result, m);
}

BUILTIN(F_MatrixBuildOrtho)
{
    (void)argc;
    Matrix44 m;
    Matrix_BuildOrtho(&m, VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3));
    ResultMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspective)
{
    (void)argc;
    const float w = VXGF(args, 0), h = VXGF(args, 1);
    // Zero extents are refused before the matrix is built, since a perspective matrix divides by
    // both.
    if (w == 0.0f || h == 0.0f) {
        Error_Raise("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix44 m;
    Matrix_BuildPerspective(&m, w, h, VXGF(args, 2), VXGF(args, 3));
    ResultMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspectiveFov)
{
    (void)argc;
    const float fov = VXGF(args, 0), aspect = VXGF(args, 1);
    if (fov == 0.0f || aspect == 0.0f) {
        Error_Raise("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix44 m;
    // The field of view arrives in degrees and is converted here, so 60 is passed on as about
    // 1.0472; aspect is a plain ratio.
    Matrix_BuildPerspectiveFov(&m, fov * kDegToRad, aspect, VXGF(args, 2), VXGF(args, 3));
    ResultMatrix(result, m);
}

BUILTIN(F_MatrixMultiply)
{
    if (argc != 2) {
        Error_Raise("Illegal argument count expected 2 got %d", argc);
        return;
    }
    RefDynamicArrayOfRValue* a = ArrayOf(args, 0);
    RefDynamicArrayOfRValue* b = ArrayOf(args, 1);
    if (!a || !b) {
        Error_Raise("Illegal argument type expected array");
        return;
    }
    if (a->Length() != 16 || b->Length() != 16) {
        Error_Raise("Illegal matrix expected array with 16 elements");
        return;
    }
    // The product goes to a third matrix, so passing the same array twice does not disturb the
    // inputs while they are read.
    Matrix44 ma, mb, out;
    ReadMatrix(a, &ma);
    ReadMatrix(b, &mb);
    Matrix_Multiply(&out, ma, mb);
    ResultMatrix(result, out);
}

BUILTIN(F_MatrixTransformVertex)
{
    RefDynamicArrayOfRValue* array = argc > 0 ? ArrayOf(args, 0) : nullptr;
    if (!array || argc < 4) {
        Error_Raise("Illegal argument type");
        return;
    }
    // A shorter array is refused rather than read past its end.
    if (array->Length() < 16) {
        Error_Raise("Illegal matrix");
        return;
    }
    Matrix44 m;
    ReadMatrix(array, &m);
    const float* k = m.m;
    const float x = VXGF(args, 1), y = VXGF(args, 2), z = VXGF(args, 3);
    // With three coordinates w counts as 1 and three items are returned, without a divide by w. A
    // matrix that only translates by (10, 20, 30) takes (1, 2, 3) to (11, 22, 33).
    if (argc == 4) {
        const float out[3] = {x * k[0] + y * k[4] + z * k[8] + k[12], x * k[1] + y * k[5] + z * k[9] + k[13],
                              x * k[2] + y * k[6] + z * k[10] + k[14]};
        ResultArray(result, out, 3);
        return;
    }
    // An explicit w scales the translation row and adds a fourth item to the result. With the same
    // translation and w = 0, (1, 2, 3) stays as it is and the fourth item is 0.
    const float w = VXGF(args, 4);
    const float out[4] = {x * k[0] + y * k[4] + z * k[8] + w * k[12], x * k[1] + y * k[5] + z * k[9] + w * k[13],
                          x * k[2] + y * k[6] + z * k[10] + w * k[14], x * k[3] + y * k[7] + z * k[11] + w * k[15]};
    ResultArray(result, out, 4);
}

BUILTIN(F_MatrixStackPush)
{
    (void)result;
    // Top may reach 50, so 50 pushes fit above entry 0 and the next one is refused.
    if (g_stack.top >= kStackTop) {
        Error_Raise("matrix_stack_push() - stack is full");
        return;
    }
    // Every check comes before the top moves, so a refused push leaves the
    // stack as it was.
    Matrix44 pushed = g_stack.entries[g_stack.top];
    if (argc >= 1) {
        RefDynamicArrayOfRValue* array = ArrayOf(args, 0);
        if (!array) {
            Error_Raise("matrix_stack_push() - argument must be matrix");
            return;
        }
        if (array->Length() != 16) {
            Error_Raise("matrix_stack_push() - matrix not valid");
            return;
        }
        Matrix44 m;
        ReadMatrix(array, &m);
        // The new matrix is the left factor, so it applies before what the stack has accumulated,
        // as a child's transform does within its parent's. Without an argument the top entry is
        // simply duplicated.
        Matrix_Multiply(&pushed, m, g_stack.entries[g_stack.top]);
    }
    g_stack.entries[++g_stack.top] = pushed;
}

BUILTIN(F_MatrixStackPop)
{
    (void)result;
    (void)argc;
    (void)args;
    // Popping at the bottom is not an error: it resets entry 0 to identity, and top never goes
    // below 0.
    if (g_stack.top > 0) --g_stack.top;
    else Matrix_Identity(&g_stack.entries[0]);
}

BUILTIN(F_MatrixStackSet)
{
    (void)result;
    RefDynamicArrayOfRValue* array = argc == 1 ? ArrayOf(args, 0) : nullptr;
    if (!array) {
        Error_Raise("matrix_stack_set() - expects matrix");
        return;
    }
    if (array->Length() != 16) {
        Error_Raise("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Overwrites the top entry without multiplying by what lies below it, and top does not move.
    ReadMatrix(array, &g_stack.entries[g_stack.top]);
}

BUILTIN(F_MatrixStackClear)
{
    (void)result;
    (void)argc;
    (void)args;
    // Entries above 0 keep old numbers, which is harmless because a push writes its entry before
    // it can be read.
    g_stack.top = 0;
    Matrix_Identity(&g_stack.entries[0]);
}

BUILTIN(F_MatrixStackTop)
{
    (void)argc;
    (void)args;
    ResultMatrix(result, g_stack.entries[g_stack.top]);
}

BUILTIN(F_MatrixStackIsEmpty)
{
    (void)argc;
    (void)args;
    // Emptiness depends on top alone: after matrix_stack_set at the bottom, entry 0 may hold any
    // matrix and this still gives 1.
    result.AssignReal(g_stack.top == 0 ? 1.0 : 0.0);
}

#undef BUILTIN

}  // namespace

void Matrix_RegisterBuiltins()
{
    // Entry 0 must be an identity before a script runs, since push multiplies by it and
    // matrix_stack_top returns it unchecked.
    g_stack.top = 0;
    Matrix_Identity(&g_stack.entries[0]);
    Function_Add("matrix_get", F_MatrixGet, 1, 0);
    Function_Add("matrix_set", F_MatrixSet, 2, 0);
    Function_Add("matrix_build_identity", F_MatrixBuildIdentity, 0, 0);
    Function_Add("matrix_build", F_MatrixBuild, 9, 0);
    Function_Add("matrix_build_lookat", F_MatrixBuildLookAt, 9, 0);
    Function_Add("matrix_build_projection_ortho", F_MatrixBuildOrtho, 4, 0);
    Function_Add("matrix_build_projection_perspective", F_MatrixBuildPerspective, 4, 0);
    Function_Add("matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4, 0);
    Function_Add("matrix_multiply", F_MatrixMultiply, 2, 0);
    Function_Add("matrix_transform_vertex", F_MatrixTransformVertex, 4, 0);
    Function_Add("matrix_stack_push", F_MatrixStackPush, 0, 0);
    Function_Add("matrix_stack_pop", F_MatrixStackPop, 0, 0);
    Function_Add("matrix_stack_set", F_MatrixStackSet, 1, 0);
    Function_Add("matrix_stack_clear", F_MatrixStackClear, 0, 0);
    Function_Add("matrix_stack_top", F_MatrixStackTop, 0, 0);
    Function_Add("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0, 0);
}
