// __LetteringClassBase: the parent of every text element: its key as its
// text, the bake steps that drive its vertex baker, and its destruction.
//
// function __LetteringClassBase() constructor {
//     static toString = function() { return __key; }
//     static __Bake = function() {
//         if (__fontIsDynamic) return;
//         <immediately>: while (!__BakeVertexBuffer()) {}   // freezes whatever the budget
//     }
//     static __BakeVertexBufferTimed = function() {
//         if (__fontIsDynamic) return;
//         if (_system.__budgetUsed >= _system.__budget) return;
//         var _t = get_timer();
//         __BakeVertexBuffer();
//         _system.__budgetUsed += get_timer() - _t;
//     }
//     static __BakeVertexBuffer = function() {
//         if (__fontIsDynamic) return true;
//         if (__vertexBaker == undefined) {
//             if (__vertexBuffer != undefined || __destroyed) return true;
//             __vertexBaker = __MakeBaker();   // made at the first bake
//         }
//         if (!__vertexBaker.__tickMethod()) return false;
//         __vertexBuffer = __vertexBaker.__vertexBuffer;
//         Draw = LetteringCacheFontInfo(__font).sdfEnabled ? __DrawVertexBufferSDF : __DrawVertexBuffer;
//         __vertexBaker = undefined;
//         return true;
//     }
//     static __Destroy = function() {
//         if (__vertexBaker != undefined) { __vertexBaker.__Destroy(); __vertexBaker = undefined; }
//         if (__vertexBuffer != undefined) {
//             vertex_delete_buffer(__vertexBuffer); __vertexBuffer = undefined;
//             Draw = __DrawNothing;   // a baked handle held past a cache clear draws nothing
//         }
//         __destroyed = true;
//     }
//     static __DrawNothing = function() {}
// }
//
// Every element class has a static __MakeBaker that makes its baker.
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {

int g_immediateBakes = 0;
}  // namespace

bool Lettering_BakingImmediately() { return g_immediateBakes > 0; }

