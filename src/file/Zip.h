// Zip archives: extraction into a folder of the save area (libzip, over the
// archive's bytes in memory).
//
// Entry names come from the archive, so they are untrusted: a name with a
// ".." part or an absolute name is skipped with a console line, and every
// target path must still lie inside the destination folder after
// normalising. Entry sizes and the total are capped (ZipSettings), so a
// small archive cannot unpack into an unbounded amount of disk; and what one
// unzip holds unpacked in memory is capped too: entries past that are
// unpacked straight to their files, a block at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipSettings {
    int64_t maxEntrySize = int64_t(256) << 20;   // bytes of one entry
    int64_t maxTotalSize = int64_t(1) << 30;     // bytes of all entries
    int64_t maxHeld = int64_t(32) << 20;         // unpacked bytes one unzip holds
};
ZipSettings& Zip_Settings();

struct ZipEntry {
    std::string name;
    std::vector<uint8_t> bytes;
    // An entry left in the archive (its index there, else -1) is unpacked
    // when it is written; `size` is its unpacked size.
    int64_t archiveIndex = -1;
    int64_t size = 0;
};

// The entries of non-zero size of an archive held in memory, in archive
// order; *entryCount gets the number of entries, skipped ones included. An
// unsafe name or an entry over the caps is skipped (console line). Entries
// are unpacked into memory while their bytes together stay within maxHeld;
// the others are left in the archive. False when the bytes are no archive.
bool Zip_ReadEntries(const uint8_t* data, size_t size, std::vector<ZipEntry>* entries, int64_t* entryCount);
// True when an entry name may be written under a folder: not empty, not
// absolute, no ".." part (either separator).
bool Zip_IsSafeEntryName(const char* name);
// Writes the entries under the destination folder (a resolved save-area
// path); entries left in the archive are unpacked from `archive` (the bytes
// Zip_ReadEntries read) block by block into their files. False when any
// write failed. A failed write writes its console line: zip_unzip's
// "UNZIP: Failed to write compressed file entry :o", or with namePath (the
// background unzip's) "Couldn't write file: <target path>".
bool Zip_WriteEntries(const std::string& folder, const std::vector<ZipEntry>& entries, const uint8_t* archive,
                      size_t archiveSize, bool namePath = false);

// An archive of the given files (name in the archive, bytes), built in
// memory; empty on failure.
std::vector<uint8_t> Zip_Build(const std::vector<ZipEntry>& files);
// The same over blocks the caller keeps alive until the call returns.
// Entries take the library's default method and level.
struct ZipBlock {
    std::string name;
    const uint8_t* data;
    size_t size;
};
enum ZipBuildResult { ZIP_BUILD_OK = 0, ZIP_BUILD_NOT_STARTED = -1, ZIP_BUILD_NOT_FINISHED = -2 };
ZipBuildResult Zip_BuildBlocks(const std::vector<ZipBlock>& blocks, std::vector<uint8_t>* out);

// Posts the save/load async event (kind 72) {"id", "status"} of an unzip
// or an archive save.
void Zip_PostEvent(int32_t id, int32_t status);

// Registers zip_unzip, zip_unzip_async and the archive-building builtins
// (file/Zip_Create.h); zip_unzip_async (whose outcome arrives as the
// save/load async event {"id", "status"}: 0 when every file was written,
// an archive with nothing to write included; -1 otherwise).
void Zip_RegisterBuiltins();
