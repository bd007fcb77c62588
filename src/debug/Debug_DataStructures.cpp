// The data-structure contents and edits of the debugger link
// (Debug_DataStructures.h).
#include "debug/Debug_DataStructures.h"

#include <cmath>
#include <iterator>

#include "debug/Debug_Values.h"
#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Sequence.h"
#include "ds/DS_Table.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "script/Code_Frame.h"
#include "script/IBuffer.h"
#include "script/RefString.h"

namespace {

constexpr uint32_t kMissing = 0xFFFFFFFFu;
// A first look sends a grid whole up to this many cells.
constexpr int64_t kGridFirstLookCells = 400;

// The page header, then one entry per position of the page.
template <class WriteEntry>
void WritePage(IBuffer* reply, int32_t size, int32_t start, WriteEntry&& write)
{
    const int32_t count = Debug_WritePageHeader(reply, size, &start);
    for (int32_t i = 0; i < count; ++i) write(start + i);
}

// A priority as the section sends it. A number goes as it is; any other
// kind is read as a real with errors suppressed, NaN when that fails. A
// struct is not read at all: its conversion would run the game's own
// methods, from the thread serving the link.
double PriorityReal(const RValue* priority)
{
    const uint32_t kind = priority->Kind();
    if (kind == VALUE_REAL || kind == VALUE_BOOL) return priority->val;
    if (kind == VALUE_OBJECT) return std::nan("");
    ErrorSuppressScope quiet;
    const double real = RValue_ToReal(priority);
    return quiet.Failed() ? std::nan("") : real;
}

// Every setter's store, once the element is found: a counted copy through
// the container, which puts its collector proxy on the root stack for the
// write barrier when the value is an array, struct or accessor.
bool StoreInto(DS_Container* container, RValue* element, const RValue* value)
{
    if (!element) return false;
    container->Store(element, value);
    return true;
}

double ReadF64(IBuffer* packet)
{
    RValue r = RValue_Undefined();
    packet->Read(BUFFER_F64, &r);
    return r.AsReal();
}

// The new value of an edit: a value kind word of 1 is followed by a
// counted text, which becomes a string value; every other word by an f64,
// which becomes a real.
constexpr uint32_t kEditText = 1;

void ReadEditValue(IBuffer* packet, RValue* out)
{
    if (Debug_ReadU32(packet) == kEditText) {
        char* text = Debug_ReadString(packet);
        RValue_InitString(out, text);
        MemoryManager::Free(text);
        return;
    }
    out->InitReal(ReadF64(packet));
}

using SectionWriter = void (*)(IBuffer*, int32_t, int32_t);
// By the debugger's kind number.
constexpr SectionWriter kSections[] = {Debug_WriteDsList,  Debug_WriteDsMap,      Debug_WriteDsStack,
                                       Debug_WriteDsQueue, Debug_WriteDsPriority, Debug_WriteDsGrid};

using Setter = bool (*)(int32_t, int32_t, const RValue*);
// By the debugger's kind number; the grid's setter takes a row as well.
constexpr Setter kSetters[] = {Debug_SetDsListValue, Debug_SetDsMapValue, Debug_SetDsStackValue,
                               Debug_SetDsQueueValue, Debug_SetDsPriorityValue};
constexpr uint32_t kGridKind = 5;

}  // namespace

void Debug_WriteDataStructures(IBuffer* packet, IBuffer* reply)
{
    const int32_t count = int32_t(Debug_ReadU32(packet));
    Debug_WriteU32(reply, uint32_t(count));
    // Each request answered holds at least its kind word: a count beyond
    // the requests sent stops where they end.
    for (int32_t i = 0; i < count && packet->BytesLeft() >= 4; ++i) {
        const uint32_t kind = Debug_ReadU32(packet);
        const int32_t index = int32_t(Debug_ReadU32(packet));
        const int32_t start = int32_t(Debug_ReadU32(packet));
        Debug_WriteU32(reply, kind);
        Debug_WriteU32(reply, uint32_t(index));
        Debug_WriteU32(reply, start < 0 ? 0u : uint32_t(start));
        if (kind < std::size(kSections)) kSections[kind](reply, index, start);
    }
}

void Debug_WriteDsList(IBuffer* reply, int32_t index, int32_t start)
{
    DsMutexGuard hold;
    const CDS_List* list = DsList_Table().Get(index);
    if (!list) return Debug_WriteU32(reply, kMissing);
    WritePage(reply, list->Size(), start, [&](int32_t i) { Debug_WriteValue(list->Get(i), reply); });
}

void Debug_WriteDsMap(IBuffer* reply, int32_t index, int32_t start)
{
    DsMutexGuard hold;
    const CDS_Map* map = DsMap_Table().Get(index);
    if (!map) return Debug_WriteU32(reply, kMissing);
    const int32_t size = map->Size();
    const int32_t count = Debug_WritePageHeader(reply, size, &start);
    if (count <= 0) return;
    int32_t at = 0;
    int32_t written = 0;
    map->ForEach([&](const DsMapEntry& entry) {
        if (at++ < start || written >= count) return;
        Debug_WriteValue(&entry.key, reply);
        Debug_WriteValue(&entry.value, reply);
        ++written;
    });
    // The count promised more pairs than the chains hold.
    for (; written < count; ++written)
        DebugConsole.Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
}

