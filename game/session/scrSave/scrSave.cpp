// The asset scrSave: the developer's export of the current room's
// collision grid to a ".bin" file of the user's choice. Two 16-bit
// little-endian counts (columns, rows), then one byte per 32-pixel cell,
// row by row from the top: 1 blocker (35), 2 PvP border (20), 4 water
// (21), 8 rock (22), 0 anything else or nothing.
//
// function scrSave() {
//     var cols = ceil(room_width / 32), rows = ceil(room_height / 32);
//     var buf = buffer_create(4 + cols * rows, buffer_fixed, 1);
//     buffer_write(buf, buffer_u16, cols);
//     buffer_write(buf, buffer_u16, rows);
//     for (var yy = 0; yy < room_height; yy += 32)
//         for (var xx = 0; xx < room_width; xx += 32) {
//             var ins = instance_position(xx + 16, yy + 16, 71);
//             var kind = ins != noone ? ins.object_index : -1;
//             buffer_write(buf, buffer_u8, kind == 35 ? 1 : kind == 20 ? 2 : kind == 21 ? 4 : kind == 22 ? 8 : 0);
//         }
//     var file = get_save_filename("*.bin", room_get_name(room) + ".bin");
//     if (file != "") {
//         buffer_save(buf, file);
//         show_debug_message("Collision updated for room: " + room_get_name(room));
//     }
//     buffer_delete(buf);
// }
//
// The header counts the cells written (a started 32-pixel column or row
// counts), so a room whose size is no multiple of 32 still gives a file
// whose header and cells agree. A cancelled dialog writes nothing.
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "session/Session_Handles.h"

namespace {
constinit CompiledString s_filter{"*.bin"};
constinit CompiledString s_bin{".bin"};
constinit CompiledString s_scrSave_updated{"Collision updated for room: "};
constexpr double kBufferFixed = 0, kBufferU8 = 1, kBufferU16 = 3;
constexpr int kScrSaveCell = 32;
constexpr double kScrSaveNoone = -4;

// The cell values by the object that covers the cell's centre.
struct CellKind {
    double object;
    double value;
};
constexpr CellKind kCellKinds[] = {{35, 1}, {20, 2}, {21, 4}, {22, 8}};
}  // namespace

COMPILED_FUNCTION(dvl_Script_scrSave)
{
    CompiledFrame frame(dvl_Script_scrSave_entry, self, result, argc, args);
    frame.Line(2);
    const double width = Compiled_GetGlobal(v_room_width).Real(), height = Compiled_GetGlobal(v_room_height).Real();
    const int cols = width > 0 ? int((width + kScrSaveCell - 1) / kScrSaveCell) : 0;
    const int rows = height > 0 ? int((height + kScrSaveCell - 1) / kScrSaveCell) : 0;
    frame.Line(3);
    const ScriptVar buf = Compiled_CallBuiltin(b_buffer_create, self, other, ScriptVar(4.0 + double(cols) * rows),
                                               ScriptVar(kBufferFixed), ScriptVar(1.0));
    Compiled_CallBuiltin(b_buffer_write, self, other, buf, ScriptVar(kBufferU16), ScriptVar(double(cols)));
    Compiled_CallBuiltin(b_buffer_write, self, other, buf, ScriptVar(kBufferU16), ScriptVar(double(rows)));
    frame.Line(6);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            frame.Line(8);
            const ScriptVar ins = Compiled_CallBuiltin(b_instance_position, self, other,
                                                       ScriptVar(double(col * kScrSaveCell + kScrSaveCell / 2)),
                                                       ScriptVar(double(row * kScrSaveCell + kScrSaveCell / 2)),
                                                       ScriptVar(kObjCollision));
            const ScriptVar kind = ins != ScriptVar(kScrSaveNoone) ? Compiled_GetMember(ins, v_object_index) : ScriptVar(-1.0);
            double value = 0;
            for (const CellKind& k : kCellKinds)
                if (kind == ScriptVar(k.object)) value = k.value;
            frame.Line(10);
            Compiled_CallBuiltin(b_buffer_write, self, other, buf, ScriptVar(kBufferU8), ScriptVar(value));
        }
    frame.Line(12);
    const ScriptVar name = Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room));
    const ScriptVar file = Compiled_CallBuiltin(b_get_save_filename, self, other, s_filter, name + s_bin);
    frame.Line(13);
    if (file != ScriptVar("")) {
        frame.Line(14);
        Compiled_CallBuiltin(b_buffer_save, self, other, buf, file);
        frame.Line(15);
        Compiled_CallBuiltin(b_show_debug_message, self, other, s_scrSave_updated + name);
    }
    frame.Line(17);
    Compiled_CallBuiltin(b_buffer_delete, self, other, buf);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_scrSave)
{
    CompiledFrame frame(dvl_GlobalScript_scrSave_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_scrSave, dvl_Script_scrSave);
    return frame.Return();
}
