// What the tests of the NPC windows share over the world screen: the
// window's pair of scripts, whether it is open, colours counted on screen,
// and for the roads through the development server the NPCs found by name,
// the character put beside one with its window open, and waits that give
// the server a millisecond between frames.
#pragma once
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Dev_Server.h"
#include "World_Screen_Fixture.h"
#include "game/peer/Peer_Messages.h"

namespace {

CompiledVariable v_menu_shop_npc{"menu_shop_npc"};
CompiledVariable v_menu_shop_npc_draw{"menu_shop_npc_draw"};

inline ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }
// The message matches the pattern and has no other member.
inline bool Exactly(const std::string& pattern, const std::string& message)
{
    return Peer_JsonMatches(pattern, message) &&
           std::count(pattern.begin(), pattern.end(), ':') == std::count(message.begin(), message.end(), ':');
}

class NpcWorldTest : public WorldScreenTest {
protected:
    static VXObjectBase* Gui() { return FirstInstance(int32_t(kObjGUI)); }
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    // What the game sent up to now besides the session's own messages,
    // once the peer heard `end`, sent last.
    std::vector<std::string> SentBesidesTheSession(GamePeer& peer, const char* end)
    {
        std::vector<std::string> out;
        for (const std::string& m : HeardThrough(peer, end))
            if (!Peer_JsonMatches(R"({"Type":"Ping"})", m) && !Peer_JsonMatches(end, m) &&
                !Peer_JsonMatches(R"({"Type":"ReqAccount"})", m) && !Peer_JsonMatches(R"({"Type":"Input"})", m) &&
                !Peer_JsonMatches(R"({"Type":"monsterStateCheck"})", m) &&
                !Peer_JsonMatches(R"({"Type":"AttackUpdate"})", m))
                out.push_back(m);
        return out;
    }
    static bool IsOpen() { return Get(GUI(), "menu_state_draw") == Compiled_GetGlobal(v_menu_shop_npc_draw); }
    // Two frames as the HUD runs them; the window still open after them.
    bool StaysOpen()
    {
        Step();
        Step();
        return IsOpen();
    }
    // Pixels of the GUI rectangle near the colour {r, g, b}.
    using WorldScreenTest::Count;
    int Count(int left, int top, int right, int bottom, const int (&rgb)[3], int tolerance = 5) const
    {
        return Count(left, top, right, bottom, rgb[0], rgb[1], rgb[2], tolerance);
    }

    // --- Against the development server.

    // Logs in and plays the character of that row (Dev_Server.h); the
    // waits that follow (Wait) are on that server.
    testing::AssertionResult EnterTheWorld(const DevServer& server, int character = 2)
    {
        m_server = &server;
        return DevServer_EnterTheWorld(server, 5, [] { return FirstInstance(int32_t(kObjClient)); },
                                       [this] { Step(); }, "player", character);
    }
    // The NPC of that name in the room, or undefined.
    static ScriptVar NpcNamed(const char* name)
    {
        const int n = Count(kObjNpc);
        for (int k = 0; k < n; ++k) {
            const ScriptVar npc = CallBuiltin("instance_find", {ScriptVar(kObjNpc), ScriptVar(double(k))});
            if (std::string(CallBuiltin("string", {Get(npc, "name")}).Text()) == name) return npc;
        }
        return ScriptVar();
    }
    // The character a tile below the NPC of that name, its window open; the
    // NPC.
    static ScriptVar Beside(const char* name)
    {
        const ScriptVar npc = NpcNamed(name);
        const ScriptVar me = CallBuiltin("instance_find", {ScriptVar(kObjPlayer), ScriptVar(0.0)});
        Set(me, "x", Get(npc, "x"));
        Set(me, "y", ScriptVar(Get(npc, "y").Real() + 32));
        Set(GUI(), "npcSelected", npc);
        Set(GUI(), "menu_state", Compiled_GetGlobal(v_menu_shop_npc));
        Set(GUI(), "menu_state_draw", Compiled_GetGlobal(v_menu_shop_npc_draw));
        return npc;
    }
    // Steps until the development server's answer shows (done holds).
    template <class F>
    testing::AssertionResult Wait(F done)
    {
        if (!m_server) return testing::AssertionFailure() << "no development server: EnterTheWorld first";
        return m_server->Until(done, [this] { Step(); });
    }

private:
    const DevServer* m_server = nullptr;
};

}  // namespace
