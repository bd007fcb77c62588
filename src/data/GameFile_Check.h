// Checked reading of one chunk of a game file. A game file may come from
// anywhere, so nothing in it is trusted: every offset is checked to lead,
// with the whole record it names, into the image; every text to end with a
// NUL inside the image; every count times its entry size to fit where the
// entries stand. A check that fails prints one refusal on the main console
// that names the chunk and the byte position of the faulty field:
//
//   Game file refused: OBJT chunk, byte 1234: <what is wrong>
//
// and answers false (or null); the load then fails and the runner exits.
// Readers check a record before they keep any pointer into it.
//
// Also here: the checks of chunks whose readers belong to later subsystems
// (objects, rooms); until those readers exist the dispatch pass records the
// chunk and runs its check, so a bad file is refused at load whatever reads
// it later.
#pragma once
#include <cstdint>

#include "data/GameFile_Image.h"

struct ChunkCheck {
    const ImageView& image;
    uint32_t tag;

    // Prints the refusal for the field at `at` (a pointer into the image).
    // Always false.
    bool Fail(const void* at, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));

    // The record of `length` bytes named by the offset word at `field`; null,
    // with a refusal, when the offset is 0 or the record leaves the image.
    const uint8_t* Record(const uint8_t* field, uint64_t length, const char* what) const;
    // As Record, but an offset of 0 is allowed: true with *record null.
    bool OptionalRecord(const uint8_t* field, uint64_t length, const char* what,
                        const uint8_t** record) const;
    // The text named by the string-offset word at `field`: true with *text
    // null for offset 0, true with the text when it ends inside the image.
    bool String(const uint8_t* field, const char* what, const char** text) const;
    // As String, but offset 0 is refused too.
    bool RequiredString(const uint8_t* field, const char* what, const char** text) const;
    // `count` entries of `entrySize` bytes from `at`, which has `available`
    // bytes after it (the rest of the chunk, or of the image).
    bool Entries(const uint8_t* at, uint64_t available, uint64_t count, uint64_t entrySize,
                 const char* what) const;
    // A list {u32 count, count u32 offsets} at `list` with `available` bytes
    // after it; every offset 0 or inside the image (the records themselves
    // are the caller's to check).
    bool OffsetList(const uint8_t* list, uint64_t available, const char* what,
                    uint32_t* count) const;
    // Bytes from p to the end of the image.
    uint64_t Remaining(const uint8_t* p) const { return image.size - image.PositionOf(p); }
};

// Refuses the chunk whose data is at `data` as a second chunk of its tag
// (the first one's data at `firstData`): a file holds each chunk once.
// Always false.
bool GameFile_RefuseSecondChunk(const ImageView& image, uint32_t tag, const uint8_t* data,
                                const uint8_t* firstData);

// The checks of the object and room chunks (the records their readers will
// read: positions, texts, counts, code indices, parent chains).
bool GameFile_CheckObjects(const ImageView& image, const uint8_t* data, uint32_t size);
bool GameFile_CheckRooms(const ImageView& image, const uint8_t* data, uint32_t size);
