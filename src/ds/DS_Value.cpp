// The shared slot rules, the precision and the collector proxy (DS_Value.h).
#include "ds/DS_Value.h"

#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RValue_Operators.h"

// Holds the precision that container comparisons share and ties containers to the collector.
// Storing an array, struct or accessor goes through StoreCollected, which creates the proxy on
// demand and keeps it on the root stack while the slot is written. Proxy and container point at
// each other, so whichever goes first clears the other's pointer.
double g_DsPrecision = 1e-08;

int32_t DsValue_Compare(const RValue* a, const RValue* b)
{
    return RValue_Compare(a, b, g_DsPrecision, false);
}

DsRootScope::DsRootScope(VXObjectBase* parent) : m_pushed(parent != nullptr)
{
    if (m_pushed) GCRootStack_Push(parent);
}

DsRootScope::~DsRootScope()
{
    // Pops under the same flag that decided the push, which keeps the root stack balanced when the
    // parent was null.
    if (m_pushed) GCRootStack_PopOne();
}

DS_Container::~DS_Container() { DetachProxy(); }

DS_GCProxy* DS_Container::EnsureProxy()
{
    if (!m_proxy) m_proxy = new DS_GCProxy(m_dsKind, this);
    return m_proxy;
}

void DS_Container::DetachProxy()
{
    DS_GCProxy* proxy = m_proxy;
    if (!proxy) return;
    // With m_proxy cleared, a later collected store gets a fresh proxy from EnsureProxy, while the
    // old one, its container null, marks no values.
    m_proxy = nullptr;
    proxy->dsKind = DS_KIND_DETACHED;
    proxy->container = nullptr;
    GCContainer_Remove(proxy);
}

void DS_Container::StoreCollected(RValue* slot, const RValue* value)
{
    DsRootScope scope(EnsureProxy());
    DsValue_Store(slot, value);
}

DS_GCProxy::DS_GCProxy(int32_t kind, DS_Container* owner)
    : VXSelfDeletingObject(0, VALUE_UNSET), dsKind(kind), container(owner)
{
    GCObjectTable_RegisterNew(this);
    this->kind = OBJECT_KIND_CONTAINER;
    GCContainer_Add(this);
}

DS_GCProxy::~DS_GCProxy()
{
    // Freed with the object table while its container lives on: the
    // container must not reach it again.
    if (container && container->m_proxy == this) container->m_proxy = nullptr;
}

bool DS_GCProxy::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    if (container) container->MarkValues(this);
    return true;
}
