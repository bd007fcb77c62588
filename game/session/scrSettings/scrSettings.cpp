// The asset scrSettings: where the servers are, read once at start-up from
// game.ini beside the game file; a missing file or key keeps the local
// development server's values.
//
// ini_open("game.ini");
// global.SERVER_HOST = ini_read_string("server", "host", "127.0.0.1");
// global.WEB_PORT = ini_read_real("server", "web_port", 2082);
// if (global.WEB_PORT < 1 || global.WEB_PORT > 65535) global.WEB_PORT = 2082;
// global.SUPPORT_EMAIL = ini_read_string("server", "support_email", "support@rpgonline.example");
// global.COMMUNITY_URL = ini_read_string("server", "community_url", "https://community.rpgonline.example");
// global.TERMS_URL = ini_read_string("links", "terms", "https://rpgonline.example/terms");
// global.PRIVACY_URL = ini_read_string("links", "privacy", "https://rpgonline.example/privacy");
// global.DISCORD_URL = ini_read_string("links", "discord", "https://discord.example/rpgonline");
// global.WEBSITE_URL = ini_read_string("links", "website", "https://rpgonline.example");
// global.LAUNCHER_PROGRAM = ini_read_string("launcher", "program", "");
// global.FEEDBACK_PER_STEP = ini_read_real("world", "feedback_per_step", 256);
// if (global.FEEDBACK_PER_STEP < 0) global.FEEDBACK_PER_STEP = 256;
// global.STAFF_NAME = ini_read_string("world", "staff_name", "Maren");
// global.CHAT_MESSAGES_CAP = ini_read_real("world", "chat_messages_cap", 64);
// if (global.CHAT_MESSAGES_CAP < 1) global.CHAT_MESSAGES_CAP = 64;
// global.BANK_ASK_EVERY = ini_read_real("world", "bank_ask_every", 5);
// if (!(global.BANK_ASK_EVERY > 0)) global.BANK_ASK_EVERY = 5;
// global.QUEST_START_EVERY = ini_read_real("world", "quest_start_every", 5);
// if (!(global.QUEST_START_EVERY > 0)) global.QUEST_START_EVERY = 5;
// global.SERVER_SILENT_SECONDS = ini_read_real("world", "server_silent_seconds", 10);
// if (!(global.SERVER_SILENT_SECONDS > 0)) global.SERVER_SILENT_SECONDS = 10;
// ini_close();
//
// The build configuration (os_get_config) picks the protocols: "Development"
// talks http and ws; any other https and wss, with the peer and its host name
// verified.
#include "foundation/Session.h"
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

namespace {
constinit CompiledString s_world{"world"};
constinit CompiledString s_feedbackPerStep{"feedback_per_step"};
constexpr double kScrSettingsFeedbackPerStep = 256;
// The second staff character's name (beside "Harlun"): the name plates and
// the chat box tag it "GM ".
constinit CompiledString s_staffName{"staff_name"};
constinit CompiledString s_defaultStaffName{"Maren"};
// The chat records the HUD keeps at most.
constinit CompiledString s_chatMessagesCap{"chat_messages_cap"};
constexpr double kScrSettingsChatMessagesCap = 64;
// Seconds between the bank window's requests for a balance it lacks.
constinit CompiledString s_bankAskEvery{"bank_ask_every"};
constexpr double kBankAskEvery = 5;
constinit CompiledString s_questStartEvery{"quest_start_every"};
constexpr double kQuestStartEvery = 5;
constinit CompiledString s_serverSilentSeconds{"server_silent_seconds"};
constinit CompiledString s_scrSettings_file{"game.ini"};
constinit CompiledString s_server{"server"};
constinit CompiledString s_scrSettings_host{"host"};
constinit CompiledString s_defaultHost{"127.0.0.1"};
constinit CompiledString s_webPort{"web_port"};
constinit CompiledString s_supportEmail{"support_email"};
constinit CompiledString s_defaultEmail{"support@rpgonline.example"};
constinit CompiledString s_communityUrl{"community_url"};
constinit CompiledString s_defaultCommunity{"https://community.rpgonline.example"};
constinit CompiledString s_links{"links"};
constinit CompiledString s_launcher{"launcher"};
constinit CompiledString s_program{"program"};
constinit CompiledString s_scrSettings_empty{""};
// The web pages of the account screens' link buttons.
struct Link {
    const CompiledVariable* global;
    CompiledString key, fallback;
};
constinit Link kLinks[] = {
    {&v_TERMS_URL, "terms", "https://rpgonline.example/terms"},
    {&v_PRIVACY_URL, "privacy", "https://rpgonline.example/privacy"},
    {&v_DISCORD_URL, "discord", "https://discord.example/rpgonline"},
    {&v_WEBSITE_URL, "website", "https://rpgonline.example"},
};
constexpr double kDefaultWebPort = 2082;
}  // namespace

