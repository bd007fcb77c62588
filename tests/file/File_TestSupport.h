// Test support for the file layer: a scratch tree per test with a save
// area, a bundle (the working folder, as when the runner starts beside its
// game) and an outside folder holding a sentinel file that nothing may
// touch; captured console lines and runtime errors; calling builtins by
// name.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/RValue.h"

class FileFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every console line and runtime error since SetUp (or ClearLog).
    static std::string& Log();
    static std::vector<std::string>& Errors();
    void ClearLog();

    std::string m_root;     // the scratch tree, ending in '/'
    std::string m_save;     // the save area, ending in '/'
    std::string m_bundle;   // the bundle and working folder, ending in '/'
    std::string m_outside;  // a folder beside both, ending in '/'
    std::string m_oldCwd;

    // Moves the save area (a folder ending in '/') for the rest of the test.
    static void UseSaveFolder(const std::string& folder);

    static void WriteFile(const std::string& path, const std::string& bytes);
    static std::string ReadFile(const std::string& path);
    static bool Exists(const std::string& path);
    // The sentinel folder still holds exactly its one file, unchanged.
    void ExpectOutsideUntouched();

    // Calls the registered builtin `name`; the caller releases the result.
    static RValue Call(const char* name, std::vector<RValue> args);
    static void Drop(RValue v) { RValue_ReleaseRefs(&v); }
    static RValue Str(const char* text);
    static RValue Real(double d);
    static std::string TextOf(const RValue& v);
};
