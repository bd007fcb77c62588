// CRC-32 over the reflected polynomial 0xEDB88320 (the zlib table), shared by
// the string-value hash, ds_map keys, reliable UDP checksums and
// buffer_crc32. The register starts at 0xFFFFFFFF and is returned WITHOUT the
// final inversion: results are the complement of the standard CRC-32, and
// every stored hash and checksum depends on that.
#pragma once
#include <cstdint>

// Start-up entry point kept for the start-up sequence and the ds_map
// constructors; the table is built at compile time, so this has nothing left
// to do and hashing is correct even before it is called.
void Crc32_InitTable();
// A length of 0 or less gives 0xFFFFFFFF.
uint32_t Crc32_Buffer(const void* bytes, int32_t length);
// The bytes up to the NUL; null gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);