COMPILED_FUNCTION(dvl_Script___LetteringClassBase_toString)
{
    CompiledFrame frame(dvl_Script___LetteringClassBase_toString_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(Compiled_GetMember(self, v___key));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBase___BakeVertexBuffer)
{
    CompiledFrame frame(dvl_Script___LetteringClassBase___BakeVertexBuffer_entry, self, result, argc, args);
    frame.Line(15);
    if (Compiled_GetMember(self, v___fontIsDynamic).Bool()) return frame.Return(ScriptVar(true));
    frame.Line(16);
    ScriptVar baker = Compiled_GetMember(self, v___vertexBaker);
    if (baker.Kind() == VALUE_UNDEFINED) {
        if (Compiled_GetMember(self, v___vertexBuffer).Kind() != VALUE_UNDEFINED ||
            Compiled_GetMember(self, v___destroyed).Bool())
            return frame.Return(ScriptVar(true));
        frame.Line(18);
        baker = Compiled_CallMethod(Compiled_GetMember(self, v___MakeBaker), self, other);
        Compiled_SetMember(self, v___vertexBaker, baker);
    }
    frame.Line(20);
    if (!Lettering_CallOn(baker, v___tickMethod, other).Bool()) return frame.Return(ScriptVar(false));
    frame.Line(18);
    Compiled_SetMember(self, v___vertexBuffer, Compiled_GetMember(baker, v___vertexBuffer));
    frame.Line(19);
    const ScriptVar info =
        Compiled_CallScript(dvl_Script_LetteringCacheFontInfo, self, other, Compiled_GetMember(self, v___font));
    const bool sdf = info.Kind() == VALUE_OBJECT && Compiled_GetMember(info, v_sdfEnabled).Bool();
    Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, sdf ? v___DrawVertexBufferSDF : v___DrawVertexBuffer));
    frame.Line(20);
    Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    return frame.Return(ScriptVar(true));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBase___Bake)
{
    CompiledFrame frame(dvl_Script___LetteringClassBase___Bake_entry, self, result, argc, args);
    frame.Line(4);
    if (Compiled_GetMember(self, v___fontIsDynamic).Bool()) return frame.Return();
    frame.Line(5);
    struct Immediately {
        Immediately() { ++g_immediateBakes; }
        ~Immediately() { --g_immediateBakes; }
    } immediately;
    while (!Compiled_CallScript(dvl_Script___LetteringClassBase___BakeVertexBuffer, self, other).Bool()) {
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBase___BakeVertexBufferTimed)
{
    CompiledFrame frame(dvl_Script___LetteringClassBase___BakeVertexBufferTimed_entry, self, result, argc, args);
    frame.Line(8);
    if (Compiled_GetMember(self, v___fontIsDynamic).Bool()) return frame.Return();
    frame.Line(9);
    const ScriptVar system = Lettering_System(self, other);
    if (Compiled_GetMember(system, v___budgetUsed) >= Compiled_GetMember(system, v___budget)) return frame.Return();
    frame.Line(10);
    const ScriptVar start = Compiled_CallBuiltin(b_get_timer, self, other);
    frame.Line(11);
    Compiled_CallScript(dvl_Script___LetteringClassBase___BakeVertexBuffer, self, other);
    frame.Line(12);
    Compiled_SetMember(system, v___budgetUsed,
                       Compiled_GetMember(system, v___budgetUsed) + (Compiled_CallBuiltin(b_get_timer, self, other) - start));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBase___Destroy)
{
    CompiledFrame frame(dvl_Script___LetteringClassBase___Destroy_entry, self, result, argc, args);
    frame.Line(24);
    const ScriptVar baker = Compiled_GetMember(self, v___vertexBaker);
    if (baker.Kind() != VALUE_UNDEFINED) {
        Lettering_CallOn(baker, v___Destroy, other);
        Compiled_SetMember(self, v___vertexBaker, ScriptVar());
    }
    frame.Line(25);
    const ScriptVar buffer = Compiled_GetMember(self, v___vertexBuffer);
    if (buffer.Kind() != VALUE_UNDEFINED) {
        Compiled_CallBuiltin(b_vertex_delete_buffer, self, other, buffer);
        Compiled_SetMember(self, v___vertexBuffer, ScriptVar());
        // Its Draw would submit the deleted buffer; a direct draw stays.
        Compiled_SetMember(self, v_Draw, Compiled_GetMember(self, v___DrawNothing));
    }
    frame.Line(26);
    Compiled_SetMember(self, v___destroyed, ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBase___DrawNothing)
{
    CompiledFrame frame(dvl_Script___LetteringClassBase___DrawNothing_entry, self, result, argc, args);
    frame.Line(30);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBase)
{
    CompiledFrame frame(dvl_Script___LetteringClassBase_entry, self, result, argc, args);
    return frame.Return();
}

namespace {
void ClassBaseMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v_toString, Compiled_MethodValue(dvl_Script___LetteringClassBase_toString));
    Compiled_SetMember(statics, v___Bake, Compiled_MethodValue(dvl_Script___LetteringClassBase___Bake));
    Compiled_SetMember(statics, v___BakeVertexBufferTimed,
                       Compiled_MethodValue(dvl_Script___LetteringClassBase___BakeVertexBufferTimed));
    Compiled_SetMember(statics, v___BakeVertexBuffer,
                       Compiled_MethodValue(dvl_Script___LetteringClassBase___BakeVertexBuffer));
    Compiled_SetMember(statics, v___Destroy, Compiled_MethodValue(dvl_Script___LetteringClassBase___Destroy));
    Compiled_SetMember(statics, v___DrawNothing, Compiled_MethodValue(dvl_Script___LetteringClassBase___DrawNothing));
}
}  // namespace

const CompiledClass k_LetteringClassBase{dvl_Script___LetteringClassBase_entry, nullptr, ClassBaseMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassBase, v___LetteringClassBase, dvl_Script___LetteringClassBase)
