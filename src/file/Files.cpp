// Buffered file handles and the text and binary file builtins (Files.h).
#include "file/Files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/Async_Request.h"
#include "file/File_Name.h"
#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

// Serves the text and binary file builtins from two tables of slots, each slot holding a raw
// pointer to an in-memory handle. An open builtin turns a name into a path, takes a free slot and
// stores the handle there; later calls find it by slot number and raise an error when the slot
// doesn't fit. Bytes reach the save area when Close runs on a writing handle. Close also deletes
// the handle, so the pointer to it must be cleared or replaced afterwards.
void LoadSaveFile::Close()
{
    if (write && hasName) LoadSave_WriteSaveFile(name.c_str(), data.data(), int64_t(data.size()));
    delete this;
}

// The position moves on even at the end. A stored byte of 0xFF looks the same as the end, so
// callers test AtEnd first to tell them apart.
uint32_t LoadSaveFile::ReadChar()
{
    const int64_t at = position++;
    if (at < 0 || at >= int64_t(data.size())) return 0xFF;
    return data[size_t(at)];
}

// Copies what is left when fewer than count bytes remain: at position 8 of 10, a request for 5
// gives 2. Past the end, left is negative and nothing is copied.
int64_t LoadSaveFile::ReadBytes(void* destination, int64_t count)
{
    const int64_t left = int64_t(data.size()) - position;
    const int64_t n = count < left ? count : left;
    if (n <= 0) return 0;
    std::memcpy(destination, data.data() + position, size_t(n));
    position += n;
    return n;
}

// Overwrites in place and grows the data when needed, filling any gap with zeros: 3 bytes,
// position 10 and one byte written give 11 bytes, with zeros at 3 to 9.
void LoadSaveFile::WriteBytes(const void* source, int64_t count)
{
    if (count <= 0) return;
    if (position + count > int64_t(data.size())) data.resize(size_t(position + count), 0);
    std::memcpy(data.data() + position, source, size_t(count));
    position += count;
}

// The count returned includes the added carriage returns: "a\nb" writes 4 bytes, and "a\r\nb" is
// written unchanged. Null writes nothing.
int64_t LoadSaveFile::WriteText(const char* text)
{
    if (!text) return 0;
    std::string out;
    char previous = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && previous != '\r') out += '\r';
        out += *p;
        previous = *p;
    }
    WriteBytes(out.data(), int64_t(out.size()));
    return int64_t(out.size());
}

// Skips white space, line breaks included, then parses at most 512 bytes. From " 12.5 x" it
// returns 12.5 and leaves the position just after the 5. When no number is found, the position
// doesn't move.
double LoadSaveFile::ReadReal()
{
    const int64_t size = int64_t(data.size());
    int64_t at = position;
    while (at < size && std::isspace(data[size_t(at)])) ++at;
    if (at >= size) return 0.0;
    // strtod never reads past the copy's terminator, so it stays inside the
    // data however the bytes run on.
    const int64_t span = size - at < 512 ? size - at : 512;
    std::string copy(reinterpret_cast<const char*>(data.data() + at), size_t(span));
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str()) return 0.0;
    position = at + (end - copy.c_str());
    return value;
}

// A negative target becomes 0, and one past the end is kept. With 10 bytes, offset -3 from origin
// 2 gives 7.
int64_t LoadSaveFile::Seek(int64_t offset, int origin)
{
    int64_t target = position;
    if (origin == 0) target = offset;
    else if (origin == 1) target = position + offset;
    else if (origin == 2) target = int64_t(data.size()) + offset;
    else return position;
    position = target < 0 ? 0 : target;
    return position;
}

bool LoadSaveFile::AtLineEnd() const
{
    if (AtEnd()) return true;
    const uint8_t c = data[size_t(position)];
    return c == '\r' || c == '\n';
}

// The bundle is searched before the save area. A mode with neither r nor a doesn't read, so w
// starts empty and the old contents are replaced on Close. Given a name and a writing mode, the
// result is not null even when no file was found.
LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool read = std::strpbrk(mode, "ra") != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool write = std::strpbrk(mode, "wa+") != nullptr;
    LoadSaveFile* handle = nullptr;
    if (read) {
        int32_t size = 0;
        uint8_t* block = LoadSave_ReadBundleFile(name, &size);
        if (!block) block = LoadSave_ReadSaveFile(name, &size);
        if (block) {
            handle = new LoadSaveFile;
            handle->data.assign(block, block + size);
            MemoryManager::Free(block);
            // A UTF-8 byte order mark is stepped over, not removed, so position and size still
            // count its 3 bytes.
            if (text && size >= 3 && std::memcmp(handle->data.data(), "\xEF\xBB\xBF", 3) == 0) handle->position = 3;
        }
    }
    if (write) {
        if (handle && append) handle->position = int64_t(handle->data.size());
        if (!handle) handle = new LoadSaveFile;
        handle->hasName = true;
        handle->name = name;
        handle->write = true;
    }
    if (handle) handle->text = text;
    return handle;
}