COMPILED_FUNCTION(dvl_GlobalScript_scrSettings)
{
    CompiledFrame frame(dvl_GlobalScript_scrSettings_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_ini_open, self, other, s_scrSettings_file);
    frame.Line(2);
    Compiled_StoreMember(self, v_SERVER_HOST,
                         Compiled_CallBuiltin(b_ini_read_string, self, other, s_server, s_scrSettings_host, s_defaultHost));
    frame.Line(3);
    ScriptVar port = Compiled_CallBuiltin(b_ini_read_real, self, other, s_server, s_webPort, ScriptVar(kDefaultWebPort));
    frame.Line(4);
    if (port < ScriptVar(1.0) || port > ScriptVar(65535.0)) port = ScriptVar(kDefaultWebPort);
    Compiled_StoreMember(self, v_WEB_PORT, port);
    frame.Line(5);
    Compiled_StoreMember(self, v_SUPPORT_EMAIL,
                         Compiled_CallBuiltin(b_ini_read_string, self, other, s_server, s_supportEmail, s_defaultEmail));
    frame.Line(6);
    Compiled_StoreMember(
        self, v_COMMUNITY_URL,
        Compiled_CallBuiltin(b_ini_read_string, self, other, s_server, s_communityUrl, s_defaultCommunity));
    frame.Line(7);
    for (const Link& link : kLinks)
        Compiled_StoreMember(self, *link.global,
                             Compiled_CallBuiltin(b_ini_read_string, self, other, s_links, link.key, link.fallback));
    frame.Line(11);
    Compiled_StoreMember(self, v_LAUNCHER_PROGRAM,
                         Compiled_CallBuiltin(b_ini_read_string, self, other, s_launcher, s_program, s_scrSettings_empty));
    frame.Line(12);
    ScriptVar cap = Compiled_CallBuiltin(b_ini_read_real, self, other, s_world, s_feedbackPerStep,
                                         ScriptVar(kScrSettingsFeedbackPerStep));
    frame.Line(13);
    if (!(cap >= ScriptVar(0.0))) cap = ScriptVar(kScrSettingsFeedbackPerStep);
    Compiled_StoreMember(self, v_FEEDBACK_PER_STEP, cap);
    frame.Line(14);
    Compiled_StoreMember(self, v_STAFF_NAME,
                         Compiled_CallBuiltin(b_ini_read_string, self, other, s_world, s_staffName, s_defaultStaffName));
    frame.Line(15);
    ScriptVar chatCap = Compiled_CallBuiltin(b_ini_read_real, self, other, s_world, s_chatMessagesCap,
                                             ScriptVar(kScrSettingsChatMessagesCap));
    frame.Line(16);
    if (!(chatCap >= ScriptVar(1.0))) chatCap = ScriptVar(kScrSettingsChatMessagesCap);
    Compiled_StoreMember(self, v_CHAT_MESSAGES_CAP, chatCap);
    frame.Line(17);
    ScriptVar bankEvery = Compiled_CallBuiltin(b_ini_read_real, self, other, s_world, s_bankAskEvery,
                                               ScriptVar(kBankAskEvery));
    if (!(bankEvery > ScriptVar(0.0))) bankEvery = ScriptVar(kBankAskEvery);
    Compiled_StoreMember(self, v_BANK_ASK_EVERY, bankEvery);
    frame.Line(19);
    ScriptVar questEvery = Compiled_CallBuiltin(b_ini_read_real, self, other, s_world, s_questStartEvery,
                                                ScriptVar(kQuestStartEvery));
    if (!(questEvery > ScriptVar(0.0))) questEvery = ScriptVar(kQuestStartEvery);
    Compiled_StoreMember(self, v_QUEST_START_EVERY, questEvery);
    frame.Line(21);
    ScriptVar silent = Compiled_CallBuiltin(b_ini_read_real, self, other, s_world, s_serverSilentSeconds,
                                            ScriptVar(kSilentSeconds));
    if (!(silent > ScriptVar(0.0))) silent = ScriptVar(kSilentSeconds);
    Compiled_StoreMember(self, v_SERVER_SILENT_SECONDS, silent);
    Compiled_CallBuiltin(b_ini_close, self, other);
    return frame.Return();
}
