// Test support for the value model: captured runtime errors, and a teardown
// that frees every object the test made (so LeakSanitizer sees nothing left)
// and checks that every member cell went back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Error.h"
#include "script/GC_Barrier.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/Script_Owner.h"

class ValueFixture : public ::testing::Test {
protected:
    // Every raised message, in order. Error_Raise returns after the capture,
    // so the code under test goes on with its fallback.
    static inline std::vector<std::string> s_errors;
    int64_t m_cellsAtStart = 0;

    void SetUp() override
    {
        s_errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
        Script_SetCurrentOwner(nullptr);
        RefArray_SetCopyOnWrite(true);
        m_cellsAtStart = GCValueCell_InUse();
    }
    void TearDown() override
    {
        GCObjectTable_FreeAll();
        EXPECT_EQ(GCValueCell_InUse(), m_cellsAtStart) << "member cells not returned";
        EXPECT_EQ(GCRootStack_Depth(), 0);
        Error_SetScriptHooks(nullptr, nullptr);
        RefArray_SetCopyOnWrite(true);
    }

    std::string LastError() const { return s_errors.empty() ? std::string() : s_errors.back(); }

    static std::string TextOf(const RValue& v)
    {
        TextBuffer buffer;
        RValue_ToString(&v, &buffer);
        std::string text = buffer.Text();
        TextBuffer_Free(&buffer);
        return text;
    }

public:
    static RValue Real(double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    }
    static RValue Int32(int32_t i)
    {
        RValue v = RValue_Undefined();
        v.v32 = i;
        v.kind = VALUE_INT32;
        return v;
    }
    static RValue Int64(int64_t i)
    {
        RValue v = RValue_Undefined();
        v.v64 = i;
        v.kind = VALUE_INT64;
        return v;
    }
    static RValue Kind(uint32_t kind)
    {
        RValue v = RValue_Undefined();
        v.kind = kind;
        return v;
    }
};
