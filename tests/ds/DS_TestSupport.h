// Test support for the data structures: the ds_* builtins registered, the
// collector's heap laid out as a loaded game has it, every container torn
// down after each test, and calls of builtins by name with real, string and
// other values.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ds/DS_Builtins.h"
#include "ds/DS_Table.h"
#include "ds/DS_Value.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_TestCall.h"
#include "script/Code_Scratch.h"
#include "script/GC_TestSupport.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

class DsFixture : public GCFixture {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        Function_Clear();
        Function_Data_Structures_Init();
        g_DsPrecision = 1e-08;
    }
    void TearDown() override
    {
        DsAll_Destroy();
        DsGrid_SelectAccessors(true);
        Function_Clear();
        Code_ScratchReset();
        GCFixture::TearDown();
    }

public:
    // Calls a builtin by name; the arguments are the caller's (released by
    // the ScriptVars), the result returned.
    static ScriptVar Call(const char* name, std::initializer_list<ScriptVar> args)
    {
        return Builtin_TestCall(name, args);
    }
    static double Real(const char* name, std::initializer_list<ScriptVar> args) { return Call(name, args).Real(); }
    static std::string Text(const char* name, std::initializer_list<ScriptVar> args)
    {
        const ScriptVar r = Call(name, args);
        const char* t = RValue_StringText(&r.Value());
        return t ? t : "";
    }

    static ScriptVar Int32(int32_t i)
    {
        RValue v = RValue_Undefined();
        v.v64 = uint32_t(i);
        v.kind = VALUE_INT32;
        return ScriptVar(v);
    }
    static ScriptVar Int64(int64_t i)
    {
        RValue v = RValue_Undefined();
        v.v64 = i;
        v.kind = VALUE_INT64;
        return ScriptVar(v);
    }
    static ScriptVar Undefined() { return ScriptVar(); }
};
