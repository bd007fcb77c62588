// The debugger's view of the game's data structures: their contents, page
// by page (command 13), and the edit of one element (command 17).
//
// The debugger names a structure by kind (0 list, 1 map, 2 stack, 3 queue,
// 4 priority queue, 5 grid) and index in its kind's table, and an element
// by its position in the order the contents list it: stacks from the top,
// queues from the head, maps in bucket order, priority queues in storage
// order, grid cells by column and row. Kind, index, start, position, cell
// and value all come from the debugger and are checked against the table
// and the structure before anything is read or written.
//
// Threads: these run on whichever thread serves the link. Maps and lists
// are read and edited holding "DsMutex" (other threads build maps and
// lists); the other four kinds belong to the main thread, which is then
// either between frames or held (paused, or in a modal dialog).
#pragma once
#include <cstdint>

#include "script/RValue.h"

class IBuffer;

// Command 13: u32 request count, then per request u32 kind, index and
// start (signed; negative asks for a first look). Echoes the count, and per
// request the kind, the index and the start (a negative one as 0), then the
// kind's section: u32 0xFFFFFFFF for a structure that does not exist, none
// for a kind above 5. Requests beyond the end of the packet are not
// answered.
void Debug_WriteDataStructures(IBuffer* packet, IBuffer* reply);

// The sections. List, map, stack, queue and priority queue: the page
// header (size, count of at most 50 entries; a first look sends a structure
// of at most 50 entries whole, a larger one by its size alone), then the
// entries from start; a map entry is key then value, a priority entry value
// then priority as f64. Grid: u32 width, height and column count, then the
// columns from start, each its cells from row 0 (one column, none at or past
// the width; a first look sends every column when the grid has at most 400
// cells, else none).
void Debug_WriteDsList(IBuffer* reply, int32_t index, int32_t start);
void Debug_WriteDsMap(IBuffer* reply, int32_t index, int32_t start);
void Debug_WriteDsStack(IBuffer* reply, int32_t index, int32_t start);
void Debug_WriteDsQueue(IBuffer* reply, int32_t index, int32_t start);
void Debug_WriteDsPriority(IBuffer* reply, int32_t index, int32_t start);
void Debug_WriteDsGrid(IBuffer* reply, int32_t index, int32_t start);

// Command 17: u32 kind, index, position (a grid's column), row (a grid's
// row; read and ignored for the other kinds), u32 value kind, then the new
// value: a counted text after the kind 1 (a string value), an f64 after any
// other kind (a real). The value is read whatever the kind of structure.
// Answers u32 1 when the element was replaced, else 0.
void Debug_EditDataStructure(IBuffer* packet, IBuffer* reply);

// The setters: true when the element was replaced. The element takes a
// counted copy of the value, as a script's store would make it; counts,
// keys, priorities and order stay as they were. A position at or past the
// end replaces nothing.
bool Debug_SetDsListValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsMapValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsStackValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsQueueValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsPriorityValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsGridValue(int32_t index, int32_t x, int32_t y, const RValue* value);
