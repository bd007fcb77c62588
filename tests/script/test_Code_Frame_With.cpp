// The `with` iterator: structs, self and other, the ids that name nothing,
// instance lists (through a collector standing in for the instance layer)
// and the list's release when an exception leaves the body.
#include <gtest/gtest.h>

#include "Compiled_TestSupport.h"
#include "script/Script_With.h"

namespace {

class WithTest : public CompiledFixture {
protected:
    void SetUp() override
    {
        CompiledFixture::SetUp();
        self = NewStruct();
        other = NewStruct();
    }
    void TearDown() override
    {
        Script_SetWithInstanceCollector(nullptr);
        CompiledFixture::TearDown();
    }

    // Runs the statement as compiled code does; returns the selves the body
    // saw, checking that other is the statement's self each time.
    std::vector<VXObjectBase*> Visit(const RValue& target, int* begun = nullptr)
    {
        std::vector<VXObjectBase*> seen;
        VXObjectBase* s = self;
        VXObjectBase* o = other;
        SWithIterator it;
        const int n = it.Begin(&s, &o, &target);
        if (begun) *begun = n;
        if (n > 0) {
            do {
                seen.push_back(s);
                EXPECT_EQ(o, self);
            } while (it.Next(&s));
        }
        it.End(&s, &o);
        EXPECT_EQ(s, self);
        EXPECT_EQ(o, other);
        return seen;
    }

    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
};

std::vector<VXObjectBase*> g_instances;

TEST_F(WithTest, StructsSelfAndOtherRunTheBodyOnce)
{
    VXObjectBase* target = NewStruct();
    EXPECT_EQ(Visit(ObjectValue(target).Value()), std::vector<VXObjectBase*>{target});
    EXPECT_EQ(Visit(ScriptVar(-1).Value()), std::vector<VXObjectBase*>{self});
    EXPECT_EQ(Visit(ScriptVar(-6).Value()), std::vector<VXObjectBase*>{self});
    EXPECT_EQ(Visit(ScriptVar(-2).Value()), std::vector<VXObjectBase*>{other});
}

TEST_F(WithTest, TargetsThatNameNothingSkipTheBody)
{
    struct Case {
        const char* what;
        ScriptVar target;
        int begun;
    };
    const Case cases[] = {
        {"noone", ScriptVar(-4), -1},
        {"global", ScriptVar(-5), -1},
        {"-7", ScriptVar(-7), -1},
        {"undefined", ScriptVar(), -1},
        {"another negative id", ScriptVar(-9), 0},
        {"an instance id while no instance layer answers", ScriptVar(100003), 0},
        {"all while no instance layer answers", ScriptVar(-3), 0},
    };
    for (const Case& c : cases) {
        int begun = 99;
        EXPECT_TRUE(Visit(c.target.Value(), &begun).empty()) << c.what;
        EXPECT_EQ(begun, c.begun) << c.what;
    }
}

TEST_F(WithTest, AnUnusableKindIsReportedAndNamesNoObject)
{
    CaptureErrors();
    ScriptVar array = ScriptVar::NewArray();
    int begun = 99;
    EXPECT_TRUE(Visit(array.Value(), &begun).empty());
    EXPECT_EQ(begun, 0);
    EXPECT_EQ(s_errors, std::vector<std::string>{"invalid with reference"});
}

TEST_F(WithTest, InstanceListsAreVisitedLastFirstAndFreedWhenTheBodyThrows)
{
    VXObjectBase* a = NewStruct();
    VXObjectBase* b = NewStruct();
    VXObjectBase* c = NewStruct();
    g_instances = {a, b, c};
    Script_SetWithInstanceCollector([](int32_t id, std::vector<VXObjectBase*>& out) {
        if (id == -3) out = g_instances;
        if (id == 100001) out.push_back(g_instances[1]);
    });

    EXPECT_EQ(Visit(ScriptVar(-3).Value()), (std::vector<VXObjectBase*>{c, b, a}));
    EXPECT_EQ(Visit(ScriptVar(100001).Value()), std::vector<VXObjectBase*>{b});

    // The list belongs to the iterator: an exception out of the body frees
    // it (LeakSanitizer watches).
    VXObjectBase* s = self;
    VXObjectBase* o = other;
    try {
        SWithIterator it;
        ASSERT_EQ(it.Begin(&s, &o, &ScriptVar(-3).Value()), 3);
        Script_Throw(ScriptVar(1).Value());
    } catch (const VXDVLException&) {
    }
    g_instances.clear();
}

}  // namespace
