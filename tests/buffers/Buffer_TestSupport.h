// Calling the buffer builtins by name with captured runtime errors and
// console lines; every buffer is freed after each test.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "script/Script_Var.h"
#include "script/Builtin_TestSupport.h"

// Test fixture that runs builtins through the same name lookup and call table for each helper.
// Call does the work, and Number and Text convert its result, while BufferOf builds test data from
// those calls. Buffers are freed on both sides of a test, so none carry over.
class BufferFixture : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        Buffer_FreeAll();
        Function_Buffer_Init();
    }
    void TearDown() override
    {
        Buffer_FreeAll();
        BuiltinFixture::TearDown();
    }

    ScriptVar Call(const char* name, std::initializer_list<ScriptVar> args)
    {
        int id;
        ScriptVar result;
        if (!Function_Find(name, &id)) {
            // Records a failure without stopping the test, and the caller gets a default
            // ScriptVar.
            ADD_FAILURE() << "no builtin " << name;
            return result;
        }
        std::vector<ScriptVar> values(args);
        std::vector<RValue*> pointers;
        // Pointers are taken only once the vector is filled, since growing it would move the
        // values they refer to.
        for (ScriptVar& v : values) pointers.push_back(&v.Value());
        Builtin_Call(nullptr, nullptr, result.Value(), int(values.size()), id, pointers.data());
        return result;
    }
    double Number(const char* name, std::initializer_list<ScriptVar> args)
    {
        ScriptVar r = Call(name, args);
        return RValue_ToReal(&r.Value());
    }
    std::string Text(const char* name, std::initializer_list<ScriptVar> args)
    {
        ScriptVar r = Call(name, args);
        // A result of another kind becomes a visible marker, so a comparison fails instead of
        // reading a null pointer.
        const char* text = r.Kind() == VALUE_STRING ? RValue_StringText(&r.Value()) : nullptr;
        return text ? text : "<not a text>";
    }
    // A grow buffer of alignment 1 holding the bytes.
    double BufferOf(const std::string& bytes)
    {
        const double b = Number("buffer_create", {0.0, 1.0, 1.0});
        // The unsigned type keeps byte 0xFF as 255 rather than -1 where char is signed.
        for (unsigned char c : bytes) Call("buffer_write", {b, 1.0, double(c)});
        return b;
    }
};
