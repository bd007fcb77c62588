// The five transform matrices every vertex shader receives (view,
// projection, world, world x view, world x view x projection) and the
// clear of the bound render targets.
#pragma once
#include <cstdint>

#include "graphics/Graphics_Matrix.h"

enum : int {
    kMatrixView = 0,
    kMatrixProjection = 1,
    kMatrixWorld = 2,
    kMatrixWorldView = 3,
    kMatrixWorldViewProjection = 4,
};

void GR_Matrix_Get(int index, float out[16]);
const Matrix44& GR_Matrix(int index);
// Sets matrix 0..2 and recomputes 3 and 4; nothing without a device.
void GR_Matrix_Set(int index, const float matrix[16]);
// Sets those given (null: keep).
void GR_Matrix_SetAll(const float* world, const float* view, const float* projection);
// Set when the view or projection changed; the frustum code clears it.
bool GR_Matrix_ViewProjectionChanged();
void GR_Matrix_ClearViewProjectionChanged();

// Clears the bound targets: colour (alpha in the top byte, then blue,
// green, red), depth, flags bit 0 colour, bit 1 depth and stencil.
void Graphics_Clear(uint32_t colour, float depth, uint32_t flags);
