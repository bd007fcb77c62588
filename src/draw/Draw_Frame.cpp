// Drawing one frame of the current room: the Pre-Draw pass onto the back
// buffer, the room (through each enabled view's camera in version-2 games
// with views) into the application surface (when it is on), the
// Post-Draw pass, the surface-stack check, the application surface's copy
// onto the back buffer and the GUI layer. Games of major version 2 and
// above draw layer by layer, from the highest depth to the lowest, each
// visible layer between its begin and end scripts; older games draw the
// visible instances in depth order (deepest first). An instance without a
// Draw event draws its sprite.
#include "draw/Draw_Frame.h"

#include <algorithm>
#include <vector>

#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "draw/App_Surface.h"
#include "draw/Draw_LayerElements.h"
#include "draw/Draw_SequenceElements.h"
#include "draw/Draw_SpriteBuiltins.h"
#include "draw/Draw_Tilemap.h"
#include "draw/Draw_Views.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "draw/GUI_Transform.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Shader.h"
#include "host/Error.h"
#include "host/Profiler.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "io/IO_WindowInput.h"
#include "room/Camera.h"
#include "room/Effect_Manager.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Object_Calls.h"
#include "script/RValue.h"
#include "script/Script_Var.h"
#include "sprite/Sprite_Table.h"

