// A running one-room game for the builtin-variable tests: the full variable
// table registered, one instance of obj_a (whose No More Lives and No More
// Health events append to the log) on the instance layer 7, and runtime
// errors captured instead of thrown. Reads and writes go through the
// table's by-id entry points, by name.
#pragma once
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"

class CInstance;

class VariablesTest : public RoomGameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The id of a registered name (a failed expectation when missing).
    static int32_t Id(const char* name);
    // Variable_BuiltIn_Get into `out` (released first); its result.
    static bool Read(const char* name, VXObjectBase* self, RValue* out, int32_t index = kNoArrayIndex);
    // The number a read gives (NaN when it gives no real).
    double Num(const char* name, int32_t index = kNoArrayIndex);
    double NumOf(const char* name, VXObjectBase* self, int32_t index = kNoArrayIndex);
    std::string Text(const char* name);
    // Variable_BuiltIn_Set of a real or of any value; its result.
    bool Write(const char* name, double value, int32_t index = kNoArrayIndex);
    static bool WriteValue(const char* name, VXObjectBase* self, const RValue& value, int32_t index = kNoArrayIndex);

    std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }

    CInstance* inst = nullptr;
    // The lives value the No More Lives event read.
    double livesSeenByEvent = -100;
    static inline std::vector<std::string> errors;
};
