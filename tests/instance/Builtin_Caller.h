// Calling game builtins by name from the tests, with real arguments.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "instance/Instance_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/Script_Var.h"

// The builtin's result (the game builtins registered on first use).
inline ScriptVar CallBuiltin(const char* name, VXObjectBase* self, std::initializer_list<double> args,
                             VXObjectBase* other = nullptr)
{
    int id;
    if (!Function_Find("game_end", &id)) Function_Game_Init();
    ScriptVar result;
    if (!Function_Find(name, &id)) {
        ADD_FAILURE() << "no builtin " << name;
        return result;
    }
    std::vector<RValue> values;
    for (double d : args) {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        values.push_back(v);
    }
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    Builtin_Call(self, other ? other : self, result.Value(), int(values.size()), id, pointers.data());
    return result;
}
