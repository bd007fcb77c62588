// The QOIF encoder the writer stores texture pages with, and its
// bzip2-packed form "2zoq".
#pragma once
#include <cstdint>
#include <vector>

// A "fioq" file of width x height RGBA pixels (rows top down); sides up to
// 65535.
std::vector<uint8_t> QOIF_Encode(const uint8_t* rgba, uint32_t width, uint32_t height);
// The "2zoq" form of a "fioq" file: the same header with the unpacked size,
// then the whole file as one bzip2 stream.
std::vector<uint8_t> QOIF_Pack(const std::vector<uint8_t>& file);
