// The compiled-code fixture with the general builtins registered, as the
// game's foundation scripts run in the runner, and small value makers.
#pragma once
#include <initializer_list>
#include <string>

#include "Compiled_TestSupport.h"
#include "foundation/Foundation_Scripts.h"
#include "function/Function_Builtins.h"
#include "function/Function_Types.h"
#include "script/RValue_Operators.h"
#include "script/Script_Static.h"

// Runs compiled game scripts against the general builtins and turns C++ values into script values
// and back. RegisterBuiltins fills the builtin table for the base fixture, Run calls a function
// with the global object as both self and other, and Show and LastError give a test plain strings
// to compare.
class FoundationFixture : public CompiledFixture {
protected:
    void RegisterBuiltins() override
    {
        Math_Epsilon = 1e-5;
        Function_Math_Init();
        Function_Misc_Init();
        Function_Vexa_Init();
    }
    void TearDown() override
    {
        Method_ForgetUnbound();
        CompiledFixture::TearDown();
    }

public:
    static ScriptVar Arr(std::initializer_list<ScriptVar> items)
    {
        ScriptVar a = ScriptVar::NewArray();
        int32_t i = 0;
        // The postfix increment writes the items at 0, 1, 2 in list order; an empty list leaves an
        // empty array.
        for (const ScriptVar& v : items) a[i++] = v;
        return a;
    }
    static ScriptVar Method(CompiledFunction f, VXObjectBase* self = nullptr)
    {
        ScriptVar m;
        Method_Create(&m.Value(), f, self);
        return m;
    }
    // The value as the string builtin writes it.
    static std::string Show(const ScriptVar& v)
    {
        TextBuffer buffer;
        RValue_ToString(&v.Value(), &buffer);
        // The string holds its own copy of the text, so it outlives the buffer freed on the next
        // line.
        std::string text = buffer.Text();
        TextBuffer_Free(&buffer);
        return text;
    }
protected:
    template <class... A>
    ScriptVar Run(CompiledFunction f, const A&... args)
    {
        VXObjectBase* global = Variable_GlobalObject();
        return Compiled_CallScript(f, global, global, args...);
    }
    std::string LastError() const { return s_errors.empty() ? std::string() : s_errors.back(); }
};
