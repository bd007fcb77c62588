// The game description the debugger asks for (command 2): the code
// entries, objects with their event handlers, scripts, builtin and variable
// names, rooms with their creation code, and timelines. Every place that
// runs bytecode is given with its code address (the address of the entry's
// bytecode), by which the debugger sets breakpoints; an entry that runs as
// compiled code has no bytecode and is given code address 0 (and entry
// address 0).
#pragma once

class IBuffer;
struct NetSocket;

void Debug_SendGameData(NetSocket* connection, IBuffer* reply);
// The sections (without their tags), appended at the position.
void Debug_WriteObjects(IBuffer* buffer);
void Debug_WriteScripts(IBuffer* buffer);
void Debug_WriteFunctionNames(IBuffer* buffer);
void Debug_WriteRooms(IBuffer* buffer);