namespace {

constexpr uint32_t kDrawnBySequence = INSTANCE_SEQUENCE_CONTROLLED | INSTANCE_DRAWN_BY_SEQUENCE;

void DrawInstance(CInstance* i)
{
    if (i->Has(kInstanceGoneMask) || !i->Has(INSTANCE_VISIBLE)) return;
    if ((i->instanceFlags & kDrawnBySequence) == kDrawnBySequence) return;
    // An instance without a Draw event draws its sprite.
    if (i->object && i->object->HasEvent(EVENT_DRAW, 0)) Perform_Event_Safe(i, i, EVENT_DRAW, 0);
    else Draw_InstanceDefault(i);
}

void DrawByDepth(CRoom* room)
{
    std::vector<CInstance*> drawn;
    for (CInstance* i = room->activeHead; i; i = i->next) {
        if ((i->instanceFlags & kInstanceSkipMask) || !(i->instanceFlags & INSTANCE_VISIBLE)) continue;
        // An instance without a Draw event draws its sprite.
        if ((i->object && i->object->HasEvent(EVENT_DRAW, 0)) || i->spriteIndex >= 0) drawn.push_back(i);
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    for (CInstance* i : drawn) {
        if (i->instanceFlags & kInstanceSkipMask) continue;
        Graphics_SetDepth(i->depth);
        if (i->object && i->object->HasEvent(EVENT_DRAW, 0)) Perform_Event_Safe(i, i, EVENT_DRAW, 0);
        else Draw_InstanceDefault(i);
    }
}

// The lines the layer walk and the default drawing read: the flags, the
// object and the image's scale, angle and blend.
void PrefetchInstance(const CLayerElement* e)
{
    if (e->kind != LAYER_ELEMENT_INSTANCE) return;
    if (const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance) {
        __builtin_prefetch(&i->instanceFlags);
        __builtin_prefetch(&i->object);
        __builtin_prefetch(&i->imageXScale);
    }
}

// A layer's draw depth: its own, or the forced one while
// layer_force_draw_depth is in force.
float LayerDepth(const CLayer* layer)
{
    return Layer_DrawDepthForced() ? Layer_ForcedDrawDepth() : float(layer->depth);
}

void DrawLayer(CLayer* layer)
{
    for (CLayerElement* e = layer->first; e; e = e->next) {
        if (e->kind == LAYER_ELEMENT_OLD_TILEMAP) {
            Draw_LegacyTiles(layer, static_cast<const CLayerOldTilemapElement*>(e));
            continue;
        }
        if (e->kind == LAYER_ELEMENT_TILEMAP) {
            const auto* t = static_cast<const CLayerTilemapElement*>(e);
            Draw_Tilemap(t, t->x + layer->xoffset, t->y + layer->yoffset);
            continue;
        }
        if (e->kind == LAYER_ELEMENT_TILE) {
            Draw_TileElement(static_cast<const CLayerTileElement*>(e), layer->xoffset, layer->yoffset);
            continue;
        }
        if (e->kind == LAYER_ELEMENT_BACKGROUND) {
            Draw_BackgroundElement(Room_Current(), layer, static_cast<const CLayerBackgroundElement*>(e));
            continue;
        }
        if (e->kind == LAYER_ELEMENT_SPRITE) {
            Draw_SpriteElement(layer, static_cast<const CLayerSpriteElement*>(e));
            continue;
        }
        if (e->kind == LAYER_ELEMENT_SEQUENCE) {
            LayerSequence_Draw(layer, static_cast<CLayerSequenceElement*>(e));
            continue;
        }
        if (e->kind == LAYER_ELEMENT_PARTICLE) {
            LayerParticle_Draw(layer, static_cast<CLayerParticleElement*>(e));
            continue;
        }
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!i) continue;
        // The instances lie far apart in memory: the next two have their
        // lines fetched while this one draws.
        if (const CLayerElement* n = e->next) {
            PrefetchInstance(n);
            if (n->next) PrefetchInstance(n->next);
        }
        // Deactivated instances stand at the end of the list; nothing after
        // the first is drawn.
        if (i->Has(INSTANCE_DEACTIVATED)) break;
        DrawInstance(i);
    }
}

bool HasScript(const RValue& script) { return Layer_IsScript(script); }

bool Performs(CInstance* i, int32_t subtype)
{
    return !(i->instanceFlags & kInstanceSkipMask) && (i->instanceFlags & INSTANCE_VISIBLE) && i->object &&
           i->object->HasEvent(EVENT_DRAW, subtype);
}

// One draw-kind event through the layers (or, for older games, the
// instances by depth). With clear set, the target is cleared in the window
// colour just before the first event performed; returns whether it was.
bool PerformDrawEvent(CRoom* room, int32_t subtype, bool setDepth, bool clear)
{
    bool cleared = false;
    auto perform = [&](CInstance* i) {
        if (clear && !cleared) {
            GR_Draw_Clear(0xFF000000u | Draw_WindowColour());
            cleared = true;
        }
        Perform_Event_Safe(i, i, EVENT_DRAW, subtype);
    };
    if (!Data_IsVersion2()) {
        std::vector<CInstance*> drawn;
        for (CInstance* i = room->activeHead; i; i = i->next) {
            if (Performs(i, subtype)) drawn.push_back(i);
        }
        if (drawn.empty()) return false;
        std::stable_sort(drawn.begin(), drawn.end(),
                         [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
        for (CInstance* i : drawn) {
            if (!Performs(i, subtype)) continue;
            if (setDepth) Graphics_SetDepth(i->depth);
            perform(i);
        }
        return cleared;
    }
    // While no layer has a script, a pass that no live instance has the
    // event for does nothing, and the common case of one object with one
    // instance visits that instance's layer alone.
    bool scripted = false;
    for (CLayer* layer = room->firstLayer; layer && !scripted; layer = layer->next) {
        scripted = HasScript(layer->beginScript) || HasScript(layer->endScript);
    }
    if (!scripted && subtype < kObjectListSubtypes) {
        const ObjectList& list = ObjectLists_Get(EVENT_DRAW, subtype);
        CInstance* only = nullptr;
        int live = 0;
        for (int32_t k = 0; k < list.count && live < 2; ++k) {
            const CObject* object = Object_Data(list.objects[k]);
            if (!object) continue;
            for (auto* n = object->instances.first; n && live < 2; n = n->next) {
                if (!n->item->Has(kInstanceGoneMask)) only = n->item, ++live;
            }
        }
        if (live == 0) return false;
        // Only one object with the event, holding one live instance, visits
        // that instance's layer alone.
        if (live == 1 && list.count == 1) {
            CLayer* layer = CLayerManager::GetLayerFromID(room, only->layer);
            if (!layer || !layer->visible) return false;
            if (setDepth) Graphics_SetDepth(LayerDepth(layer));
            Layer_CallEffectEvent(layer, "layer_begin", EVENT_DRAW, subtype);
            Layer_SetShader(layer);
            if (Performs(only, subtype)) perform(only);
            Layer_ResetShader(layer);
            Layer_CallEffectEvent(layer, "layer_end", EVENT_DRAW, subtype);
            return cleared;
        }
    }
    for (CLayer* layer = room->lastLayer; layer; layer = layer->previous) {
        if (!layer->visible) continue;
        Layer_CallEffectEvent(layer, "layer_begin", EVENT_DRAW, subtype);
        Layer_SetShader(layer);
        Layer_RunScript(layer, layer->beginScript, EVENT_DRAW, subtype);
        if (setDepth) Graphics_SetDepth(LayerDepth(layer));
        for (CLayerElement* e = layer->first; e; e = e->next) {
            if (e->kind != LAYER_ELEMENT_INSTANCE) break;
            CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
            if (!i) continue;
            // Deactivated instances stand at the end of the list.
            if (i->Has(INSTANCE_DEACTIVATED)) break;
            if (Performs(i, subtype)) perform(i);
        }
        Layer_RunScript(layer, layer->endScript, EVENT_DRAW, subtype);
        Layer_ResetShader(layer);
        Layer_CallEffectEvent(layer, "layer_end", EVENT_DRAW, subtype);
        if (Room_Current() != room) break;
    }
    return cleared;
}

uint32_t (*g_windowColour)() = nullptr;
int32_t (*g_cursorSprite)() = nullptr;
int64_t (*g_stepCount)() = nullptr;

// The cursor sprite at the mouse, in window pixels over the GUI's
// projection, never culled.
void DrawCursor()
{
    if (!g_cursorSprite) return;
    CSprite* sprite = Sprite_Data(g_cursorSprite());
    if (!sprite) return;
    const int W = Graphics_GetScreenWidth(), H = Graphics_GetScreenHeight();
    Matrix44 view;
    Matrix_Identity(&view);
    view(3, 0) = -float(W) / 2;
    view(3, 1) = -float(H) / 2;
    view(3, 2) = 16000.0f;
    GR_Matrix_Set(kMatrixView, view.m);
    const bool noCull = GR_Surface_NoCull();
    GR_Surface_SetNoCull(true);
    const IOFrameState& io = IO_Frame();
    sprite->Draw(float(g_stepCount ? g_stepCount() : 0), float(io.windowMouseX), float(io.windowMouseY), 1.0f, 1.0f,
                 0.0f, 0xFFFFFFu, 1.0f);
    GR_Surface_SetNoCull(noCull);
}

}  // namespace

uint32_t Draw_WindowColour() { return g_windowColour ? g_windowColour() & 0xFFFFFF : 0; }
void Draw_SetWindowColourSource(uint32_t (*colour)()) { g_windowColour = colour; }
void Draw_SetCursorSource(int32_t (*sprite)(), int64_t (*steps)())
{
    g_cursorSprite = sprite;
    g_stepCount = steps;
}

void Layer_SetShader(const CLayer* layer)
{
    if (layer->shader != -1) Shader_SetDirect(layer->shader);
}

void Layer_ResetShader(const CLayer* layer)
{
    if (layer->shader == -1) return;
    Graphics_Flush();
    Shader_SetPending(nullptr);
    if (Shader_PendingChange()) Shader_ApplyPending();
}

void Layer_RunScript(CLayer* layer, const RValue& script, int32_t type, int32_t subtype)
{
    if (!Layer_IsScript(script)) return;
    int32_t& currentLayer = Layer_CurrentLayerId();
    const int32_t savedLayer = currentLayer;
    CurrentEvent& event = Event_Current();
    const CurrentEvent savedEvent = event;
    currentLayer = layer->id;
    event.type = type;
    event.subtype = subtype;
    CInstance* self = Layer_ScriptInstance(true);
    self->instanceFlags |= INSTANCE_ON_LAYER;
    self->layer = layer->id;
    struct Restore {
        int32_t& currentLayer;
        int32_t savedLayer;
        CurrentEvent& event;
        CurrentEvent savedEvent;
        ~Restore()
        {
            currentLayer = savedLayer;
            event = savedEvent;
            if (CInstance* i = Layer_ScriptInstance(false)) {
                i->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
                i->layer = -1;
            }
        }
    } restore{currentLayer, savedLayer, event, savedEvent};
    ScriptVar result;
    if (script.Kind() == VALUE_OBJECT) Method_CallWithSelf(self, &result.Value(), &script, 0, nullptr);
    else Script_Perform(RValue_ToInt32(&script), self, self, 0, &result.Value(), nullptr);
}

void DrawTheRoom(CRoom* room)
{
    const ProfilerScope section(Profiler::kDrawTheRoom);
    if (room->clearDisplayBuffer || room->showColour) {
        Graphics_Flush();
        Graphics_Clear(0xFF000000u | (room->colour & 0xFFFFFF), 1.0f, room->showColour ? 3u : 2u);
    }
    PerformDrawEvent(room, 72, true, false);
    UpdateActiveLists();
    if (Room_Current() != room) return;
    if (!Data_IsVersion2()) {
        DrawByDepth(room);
    } else {
        // From the highest depth down; of equal depths the later-added first.
        for (CLayer* layer = room->lastLayer; layer; layer = layer->previous) {
            if (!layer->visible) continue;
            Graphics_SetDepth(LayerDepth(layer));
            Layer_CallEffectEvent(layer, "layer_begin", EVENT_DRAW, 0);
            Layer_SetShader(layer);
            Layer_RunScript(layer, layer->beginScript, EVENT_DRAW, 0);
            DrawLayer(layer);
            Layer_RunScript(layer, layer->endScript, EVENT_DRAW, 0);
            Layer_ResetShader(layer);
            Layer_CallEffectEvent(layer, "layer_end", EVENT_DRAW, 0);
            // A script may have ended the room.
            if (Room_Current() != room) return;
        }
    }
    UpdateActiveLists();
    if (Room_Current() != room) return;
    PerformDrawEvent(room, 73, true, false);
    UpdateActiveLists();
}

// The room through each visible view: into the view's own surface when it
// has one, else into its port scaled by the view scale; through its camera
// in version-2 games (the camera's scripts around the view), through the
// plain view area in older ones.
void DrawViews(CRoom* room, bool cameraSystem)
{
    if (room->clearViewBackground) GR_Draw_Clear(0xFF000000u | Draw_WindowColour());
    CCameraManager& cameras = Camera_Manager();
    for (int v = 0; v < kRoomSlots && Room_Current() == room; ++v) {
        const RoomView& view = room->views[v];
        if (!view.enabled) continue;
        Draw_CurrentView() = v;
        float scaleX, scaleY;
        Draw_GetViewScale(&scaleX, &scaleY);
        int port[4];
        bool intoSurface = false;
        if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
            Graphics_Flush();
            if (cameraSystem) cameras.SetActiveCamera(view.cameraId);
            intoSurface = GR_Surface_SetTarget(0, view.surfaceId);
            port[0] = port[1] = 0;
            port[2] = GR_Surface_GetWidth(view.surfaceId);
            port[3] = GR_Surface_GetHeight(view.surfaceId);
        } else {
            port[0] = Real_ToInt32(float(view.portX) * scaleX, 0);
            port[1] = Real_ToInt32(float(view.portY) * scaleY, 0);
            port[2] = Real_ToInt32(float(view.portW) * scaleX, 0);
            port[3] = Real_ToInt32(float(view.portH) * scaleY, 0);
        }
        Graphics_SetViewPort(port[0], port[1], port[2], port[3]);
        if (cameraSystem) {
            if (CCamera* camera = cameras.SetActiveCamera(view.cameraId)) {
                camera->RunBeginScript();
                camera->ApplyMatrices();
            }
        } else {
            Graphics_SetViewArea(view.viewX, view.viewY, view.viewW, view.viewH, view.angle);
        }
        DrawTheRoom(room);
        if (cameraSystem) {
            if (CCamera* camera = cameras.SetActiveCamera(view.cameraId)) camera->RunEndScript();
            cameras.SetActiveCamera(-1);
        }
        if (intoSurface) GR_Surface_ResetTarget();
        Draw_SetViewScale(scaleX, scaleY);
    }
    Graphics_Flush();
}

// The room once, without views: the room's rectangle over the whole
// application surface.
void DrawWithoutViews(CRoom* room, bool cameraSystem, int width, int height)
{
    Draw_CurrentView() = 0;
    Graphics_Flush();
    Graphics_SetViewPort(0, 0, width, height);
    CCameraManager& cameras = Camera_Manager();
    if (cameraSystem) {
        Graphics_SetViewAreaCamera(0, 0, float(room->width), float(room->height), 0);
        if (CCamera* camera = cameras.GetActiveCamera()) {
            camera->RunBeginScript();
            camera->ApplyMatrices();
        }
    } else {
        Graphics_SetViewArea(0, 0, float(room->width), float(room->height), 0);
    }
    DrawTheRoom(room);
    if (cameraSystem) {
        CCamera* camera = cameras.GetCamera(Camera_DefaultId());
        if (!camera) camera = cameras.GetDefaultCamera();
        if (camera) camera->RunEndScript();
        cameras.SetActiveCamera(-1);
    }
}

void Draw_Frame()
{
    CRoom* room = Room_Current();
    if (!room || !Graphics_HasDevice()) return;
    const ProfilerScope section(Profiler::kDrawRoom);
    ApplicationSurface_Update();
    const AppSurfaceControl& control = AppSurface_Control();
    const AppSurfaceState& app = GR_Surface_App();
    const int W = Graphics_GetScreenWidth(), H = Graphics_GetScreenHeight();
    const bool cameraSystem = Data_IsVersion2();
    Graphics_SetViewPort(0, 0, W, H);
    if (cameraSystem) Graphics_SetViewAreaCamera(0, 0, float(W), float(H), 0);
    else Graphics_SetViewArea(0, 0, float(W), float(H), 0);
    Draw_SetViewScale(1, 1);

    // Pre-Draw onto the back buffer. Without a Pre-Draw event the clear the
    // room asks for still happens: at once when the room draws straight to
    // the back buffer, else once the room is in the application surface.
    const bool clearAsked = room->clearDisplayBuffer;
    // The active lists are brought up to date only after Draw Begin.
    const bool preCleared = PerformDrawEvent(room, 76, false, clearAsked);
    if (Room_Current() != room) return;
    bool clearLater = false;
    if (clearAsked && !preCleared) {
        if (!control.active) GR_Draw_Clear(0xFF000000u | Draw_WindowColour());
        else clearLater = true;
    }

    const bool intoSurface = control.active && GR_Surface_SetTarget(0, app.id);
    const int portW = intoSurface ? app.width : W, portH = intoSurface ? app.height : H;
    Views_Update(room);
    if (Room_Current() == room) {
        if (room->viewsEnabled) DrawViews(room, cameraSystem);
        else DrawWithoutViews(room, cameraSystem, portW, portH);
    }
    Graphics_Flush();
    if (intoSurface) GR_Surface_ResetTarget();
    if (Room_Current() != room) return;

    Graphics_SetViewPort(0, 0, W, H);
    Graphics_SetViewArea(0, 0, float(W), float(H), 0);
    float scaleX, scaleY;
    Draw_GetViewScale(&scaleX, &scaleY);
    Draw_SetViewScale(1, 1);
    if (clearLater) GR_Draw_Clear(0xFF000000u | Draw_WindowColour());

    PerformDrawEvent(room, 77, true, false);
    UpdateActiveLists();
    if (Room_Current() != room) return;

    // A target still set after Post-Draw (this frame's or one left by the
    // last GUI pass) ends the frame here; later frames report it again
    // until scripts reset it.
    if (GR_Surface_StackDepth() != 0) {
        Error_Raise("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    Draw_SetViewScale(scaleX, scaleY);
    if (cameraSystem) Graphics_SetDepth(0);
    if (control.autoDraw && intoSurface) {
        ApplicationSurface_Present(app.id, 0, 0, W, H, Graphics_GetKeepAspect(), true);
    }

    GUI_SetDrawing(true);
    GUI_SetupView();
    for (int32_t subtype : {74, 64, 75}) {
        PerformDrawEvent(room, subtype, true, false);
        UpdateActiveLists();
        if (Room_Current() != room) break;
    }
    GUI_SetDrawing(false);
    if (Room_Current() == room) DrawCursor();
    // The view loop leaves its last view current through Post-Draw and the
    // GUI passes; the frame's end sets it back.
    Draw_CurrentView() = 0;
    Graphics_Flush();
}
