// The asset scr_HuntingAnalyzer, its initialiser: the hunting statistics
// start at zero, so the experience events can add to them from the start.
//
// global.timeStart = 0;
// global.timeActual = 0;
// global.timeFinish = 0;
// global.experienceGained = 0;
// global.experienceMinute = 0;
// global.resultExperience = 0;
// global.lastTimeKill = 0;
#include "hud/Hud_Handles.h"
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_GlobalScript_scr_HuntingAnalyzer)
{
    CompiledFrame frame(dvl_GlobalScript_scr_HuntingAnalyzer_entry, self, result, argc, args);
    const CompiledVariable* zeroed[] = {&v_timeStart,        &v_timeActual,       &v_timeFinish,  &v_experienceGained,
                                        &v_experienceMinute, &v_resultExperience, &v_lastTimeKill};
    int line = 1;
    for (const CompiledVariable* v : zeroed) {
        frame.Line(line++);
        Compiled_StoreMember(self, *v, ScriptVar(0.0));
    }
    return frame.Return();
}
