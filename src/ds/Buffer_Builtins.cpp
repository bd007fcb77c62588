// The buffer builtins: argument handling, index checks and messages around
// the buffer operations (script/IBuffer.h, ds/Buffer_Codec.h).
//
// Builtins trust no argument count: a missing argument reads as undefined.
#include "ds/Buffer_Builtins.h"

#include <cstring>

#include "ds/Buffer_Args.h"
#include "ds/Buffer_Codec.h"
#include "ds/Buffer_Files.h"
#include "ds/Buffer_Surface.h"
#include "ds/Buffer_Vertex.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "extension/Runner_Interface.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

// buffer_exists, buffer_get_type and buffer_get_alignment look only at
// numbers, strings, booleans and references, and never convert anything
// else.
IBuffer* Filtered(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    // A real that converts to a negative index is turned away before the lookup, while int32 and
    // reference values go to Buffer_Get as they are.
    case VALUE_BOOL: return Real_ToInt32(v->val, -1) >= 0 ? Buffer_Get(Real_ToInt32(v->val, -1)) : nullptr;
    case VALUE_INT32:
    case VALUE_REF: return Buffer_Get(v->v32);
    // The range is checked before the cast, since narrowing 4294967296 to 32 bits would give 0 and
    // name an unrelated buffer.
    case VALUE_INT64: return v->v64 >= 0 && v->v64 <= INT32_MAX ? Buffer_Get(int32_t(v->v64)) : nullptr;
    case VALUE_STRING: {
        double d;
        const char* text = RValue_StringText(v);
        if (!text || !RValue_ParseNumber(text, &d)) return nullptr;
        return Buffer_Get(Real_ToInt32(d, -1));
    }
    default: return nullptr;
    }
}

// The result is set to -1 before any check, so each refused argument raises its message and leaves
// -1 behind.
void F_BufferCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    const int32_t size = a.I32(0);
    const int32_t kind = a.I32(1);
    const int32_t alignment = a.I32(2);
    if (size < 0) {
        Error_Raise("buffer_create: Illegal size %d", size);
        return;
    }
    // This check comes before the size limit below, because that limit is worked out from the
    // alignment and needs one within 1 to 1024.
    if (alignment < 1 || alignment > 1024) {
        Error_Raise("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    // The block holds size + alignment bytes, an int32 count.
    if (size > IBuffer_MaxSize(IBuffer_Alignment(alignment))) {
        Error_Raise("buffer_create: Illegal size %d", size);
        return;
    }
    result.val = Buffer_Create(size, kind, alignment);
}

void F_BufferDelete(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    int32_t holders = 0;
    // The error needs both a failed delete and a positive holder count. holders starts at 0, so a
    // failure that reports no holder ends without a message.
    if (!Buffer_DeleteUnlessHeld(a.I32(0), &holders) && holders > 0)
        Error_Raise("Cannot delete buffer, it's in use by %d others", holders);
}

// Shares its body with the direct call from compiled code, so both raise the same error and give
// the same -1 for a bad index.
void F_BufferWrite(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(double(buffer_write_direct(a.I32(0), a.I32(1), a[2])));
}

void F_BufferRead(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(0);
    IBuffer* buffer = Buffer_GetChecked(a.I32(0));
    if (!buffer) return;
    // Both tests matter. A -3 that comes with a return of 0 or more is kept as data, and a
    // negative return without the real -3 in result raises nothing here.
    if (buffer->Read(a.I32(1), &result) < 0 && result.Kind() == VALUE_REAL && result.val == -3.0) {
        Error_Raise("Attempting to read from outside the buffer, returning 0");
        result.val = 0;
    }
}

void F_BufferPoke(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // The value is handed on as an RValue, unconverted, while the two arguments before it are read
    // as 32-bit integers.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) buffer->Poke(a.I32(1), a.I32(2), a[3]);
}

void F_BufferPeek(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // Nothing sets result beforehand, so a bad index leaves it as the caller had it, unlike
    // F_BufferRead, which starts from 0.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) buffer->Peek(a.I32(1), a.I32(2), &result);
}

void F_BufferSeek(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) result.val = double(buffer->Seek(a.I32(1), a.I32(2)));
}

