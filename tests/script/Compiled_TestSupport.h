// Test support for compiled code: a runtime with the internal builtins, a
// global object and the keep-alive container, every compiled declaration of
// the test program bound as loading a game binds them, and runtime errors
// thrown as script exceptions (or, in capture mode, collected and returned
// from, as under suppression). Teardown frees every object, so that
// LeakSanitizer sees what a test leaked.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "host/Error.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Table.h"
#include "script/Code_Frame.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/Script_Exception.h"
#include "script/Script_Owner.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

class CompiledFixture : public ::testing::Test {
protected:
    static inline std::vector<std::string> s_errors;
    std::vector<uint8_t> m_image;
    bool m_scriptsLoaded = false;

    void SetUp() override
    {
        // The game's scripts and the member slots come from the loader
        // through the runner's hooks.
        Run_InstallHooks();
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_State().headless = true;
        Function_Clear();
        RegisterBuiltins();
        Function_Internal_Init();

        // As loading a game does: hand over the record, bind every name.
        Compiled_HandOver();
        SCodeLink link;
        Code_InitNativeLink(&link);
        Code_SetCompiledTable(link.compiledScripts, link.codeEntryCount);
        Code_BindVariablesFirst();
        Code_BindNames();

        GCContainer_Create();
        VXObjectBase* global = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        Variable_SetGlobalObject(global);
        ScriptException_InstallErrorHooks();
        ScriptException_SetExitAction([](int) {});
    }

    void TearDown() override
    {
        EXPECT_EQ(StackTrace_Head(), nullptr);
        EXPECT_EQ(Script_CurrentOwner(), nullptr);
        EXPECT_EQ(GCRootStack_Depth(), 0);
        if (m_scriptsLoaded) Script_Free();
        g_GameFile.formBase = nullptr;
        g_GameFile.formSize = 0;
        ScriptException_Reset();
        ScriptException_SetExitAction(nullptr);
        Script_ForgetStatics();
        GCObjectTable_FreeAll();
        ScriptException_RemoveErrorHooks();
        Code_SetCompiledTable(nullptr, 0);
        Function_Clear();
        // The compiled code's names go back unbound, as the program starts
        // with them. Bound here, without the built-in variables a game
        // registers, "x" or "visible" takes a member id, and an id from
        // 100000 stays fixed for every later load: a game a later test of
        // the process loads would read them as plain members.
        const SCodeLink& link = Compiled_LinkRecord();
        for (SNameId** ref = link.variableRefs; ref && *ref; ++ref) (*ref)->id = -1;
        for (SNameId** ref = link.builtinRefs; ref && *ref; ++ref) (*ref)->id = -1;
        for (uint32_t i = 0; link.compiledScripts && i < link.codeEntryCount; ++i)
            if (link.compiledScripts[i].info) link.compiledScripts[i].info->id = -1;
    }

    // Builtins a test adds before the names are bound.
    virtual void RegisterBuiltins() {}

    // Loads a script table as the game file's script chunk would: slot i is
    // scripts[i] (a name and a code index, bit 31 marking a constructor),
    // then binds the scripts to the compiled code.
    struct ScriptRecord {
        const char* name;
        uint32_t codeIndex;
    };
    void LoadScripts(const std::vector<ScriptRecord>& scripts)
    {
        const uint32_t n = uint32_t(scripts.size());
        const uint32_t recordsAt = 4 + 4 * n;
        uint32_t namesAt = recordsAt + 8 * n;
        m_image.assign(namesAt, 0);
        auto put = [this](uint32_t at, uint32_t v) { std::memcpy(m_image.data() + at, &v, 4); };
        put(0, n);
        for (uint32_t i = 0; i < n; ++i) {
            put(4 + 4 * i, recordsAt + 8 * i);
            put(recordsAt + 8 * i, uint32_t(m_image.size()));
            put(recordsAt + 8 * i + 4, scripts[i].codeIndex);
            m_image.insert(m_image.end(), scripts[i].name, scripts[i].name + std::strlen(scripts[i].name) + 1);
        }
        g_GameFile.formBase = m_image.data();
        g_GameFile.formSize = uint32_t(m_image.size());
        ASSERT_TRUE(SCPT_Load(m_image.data(), uint32_t(m_image.size()), m_image.data()));
        Script_Prepare();
        m_scriptsLoaded = true;
    }

    // Errors are collected and Error_Raise returns, as under suppression.
    void CaptureErrors()
    {
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
    }

    static VXObjectBase* NewStruct()
    {
        VXObjectBase* object = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        object->className = "Object";
        return object;
    }

    static ScriptVar ObjectValue(VXObjectBase* object)
    {
        RValue v = RValue_Undefined();
        v.obj = object;
        v.kind = VALUE_OBJECT;
        return ScriptVar(v);
    }

    // A string member of an exception struct ("" when missing).
    static std::string TextMember(const ScriptVar& object, const char* name)
    {
        VXObjectBase* o = RValue_AsObject(&object.Value());
        if (!o || !o->HasMember(name)) return "";
        const char* text = RValue_StringText(o->FindMemberByName(name));
        return text ? text : "";
    }
};
