// A room with layers for the layer, tilemap and camera builtins: the room
// is the current room, tilesets are added to the background table, the
// builtins are called by name and the errors they raise are gathered.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Error.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "sprite/Background_Table.h"

class LayerBuiltinTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> s_errors;

    void SetUp() override
    {
        int id;
        if (!Function_Find("tilemap_get", &id)) Layer_RegisterBuiltins();
        if (!Function_Find("camera_create", &id)) Camera_RegisterBuiltins();
        InitLayerPools();
        s_errors.clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
        Room_SetCurrent(&room);
        Background_Clear();
    }
    void TearDown() override
    {
        Room_SetCurrent(nullptr);
        Background_Clear();
        Error_SetScriptHooks(nullptr, nullptr);
    }

    static RValue Real(double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    }
    static RValue Text(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, text);
        return v;
    }
    // The builtin's result; the arguments are released.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        int id;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_ReleaseRefs(&a);
        return result;
    }
    static double CallReal(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        const double d = RValue_ToReal(&r);
        RValue_ReleaseRefs(&r);
        return d;
    }
    // A tileset of 16 x 16 tiles, 4 columns and `count` tiles, `frames` per
    // tile; the frame table shows each tile as itself.
    int32_t AddTileset(int32_t count = 8, int32_t frames = 1)
    {
        m_tables.emplace_back(size_t(count) * size_t(frames) * 4);
        std::vector<uint8_t>& table = m_tables.back();
        for (int32_t t = 0; t < count; ++t)
            for (int32_t k = 0; k < frames; ++k) {
                const uint32_t v = uint32_t(t);
                std::memcpy(&table[size_t(t * frames + k) * 4], &v, 4);
            }
        CBackground b;
        b.tileWidth = b.tileHeight = 16;
        b.columns = 4;
        b.tileCount = count;
        b.frameCount = frames;
        b.frames = table.data();
        return Background_Add(b, "ts_test");
    }

    CRoom room;
    std::vector<std::vector<uint8_t>> m_tables;
};
