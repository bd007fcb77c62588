// Walking a room's active list with the instances fetched ahead of their
// turn. A walk along the links waits for each instance's memory before it
// can learn the next one; the room's activeOrder array names them in
// advance, so the walk can start fetching many at once.
//
// Main thread only.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instance/CInstance.h"
#include "room/Room.h"

// Yields the room's active instances exactly as
//     for (i = room->activeHead; i; i = next) { next = i->next; visit(i); }
// visits them:
//     ActiveInstanceWalk walk(room, Instance_PrefetchPassFields);
//     while (CInstance* i = walk.Next()) visit(i);
// The instance after the one Next returns is fixed when it is returned,
// before the caller's visit, which may create, destroy, link or unlink
// instances. While the list is unchanged the walk reads the next instance
// from activeOrder, where the invariant puts it right after the current
// one. When a visit has changed the list, the walk finds the instance it
// fixed again by its own entry; if that instance has left the list, the
// rest of the walk follows the links, as the plain walk would. prefetch
// (an Instance_Prefetch... form) names the fields the visits read.
class ActiveInstanceWalk {
public:
    ActiveInstanceWalk(CRoom* room, void (*prefetch)(const CInstance*))
        : m_room(room), m_order(room->activeOrder), m_prefetch(prefetch)
    {
        ++m_room->activeOrderWalks;
    }
    // A walk taken over after the instance at activeOrder[k]: a caller that
    // read the array itself, with no visit since it started, hands the walk
    // on before the visit of that instance, and the walk goes on from there
    // as one that had just returned it would.
    ActiveInstanceWalk(CRoom* room, void (*prefetch)(const CInstance*), size_t k)
        : ActiveInstanceWalk(room, prefetch)
    {
        m_started = true;
        m_nextIndex = FirstFrom(k + 1);
        m_next = m_nextIndex < m_order.size() ? m_order[m_nextIndex] : nullptr;
        m_version = m_room->activeVersion;
    }
    ~ActiveInstanceWalk() { --m_room->activeOrderWalks; }
    ActiveInstanceWalk(const ActiveInstanceWalk&) = delete;
    ActiveInstanceWalk& operator=(const ActiveInstanceWalk&) = delete;

    CInstance* Next()
    {
        size_t k;
        CInstance* current;
        if (!m_started) {
            m_started = true;
            k = FirstFrom(0);
            current = k < m_order.size() ? m_order[k] : nullptr;
            // The first instances have no one before them to fetch them.
            for (size_t a = k; a < std::min(m_order.size(), k + kAhead); ++a)
                if (const CInstance* ahead = m_order[a]) m_prefetch(ahead);
        } else {
            current = m_next;
            if (!current) return nullptr;
            if (m_followLinks) {
                m_next = current->next;
                return current;
            }
            k = m_nextIndex;
            if (m_room->activeVersion != m_version) {
                const int32_t slot = current->activeSlot;
                if (slot < 0 || size_t(slot) >= m_order.size() || m_order[size_t(slot)] != current) {
                    m_followLinks = true;
                    m_next = current->next;
                    return current;
                }
                k = size_t(slot);
            }
        }
        if (!current) return nullptr;
        m_nextIndex = FirstFrom(k + 1);
        m_next = m_nextIndex < m_order.size() ? m_order[m_nextIndex] : nullptr;
        if (k + kAhead < m_order.size())
            if (const CInstance* ahead = m_order[k + kAhead]) m_prefetch(ahead);
        m_version = m_room->activeVersion;
        return current;
    }

private:
    // How many entries ahead of the current instance the walk fetches.
    static constexpr size_t kAhead = 24;

    // The first entry from k on that holds an instance, or the array's end.
    size_t FirstFrom(size_t k) const
    {
        while (k < m_order.size() && !m_order[k]) ++k;
        return k;
    }

    CRoom* m_room;
    // Visits may append: entries are read by index, never kept by address.
    const std::vector<CInstance*>& m_order;
    void (*m_prefetch)(const CInstance*);
    bool m_started = false;
    bool m_followLinks = false;
    CInstance* m_next = nullptr;
    size_t m_nextIndex = 0;
    uint32_t m_version = 0;
};
