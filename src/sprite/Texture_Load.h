// The readers of the texture chunks of the game file: TPAG (texture-page
// entries), TXTR (texture pages), TGIN (texture groups) and EMBI (embedded
// images). Each checks its chunk before it keeps anything (a bad file is
// refused). TPAG and TGIN may come before or after TXTR: the step that
// needs both (the entries' page fields and the groups' page lists turned
// into texture ids) runs once, when the second of the pair is read.
#pragma once
#include <cstdint>

bool TPAG_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool TXTR_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool TGIN_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool EMBI_Load(uint8_t* data, uint32_t size, uint8_t* base);

// Registers the four readers with the loader.
void Texture_RegisterChunkReaders();
// The texture id of a data-file page, -1 for none.
int32_t Texture_PageId(int32_t page);
int32_t Texture_PageCount();
// Forgets what the last load read: the page map, the page entries and the
// texture groups (the textures themselves go with the texture table).
void Texture_LoadForget();
