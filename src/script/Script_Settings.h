// The command-line switches the script runtime obeys. The run layer parses
// the command line and hands them over (ParseCommandLine sets them every
// time it applies a line).
#pragma once

struct ScriptSettings {
    bool codeExecution = true;  // -oldexec clears: no game code runs
    bool headless = false;      // -headless: the collector stays off unless forced on
};
ScriptSettings& Script_Settings();
