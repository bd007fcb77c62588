// Building zip archives from files: the script-visible archive object that
// zip_create makes, zip_add_file fills and zip_save writes out.
//
// A save is a chain that hands the archive from thread to thread:
//   zip_save (main)         one asynchronous buffer load per entry;
//   each load's completion  (main, in the async hand-out) counts down, and
//                           the last one queues the archive job;
//   archive job (worker)    builds the archive in memory from the entry
//                           buffers, into the work buffer and then over the
//                           output buffer;
//   save job (main)         queues an asynchronous save of the output;
//   save completion (main)  posts the save/load event {"id", "status"}
//                           (0 done, -1 failed) and ends the save.
// Every failure ends the save on the main thread with status -1.
//
// Lifetimes: while a save runs the object sits in the collector's keep-alive
// container and its buffers hold job references (buffer_delete refuses
// them), so the worker may read them without a lock; zip_add_file and a
// second zip_save are refused until the event. Only the main thread changes
// the entry list.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "script/RValue.h"
#include "script/VXObjectBase.h"

constexpr int32_t kObjectKindZipFile = 28;

class VXZipFile final : public VXSelfDeletingObject {
public:
    explicit VXZipFile(int32_t level);
    // Deletes the buffers (refused while a job holds one).
    ~VXZipFile() override;

    struct Entry {
        std::string archivePath;  // checked: no "..", not absolute
        std::string sourcePath;   // resolved when loaded
        int32_t value = 0;        // the optional integer, kept
        int32_t buffer = -1;      // the loaded bytes of the current save
    };

    int32_t requestId = -1;
    int32_t level = 0;  // validated and kept; the output does not use it
    std::vector<Entry> entries;
    std::atomic<int32_t> pendingLoads{0};
    std::atomic<bool> saving{false};
    std::string outputPath;
    int32_t outputBuffer = -1;
    int32_t workBuffer = -1;
    std::atomic<int32_t> status{0};
    void* fileContext = nullptr;
};

// The builtins (registered by Zip_RegisterBuiltins, file/Zip.h).
void F_ZipCreate(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_ZipAddFile(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_ZipSave(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
