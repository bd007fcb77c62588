// What objEntity's events and the kinds built on it share: the queued
// point's constructor and the methods that Create binds, for the kinds
// that call or replace them and for the tests.
#pragma once
#include "script/Code_Table.h"
#include "script/Script_Var.h"

// new PathPoint(x, y): a struct {x, y} in room pixels.
ScriptVar Entity_PathPoint(const ScriptVar& x, const ScriptVar& y);

// clamp(value, lo, hi) as the builtin computes it, worked out here when all
// three are numbers (reals) and handed to the builtin otherwise.
ScriptVar Entity_Clamp(VXObjectBase* self, VXObjectBase* other, const ScriptVar& value, const ScriptVar& lo,
                       const ScriptVar& hi);

#define ENTITY_METHOD(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
ENTITY_METHOD(dvl_Script_applySprites_dvl_Object_objEntity_Create_0);
ENTITY_METHOD(dvl_Script_applyMoveClient_dvl_Object_objEntity_Create_0);
ENTITY_METHOD(dvl_Script_insCollide_dvl_Object_objEntity_Create_0);
ENTITY_METHOD(dvl_Script_applyMoveAnimate_dvl_Object_objEntity_Create_0);
ENTITY_METHOD(dvl_Script_applyMoveForce_dvl_Object_objEntity_Create_0);
ENTITY_METHOD(dvl_Script_getSpeed_dvl_Object_objEntity_Create_0);
ENTITY_METHOD(dvl_Script_moveStep_dvl_Object_objEntity_Create_0);
ENTITY_METHOD(dvl_Script_entityStep_dvl_Object_objEntity_Create_0);
#undef ENTITY_METHOD
