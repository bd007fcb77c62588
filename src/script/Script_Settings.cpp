// The script runtime's switches (see Script_Settings.h).
#include "script/Script_Settings.h"

ScriptSettings& Script_Settings()
{
    static ScriptSettings settings;
    return settings;
}
