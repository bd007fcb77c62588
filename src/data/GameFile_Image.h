// Checked reads from a game file image: the container check, the chunk walk
// both passes share, and the word, list and string reads that refuse
// anything outside the image. Used only by the loader's own files.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the game file is little-endian and is read in place");

// A word at any byte position (chunks need not be 4-aligned).
inline uint32_t Image_U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t Image_I32(const uint8_t* p) { return int32_t(Image_U32(p)); }
inline uint64_t Image_U64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline float Image_F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The four letters of a tag, printable (other bytes shown as '?').
struct TagName {
    char text[5];
};
TagName Image_TagName(uint32_t tag);

struct ImageChunk {
    uint32_t tag;
    uint32_t position;  // of the chunk head
    uint32_t size;      // of the data
    uint8_t* data;
};

// The container head (the first min(8, fileSize) bytes of a file or image
// of fileSize bytes): "FORM" and a container size that is the rest of the
// file. Prints why not.
bool GameFile_CheckContainerHead(const uint8_t* head, uint64_t headLength, uint64_t fileSize);

// The image with its end, for checked reads.
struct ImageView {
    uint8_t* base;
    uint32_t size;

    // "FORM" and a container size that matches the image. Prints why not.
    bool CheckContainer() const;
    // Calls visit(const ImageChunk&) -> bool for every chunk from byte 8, in
    // file order, chunks of size 0 included; a false from visit ends the walk
    // and its result. Returns false, with a message, when a chunk head or its
    // data would run past the end, or when a close request comes between two
    // chunks; the chunks before it have been visited.
    template <class Visit>
    bool WalkChunks(Visit&& visit) const;

    // True when `length` bytes from `offset` lie inside the image.
    bool Fits(uint64_t offset, uint64_t length) const
    {
        return offset <= size && length <= size - offset;
    }
    // Byte position of a pointer into the image.
    uint32_t PositionOf(const void* p) const
    {
        return uint32_t(static_cast<const uint8_t*>(p) - base);
    }
    // Text at `offset`: true with *text null for offset 0, true with the text
    // when it is NUL-terminated inside the image, false otherwise.
    bool String(uint32_t offset, const char** text) const;

private:
    bool ReportChunkOverrun(uint32_t tag, uint32_t position) const;
    bool CloseRequested() const;
};

template <class Visit>
bool ImageView::WalkChunks(Visit&& visit) const
{
    uint32_t position = 8;
    while (position < size) {
        if (size - position < 8)
            return ReportChunkOverrun(size - position >= 4 ? Image_U32(base + position) : 0,
                                      position);
        uint32_t tag = Image_U32(base + position);
        uint32_t chunkSize = Image_U32(base + position + 4);
        if (chunkSize > size - position - 8) return ReportChunkOverrun(tag, position);
        if (CloseRequested()) return false;
        if (!visit(ImageChunk{tag, position, chunkSize, base + position + 8})) return false;
        position += 8 + chunkSize;
    }
    return true;
}
