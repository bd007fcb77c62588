// The development server (tools/devserver, on Debian's python3-websockets)
// for the game tests that play against it: started on ports the system
// chooses, stopped when the object goes; and the way into its world as a
// player does it (the web login, then the character chosen on the game
// server once the session's socket is connected).
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "net/Network.h"
#include "net/Network_Socket.h"
#include "script/Compiled_Api.h"

namespace {

class DevServer {
public:
    explicit DevServer(std::vector<const char*> extra = {})
    {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = std::string(RUNNER_SOURCE_FOLDER) + "/tools/devserver/devserver.py";
        std::vector<const char*> argv{"/usr/bin/python3", script.c_str(), "--web-port", "0", "--lobby-port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // "devserver: web API on 127.0.0.1:<web>, game server on 127.0.0.1:<lobby>"
        FILE* f = fdopen(out[0], "r");
        char line[256] = {};
        if (f && fgets(line, sizeof line, f)) std::sscanf(line, "devserver: web API on 127.0.0.1:%d, game server on 127.0.0.1:%d", &web, &lobby);
        if (f) fclose(f);
    }
    ~DevServer()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status;
        waitpid(m_pid, &status, 0);
    }
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;
    int web = 0, lobby = 0;

private:
    pid_t m_pid = -1;
};

// The names the way in uses (bound when the game's code is linked).
namespace dev_server_names {
CompiledVariable v_WEB_PORT{"WEB_PORT"};
CompiledVariable v_clientSocket{"clientSocket"};
CompiledVariable v_items{"items"};
CompiledBuiltin b_json_parse{"json_parse"};
}  // namespace dev_server_names

// Logs in at the development server whose web API is on the port with the
// account of devserver.ini, chooses Brenna once the session's socket is
// connected, and steps (`step`, a millisecond apart so that the server's
// replies come in) until the start-up data has been in for `settleSteps`
// steps. `client` gives the session's object.
template <class Client, class Step>
void DevServer_EnterTheWorld(int webPort, int settleSteps, Client client, Step step)
{
    namespace n = dev_server_names;
    Compiled_SetGlobal(n::v_WEB_PORT, ScriptVar(double(webPort)));
    const ScriptVar login = Compiled_CallBuiltin(
        n::b_json_parse, nullptr, nullptr, ScriptVar(R"({"E":"player@example.com","P":"player","V":"4.1.11"})"));
    Compiled_CallScript(dvl_Script_scrHttpSend, client(), client(), ScriptVar("POST"), ScriptVar("/login"), login);
    bool asked = false;
    int afterItems = 0;
    for (int frame = 0; frame < 20000 && afterItems < settleSteps; ++frame) {
        step();
        const ScriptVar socketId = Compiled_GetGlobal(n::v_clientSocket);
        const NetSocket* socket = socketId.Real() >= 0 ? Network_Get(socketId.Int()) : nullptr;
        if (!asked && socket && socket->phase == NetSocket_Connected) {
            const ScriptVar choose = Compiled_CallBuiltin(
                n::b_json_parse, nullptr, nullptr, ScriptVar(R"({"Type":"ReqChar","character":2,"version":"4.1.11"})"));
            asked = Compiled_CallScript(dvl_Script_scrSend, client(), client(), choose).Real() > 0;
        }
        if (Compiled_GetGlobal(n::v_items).Kind() == VALUE_ARRAY) ++afterItems;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace
