// Fuzzes the text library's markup over arbitrary bytes, as lines typed by
// other players reach it: the line reader (__LetteringStringFragment), the
// decomposition into characters, a formatted element made and drawn
// (LetteringExt, then Draw), then baked and drawn from its buffer (Bake,
// then Draw), the plain element of the same text baked and drawn, and the
// formatted fit and shrink elements in both wrap modes, in small, zero and
// unbounded boxes, drawn and measured, through stand-in draw and vertex
// builtins. Nothing may raise: a runtime
// error is a finding.
//
// Input: one selector byte (alignments, scale, colour and the decomposed
// length), then the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Lettering_Recorder.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "data/Code_Binding.h"
#include "function/Function_Builtins.h"
#include "host/Error.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/Code_Table.h"
#include "script/Compiled_Api.h"
#include "script/GC_Main.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/Script_Static.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Global.h"

namespace {

void Setup()
{
    Run_InstallHooks();
    Error_State() = ErrorState{};
    Error_State().headless = true;
    Function_Clear();
    Function_Math_Init();
    Function_Misc_Init();
    Function_Vexa_Init();
    LetteringRecorder::Register();
    Compiled_HandOver();
    SCodeLink link;
    Code_InitNativeLink(&link);
    Code_SetCompiledTable(link.compiledScripts, link.codeEntryCount);
    Code_BindVariablesFirst();
    Code_BindNames();
    GCContainer_Create();
    VXObjectBase* global = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    Variable_SetGlobalObject(global);
    ScriptException_InstallErrorHooks();
    ScriptException_SetExitAction([](int) { std::abort(); });
}

CompiledVariable v_Draw{"Draw"};
CompiledVariable v_Bake{"Bake"};
CompiledVariable v_GetWidth{"GetWidth"};
CompiledVariable v_GetHeight{"GetHeight"};

ScriptVar Text(const std::string& bytes)
{
    ScriptVar v;
    RValue_SetStringLength(&v.Value(), bytes.data(), uint32_t(bytes.size()));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (Setup(), true);
    (void)ready;
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    VXObjectBase* global = Variable_GlobalObject();
    try {
        const ScriptVar text = Text(bytes);
        ScriptVar runs = ScriptVar::NewArray(), sprites = ScriptVar::NewArray();
        Compiled_CallScript(dvl_Script___LetteringStringFragment, global, global, text, ScriptVar(12.0),
                            ScriptVar(1.0), ScriptVar(-1.0), runs, sprites);
        Compiled_CallScript(dvl_Script___LetteringStringDecompose, global, global, text,
                            ScriptVar(double(selector & 0x0F)));
        const ScriptVar handle =
            Compiled_CallScript(dvl_Script_LetteringExt, global, global, text, ScriptVar(double(selector % 3)),
                                ScriptVar(double((selector / 3) % 3)), ScriptVar(), ScriptVar(0.5 + (selector >> 6)));
        Lettering_CallOn(handle, v_Draw, global, ScriptVar(10.0), ScriptVar(20.0), ScriptVar(255.0), ScriptVar(1.0));
        Lettering_CallOn(handle, v_Bake, global);
        Lettering_CallOn(handle, v_Draw, global, ScriptVar(10.0), ScriptVar(20.0), ScriptVar(255.0), ScriptVar(1.0));
        const ScriptVar plain = Compiled_CallScript(dvl_Script_Lettering, global, global, text,
                                                    ScriptVar(double(selector % 3)), ScriptVar(double(selector % 5)));
        Lettering_CallOn(plain, v_Bake, global);
        Lettering_CallOn(plain, v_Draw, global, ScriptVar(1.0), ScriptVar(2.0));
        // The formatted box elements in both wrap modes, in a box from the
        // selector: small, zero or unbounded on each axis.
        static const double kBoxes[] = {0.0, 1.0, 7.0, 35.0, 120.0, INFINITY};
        const ScriptVar boxW(kBoxes[selector % 6]), boxH(kBoxes[(selector / 6) % 6]);
        for (bool perCharacter : {false, true}) {
            Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, global, global, ScriptVar(perCharacter));
            for (CompiledFunction entry : {dvl_Script_LetteringFitExt, dvl_Script_LetteringShrinkExt}) {
                const ScriptVar boxed =
                    Compiled_CallScript(entry, global, global, text, ScriptVar(double(selector % 3)),
                                        ScriptVar(double((selector / 3) % 3)), ScriptVar(),
                                        ScriptVar(0.5 + (selector >> 7)), boxW, boxH);
                Lettering_CallOn(boxed, v_Draw, global, ScriptVar(10.0), ScriptVar(20.0), ScriptVar(255.0),
                                 ScriptVar(1.0));
                Lettering_CallOn(boxed, v_GetWidth, global);
                Lettering_CallOn(boxed, v_GetHeight, global);
            }
        }
        Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, global, global, ScriptVar(false));
        const ScriptVar literal = Compiled_CallScript(dvl_Script_LetteringLiteral, global, global, text);
        Lettering_CallOn(Compiled_CallScript(dvl_Script_LetteringExt, global, global, literal), v_Draw, global,
                         ScriptVar(0.0), ScriptVar(0.0));
    } catch (const VXDVLException&) {
        std::abort();
    }
    Compiled_CallScript(dvl_Script___LetteringClearCache, global, global);
    LetteringRecorder::Get().texts.clear();
    LetteringRecorder::Get().sprites.clear();
    LetteringRecorder::Get().trace.clear();
    LetteringRecorder::Get().buffers.clear();
    LetteringRecorder::Get().submits.clear();
    GC_FullCollect();
    Code_ScratchReset();
    return 0;
}
