// Test support for extensions: games whose EXTN chunk names the project's
// test library, calls of extension functions with owned argument lists,
// captured runtime errors, and a teardown that unloads every library and
// frees every script object. Each test's game lives in a folder of its own
// that holds a copy of the test library, as a shipped game holds its
// libraries beside its data file.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameFile_Fixture.h"
#include "extension/DLL_Library.h"
#include "extension/Extension_Package.h"
#include "extension/Extension_Runtime.h"
#include "host/Error.h"
#include "run/Run_CommandLine.h"
#include "script/Builtin_Table.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

// The test library as the build made it, and the file name its copy has
// in each test's game folder.
inline const char* const kBuiltTestLibrary = RUNNER_TEST_EXTENSION;
inline const char* const kTestLibrary = "libvxtestext.so";

// A function of the test library: its types as 1 (text) and 2 (real).
inline GameDataExtensionFunction NativeFunction(const std::string& name, std::vector<int32_t> types,
                                                int32_t returnType = 2)
{
    GameDataExtensionFunction f;
    f.name = name;
    f.argumentTypes = std::move(types);
    f.returnType = returnType;
    return f;
}

static_assert(sizeof(ScriptVar) == sizeof(RValue), "argument lists are read as RValue arrays");

class ExtensionTest : public GameFileTest {
protected:
    static inline std::vector<std::string> s_errors;

    void SetUp() override
    {
        GameFileTest::SetUp();
        // The save area of the tests' games ("Game"): never the user's own.
        setenv("XDG_DATA_HOME", (::testing::TempDir() + "vxt_save_area").c_str(), 1);
        m_gameFolder = TempPath("_game/");
        std::filesystem::remove_all(m_gameFolder);
        std::filesystem::create_directories(m_gameFolder);
        std::filesystem::copy_file(kBuiltTestLibrary, m_gameFolder + kTestLibrary);
        m_gamePath = m_gameFolder + "game.win";
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
    }

    void TearDown() override
    {
        Extension_SetInstanceHook(ExtensionInstanceHook{});
        GameFileTest::TearDown();
        DLL_FreeAll();
        GCObjectTable_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
        ParseCommandLine(nullptr);
        std::filesystem::remove_all(m_gameFolder);
    }

    std::string m_gameFolder;  // ends in '/'

    // A game with one package holding one file of these functions.
    static GameDataBuilder GameWith(std::vector<GameDataExtensionFunction> functions,
                                    const std::string& file = kTestLibrary)
    {
        GameDataBuilder game;
        GameDataExtension& package = game.extensions.emplace_back();
        package.name = "vxt";
        GameDataExtensionFile& library = package.files.emplace_back();
        library.fileName = file;
        library.functions = std::move(functions);
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_start";
        return game;
    }

    // Calls the extension function of that name; the result is returned
    // whole (the caller owns it).
    ScriptVar Call(const char* name, std::vector<ScriptVar> args, bool* called = nullptr)
    {
        const int32_t id = Extension_FindFunction(name);
        EXPECT_GE(id, 0) << name;
        ScriptVar result;
        RValue* values = args.empty() ? nullptr : &args[0].Value();
        const bool ok = Extension_CallById(nullptr, nullptr, kFunctionIdExtension + id, int32_t(args.size()),
                                           values, &result.Value());
        if (called) *called = ok;
        return result;
    }

    static double Real(const ScriptVar& v) { return v.Value().Kind() == VALUE_REAL ? v.Value().val : -12345; }
    static std::string Text(const ScriptVar& v)
    {
        const char* text = RValue_StringText(&v.Value());
        return v.Value().Kind() == VALUE_STRING && text ? text : "<not a string>";
    }
};
