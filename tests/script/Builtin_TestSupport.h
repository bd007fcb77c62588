// Test support for the builtin table, the argument getters and the code
// table: an empty builtin table per test, captured runtime error messages,
// running a test body as a named builtin (so that the getters' messages
// name it), and stand-in script and extension tables for Function_Find.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"

class BuiltinFixture : public ::testing::Test {
protected:
    // Every raised message, in order. Error_Raise returns after the capture
    // (as it does under suppression), so the code under test goes on with
    // its fallback.
    static inline std::vector<std::string> s_errors;

    void SetUp() override
    {
        Function_Clear();
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
    }
    void TearDown() override
    {
        Error_SetScriptHooks(nullptr, nullptr);
        Function_Clear();
        Code_ScratchReset();
    }

    std::string LastError() const { return s_errors.empty() ? std::string() : s_errors.back(); }

    // Runs body as the builtin `name` through Builtin_Call with the given
    // arguments.
    static inline std::function<void(RValue*)> s_body;
    void RunAs(const char* name, RValue* args, int argc, std::function<void(RValue*)> body)
    {
        s_body = std::move(body);
        Function_Add(name, [](RValue&, VXObjectBase*, VXObjectBase*, int, RValue* a) { s_body(a); }, -1, 0);
        int index = Function_Count() - 1;
        std::vector<RValue*> pointers;
        for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, argc, index, pointers.data());
        RValue_ReleaseRefs(&result);
    }
};

// Function_Find's script and extension lookups while it lives; none after.
class FunctionLookups {
public:
    FunctionLookups(FunctionNameLookup scripts, FunctionNameLookup extensions)
    {
        Function_SetScriptLookup(scripts);
        Function_SetExtensionLookup(extensions);
    }
    ~FunctionLookups()
    {
        Function_SetScriptLookup(nullptr);
        Function_SetExtensionLookup(nullptr);
    }
    FunctionLookups(const FunctionLookups&) = delete;
    FunctionLookups& operator=(const FunctionLookups&) = delete;
};
