// Layer scripts and the values a layer keeps alive: the begin and end
// script setters, the layer's collector proxy, and the one instance that
// layer scripts run in.
//
// Collector invariant: a layer holding an object value (a method script or
// an effect object) has a proxy registered in the collector's keep-alive
// container; the proxy marks the layer's three values while the layer is
// attached. A layer going back to its pool detaches the proxy (its layer
// pointer cleared) and lets the collector free it.
#include "host/Error.h"
#include "instance/CInstance.h"
#include "room/Layer.h"
#include "room/Layer_Internal.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/VXObjectBase.h"

class Layer_GCProxy final : public VXSelfDeletingObject {
public:
    explicit Layer_GCProxy(CLayer* owner) : VXSelfDeletingObject(0, VALUE_UNSET), layer(owner)
    {
        GCObjectTable_RegisterNew(this);
    }

    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override
    {
        if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
        if (!layer) return true;
        for (const RValue* v : {&layer->beginScript, &layer->endScript, &layer->effect})
            if (VXObjectBase* object = RValue_AsObject(v)) object->Mark(false);
        return true;
    }

    CLayer* layer;
};

namespace {

CInstance* g_scriptInstance = nullptr;
int32_t g_currentLayer = -1;

}  // namespace

// A script to run: a method, or a number whose int32 value is not negative
// (a value of any other kind, stored after its error, names none).
bool Layer_IsScript(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_OBJECT:
        return v.obj && v.obj->IsMethod();
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return RValue_ToInt32(&v) >= 0;
    default:
        return false;
    }
}

namespace {

bool ValidScript(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    case VALUE_OBJECT:
        return v->obj && v->obj->IsMethod();
    default:
        return false;
    }
}

void Store(CLayer* layer, RValue* slot, const RValue* value)
{
    RValue_Assign(slot, value);
    if (slot->Kind() == VALUE_OBJECT) Layer_NeedProxy(layer);
}

}  // namespace

void Layer_NeedProxy(CLayer* layer)
{
    if (layer->proxy) return;
    layer->proxy = new Layer_GCProxy(layer);
    GCContainer_Add(layer->proxy);
}

void Layer_DetachProxy(CLayer* layer)
{
    if (!layer->proxy) return;
    layer->proxy->layer = nullptr;
    GCContainer_Remove(layer->proxy);
    layer->proxy = nullptr;
}

// A value that is no script is reported and stored all the same.
void CLayer::SetBeginScript(const RValue* value)
{
    if (!ValidScript(value)) Error_Raise("%s :: invalid script reference", "layer_script_begin");
    Store(this, &beginScript, value);
}

void CLayer::SetEndScript(const RValue* value)
{
    if (!ValidScript(value)) Error_Raise("%s :: invalid script reference", "layer_script_end");
    Store(this, &endScript, value);
}

// A copied layer takes only the values that are scripts; any other is
// reported and left out.
void CLayer::CopyScripts(const CLayer& source)
{
    if (ValidScript(&source.beginScript)) Store(this, &beginScript, &source.beginScript);
    else Error_Raise("%s :: invalid script reference", "layer_script_begin");
    if (ValidScript(&source.endScript)) Store(this, &endScript, &source.endScript);
    else Error_Raise("%s :: invalid script reference", "layer_script_end");
}

bool CLayer::HasBeginScript() const { return Layer_IsScript(beginScript); }
bool CLayer::HasEndScript() const { return Layer_IsScript(endScript); }

void CLayer::SetEffect(const RValue* value) { Store(this, &effect, value); }

CInstance* Layer_ScriptInstance(bool make)
{
    if (!g_scriptInstance && make) {
        // Not in any room list or the id table: scripts reach it only as
        // self and other.
        g_scriptInstance = new CInstance(0, 0, ++Instance_IdCounter(), -1, false);
        GCContainer_Add(g_scriptInstance);
    }
    return g_scriptInstance;
}

void Layer_ReleaseScriptInstance()
{
    if (!g_scriptInstance) return;
    // The collector frees it once no script value refers to it.
    g_scriptInstance->Unlink();
    GCContainer_Remove(g_scriptInstance);
    g_scriptInstance = nullptr;
}

int32_t& Layer_CurrentLayerId() { return g_currentLayer; }
