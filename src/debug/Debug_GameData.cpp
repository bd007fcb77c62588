// The game description for the debugger (Debug_GameData.h).
#include "debug/Debug_GameData.h"

#include <cstdint>
#include <string_view>

#include "data/Debug_Companion.h"
#include "data/GameFile_Image.h"
#include "data/Script_Table.h"
#include "debug/Debug_Instance_Variables.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Values.h"
#include "host/Console.h"
#include "instance/CEvent.h"
#include "instance/CObject.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Table.h"
#include "script/GameData_View.h"
#include "script/IBuffer.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"
#include "sequence/Timeline_Table.h"

namespace {

// Builds one reply packet from the game's global tables and sends it. Debug_SendGameData writes a
// header with a blank length, then tagged sections in a fixed order, then goes back to fill the
// length in. Sections whose size is known beforehand write a plain count; those that count entries
// as they write them use DebugCountedSection, which takes an Add per entry and a Finish at the
// end. Writing the names also sets the variable id limit that the instance-variables section later
// compares ids against.
constexpr uint32_t kTag(const char (&letters)[5])
{
    // The first letter lands in the top byte, so "CODE" becomes 0x434F4445. Going through uint8_t
    // keeps a negative char from sign-extending over the other letters.
    return (uint32_t(uint8_t(letters[0])) << 24) | (uint32_t(uint8_t(letters[1])) << 16) |
           (uint32_t(uint8_t(letters[2])) << 8) | uint32_t(uint8_t(letters[3]));
}
constexpr uint32_t kDescriptionVersion = 17;
constexpr int32_t kEventTypes = 15;

// Gives 0 as soon as one link of the chain from entry to buffer to bytecode is null, so callers
// can pass a null entry and still fill the u64 field.
uint64_t CodeAddress(const CCode* code)
{
    return code && code->vmBuffer && code->vmBuffer->code ? reinterpret_cast<uintptr_t>(code->vmBuffer->code) : 0;
}

uint64_t EntryAddress(const CCode* code)
{
    // Without bytecode the offset is not added, so the result stays 0 instead of becoming a small
    // bogus address. The offset is widened as signed before the addition.
    const uint64_t address = CodeAddress(code);
    return address ? address + uint64_t(int64_t(code->entryOffset)) : 0;
}

// A null entry becomes 0xFFFFFFFF, which keeps it distinct from the valid index 0.
uint32_t CodeIndex(const CCode* code) { return code ? uint32_t(code->index) : 0xFFFFFFFFu; }

// The name the room's record in the game data gives it: none when the
// record's name offset is 0. A room made while the game runs has no record
// and is given the name it was made with.
const char* RoomRecordName(const CRoom* room, int index)
{
    if (!room) return nullptr;
    // The record's first word serves here just as a test for a name; the text itself comes from
    // Room_Name whether or not there is a record.
    if (room->record && room->recordBase) {
        const uint32_t offset = Image_U32(room->record);
        if (offset == 0) return nullptr;
    }
    return Room_Name(index);
}

void WriteObject(IBuffer* buffer, const CObject* object)
{
    Debug_WriteU32(buffer, uint32_t(object->index));
    Debug_WriteU32(buffer, object->flags);
    Debug_WriteU32(buffer, uint32_t(object->sprite));
    Debug_WriteU32(buffer, uint32_t(object->mask));
    Debug_WriteU32(buffer, uint32_t(object->depth));
    Debug_WriteU32(buffer, uint32_t(object->parentIndex));
    Debug_WriteString(buffer, object->name);
    // The event type is not written: it is the position of the section, so a type without handlers
    // must still send its empty section. The whole map is walked once per type, and handlers come
    // out in slot order, not sorted by subtype.
    for (int32_t type = 0; type < kEventTypes; ++type) {
        DebugCountedSection events(buffer);
        const EventMap& map = object->events;
        for (int32_t i = 0; i < map.capacity; ++i) {
            const auto& entry = map.entries[i];
            // A zero hash marks an unused slot, whose key and value must not be looked at.
            if (entry.hash == 0 || Event_KeyType(entry.key) != type) continue;
            // A handler without code is still listed, with index 0xFFFFFFFF, address 0 and no
            // name.
            const CCode* code = entry.value ? entry.value->code : nullptr;
            Debug_WriteU32(buffer, uint32_t(Event_KeySubtype(entry.key)));
            Debug_WriteU32(buffer, CodeIndex(code));
            Debug_WriteU64(buffer, CodeAddress(code));
            Debug_WriteString(buffer, code ? code->name : nullptr);
            events.Add();
        }
        events.Finish();
    }
}

void WriteTimelines(IBuffer* buffer)
{
    const int32_t count = TimeLine_Length();
    Debug_WriteU32(buffer, uint32_t(count));
    for (int32_t t = 0; t < count; ++t) {
        Debug_WriteString(buffer, TimeLine_Name(t));
        const CTimeLine* timeline = TimeLine_Data(t);
        // A missing timeline counts as zero moments, so its name and count are still sent and the
        // loop below never touches the null pointer.
        const int32_t moments = timeline ? timeline->GetMomentCount() : 0;
        Debug_WriteU32(buffer, uint32_t(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const TimelineEvent* event = TimelineAction_Event(timeline->GetMomentEvent(m));
            const CCode* code = event ? event->code : nullptr;
            Debug_WriteU32(buffer, uint32_t(timeline->GetMomentTime(m)));
            Debug_WriteU32(buffer, CodeIndex(code));
            Debug_WriteU64(buffer, CodeAddress(code));
        }
    }
}

}  // namespace

void Debug_WriteObjects(IBuffer* buffer)
{
    // In the object table's own order (which is not index order once there
    // are more than 512 objects).
    DebugCountedSection objects(buffer);
    Object_ForEach([&](const CObject* object) {
        WriteObject(buffer, object);
        objects.Add();
    });
    objects.Finish();
}

void Debug_WriteScripts(IBuffer* buffer)
{
    DebugCountedSection scripts(buffer);
    for (int32_t i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_Data(i);
        // Counted before the branches because a script without code is listed too, which keeps an
        // entry's position equal to its script index.
        scripts.Add();
        // The -1 test has to come before the mask below, which would turn -1 into 0x7FFFFFFF. Such
        // an entry is shorter: the marker and the name, with no addresses, so a reader must branch
        // on the marker.
        if (!script || script->codeIndex == -1) {
            Debug_WriteU32(buffer, 0xFFFFFFFFu);
            Debug_WriteString(buffer, script ? script->name : nullptr);
            continue;
        }
        // The top bit of the stored word is not part of the index: 0x80000005 gives entry 5.
        const int32_t index = int32_t(uint32_t(script->codeIndex) & 0x7FFFFFFFu);
        Debug_WriteU32(buffer, uint32_t(index));
        if (script->code) {
            Debug_WriteU64(buffer, CodeAddress(script->code));
            Debug_WriteU64(buffer, EntryAddress(script->code));
        } else {
            // A script gets its code entry at its first call; the entry runs
            // the bytecode of this record, so its address is known already.
            const CodeBytecode* record = Code_FindBytecode(index);
            // A refused record, or one without bytecode, sends 0 for both addresses, the same as
            // an entry that has no bytecode.
            const bool runs = record && record->buffer && record->buffer->code && !record->refused;
            const uint64_t address = runs ? reinterpret_cast<uintptr_t>(record->buffer->code) : 0;
            Debug_WriteU64(buffer, address);
            Debug_WriteU64(buffer, address ? address + uint64_t(int64_t(record->entry)) : 0);
        }
        Debug_WriteString(buffer, script->name);
    }
    scripts.Finish();
}

void Debug_WriteFunctionNames(IBuffer* buffer)
{
    const int count = Function_Count();
    Debug_WriteU32(buffer, uint32_t(count));
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int arguments = 0;
        Function_Get(i, &name, &function, &arguments);
        Debug_WriteString(buffer, name);
    }
    DebugCountedSection names(buffer);
    // Read once, so the limit and the loop cover the same ids. With 3 slots, the first id and the
    // two after it are described, and the limit is the first id plus 3.
    const int32_t slots = Variable_NameSlotCount();
    // From now on the debugger knows these names: own variables with them
    // are sent by id.
    Debug_DescribedVariableLimit() = kFirstVariableId + slots;
    for (int32_t i = 0; i < slots; ++i) {
        const int32_t id = kFirstVariableId + i;
        const char* name = Variable_GetName(id);
        // Skipped slots leave gaps, so each entry carries its own id and the count can be lower
        // than the number of slots.
        if (!name || std::string_view(name) == "<unknown variable>") continue;
        Debug_WriteS32(buffer, id);
        Debug_WriteString(buffer, name);
        names.Add();
    }
    names.Finish();
}

