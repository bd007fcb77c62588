// Buffers made from, and filled with, a script vertex buffer's bytes. The
// bytes move exactly as the vertex buffer holds them, vertex after vertex at
// the stride of its format. A frozen vertex buffer lives on the device and
// is refused. Main thread.
#include "ds/Buffer_Vertex.h"

#include <algorithm>

#include "ds/Buffer_Args.h"
#include "ds/Buffer_Table.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace {

// The vertices a transfer reads: the block and the range inside it.
struct VertexRange {
    const CVertexBuffer* vb = nullptr;
    int64_t stride = 0;
    int64_t first = 0;
    int64_t count = 0;
};

// The vertex buffer's own checks, in the builtins' order: it exists, is not
// frozen, has vertices and a format. Each failure raises the builtin's text.
const CVertexBuffer* CheckVertexBuffer(const char* name, int32_t index, const char* missing, const char* verb)
{
    const CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) {
        Error_Raise("%s: %s", name, missing);
        return nullptr;
    }
    if (vb->frozen) {
        Error_Raise("%s: Can't %s frozen vertex buffer.", name, verb);
        return nullptr;
    }
    if (vb->vertexCount <= 0 || vb->dataFormat < 0) {
        Error_Raise("%s: Can't %s empty vertex buffer.", name, verb);
        return nullptr;
    }
    return vb;
}

// The range checks of the forms that take one (count, then start; the count
// is cut to the vertices that remain), then the format. The whole-buffer
// form has no message for a format that is gone: it just fails.
bool ResolveRange(const char* name, const CVertexBuffer* vb, bool ranged, int64_t first, int64_t count,
                  VertexRange* out)
{
    const int64_t vertices = vb->vertexCount;
    if (ranged) {
        if (count <= 0) {
            Error_Raise("%s: Specified number of verts invalid.", name);
            return false;
        }
        if (first < 0 || first >= vertices) {
            Error_Raise("%s: Specified start vertex out of range.", name);
            return false;
        }
        count = std::min(count, vertices - first);
    } else {
        first = 0;
        count = vertices;
    }
    const VertexFormat* format = VertexFormat_Get(vb->dataFormat);
    if (!format || format->stride <= 0) {
        if (ranged) Error_Raise("%s: vertex format is invalid.", name);
        return false;
    }
    *out = {vb, format->stride, first, count};
    return true;
}

// The bytes of a range that the block really holds: a vertex count set past
// the block (a vertex buffer made from too short a source) never reads
// beyond it.
int64_t RangeBytes(const VertexRange& r)
{
    const int64_t start = r.first * r.stride;
    if (!r.vb->data || start >= r.vb->used) return 0;
    return std::min(r.count * r.stride, r.vb->used - start);
}

void CreateFromVertices(RValue& result, int argc, RValue* argv, bool ext)
{
    const char* name = ext ? "buffer_create_from_vertex_buffer_ext" : "buffer_create_from_vertex_buffer";
    BufferArgs a(argc, argv);
    result.InitReal(-1.0);
    const CVertexBuffer* vb =
        CheckVertexBuffer(name, a.I32(0), "Specified vertex buffer doesn't exist.", "create buffer from");
    if (!vb) return;
    const int32_t kind = a.I32(1);
    const int32_t alignment = a.I32(2);
    if (alignment < 1 || alignment > 1024) {
        Error_Raise("%s: Illegal alignment size", name);
        return;
    }
    VertexRange range;
    if (!ResolveRange(name, vb, ext, ext ? VXGI64(a.v, 3) : 0, ext ? VXGI64(a.v, 4) : 0, &range)) return;
    const int64_t size = range.count * range.stride;
    const int32_t index =
        size <= IBuffer_MaxSize(IBuffer_Alignment(alignment)) ? Buffer_Create(int32_t(size), kind, alignment) : -1;
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Error_Raise("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    const int64_t bytes = RangeBytes(range);
    if (bytes > 0)
        IBuffer_CopyMemoryIn(buffer, vb->data, vb->used, range.first * range.stride, bytes, 0, false, false, false);
    buffer->RaiseUsedSize(buffer->Size());
    result.InitReal(index);
}

void F_BufferCreateFromVertexBuffer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    CreateFromVertices(result, argc, argv, false);
}

void F_BufferCreateFromVertexBufferExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    CreateFromVertices(result, argc, argv, true);
}

void F_BufferCopyFromVertexBuffer(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* argv)
{
    const char* name = "buffer_copy_from_vertex_buffer";
    BufferArgs a(argc, argv);
    const CVertexBuffer* vb = CheckVertexBuffer(name, a.I32(0), "Illegal Vertex Buffer Index", "copy from");
    VertexRange range;
    if (!vb || !ResolveRange(name, vb, true, VXGI64(a.v, 1), VXGI64(a.v, 2), &range)) return;
    IBuffer* destination = Buffer_Get(a.I32(3));
    if (!destination) {
        Error_Raise("%s: Illegal Destination Buffer Index", name);
        return;
    }
    const int64_t bytes = RangeBytes(range);
    if (bytes <= 0) return;
    const bool mayGrow = destination->Kind() == BUFFER_GROW || destination->Size() == 0;
    IBuffer_CopyMemoryIn(destination, vb->data, vb->used, range.first * range.stride, bytes, VXGI64(a.v, 4), mayGrow,
                         destination->Kind() == BUFFER_WRAP, false);
}

}  // namespace

void Buffer_RegisterVertexBuiltins()
{
    Function_Add("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3, 0);
    Function_Add("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5, 0);
    Function_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5, 0);
}
