// The `with` iterator: resolving a target into its list of objects and
// walking it.
#include "script/Script_With.h"

#include <memory>
#include <utility>

#include "host/Error.h"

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

// Gathering lists kept for the next with statement, so that a statement
// over many instances neither allocates its list nor copies it: a list is
// taken at Begin and given back at End (nested statements take their own).
// Main thread only, as the statement is.
constexpr size_t kSpareLists = 16;
std::vector<std::unique_ptr<std::vector<VXObjectBase*>>>& SpareLists()
{
    static std::vector<std::unique_ptr<std::vector<VXObjectBase*>>> spare;
    return spare;
}

std::vector<VXObjectBase*>* TakeList()
{
    auto& spare = SpareLists();
    if (spare.empty()) return new std::vector<VXObjectBase*>();
    std::vector<VXObjectBase*>* list = spare.back().release();
    spare.pop_back();
    list->clear();
    return list;
}

void GiveBack(std::vector<VXObjectBase*>* list)
{
    std::unique_ptr<std::vector<VXObjectBase*>> owned(list);
    auto& spare = SpareLists();
    if (spare.size() < kSpareLists) spare.push_back(std::move(owned));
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
    if (m_gathered) GiveBack(m_gathered);
    m_gathered = nullptr;
    m_list = nullptr;
    m_count = 0;
    m_cursor = 0;
}

void SWithIterator::TakeOne(VXObjectBase* target)
{
    if (!target) return;
    m_single = target;
    m_list = &m_single;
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
                m_gathered = TakeList();
                g_collector(id, *m_gathered);
                const size_t n = m_gathered->size();
                if (n == 1) {
                    VXObjectBase* only = (*m_gathered)[0];
                    Free();
                    TakeOne(only);
                } else if (n > 1) {
                    m_list = m_gathered->data();
                    m_count = int(n);
                }
            }
            // Other negative ids, and the instance targets while no
            // collector is installed, name nothing.
            break;
        }
    }
    if (m_count == 0) return 0;
    m_cursor = m_count - 1;
    *self = m_list[m_cursor];
    *other = m_savedSelf;
    return m_count;
}

void SWithIterator::End(VXObjectBase** self, VXObjectBase** other)
{
    Free();
    *self = m_savedSelf;
    *other = m_savedOther;
}
