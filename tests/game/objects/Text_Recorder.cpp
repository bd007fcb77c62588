/*
 * Replaces the global `lettering` with compiled functions that gather one text's settings on a
 * struct and add a DrawnText to a shared list when it is drawn. Each setter returns its own
 * struct, which is what lets the calls be chained; draw ends the chain. The TextRecorder swaps the
 * global in and out, and tests read the list.
 */
#include "Text_Recorder.h"

namespace {

CompiledVariable v_lettering{"lettering"};
CompiledVariable v_rec_text{"rec_text"};
CompiledVariable v_rec_colour{"rec_colour"};
CompiledVariable v_rec_scale{"rec_scale"};
CompiledVariable v_rec_h{"rec_h"};
CompiledVariable v_rec_v{"rec_v"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scale{"scale"};
CompiledVariable v_align{"align"};
CompiledVariable v_draw{"draw"};

double Num(VXObjectBase* self, const CompiledVariable& v) { return Compiled_GetMember(self, v).Real(); }

}  // namespace

std::vector<DrawnText>& RecordedTexts()
{
    static std::vector<DrawnText> texts;
    return texts;
}

COMPILED_FUNCTION(test_Lettering_base_format)
{
    CompiledFrame frame(test_Lettering_base_format_entry, self, result, argc, args);
    // Only the second argument is kept; the first is dropped.
    Compiled_SetMember(self, v_rec_colour, ScriptVar(frame.Arg(1)));
    return frame.Return(Compiled_ObjectValue(self));
}
COMPILED_FUNCTION(test_Lettering_scale)
{
    CompiledFrame frame(test_Lettering_scale_entry, self, result, argc, args);
    Compiled_SetMember(self, v_rec_scale, ScriptVar(frame.Arg(0)));
    return frame.Return(Compiled_ObjectValue(self));
}
COMPILED_FUNCTION(test_Lettering_align)
{
    CompiledFrame frame(test_Lettering_align_entry, self, result, argc, args);
    Compiled_SetMember(self, v_rec_h, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(self, v_rec_v, ScriptVar(frame.Arg(1)));
    return frame.Return(Compiled_ObjectValue(self));
}
COMPILED_FUNCTION(test_Lettering_draw)
{
    CompiledFrame frame(test_Lettering_draw_entry, self, result, argc, args);
    const ScriptVar text = Compiled_GetMember(self, v_rec_text);
    // The values follow the field order of DrawnText. A text that is not a string is written down
    // as "?", so the draw still shows in the list.
    RecordedTexts().push_back({text.Kind() == VALUE_STRING ? text.Text() : "?", Num(self, v_rec_colour),
                               Num(self, v_rec_scale), Num(self, v_rec_h), Num(self, v_rec_v),
                               ScriptVar(frame.Arg(0)).Real(), ScriptVar(frame.Arg(1)).Real()});
    return frame.Return();
}
COMPILED_FUNCTION(test_Lettering)
{
    CompiledFrame frame(test_Lettering_entry, self, result, argc, args);
    // A new struct for each call keeps the settings of two chains apart, even when one is begun
    // before the other is drawn.
    ScriptVar chain = Compiled_NewStruct();
    Compiled_SetMember(chain, v_rec_text, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(chain, v_base_format, Compiled_MethodValue(test_Lettering_base_format));
    Compiled_SetMember(chain, v_scale, Compiled_MethodValue(test_Lettering_scale));
    Compiled_SetMember(chain, v_align, Compiled_MethodValue(test_Lettering_align));
    Compiled_SetMember(chain, v_draw, Compiled_MethodValue(test_Lettering_draw));
    return frame.Return(chain);
}

TextRecorder::TextRecorder() : m_saved(Compiled_GetGlobal(v_lettering))
{
    RecordedTexts().clear();
    Compiled_SetGlobal(v_lettering, Compiled_MethodValue(test_Lettering));
}

// The list is left as it is, so the texts can still be read once the recorder is gone.
TextRecorder::~TextRecorder() { Compiled_SetGlobal(v_lettering, m_saved); }
