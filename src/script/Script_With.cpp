// The `with` iterator: resolving a target into its list of objects and
// walking it.
#include "script/Script_With.h"

#include <new>

#include "host/Error.h"
#include "host/Memory_Manager.h"

namespace {

constinit WithInstanceCollector g_collector = nullptr;

constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kAll = -3;
constexpr int32_t kNoone = -4;
constexpr int32_t kGlobal = -5;
constexpr int32_t kSelfAlias = -6;
constexpr int32_t kNoTarget = -7;

bool IsIdKind(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

}  // namespace

void Script_SetWithInstanceCollector(WithInstanceCollector collector) { g_collector = collector; }

void Script_CollectWithTargets(int32_t id, std::vector<VXObjectBase*>& out)
{
    if (g_collector) g_collector(id, out);
}

SWithIterator::~SWithIterator() { Free(); }

void SWithIterator::Free()
{
    if (m_list && m_list != m_single) MemoryManager::Free(m_list);
    m_list = nullptr;
    m_count = 0;
    m_cursor = 0;
}

void SWithIterator::TakeOne(VXObjectBase* target)
{
    if (!target) return;
    m_single[0] = nullptr;
    m_single[1] = target;
    m_list = m_single;
    m_count = 1;
}

int SWithIterator::Begin(VXObjectBase** self, VXObjectBase** other, const RValue* target)
{
    Free();
    m_savedSelf = *self;
    m_savedOther = *other;

    const uint32_t kind = target->Kind();
    if (kind == VALUE_UNDEFINED) return -1;
    if (kind == VALUE_OBJECT) {
        TakeOne(target->obj);
    } else if (!IsIdKind(kind)) {
        // No target is made up from the payload of a value that names none.
        Error_Raise("invalid with reference");
    } else {
        const int32_t id = RValue_ToInt32(target);
        switch (id) {
        case kSelf:
        case kSelfAlias:
            TakeOne(m_savedSelf);
            break;
        case kOther:
            TakeOne(m_savedOther);
            break;
        case kNoone:
        case kGlobal:
        case kNoTarget:
            return -1;
        default:
            if ((id == kAll || id >= 0) && g_collector) {
                std::vector<VXObjectBase*> found;
                g_collector(id, found);
                if (found.size() == 1) {
                    TakeOne(found[0]);
                } else if (!found.empty()) {
                    const size_t n = found.size();
                    void* block = MemAlloc(uint64_t(n + 1) * sizeof(VXObjectBase*), false);
                    if (!block) throw std::bad_alloc();
                    m_list = static_cast<VXObjectBase**>(block);
                    m_list[0] = nullptr;
                    for (size_t i = 0; i < n; ++i) m_list[i + 1] = found[i];
                    m_count = int(n);
                }
            }
            // Other negative ids, and the instance targets while no
            // collector is installed, name nothing.
            break;
        }
    }
    if (m_count == 0) return 0;
    m_cursor = m_count;
    *self = m_list[m_cursor];
    *other = m_savedSelf;
    return m_count;
}

bool SWithIterator::Next(VXObjectBase** self)
{
    if (!m_list || m_cursor <= 0) return false;
    VXObjectBase* target = m_list[--m_cursor];
    if (!target) return false;
    *self = target;
    return true;
}

void SWithIterator::End(VXObjectBase** self, VXObjectBase** other)
{
    Free();
    *self = m_savedSelf;
    *other = m_savedOther;
}
