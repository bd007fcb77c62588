// Calling a registered builtin by name from a test: the arguments are the
// caller's values (copied into the argument block, released with the
// ScriptVars), the result returned. A name that is not registered fails
// the test and gives undefined.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "script/Builtin_Table.h"
#include "script/Script_Var.h"

inline ScriptVar Builtin_TestCall(const char* name, const std::vector<ScriptVar>& args, VXObjectBase* self = nullptr)
{
    int id;
    if (!Function_Find(name, &id)) {
        ADD_FAILURE() << "no builtin " << name;
        return ScriptVar();
    }
    std::vector<RValue> values;
    for (const ScriptVar& a : args) values.push_back(a.Value());
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    ScriptVar result;
    Builtin_Call(self, self, result.Value(), int(values.size()), id, pointers.data());
    return result;
}

inline ScriptVar Builtin_TestCall(const char* name, std::initializer_list<ScriptVar> args,
                                  VXObjectBase* self = nullptr)
{
    return Builtin_TestCall(name, std::vector<ScriptVar>(args), self);
}
