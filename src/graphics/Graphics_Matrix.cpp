// Matrix math of the renderer (conventions in Graphics_Matrix.h).
#include "graphics/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

void Matrix_Identity(Matrix44* out)
{
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

void Matrix_Multiply(Matrix44* out, const Matrix44& a, const Matrix44& b)
{
    // The product is built in a local matrix because out may be one of the inputs, whose elements
    // are still needed for later rows.
    Matrix44 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
            r(i, j) = sum;
        }
    }
    *out = r;
}

Matrix44* Matrix_MultiplyFast(Matrix44* out, const Matrix44& a, const Matrix44& b)
{
    Matrix44 r;
    const float* A = a.m;
    const float* B = b.m;
    for (int i = 0; i < 4; ++i) {
        // Row i of the result depends on row i of A and the whole of B, so the four row values are
        // loaded once and reused for its four columns.
        const float a0 = A[4 * i], a1 = A[4 * i + 1], a2 = A[4 * i + 2], a3 = A[4 * i + 3];
        r.m[4 * i + 0] = a0 * B[0] + a1 * B[4] + a2 * B[8] + a3 * B[12];
        r.m[4 * i + 1] = a0 * B[1] + a1 * B[5] + a2 * B[9] + a3 * B[13];
        r.m[4 * i + 2] = a0 * B[2] + a1 * B[6] + a2 * B[10] + a3 * B[14];
        r.m[4 * i + 3] = a0 * B[3] + a1 * B[7] + a2 * B[11] + a3 * B[15];
    }
    *out = r;
    return out;
}

// Builds the sixteen cofactors already transposed, then divides them by the determinant. For a
// diagonal of 2, 2, 2, 1 the first entry is 4 and the determinant 8, which gives 0.5.
bool Matrix_Invert(Matrix44* matrix)
{
    const float* m = matrix->m;
    // The input is read until the last cofactor is done, so results are collected here and copied
    // back only after the determinant test.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row, whose cofactors sit in the first column of inv because of the
    // transposition.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // This is an exact comparison: a nearly singular matrix passes and yields very large elements.
    if (det == 0.0f) return false;
    float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) matrix->m[i] = inv[i] * r;
    return true;
}

namespace {
// The vector must have a non-zero length, since the code divides by it without a test.
void Normalise(float v[3])
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}
void Cross(float out[3], const float a[3], const float b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

// Builds the camera's axes from the viewing direction and up, then moves the eye to the origin.
// The eye must differ from the target and up must not be parallel to the view, or a zero vector
// reaches Normalise.
void Matrix_BuildLookAt(Matrix44* out, const float eye[3], const float at[3], const float up[3])
{
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3];
    // The operand order gives a left-handed basis: up (0, 1, 0) and forward (0, 0, 1) give right
    // (1, 0, 0).
    Cross(x, u, z);
    Normalise(x);
    float y[3];
    // Up is rebuilt from the other two axes, so the caller's vector may lean towards the viewing
    // direction.
    Cross(y, z, x);
    Normalise(y);
    float* m = out->m;
    // The axes go into columns because points are row vectors, which makes each output coordinate
    // a dot product with one axis.
    m[0] = x[0], m[1] = y[0], m[2] = z[0], m[3] = 0;
    m[4] = x[1], m[5] = y[1], m[6] = z[1], m[7] = 0;
    m[8] = x[2], m[9] = y[2], m[10] = z[2], m[11] = 0;
    // The offset is the eye measured along the new axes. With the eye at (0, 0, -10) looking at
    // the origin, m[14] is 10 and the origin lands at depth 10.
    m[12] = -Dot(x, eye), m[13] = -Dot(y, eye), m[14] = -Dot(z, eye), m[15] = 1;
}

void Matrix_BuildOrtho(Matrix44* out, float width, float height, float zNear, float zFar)
{
    // Written first so that the early return leaves a usable matrix instead of a division by zero.
    Matrix_Identity(out);
    if (width == 0.0f || height == 0.0f || zNear == zFar) return;
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = 2.0f / width;
    out->m[5] = 2.0f / height;
    // Depth runs from 0 at zNear to 1 at zFar. With 1 and 5 the scale is 0.25 and the offset
    // -0.25, so z = 1 gives 0 and z = 5 gives 1.
    out->m[10] = 1.0f / (zFar - zNear);
    out->m[14] = zNear / (zNear - zFar);
    out->m[15] = 1.0f;
}

void Matrix_BuildPerspective(Matrix44* out, float width, float height, float zNear, float zFar)
{
    Matrix_Identity(out);
    if (width == 0.0f || height == 0.0f || zNear == zFar) return;
    std::memset(out->m, 0, sizeof out->m);
    // Width and height are measured on the near plane: with zNear 1 and width 2, a point at x = 1,
    // z = 1 lands on the edge of clip space.
    out->m[0] = 2.0f * zNear / width;
    out->m[5] = 2.0f * zNear / height;
    out->m[10] = zFar / (zFar - zNear);
    out->m[14] = -zNear * zFar / (zFar - zNear);
    // Copies view z into w, so the later divide by w shrinks distant points. Element 15 has to
    // stay 0 for this, hence the clearing above. With planes 1 and 5, z = 5 gives 5 / 5 = 1.
    out->m[11] = 1.0f;
}

void Matrix_BuildPerspectiveFov(Matrix44* out, float fov, float aspect, float zNear, float zFar)
{
    Matrix_Identity(out);
    if (fov == 0.0f || aspect == 0.0f || zNear == zFar) return;
    std::memset(out->m, 0, sizeof out->m);
    // The angle is the full vertical opening, so half of it is used. At 90 degrees t is 1; an
    // aspect (width over height) of 2 then makes the horizontal scale 0.5.
    float t = std::tan(fov / 2.0f);
    out->m[5] = 1.0f / t;
    out->m[0] = (1.0f / t) / aspect;
    out->m[10] = zFar / (zFar - zNear);
    out->m[14] = -zNear * zFar / (zFar - zNear);
    out->m[11] = 1.0f;
}

void Matrix_BuildRotationZ(Matrix44* out, float degrees)
{
    Matrix_Identity(out);
    // Unlike the field of view above, the angle arrives in degrees and is converted here.
    float r = degrees * 0.017453292f;
    float c = std::cos(r), s = std::sin(r);
    out->m[0] = c;
    // For row vectors this turns (1, 0) into (cos, -sin), so 90 degrees takes +x to -y.
    out->m[1] = -s;
    out->m[4] = s;
    out->m[5] = c;
}
