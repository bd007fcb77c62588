// The rollback state: the snapshot of one frame that the rollback session
// keeps so that it can return to the frame and simulate it again.
//
// Layout (little-endian, no padding):
//   u64 frame            the current rollback frame
//   s32 room             the current room's index
//   s32 n                managed instances saved
//   n instance records   in the order of the instance-id list
//                        (RollbackSerializer::WriteInstance)
//   input bytes          the previous frame's input block of all players,
//                        no length: the reader takes the block's size
//   72 bytes             the random generator's state (Random_SaveState)
// The instance-id list handed out beside it is {n, id, id, ...}.
//
// Only managed instances (instance flag 0x200000) of the current room take
// part; unmanaged instances, globals and all other engine state stay out.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;
class IBuffer;
class tagIConsole;

// The previous frame's input block of all players (player count x input
// size bytes). Until player input is defined it is empty.
struct RollbackInputBlock {
    std::vector<uint8_t> bytes;
};
RollbackInputBlock& RollbackInput_GetPreviousBlock();

// Bytes of a state around its instance section: the header and the random
// state.
constexpr int32_t kRollbackStateHeaderBytes = 12;
constexpr int32_t kRollbackRandomStateBytes = 72;

// Writes the state of the running game. False (nothing handed out) when a
// record could not be written. instanceBytes and instanceCount, when given,
// receive the size of the instance section (count and records) and the
// number of instances in it.
bool RollbackState_Save(std::vector<uint8_t>* state, std::vector<int32_t>* idList, int32_t* instanceBytes = nullptr,
                        int32_t* instanceCount = nullptr);
// The instance count and records at the buffer's position, and the id list
// {n, ids...}.
bool RollbackState_SaveInstances(IBuffer* buffer, std::vector<int32_t>* idList, int32_t* count);

// Puts a state back into the running game. idList: the list saved with it,
// or null (then the saved room is entered and every managed instance is
// rebuilt with a new id). False when a record could not be read, or when
// the bytes after the instances are not exactly the input block and the
// random state ("Rollback state size mismatch."; nothing after the
// instance section is then applied).
bool RollbackState_LoadState(const uint8_t* state, int32_t length, const int32_t* idList, int32_t idListBytes);
// Brings the managed instances of the current room into line with the
// instance section at the buffer's position.
bool RollbackState_Load(IBuffer* buffer, const int32_t* ids, int32_t idCount, bool haveList);

// Reads the instance section at the buffer's position into new instances
// outside any room (no lists, no id table) appended to out. Always true;
// free them with RollbackState_FreeInstances.
bool RollbackState_RebuildInstances(IBuffer* buffer, std::vector<CInstance*>* out);
void RollbackState_FreeInstances(std::vector<CInstance*>* instances);

// The readable digest of a state on the console (the debug console when
// none is given): frame, room, size, instances, input bytes, random state.
void RollbackState_PrintSummary(const uint8_t* state, int32_t length, tagIConsole* console = nullptr);
// Warns on the debug console, naming the variable, of every reference that
// a persistent managed instance of the current room holds (in its variables
// and the arrays and structs they reach) to an instance the state cannot
// keep: one that is not a managed instance of the room, or is destroyed or
// being destroyed. Changes nothing.
void Rollback_CheckPersistentReferences();