void Debug_WriteRooms(IBuffer* buffer)
{
    const int count = Room_Number();
    Debug_WriteU32(buffer, uint32_t(count));
    // Runs on across rooms and counts just the instances written. If room 0 writes two, they take
    // texts 0 and 1, and the first one written for room 1 takes text 2.
    int32_t running = 0;
    for (int r = 0; r < count; ++r) {
        const CRoom* room = Room_Data(r);
        Debug_WriteString(buffer, RoomRecordName(room, r));
        if (room && room->creationCode) {
            Debug_WriteU32(buffer, CodeIndex(room->creationCode));
            Debug_WriteU64(buffer, CodeAddress(room->creationCode));
        } else {
            // No address follows the marker, unlike the branch above; the instance section starts
            // directly after it.
            Debug_WriteU32(buffer, 0xFFFFFFFFu);
        }
        DebugCountedSection instances(buffer);
        // A null room skips the loop and sends an empty section, so the rooms after it stay in
        // step.
        for (int i = 0; room && i < room->InstanceRecordCount(); ++i) {
            const RoomInstanceRecord record = room->InstanceRecord(i);
            const CCode* code = Code_Get(record.creationCode);
            // Records without an object or without creation code are neither written nor counted,
            // and must not advance the running number.
            if (record.object < 0 || !code) continue;
            Debug_WriteU32(buffer, CodeIndex(code));
            Debug_WriteU64(buffer, CodeAddress(code));
            Debug_WriteString(buffer, DebugCompanion_InstanceText(running));
            Debug_WriteU32(buffer, uint32_t(record.object));
            instances.Add();
            ++running;
        }
        instances.Finish();
    }
}

