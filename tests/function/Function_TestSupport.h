// Test support for the general builtins: the groups registered afresh per
// test, builtins called by name with script values, captured runtime
// errors, and every object a test made freed at its end.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "function/Function_Builtins.h"
#include "function/Function_Types.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/GC_Barrier.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "script/RValue_Operators.h"
#include "script/RefArray.h"
#include "script/Script_Owner.h"
#include "script/Script_Static.h"
#include "script/Script_Var.h"

// Gives each test freshly registered builtins and runs them by name, with script values in and
// out. Call finds the id, passes pointers to the arguments and returns the result, while runtime
// errors reach s_errors through a hook. TearDown frees every object, so script values must not be
// kept beyond their test.
class FunctionFixture : public ::testing::Test {
protected:
    // Static because the error hook is a lambda without captures and can't reach a fixture object.
    static inline std::vector<std::string> s_errors;

    void SetUp() override
    {
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
        Script_SetCurrentOwner(nullptr);
        // A global that a test may change, so it is set again each time.
        Math_Epsilon = 1e-5;
        Function_Clear();
        Function_Math_Init();
        Function_Misc_Init();
        Function_Vexa_Init();
    }
    void TearDown() override
    {
        // Whatever may still refer to objects is let go first; the object table is freed after
        // that, so nothing is left pointing into it.
        Function_Clear();
        Code_ScratchReset();
        Script_ForgetStatics();
        Method_ForgetUnbound();
        GCObjectTable_FreeAll();
        // Each root pushed during the test must have been popped.
        EXPECT_EQ(GCRootStack_Depth(), 0);
        Error_SetScriptHooks(nullptr, nullptr);
    }

    std::string LastError() const { return s_errors.empty() ? std::string() : s_errors.back(); }

public:
    // A builtin called by name; the result (a failed lookup fails the test).
    static ScriptVar Call(const char* name, std::vector<ScriptVar> args = {}, VXObjectBase* self = nullptr)
    {
        int id;
        ScriptVar result;
        if (!Function_Find(name, &id)) {
            ADD_FAILURE() << "no builtin " << name;
            return result;
        }
        // The pointers lead into args, which must not grow or shrink until the call returns.
        std::vector<RValue*> pointers;
        for (ScriptVar& v : args) pointers.push_back(&v.Value());
        Builtin_Call(self, self, result.Value(), int(args.size()), id, pointers.data());
        return result;
    }
    static ScriptVar Arr(std::initializer_list<ScriptVar> items)
    {
        ScriptVar a = ScriptVar::NewArray();
        int32_t i = 0;
        for (const ScriptVar& v : items) a[i++] = v;
        return a;
    }
    static ScriptVar Method(CompiledFunction f)
    {
        ScriptVar m;
        Method_Create(&m.Value(), f, nullptr);
        return m;
    }
    static ScriptVar Bool(bool b) { return ScriptVar(b); }
    // The value's text as the string builtins write it.
    static std::string Show(const ScriptVar& v)
    {
        TextBuffer buffer;
        RValue_ToString(&v.Value(), &buffer);
        // Copied out before the buffer is freed.
        std::string text = buffer.Text();
        TextBuffer_Free(&buffer);
        return text;
    }
};

// Gives only the signature, so a body or a semicolon follows; the body uses these parameter names.
#define SCRIPT_FUNCTION(name) \
    RValue& name(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