void F_BufferCopy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // The result stays 0 on every path, including a copy that was carried out.
    result.InitReal(0);
    const int32_t from = a.I32(0);
    const int32_t to = a.I32(3);
    // Looked up with Buffer_Get instead of Buffer_GetChecked, so that the message can say whether
    // the source or the destination index was bad. With both bad, only the source is reported.
    IBuffer* source = Buffer_Get(from);
    if (!source) {
        Error_Raise("Illegal Source Buffer Index %d", from);
        return;
    }
    IBuffer* destination = Buffer_Get(to);
    if (!destination) {
        Error_Raise("Illegal Destination Buffer Index %d", to);
        return;
    }
    // Compares the buffers found, so this message appears only when the shared index names an
    // existing buffer.
    if (source == destination) {
        Error_Raise("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(a.I32(1), a.I32(2), destination, a.I32(4));
}

void F_BufferExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    // argv is read directly here, without the padding of BufferArgs, so argc has to be tested
    // first. A missing argument gives false.
    result.InitBool(argc > 0 && Filtered(&argv[0]));
}

void F_BufferGetType(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    IBuffer* buffer = argc > 0 ? Filtered(&argv[0]) : nullptr;
    // Filtered raises no error for a bad index, so scripts can probe with any value and get -1.
    result.InitReal(buffer ? buffer->Kind() : -1);
}

void F_BufferGetAlignment(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    IBuffer* buffer = argc > 0 ? Filtered(&argv[0]) : nullptr;
    result.InitReal(buffer ? buffer->Alignment() : -1);
}

void F_BufferFill(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // Fill does not take the arguments in script order: the script's last one, number 4, goes
    // second, ahead of numbers 2 and 3.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) buffer->Fill(a.I32(1), a.I32(4), a.I32(2), a[3]);
}

void F_BufferGetSize(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) result.val = buffer->Size();
}

void F_BufferTell(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) result.val = double(buffer->Position());
}

void F_BufferResize(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    IBuffer* buffer = Buffer_GetChecked(a.I32(0));
    const int32_t size = a.I32(1);
    // A negative size changes nothing; one the block cannot hold is refused.
    if (!buffer || size < 0) return;
    // A holder (a buffer sound the mixer reads, a pending job) keeps a
    // pointer into the bytes, which a resize would move.
    if (const int32_t holders = Buffer_Holders(a.I32(0)); holders > 0) {
        Error_Raise("Cannot resize buffer, it's in use by %d others", holders);
        return;
    }
    if (!buffer->Resize(size)) Error_Raise("buffer_resize: Illegal size %d", size);
}

void F_BufferMD5(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // A buffer of size 0 leaves result as the caller set it, just as a bad index does.
    // F_BufferSHA1 differs there and gives the digest of no bytes.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_MD5(buffer, &result, a.I32(1), a.I32(2));
}

void F_BufferSHA1(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_SHA1(buffer, &result, a.I32(1), a.I32(2));
}

void F_BufferCRC32(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0)))
        result.InitReal(double(IBuffer_CRC32(buffer, a.I32(1), a.I32(2))));
}

void F_BufferBase64Encode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // The range is measured on the used size, unlike the digests above. With offset 0 and size -1,
    // a standard buffer of 100 bytes with 10 used is hashed over 100 bytes but encoded over 10.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_Base64Encode(buffer, &result, a.I32(1), a.I32(2));
}

void F_BufferBase64Decode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    // The new buffer enters the table only after the decode has worked, so text that yields no
    // bytes takes up no index. Until Buffer_Adopt the pointer is this function's to delete.
    IBuffer* buffer = new Buffer_Standard();
    if (!IBuffer_Base64Decode(buffer, a.S(0), 0, -1)) {
        delete buffer;
        return;
    }
    result.val = Buffer_Adopt(buffer);
}

void F_BufferBase64DecodeExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    // The returned bool is dropped: text that decodes to no bytes leaves the buffer as it was and
    // raises nothing.
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) IBuffer_Base64Decode(buffer, a.S(1), a.I32(2), -1);
}

void F_BufferSizeof(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(IBuffer_TypeSize(a.I32(0)));
}

void F_BufferGetAddress(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    if (IBuffer* buffer = Buffer_GetChecked(a.I32(0))) {
        // This is the buffer's own storage and not a copy, and no holder is registered for it. The
        // address therefore holds good only until the block is moved or freed.
        result.ptr = buffer->Data();
        result.flags = 0;
        result.kind = VALUE_PTR;
    }
}

