// Byte transfers from script vertex buffers into buffers: a new buffer made
// of a vertex buffer's bytes (all of them or a range of vertices), or a
// range of vertices copied into an existing buffer. Main thread.
#pragma once

// buffer_create_from_vertex_buffer(_ext) and buffer_copy_from_vertex_buffer
// (called by Function_Buffer_Init).
void Buffer_RegisterVertexBuiltins();
