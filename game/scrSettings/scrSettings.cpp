// The asset scrSettings: where the servers are, read once at start-up from
// game.ini beside the game file; a missing file or key keeps the local
// development server's values.
//
// ini_open("game.ini");
// global.SERVER_HOST = ini_read_string("server", "host", "127.0.0.1");
// global.WEB_PORT = ini_read_real("server", "web_port", 2082);
// if (global.WEB_PORT < 1 || global.WEB_PORT > 65535) global.WEB_PORT = 2082;
// global.SERVER_CONFIG = ini_read_string("server", "config", "Development");
// global.SUPPORT_EMAIL = ini_read_string("server", "support_email", "support@rpgonline.example");
// global.COMMUNITY_URL = ini_read_string("server", "community_url", "https://community.rpgonline.example");
// ini_close();
//
// [server] config: "Development" talks http and ws; any other value https
// and wss, with the peer and its host name verified.
#include "foundation/Session.h"
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_ini_open{"ini_open"};
CompiledBuiltin b_ini_close{"ini_close"};
CompiledBuiltin b_ini_read_string{"ini_read_string"};
CompiledBuiltin b_ini_read_real{"ini_read_real"};
CompiledVariable v_SERVER_HOST{"SERVER_HOST"};
CompiledVariable v_WEB_PORT{"WEB_PORT"};
CompiledVariable v_SERVER_CONFIG{"SERVER_CONFIG"};
CompiledVariable v_SUPPORT_EMAIL{"SUPPORT_EMAIL"};
CompiledVariable v_COMMUNITY_URL{"COMMUNITY_URL"};
constinit CompiledString s_file{"game.ini"};
constinit CompiledString s_server{"server"};
constinit CompiledString s_host{"host"};
constinit CompiledString s_defaultHost{"127.0.0.1"};
constinit CompiledString s_webPort{"web_port"};
constinit CompiledString s_config{"config"};
constinit CompiledString s_development{"Development"};
constinit CompiledString s_supportEmail{"support_email"};
constinit CompiledString s_defaultEmail{"support@rpgonline.example"};
constinit CompiledString s_communityUrl{"community_url"};
constinit CompiledString s_defaultCommunity{"https://community.rpgonline.example"};
constexpr double kDefaultWebPort = 2082;
}  // namespace

COMPILED_FUNCTION(dvl_GlobalScript_scrSettings)
{
    CompiledFrame frame(dvl_GlobalScript_scrSettings_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_ini_open, self, other, s_file);
    frame.Line(2);
    Compiled_StoreMember(self, v_SERVER_HOST,
                         Compiled_CallBuiltin(b_ini_read_string, self, other, s_server, s_host, s_defaultHost));
    frame.Line(3);
    ScriptVar port = Compiled_CallBuiltin(b_ini_read_real, self, other, s_server, s_webPort, ScriptVar(kDefaultWebPort));
    frame.Line(4);
    if (port < ScriptVar(1.0) || port > ScriptVar(65535.0)) port = ScriptVar(kDefaultWebPort);
    Compiled_StoreMember(self, v_WEB_PORT, port);
    frame.Line(5);
    Compiled_StoreMember(self, v_SERVER_CONFIG,
                         Compiled_CallBuiltin(b_ini_read_string, self, other, s_server, s_config, s_development));
    frame.Line(6);
    Compiled_StoreMember(self, v_SUPPORT_EMAIL,
                         Compiled_CallBuiltin(b_ini_read_string, self, other, s_server, s_supportEmail, s_defaultEmail));
    frame.Line(7);
    Compiled_StoreMember(
        self, v_COMMUNITY_URL,
        Compiled_CallBuiltin(b_ini_read_string, self, other, s_server, s_communityUrl, s_defaultCommunity));
    frame.Line(8);
    Compiled_CallBuiltin(b_ini_close, self, other);
    return frame.Return();
}