namespace {

constexpr int kSlots = 32;  // 1 .. 31 used

// The slot owns its handle, but assigning a new TextSlot doesn't free the old one, so that must be
// closed or deleted beforehand.
struct TextSlot {
    std::string name;
    LoadSaveFile* handle = nullptr;
    int mode = 0;  // 0 closed, 1 read, 2 write
};

// Here open, not mode, tells whether the slot is taken, because mode 0 means reading.
struct BinSlot {
    bool hasName = false;
    std::string name;
    int32_t mode = 0;
    LoadSaveFile* handle = nullptr;
    bool open = false;
};

TextSlot g_text[kSlots];
BinSlot g_bin[kSlots];

// Finds a slot without reserving it: it counts as taken once the caller stores a mode other than
// 0, so an open that fails afterwards leaves it free. Callers must test for -1.
int FreeTextSlot()
{
    for (int i = 1; i < kSlots; ++i)
        if (g_text[i].mode == 0) {
            g_text[i].name.clear();
            return i;
        }
    Error_Raise("Cannot open another file (maximum exceeded).");
    return -1;
}

// Close deletes the handle, so the pointer is cleared at once; Files_ResetSlots would otherwise
// delete it again.
void CloseBinSlot(BinSlot& slot)
{
    if (slot.handle) slot.handle->Close();
    slot.handle = nullptr;
    slot.hasName = false;
    slot.name.clear();
    slot.open = false;
}

int FreeBinSlot()
{
    for (int i = 1; i < kSlots; ++i)
        if (!g_bin[i].open) {
            if (g_bin[i].handle) CloseBinSlot(g_bin[i]);
            return i;
        }
    Error_Raise("Cannot open another file (maximum exceeded).");
    return -1;
}

// The slot of argument 0 when it is open in the wanted mode; else raises.
TextSlot* TextSlotFor(RValue* args, int mode, const char* message)
{
    const int32_t slot = VXGI32(args, 0);
    // The range is tested before the table is indexed, and the mode must match exactly, so a file
    // opened to write can't be read.
    if (slot < 1 || slot >= kSlots || g_text[slot].mode != mode || !g_text[slot].handle) {
        Error_Raise("%s", message);
        return nullptr;
    }
    return &g_text[slot];
}

BinSlot* BinSlotFor(RValue* args, const char* message)
{
    const int32_t slot = VXGI32(args, 0);
    if (slot < 1 || slot >= kSlots || !g_bin[slot].open || !g_bin[slot].handle) {
        Error_Raise("%s", message);
        return nullptr;
    }
    return &g_bin[slot];
}

void SetText(RValue& result, const std::string& text)
{
    RValue_SetStringLength(&result, text.data(), uint32_t(text.size()));
}

// The result starts at -1, so every early return reports failure. The name is resolved before a
// slot is asked for, so a missing file prints a console line and takes no slot.
void F_FileTextOpenRead(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(-1);
    const char* nameArg = File_NameArg(args, 0, "file_text_open_read");
    if (!nameArg) return;
    const std::string name = nameArg;
    char path[1024] = {0};
    if (!LoadSave_ResolveExisting(path, sizeof path, name.c_str())) {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
        return;
    }
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    LoadSaveFile* handle = LoadSaveFile_Open(path, "rt");
    if (!handle) {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    g_text[slot] = TextSlot{path, handle, 1};
    result.InitReal(slot);
}

// Nothing is read, so an existing file is replaced once the slot is closed.
void F_FileTextOpenWrite(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(-1);
    const char* nameArg = File_NameArg(args, 0, "file_text_open_write");
    if (!nameArg) return;
    const std::string name = nameArg;
    const std::string path = LoadSave_WritePath(name.c_str());
    if (path.empty() || path.size() >= 1024) {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
        return;
    }
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    LoadSave_CreateParentFolders(path.c_str());
    g_text[slot] = TextSlot{path, LoadSaveFile_Open(path.c_str(), "w"), 2};
    result.InitReal(slot);
}

void F_FileTextOpenAppend(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(-1);
    const char* nameArg = File_NameArg(args, 0, "file_text_open_append");
    if (!nameArg) return;
    const std::string name = nameArg;
    const std::string path = LoadSave_WritePath(name.c_str());
    if (path.empty() || path.size() >= 1024) {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
        return;
    }
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    if (!LoadSave_FileExistsSave(name.c_str()) && LoadSave_FileExistsBundle(name.c_str())) {
        // The bundle is read-only: the save area gets a copy to append to.
        if (LoadSaveFile* from = LoadSaveFile_Open(name.c_str(), "rb")) {
            LoadSaveFile* to = LoadSaveFile_Open(path.c_str(), "wb");
            to->WriteBytes(from->data.data(), int64_t(from->data.size()));
            from->Close();
            // Writes the copy now, so that the a+ open below can find it; from was opened to read,
            // so its Close merely deletes it.
            to->Close();
        }
    }
    LoadSave_CreateParentFolders(path.c_str());
    g_text[slot] = TextSlot{path, LoadSaveFile_Open(path.c_str(), "a+"), 2};
    result.InitReal(slot);
}

// The bytes are copied by stored length, so NUL bytes are kept. The handle has no name and doesn't
// write, so closing it saves nothing.
void F_FileTextOpenFromString(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(-1);
    if (args[0].Kind() != VALUE_STRING) {
        DebugConsole.Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    auto* handle = new LoadSaveFile;
    const char* text = RValue_StringText(&args[0]);
    if (text) handle->data.assign(text, text + RValue_StringLength(&args[0]));
    g_text[slot] = TextSlot{"FileFromString", handle, 1};
    result.InitReal(slot);
}

// Closing a slot in range that isn't open does nothing, while 0 or 32 raises an error. Setting
// mode to 0 is what frees the slot for FreeTextSlot.
void F_FileTextClose(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const int32_t slot = VXGI32(args, 0);
    if (slot < 1 || slot >= kSlots) {
        Error_Raise("Trying to close text file that has not been opened.");
        return;
    }
    TextSlot& s = g_text[slot];
    if (s.mode == 1 || s.mode == 2) {
        s.name.clear();
        if (s.handle) s.handle->Close();
        s.handle = nullptr;
    }
    s.mode = 0;
}

constexpr const char* kNotReading = "File is not opened for reading.";
constexpr const char* kNotWriting = "File not opened for writing.";

// Returns the rest of the line and leaves the position on the break, so a second call gives an
// empty string until file_text_readln moves past it. Bytes of 0xFF are left out.
void F_FileTextReadString(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 1, kNotReading);
    if (!s) return;
    std::string text;
    LoadSaveFile* h = s->handle;
    while (!h->AtEnd()) {
        const uint32_t c = h->ReadChar();
        if (c == '\r' || c == '\n') {
            h->position -= 1;
            break;
        }
        if (c != 0xFF) text += char(c);
    }
    SetText(result, text);
}

void F_FileTextReadReal(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 1, kNotReading);
    if (!s) return;
    result.InitReal(s->handle->ReadReal());
}

// Unlike file_text_read_string, it keeps the line break in the result and moves past it: "ab\r\n"
// comes back as all four bytes.
void F_FileTextReadln(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 1, kNotReading);
    if (!s) return;
    std::string text;
    LoadSaveFile* h = s->handle;
    while (!h->AtEnd()) {
        const uint32_t c = h->ReadChar();
        text += char(c);
        if (c == '\n') break;
    }
    SetText(result, text);
}

