// The inventory window of the asset scr_menu (scr_menu_inventory.cpp).
#pragma once

class VXObjectBase;

// Binds menu_inventory, menu_inventory_draw and ItemInvDrop on the asset's
// initialiser's self.
void scr_menu_BindInventory(VXObjectBase* self);