void Debug_WriteDsStack(IBuffer* reply, int32_t index, int32_t start)
{
    CDS_Stack* stack = DsStack_Table().Get(index);
    if (!stack) return Debug_WriteU32(reply, kMissing);
    WritePage(reply, stack->Size(), start, [&](int32_t i) { Debug_WriteValue(stack->FromTop(i), reply); });
}

void Debug_WriteDsQueue(IBuffer* reply, int32_t index, int32_t start)
{
    CDS_Queue* queue = DsQueue_Table().Get(index);
    if (!queue) return Debug_WriteU32(reply, kMissing);
    WritePage(reply, queue->Size(), start, [&](int32_t i) { Debug_WriteValue(queue->FromHead(i), reply); });
}

void Debug_WriteDsPriority(IBuffer* reply, int32_t index, int32_t start)
{
    CDS_Priority* priority = DsPriority_Table().Get(index);
    if (!priority) return Debug_WriteU32(reply, kMissing);
    WritePage(reply, priority->Size(), start, [&](int32_t i) {
        Debug_WriteValue(priority->ValueAt(i), reply);
        Debug_WriteF64(reply, PriorityReal(priority->PriorityAt(i)));
    });
}

void Debug_WriteDsGrid(IBuffer* reply, int32_t index, int32_t start)
{
    const CDS_Grid* grid = DsGrid_Table().Get(index);
    if (!grid) return Debug_WriteU32(reply, kMissing);
    const int32_t width = grid->Width();
    const int32_t height = grid->Height();
    int32_t columns;
    if (start < 0) {
        start = 0;
        columns = int64_t(width) * height <= kGridFirstLookCells ? width : 0;
    } else {
        columns = start < width ? 1 : 0;
    }
    Debug_WriteU32(reply, uint32_t(width));
    Debug_WriteU32(reply, uint32_t(height));
    Debug_WriteU32(reply, uint32_t(columns));
    for (int32_t x = start; x < start + columns; ++x)
        for (int32_t y = 0; y < height; ++y) Debug_WriteValue(grid->Cell(x, y), reply);
}

void Debug_EditDataStructure(IBuffer* packet, IBuffer* reply)
{
    const uint32_t kind = Debug_ReadU32(packet);
    const int32_t index = int32_t(Debug_ReadU32(packet));
    const int32_t position = int32_t(Debug_ReadU32(packet));
    const int32_t row = int32_t(Debug_ReadU32(packet));
    RValue value = RValue_Undefined();
    ReadEditValue(packet, &value);
    bool replaced = false;
    if (kind < std::size(kSetters)) replaced = kSetters[kind](index, position, &value);
    else if (kind == kGridKind) replaced = Debug_SetDsGridValue(index, position, row, &value);
    // The element keeps its own reference; the value read gives up its.
    RValue_ReleaseRefs(&value);
    Debug_WriteU32(reply, replaced ? 1 : 0);
}

bool Debug_SetDsListValue(int32_t index, int32_t position, const RValue* value)
{
    DsMutexGuard hold;
    CDS_List* list = DsList_Table().Get(index);
    return list && StoreInto(list, list->Get(position), value);
}

bool Debug_SetDsMapValue(int32_t index, int32_t position, const RValue* value)
{
    DsMutexGuard hold;
    CDS_Map* map = DsMap_Table().Get(index);
    if (!map || position < 0 || position >= map->Size()) return false;
    RValue* element = nullptr;
    int32_t at = 0;
    map->ForEach([&](DsMapEntry& entry) {
        if (at++ == position) element = &entry.value;
    });
    return StoreInto(map, element, value);
}

bool Debug_SetDsStackValue(int32_t index, int32_t position, const RValue* value)
{
    CDS_Stack* stack = DsStack_Table().Get(index);
    return stack && StoreInto(stack, stack->FromTop(position), value);
}

bool Debug_SetDsQueueValue(int32_t index, int32_t position, const RValue* value)
{
    CDS_Queue* queue = DsQueue_Table().Get(index);
    return queue && StoreInto(queue, queue->FromHead(position), value);
}

bool Debug_SetDsPriorityValue(int32_t index, int32_t position, const RValue* value)
{
    CDS_Priority* priority = DsPriority_Table().Get(index);
    return priority && StoreInto(priority, priority->ValueAt(position), value);
}

bool Debug_SetDsGridValue(int32_t index, int32_t x, int32_t y, const RValue* value)
{
    CDS_Grid* grid = DsGrid_Table().Get(index);
    return grid && grid->InBounds(x, y) && StoreInto(grid, grid->Cell(x, y), value);
}
