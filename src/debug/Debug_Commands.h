// The sections of the debugger's command stream (Debug_Commands.cpp): the
// data snapshot of command 11 and its parts. Each appends at the reply's
// position; a section switched off by its flag bit writes its empty form.
#pragma once
#include <cstdint>

class IBuffer;

// Flags: 0x01 instance list, 0x02 render state, 0x04 textures and
// surfaces, 0x08 globals, 0x10 the running code's locals, 0x20 its self's
// instance variables, 0x40 the call stack.
void Debug_WriteSnapshot(IBuffer* buffer, int32_t flags);
void Debug_WriteShortSnapshot(IBuffer* buffer, int32_t flags);
void Debug_WriteGlobals(IBuffer* buffer, bool enabled);
void Debug_WriteLogText(IBuffer* buffer);
void Debug_WriteDsTableSizes(IBuffer* buffer);
void Debug_WriteInstanceList(IBuffer* buffer, bool enabled);
void Debug_WriteRenderState(IBuffer* buffer, bool enabled);
void Debug_WriteTextureList(IBuffer* buffer, bool enabled);
void Debug_WritePendingError(IBuffer* buffer);
// The runtime-error text handed to the debugger (not owned; none clears).
void Debug_SetPendingErrorText(const char* text);
