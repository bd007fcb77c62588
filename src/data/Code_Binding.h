// Code binding: joins the compiled game code to the game data file. The
// compiled side hands the runner one code-link record (SCodeLink, declared
// with the code table); code index i of the data file runs entry i of its
// compiled-script table (binding is by position: the data writer takes the
// same table's names and writes their positions, so the two sides cannot
// drift). Variables, builtins and scripts are bound by name: the runner
// writes an id into every name-id pair of the record's tables while the
// game loads, and compiled code reads the ids from there.
//
// Also the readers of the two chunks that name functions and variables
// ("FUNC", "VARI"), and the check every code index of the file passes: it
// names an entry of the compiled-script table of the expected form
// (dvl_Script_<name> for scripts, dvl_GlobalScript_<script> for global
// code, dvl_Object_<object>_<event>_<n> for the events of that object).
//
// Lifetime: the record is the compiled code's, valid for the whole run; the
// runner keeps a copy of it from RunnerLoadGame to shutdown. Ids are written
// during loading only: stage 1 before any chunk is read, FUNC_Load and
// VARI_Load during the passes, stage 2 after the walk. No compiled code may
// run before stage 2 (the first runs in Script_Prepare). Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/Code_Table.h"

struct ChunkCheck;

// The compiled game hands its record over before the game is loaded (the
// program's start-up code, or a test). Until then the runner has no game
// code: a game file that names any code index is refused.
void Code_SetNativeLink(const SCodeLink& link);
// Hands the record of every compiled declaration linked into the program
// (Compiled_LinkRecord) to the loader: the program's start-up calls this
// before the game is loaded.
void Compiled_HandOver();
// Fills *record from the record handed over (an empty one when none was).
void Code_InitNativeLink(SCodeLink* record);
// The runner's copy, made by RunnerLoadGame.
const SCodeLink& Code_Link();

// A code index of the file (bit 31, a flag, dropped) must name a compiled
// entry whose name begins with `prefix`, followed, when `owner` is not null,
// by owner and '_'. A null prefix accepts any name. Prints the refusal
// naming the chunk and the field's position otherwise.
bool Code_CheckIndex(const ChunkCheck& chunk, const uint8_t* field, const char* prefix,
                     const char* owner);

// "FUNC": function references. Every name must find a function (Function_Find).
bool FUNC_Load(uint8_t* data, uint32_t size, uint8_t* base);
// "VARI": variable references (the header pass). False for a chunk under
// 32 bytes (the variable tables are emptied; the caller goes on) and for a
// name that cannot be given an id.
bool VARI_Load(uint8_t* data, uint32_t size, uint8_t* base);

// The named ids (100000 and above) the header pass's VARI_Load gave, with
// their names (in the image). Stage 1 makes the name tables again, so the
// bytecode's operands, bound to these ids, are mapped to the final ids
// after stage 2 (Code_Bytecode.h).
const std::vector<std::pair<int32_t, const char*>>& Code_HeaderVariableIds();

// Stage 1, before the chunk walk: size the variable tables and give the
// game's own globals their ids.
void Code_BindVariablesFirst();
// The member-slot count of the global object: the larger of the two
// variable counts that stage 1 settled.
int32_t Code_MemberSlotCount();
// Stage 2, after it: the remaining variable names, the builtin references
// and the compiled entries' function ids.
void Code_BindNames();