void F_FileTextEof(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 1, kNotReading);
    if (s) result.InitReal(s->handle->AtEnd() ? 1 : 0);
}

void F_FileTextEoln(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 1, kNotReading);
    if (s) result.InitReal(s->handle->AtLineEnd() ? 1 : 0);
}

void F_FileTextWriteString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 2, kNotWriting);
    if (!s) return;
    s->handle->WriteText(VXGS(args, 1));
}

void F_FileTextWriteReal(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 2, kNotWriting);
    if (!s) return;
    char text[64];
    // %g keeps six significant digits, so 3.14159265 becomes "3.14159 ". The trailing space
    // separates it from the next number, and ReadReal skips it.
    std::snprintf(text, sizeof text, "%g ", VXGR(args, 1));
    s->handle->WriteText(text);
}

void F_FileTextWriteln(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    TextSlot* s = TextSlotFor(args, 2, kNotWriting);
    if (s) s->handle->WriteText("\n");
}

// Mode 0 needs an existing file, mode 1 starts empty, and any other mode loads what exists and
// allows writing from position 0. The open flag is set last, so a failed open uses up no slot.
void F_FileBinOpen(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    result.InitReal(-1);
    const char* nameArg = File_NameArg(args, 0, "file_bin_open");
    if (!nameArg) return;
    const std::string name = nameArg;
    const int32_t mode = VXGI32(args, 1);
    char path[1024] = {0};
    if (!LoadSave_ResolveExisting(path, sizeof path, name.c_str()))
        LoadSave_ResolveWritePath(path, sizeof path, name.c_str());
    const int slot = FreeBinSlot();
    if (slot < 0) return;
    BinSlot& s = g_bin[slot];
    s.hasName = true;
    s.name = path;
    if (mode != 0) LoadSave_CreateParentFolders(path);
    LoadSaveFile* handle = LoadSaveFile_Open(path, mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (!handle || !path[0]) {
        // Deleted and not closed, so that nothing is written to an empty path.
        if (handle) delete handle;
        DebugConsole.Output("Error opening binary file %s\n", name.c_str());
        s.hasName = false;
        s.name.clear();
        return;
    }
    s.handle = handle;
    s.mode = mode;
    s.open = true;
    result.InitReal(slot);
}

// Close deletes the old handle, first writing its contents back if it was a writing one. Mode 1
// then makes file_bin_read_byte raise an error.
void F_FileBinRewrite(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    BinSlot* s = BinSlotFor(args, "Trying to rewrite unopened file.");
    if (!s) return;
    s->handle->Close();
    s->handle = LoadSaveFile_Open(s->name.c_str(), "wb+");
    s->handle->Seek(0, 0);
    s->mode = 1;
}

void F_FileBinClose(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    BinSlot* s = BinSlotFor(args, "Trying to close unopened file.");
    if (s) CloseBinSlot(*s);
}

void F_FileBinPosition(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    BinSlot* s = BinSlotFor(args, "File is not opened.");
    if (s) result.InitReal(double(s->handle->Position()));
}

void F_FileBinSize(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    BinSlot* s = BinSlotFor(args, "File is not opened.");
    if (s) result.InitReal(double(s->handle->data.size()));
}

void F_FileBinSeek(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    BinSlot* s = BinSlotFor(args, "File is not opened.");
    if (!s) return;
    const int64_t position = VXGI64(args, 1);
    s->handle->Seek(position < 0 ? 0 : position, 0);
}

// Raises an error at the end of the data and in mode 1, after the result has been set to 0.
void F_FileBinReadByte(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    BinSlot* s = BinSlotFor(args, "File is not opened.");
    if (!s) return;
    result.InitReal(0);
    uint8_t byte = 0;
    if ((s->mode == 0 || s->mode == 2) && s->hasName && s->handle->ReadBytes(&byte, 1) == 1) {
        result.InitReal(byte);
        return;
    }
    Error_Raise("Error reading byte.");
}

// In mode 0 the write is dropped without an error. The value is cut to its low 8 bits: 300 becomes
// 44 and -1 becomes 255.
void F_FileBinWriteByte(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    BinSlot* s = BinSlotFor(args, "File is not opened.");
    if (!s) return;
    if (s->mode != 1 && s->mode != 2) return;
    const uint8_t byte = uint8_t(VXGI32(args, 1));
    s->handle->WriteBytes(&byte, 1);
}

}  // namespace

