// A running writer-made game for the rollback state tests: obj_mover is
// managed (its Destroy and Clean Up events are logged), obj_plain is not;
// room_a starts with two movers and one plain instance, room_b is empty.
// Runtime errors are collected and Error_Raise returns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "host/Console.h"
#include "script/RValue.h"

class CInstance;
class IBuffer;

class RollbackTest : public RoomGameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CInstance* Make(float x, float y, int32_t object);
    // The room's managed instances in list order.
    std::vector<CInstance*> Movers() const;

    static VXObjectBase* NewStruct();
    // Stores a counted copy and releases the value given.
    static void Set(VXObjectBase* object, const char* name, RValue value);
    static RValue Obj(VXObjectBase* object);
    static RValue Real(double d);
    static RValue Str(const char* text);
    static RValue Ref(int32_t id);
    static RValue Array(std::vector<RValue> items);
    // Calls the builtin by name with these arguments (released after), with
    // self when given; its result in *result, or released.
    static void Call(const char* name, std::vector<RValue> args, RValue* result = nullptr,
                     VXObjectBase* self = nullptr);
    // The member's value slot (null when missing).
    static const RValue* Member(VXObjectBase* object, const char* name);

    // One value written by a serializer over the instances.
    static std::vector<uint8_t> WriteValue(const RValue& value, VXObjectBase* root = nullptr,
                                           std::vector<CInstance*> instances = {});
    // One value read back with the mapping.
    static RValue ReadValue(const std::vector<uint8_t>& bytes, std::vector<int32_t> mapping = {},
                            VXObjectBase* root = nullptr);

    static inline std::vector<std::string> errors;
    std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }
    int32_t mover = -1;
    int32_t plain = -1;
};

// Collects what is printed on it.
class CaptureConsole final : public tagIConsole {
public:
    void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    std::string text;
};
