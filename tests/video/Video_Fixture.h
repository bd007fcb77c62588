// The video builtins on the offscreen renderer: the "Vexa.." group
// registered afresh per test, builtins called by name, the asynchronous
// events handed out as (kind, "type") pairs, and the surfaces of
// video_draw read back.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "script/Script_Var.h"

class VideoTest : public GraphicsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static ScriptVar Call(const char* name, std::vector<ScriptVar> args = {});
    static double Num(const char* name, std::vector<ScriptVar> args = {});
    // video_draw's three results.
    static std::vector<double> Draw();
    // The events handed out since the last call: kind and the map's "type".
    static std::vector<std::pair<int32_t, std::string>> Events();
    // The surface's pixels (RGBA rows), empty when it can't be read.
    static std::vector<uint8_t> Pixels(int32_t surface, int32_t* width, int32_t* height);
};
