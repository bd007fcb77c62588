// Virtual keys in a save-state. A record's ten words are the key's
// rectangle (x, y, right, bottom, width, height), two state words this
// table keeps no value for (0), the key code and the mouse button it
// drives. A loaded save-state replaces the whole table: keys not in it are
// gone, as they were not there when it was saved.
#include "io/IO_SaveState.h"

#include <vector>

#include "file/Game_SaveState.h"
#include "io/IO_WindowInput.h"

namespace {

void GetVirtualKeys(std::vector<SaveStateVirtualKey>* out)
{
    out->clear();
    for (int slot = 0; slot < kVirtualKeySlots; ++slot) {
        const VirtualKey* v = IO_VirtualKey(slot);
        if (!(v->flags & kVirtualKeyInUse)) continue;
        SaveStateVirtualKey k;
        k.flags = int16_t(v->flags);
        k.slot = int16_t(slot);
        const int32_t values[10] = {v->left, v->top,   v->right, v->bottom, v->width,
                                    v->height, 0,      0,        v->key,    v->mouseButton};
        for (int i = 0; i < 10; ++i) k.values[i] = values[i];
        out->push_back(k);
    }
}

// Records naming a slot outside the table are skipped: the data is the
// player's file.
void SetVirtualKeys(const std::vector<SaveStateVirtualKey>& keys)
{
    IO_VirtualKeyClearAll();
    for (const SaveStateVirtualKey& k : keys) {
        VirtualKey* v = IO_VirtualKey(k.slot);
        if (!v) continue;
        v->flags = uint16_t(k.flags) & (kVirtualKeyInUse | kVirtualKeyShown);
        v->index = k.slot;
        v->left = k.values[0];
        v->top = k.values[1];
        v->right = k.values[2];
        v->bottom = k.values[3];
        v->width = k.values[4];
        v->height = k.values[5];
        v->key = k.values[8];
        v->mouseButton = k.values[9];
    }
}

}  // namespace

void IO_InstallSaveStateVirtualKeys()
{
    SaveStateHooks& hooks = SaveState_Hooks();
    hooks.getVirtualKeys = GetVirtualKeys;
    hooks.setVirtualKeys = SetVirtualKeys;
}
