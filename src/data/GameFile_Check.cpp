// Checked reading of one chunk (see GameFile_Check.h).
#include "data/GameFile_Check.h"

#include <cstdarg>
#include <cstdio>

#include "host/Console.h"

// Turns offset words, counts and lists of a chunk into checked pointers, or prints why they cannot
// be used. Every check reports through Fail, which works out the byte position from the pointer it
// is given. The stricter checks build on the looser ones: Record on OptionalRecord, RequiredString
// on String, and OffsetList on Entries. A failure is printed where it is found, so callers only
// pass the false or null on.
bool ChunkCheck::Fail(const void* at, const char* fmt, ...) const
{
    // A longer message is cut to 511 characters; the tag and byte position are printed apart from
    // it and stay whole.
    char what[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(what, sizeof what, fmt, args);
    va_end(args);
    MainConsole.Output("Game file refused: %s chunk, byte %u: %s\n", Image_TagName(tag).text,
                       image.PositionOf(at), what);
    return false;
}

const uint8_t* ChunkCheck::Record(const uint8_t* field, uint64_t length, const char* what) const
{
    const uint8_t* record = nullptr;
    if (!OptionalRecord(field, length, what, &record)) return nullptr;
    // Reached only when the offset was 0, since a record outside the file has already been
    // reported above.
    if (!record) Fail(field, "%s has no position", what);
    return record;
}

bool ChunkCheck::OptionalRecord(const uint8_t* field, uint64_t length, const char* what,
                                const uint8_t** record) const
{
    *record = nullptr;
    const uint32_t offset = Image_U32(field);
    if (offset == 0) return true;
    // The whole length is tested before the pointer is formed, so a record that starts inside but
    // runs past the end is refused.
    if (!image.Fits(offset, length))
        return Fail(field, "%s at %u (%llu bytes) lies outside the file", what, offset,
                    static_cast<unsigned long long>(length));
    *record = image.base + offset;
    return true;
}

bool ChunkCheck::String(const uint8_t* field, const char* what, const char** text) const
{
    if (!image.String(Image_U32(field), text))
        return Fail(field, "%s at %u does not end inside the file", what, Image_U32(field));
    return true;
}

bool ChunkCheck::RequiredString(const uint8_t* field, const char* what, const char** text) const
{
    if (!String(field, what, text)) return false;
    // String accepts offset 0 and leaves the text null, which is the one case added here.
    if (!*text) return Fail(field, "%s is missing", what);
    return true;
}

bool ChunkCheck::Entries(const uint8_t* at, uint64_t available, uint64_t count,
                         uint64_t entrySize, const char* what) const
{
    // count and entrySize are at most 2^32 each, so the product cannot wrap.
    if (count * entrySize > available)
        return Fail(at, "%llu %s of %llu bytes do not fit in the %llu bytes left",
                    static_cast<unsigned long long>(count), what,
                    static_cast<unsigned long long>(entrySize),
                    static_cast<unsigned long long>(available));
    return true;
}

bool ChunkCheck::OffsetList(const uint8_t* list, uint64_t available, const char* what,
                            uint32_t* count) const
{
    *count = 0;
    // This also keeps available - 4 below from wrapping to a huge value.
    if (available < 4) return Fail(list, "the %s list has no count", what);
    const uint32_t n = Image_U32(list);
    if (!Entries(list + 4, available - 4, n, 4, what)) return false;
    // A record may not stand on the list itself: its fields would be the
    // list's count and offsets read a second time.
    const uint64_t listStart = image.PositionOf(list);
    // The end is exclusive: a list at byte 100 with 3 entries covers 100 to 115, so a record at
    // 116, right behind it, is accepted.
    const uint64_t listEnd = listStart + 4 + 4 * uint64_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* field = list + 4 + 4 * i;
        const uint32_t offset = Image_U32(field);
        // Only the record's first byte is tested, as its length is not known here.
        if (offset >= image.size) return Fail(field, "%s %u at %u lies outside the file", what, i, offset);
        if (offset != 0 && offset >= listStart && offset < listEnd)
            return Fail(field, "%s %u at %u points into the list of offsets", what, i, offset);
    }
    *count = n;
    return true;
}

bool GameFile_RefuseSecondChunk(const ImageView& image, uint32_t tag, const uint8_t* data,
                                const uint8_t* firstData)
{
    // Stepping back 8 bytes from the data reaches the chunk's head, so both positions printed are
    // those of the tags.
    return ChunkCheck{image, tag}.Fail(data - 8, "a second %s chunk; the first is at byte %u",
                                       Image_TagName(tag).text, image.PositionOf(firstData - 8));
}