void F_BufferSetUsedSize(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    IBuffer* buffer = Buffer_GetChecked(a.I32(0));
    // Buffer_GetChecked has already raised the error for a bad index, so this leaves without a
    // second one.
    if (!buffer) return;
    const int32_t size = a.I32(1);
    if (size < 0) {
        Error_Raise("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    buffer->RaiseUsedSize(size);
}

// A block from Compress or Decompress as a new buffer of the source's kind
// and alignment.
double BufferFromBlock(IBuffer* source, uint8_t* block, int32_t length)
{
    // Takes charge of block, which ends up either owned by the new buffer or freed here. The
    // codecs report an empty range or a failure as a null block, and that becomes -1.
    if (!block || length <= 0) {
        MemoryManager::Free(block);
        return -1;
    }
    const bool fast = source->Kind() == BUFFER_FAST;
    const int32_t index = Buffer_CreateFromMemory(block, length, true, source->Kind(), source->Alignment());
    // After a successful create the block belongs to the new buffer, so freeing it then would
    // leave that buffer with a dead pointer. The exception is BUFFER_FAST, whose block is released
    // here, as it is when no buffer was made.
    if (fast || index < 0) MemoryManager::Free(block);
    return index;
}

void F_BufferCompress(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    IBuffer* buffer = Buffer_Get(a.I32(0));
    if (!buffer) {
        Error_Raise("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    // Needs no starting value, because IBuffer_Compress sets it to 0 before its first way out.
    int32_t length;
    uint8_t* block = IBuffer_Compress(buffer, a.I32(1), a.I32(2), &length);
    result.val = BufferFromBlock(buffer, block, length);
}

void F_BufferDecompress(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    BufferArgs a(argc, argv);
    result.InitReal(-1);
    IBuffer* buffer = Buffer_Get(a.I32(0));
    if (!buffer) {
        Error_Raise("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t length;
    // Takes no range: the whole used size is read as one zlib stream. A damaged stream or one past
    // the decompress limit gives a console line and -1, not a script error.
    uint8_t* block = IBuffer_Decompress(buffer, &length);
    result.val = BufferFromBlock(buffer, block, length);
}

}  // namespace

int32_t buffer_write_direct(int32_t index, int32_t type, const RValue* value)
{
    IBuffer* buffer = Buffer_GetChecked(index);
    if (!buffer) return -1;
    // The result of Write is passed on unchanged, so a negative number can come from Write as well
    // as from a bad index.
    return buffer->Write(type, value);
}

// The first number in each line is one more than the highest argument index that the function
// reads. buffer_copy and buffer_fill reach 5, which is BufferArgs::kMax, so a builtin with a sixth
// argument needs a larger kMax or it would index past the end of v.
void Function_Buffer_Init()
{
    // Hands extensions the same lookup and create functions the builtins use, together with the
    // mutex from the buffer table.
    RunnerInterface_SetBufferHooks({Buffer_Get, Buffer_Create, Buffer_ServiceMutex()});
    Function_Add("buffer_create", F_BufferCreate, 3, 0);
    Function_Add("buffer_delete", F_BufferDelete, 1, 0);
    Function_Add("buffer_write", F_BufferWrite, 3, 0);
    Function_Add("buffer_read", F_BufferRead, 2, 0);
    Function_Add("buffer_poke", F_BufferPoke, 4, 0);
    Function_Add("buffer_peek", F_BufferPeek, 3, 0);
    Function_Add("buffer_seek", F_BufferSeek, 3, 0);
    Function_Add("buffer_copy", F_BufferCopy, 5, 0);
    Function_Add("buffer_exists", F_BufferExists, 1, 0);
    Function_Add("buffer_get_type", F_BufferGetType, 1, 0);
    Function_Add("buffer_get_alignment", F_BufferGetAlignment, 1, 0);
    Function_Add("buffer_fill", F_BufferFill, 5, 0);
    Function_Add("buffer_get_size", F_BufferGetSize, 1, 0);
    Function_Add("buffer_tell", F_BufferTell, 1, 0);
    Function_Add("buffer_resize", F_BufferResize, 2, 0);
    Function_Add("buffer_md5", F_BufferMD5, 3, 0);
    Function_Add("buffer_sha1", F_BufferSHA1, 3, 0);
    Function_Add("buffer_crc32", F_BufferCRC32, 3, 0);
    Function_Add("buffer_base64_encode", F_BufferBase64Encode, 3, 0);
    Function_Add("buffer_base64_decode", F_BufferBase64Decode, 1, 0);
    Function_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3, 0);
    Function_Add("buffer_sizeof", F_BufferSizeof, 1, 0);
    Function_Add("buffer_get_address", F_BufferGetAddress, 1, 0);
    Function_Add("buffer_set_used_size", F_BufferSetUsedSize, 2, 0);
    Function_Add("buffer_compress", F_BufferCompress, 3, 0);
    Function_Add("buffer_decompress", F_BufferDecompress, 1, 0);
    // These add the builtins that live in their own source files, so this one call registers the
    // whole family.
    Buffer_RegisterFileBuiltins();
    Buffer_RegisterSurfaceBuiltins();
    Buffer_RegisterVertexBuiltins();
}