// Deletes the handles instead of closing them, so contents not yet written back are dropped.
void Files_ResetSlots()
{
    for (int i = 0; i < kSlots; ++i) {
        if (g_text[i].handle) delete g_text[i].handle;
        if (g_bin[i].handle) delete g_bin[i].handle;
        g_text[i] = TextSlot{};
        g_bin[i] = BinSlot{};
    }
}

// The slots are emptied first, so registering again drops the files that are open. The first
// number after each function is the count of arguments it reads.
void Files_RegisterBuiltins()
{
    Files_ResetSlots();
    Function_Add("file_bin_open", F_FileBinOpen, 2, 0);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1, 0);
    Function_Add("file_bin_close", F_FileBinClose, 1, 0);
    Function_Add("file_bin_position", F_FileBinPosition, 1, 0);
    Function_Add("file_bin_size", F_FileBinSize, 1, 0);
    Function_Add("file_bin_seek", F_FileBinSeek, 2, 0);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1, 0);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2, 0);
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1, 0);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1, 0);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1, 0);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1, 0);
    Function_Add("file_text_close", F_FileTextClose, 1, 0);
    Function_Add("file_text_read_string", F_FileTextReadString, 1, 0);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1, 0);
    Function_Add("file_text_readln", F_FileTextReadln, 1, 0);
    Function_Add("file_text_eof", F_FileTextEof, 1, 0);
    Function_Add("file_text_eoln", F_FileTextEoln, 1, 0);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2, 0);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2, 0);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1, 0);
}

void Files_Shutdown()
{
    Async_ForgetPending();
    for (int i = 1; i < kSlots; ++i)
        if (g_bin[i].handle) CloseBinSlot(g_bin[i]);
    for (int i = 0; i < kSlots; ++i) {
        // Text files opened for writing and never closed are not written.
        if (g_text[i].handle) delete g_text[i].handle;
        g_text[i] = TextSlot{};
    }
}