void Debug_SendGameData(NetSocket* connection, IBuffer* reply)
{
    reply->Seek(0, 0);
    Debug_WriteU32(reply, Debug_PacketMagic);
    // Placeholder for the packet length at byte offset 4, filled in once the sections are written.
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, 2);
    Debug_WriteU32(reply, kTag("VER_"));
    Debug_WriteU32(reply, kDescriptionVersion);
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, kTag("CODE"));
    // This count comes from the code table while the entries come from walking the list, so the
    // two must agree for the reader to find the next tag.
    Debug_WriteU32(reply, uint32_t(Code_ListCount()));
    int written = 0;
    for (const CCode* code = Code_ListHead(); code; code = code->next, ++written) {
        Debug_WriteU32(reply, CodeIndex(code));
        Debug_WriteString(reply, code->name);
    }
    DebugConsole.Output("%d code buffers added (%d)\n", written, int(reply->UsedSize()));
    Debug_WriteU32(reply, kTag("OBJ_"));
    Debug_WriteObjects(reply);
    Debug_WriteU32(reply, kTag("SCRT"));
    Debug_WriteScripts(reply);
    Debug_WriteU32(reply, kTag("FUNC"));
    Debug_WriteFunctionNames(reply);
    Debug_WriteU32(reply, kTag("CCOD"));
    Debug_WriteRooms(reply);
    Debug_WriteU32(reply, kTag("TMLN"));
    WriteTimelines(reply);
    // Taken before seeking back, since the position is then the end of the packet. The length
    // includes the header: it counts from the magic word at offset 0.
    const int64_t length = reply->Position();
    reply->Seek(0, 4);
    Debug_WriteU32(reply, uint32_t(length));
    reply->Seek(0, length);
    Debug_Send(connection, reply->Data(), size_t(length));
}
