// 4 x 4 float matrices: row-major, translation in the last row (m30, m31,
// m32), applied to row vectors (v' = v x M) in a left-handed system looking
// along +z. A x B applies A first, then B (world x view x projection).
#pragma once

struct Matrix44 {
    float m[16];
    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }
};

void Matrix_Identity(Matrix44* out);
// out = A x B; out may alias either input.
void Matrix_Multiply(Matrix44* out, const Matrix44& a, const Matrix44& b);
// The same product, unrolled (frustum code and vector sprites); returns out.
Matrix44* Matrix_MultiplyFast(Matrix44* out, const Matrix44& a, const Matrix44& b);
// Replaces m by its inverse (adjugate over determinant); false, and m left
// as it was, when the determinant is exactly 0.
bool Matrix_Invert(Matrix44* m);
void Matrix_BuildLookAt(Matrix44* out, const float eye[3], const float at[3], const float up[3]);
// Identity when width or height is 0 or near equals far.
void Matrix_BuildOrtho(Matrix44* out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspective(Matrix44* out, float width, float height, float zNear, float zFar);
// fov in radians.
void Matrix_BuildPerspectiveFov(Matrix44* out, float fov, float aspect, float zNear, float zFar);
void Matrix_BuildRotationZ(Matrix44* out, float degrees);
