// Buffered file handles and the file slots of the text and binary file
// builtins.
//
// No file stays open at the system level: opening reads the whole file into
// memory, reads, writes and seeks work there, and closing a handle opened
// for writing writes the whole contents back into the save area in one
// piece. 31 text and 31 binary slots (numbers 1 to 31).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class LoadSaveFile {
public:
    std::vector<uint8_t> data;   // the file's bytes; size() is its length
    int64_t position = 0;        // may lie past the end (seek), never below 0
    bool text = false;
    bool hasName = false;
    std::string name;            // write-back name (resolved write-side)
    bool write = false;

    // Writes back (when it writes) and deletes the handle.
    void Close();
    // The byte at the position (0xFF at or past the end); advances by one.
    uint32_t ReadChar();
    int64_t ReadBytes(void* destination, int64_t count);
    void WriteBytes(const void* source, int64_t count);
    // Line feeds not after a carriage return become CR LF; the bytes
    // written.
    int64_t WriteText(const char* text);
    // strtod from the position after C white space; 0 when no number.
    double ReadReal();
    // origin 0 start, 1 current, 2 end; other origins change nothing.
    int64_t Seek(int64_t offset, int origin);
    int64_t Position() const { return position; }
    bool AtEnd() const { return position >= int64_t(data.size()); }
    bool AtLineEnd() const;
};

// Mode letters: 't' text, 'r' read, 'w' write, 'a' append, '+' write.
// Null when reading found nothing and no letter writes.
LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode);

// Registers the file_text_* and file_bin_* builtins and empties the slots.
void Files_RegisterBuiltins();
void Files_ResetSlots();
// Closes the binary slots (writing them back); text slots are left
// unwritten; the pending async requests are dropped.
void Files_Shutdown();
