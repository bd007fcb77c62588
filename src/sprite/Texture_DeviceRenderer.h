// Puts the renderer's device textures and vertex batch behind the texture
// table and the quad primitives (Texture_Device.h), and the image decoders
// behind the device textures' page images. Called once at start-up, before
// the graphics device makes its first texture.
#pragma once

void Texture_InstallRenderer();
