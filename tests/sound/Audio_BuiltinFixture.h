// Audio tests that reach the engine the way game code does: builtins by
// name, async events as handed out, and byte buffers with PCM in them.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Audio_VoiceFixture.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "script/RefString.h"

class AudioBuiltinTest : public VoiceTest {
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        int id;
        if (!Function_Find("audio_play_sound", &id)) Function_Sound_Init();
        if (!Function_Find("buffer_delete", &id)) Function_Buffer_Init();
        Error_State().headless = true;
        Error_State().showDialogs = false;
        Error_SetQuitHook([] {});
    }
    void TearDown() override
    {
        HandOut();
        Audio_DeleteSources();
        Audio_FreeSounds();
        for (int32_t b : m_buffers) Buffer_Delete(b);
        Error_ResetRun();
        Error_SetQuitHook(nullptr);
        VoiceTest::TearDown();
    }
    // A game with one tone and `channels` sources.
    void Start(int32_t channels)
    {
        GameDataBuilder game;
        game.sounds = {ToneSound("snd_tone")};
        LoadSounds(game, channels);
    }
    // Arguments: NAN stands for undefined.
    static RValue Call(const char* name, std::vector<double> args = {})
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> values;
        for (double d : args) {
            RValue v = RValue_Undefined();
            if (!std::isnan(d)) v.InitReal(d);
            values.push_back(v);
        }
        std::vector<RValue*> pointers;
        for (RValue& v : values) pointers.push_back(&v);
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, int(values.size()), id, pointers.data());
        return result;
    }
    static bool Raised(const char* text) { return std::string(Error_LastText()).find(text) != std::string::npos; }
    static double Real(const char* name, std::vector<double> args = {}) { return Call(name, std::move(args)).val; }
    // A fixed buffer holding `bytes` (its used size is their count); kind 1
    // makes a grow buffer.
    int32_t MakeBuffer(const std::vector<uint8_t>& bytes, int32_t kind = 0, int32_t size = -1)
    {
        const int32_t b = Buffer_Create(size < 0 ? int32_t(bytes.size()) : size, kind, 1);
        if (!bytes.empty()) Buffer_WriteBytesByIndex(b, bytes.data(), int32_t(bytes.size()));
        m_buffers.push_back(b);
        return b;
    }
    // `frames` of a full-scale square wave as 16-bit mono.
    static std::vector<uint8_t> Pcm16(int frames, int16_t level = 16000)
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < frames; ++i) {
            const int16_t s = (i / 24) % 2 ? level : int16_t(-level);
            out.push_back(uint8_t(s & 0xFF));
            out.push_back(uint8_t((s >> 8) & 0xFF));
        }
        return out;
    }
    static std::string Text(const RValue& v)
    {
        if (v.Kind() == VALUE_STRING) return RValue_StringText(&v);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", v.val);
        return buffer;
    }
    // The async events handed out: "kind: key=value ..." in key order.
    static std::vector<std::string> HandOut()
    {
        static std::vector<std::string> handed;
        handed.clear();
        Async_HandOut([](int32_t kind, int32_t map) {
            std::vector<std::string> entries;
            if (const CDS_Map* m = DsMap_Table().Get(map))
                m->ForEach([&](const DsMapEntry& e) { entries.push_back(Text(e.key) + "=" + Text(e.value)); });
            std::sort(entries.begin(), entries.end());
            std::string line = std::to_string(kind) + ":";
            for (const std::string& entry : entries) line += " " + entry;
            handed.push_back(line);
        });
        return handed;
    }
    // The largest sample of what the layer mixes in `blocks` blocks.
    float MixPeak(int blocks)
    {
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i)
            for (float s : m_layer->Block(480)) peak = std::max(peak, std::fabs(s));
        return peak;
    }

    std::vector<int32_t> m_buffers;
};
