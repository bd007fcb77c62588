// The tables "ResourceCounts" reports, in the order the report lists them.
// Each entry asks the owning table; the data-structure tables are read
// under their lock, since other threads fill maps for async events.
#include "function/Function_ResourceCounts.h"

#include <cstdint>

#include "draw/Font_Table.h"
#include "draw/GR_Surface.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Table.h"
#include "function/Function_Debug.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "particle/TimeSource_Manager.h"
#include "path/MPGrid.h"
#include "path/Path_Table.h"
#include "room/Room_Table.h"
#include "sequence/Timeline_Table.h"
#include "sound/Audio_Emitter.h"
#include "sprite/Sprite_Table.h"

namespace {

// An index table's figures: live entries, the highest live index and the
// table's allocated length.
template <int32_t (*CountLive)(int32_t*, int32_t*)>
ResourceCount IndexTable()
{
    ResourceCount n;
    // CountLive returns the number of live entries and writes the other two figures through its
    // pointers. As it is a template parameter, each table gets a plain function of its own that
    // fits the list below.
    n.count = CountLive(&n.maxIndex, &n.allocated);
    return n;
}

template <int32_t (*CountLive)(int32_t*, int32_t*)>
ResourceCount DsIndexTable()
{
    // The guard lives until the return value has been built, so the three figures describe one and
    // the same state of the table.
    DsMutexGuard lock;
    return IndexTable<CountLive>();
}

// Has the signature IndexTable expects. Slots holding emitter, null, emitter, null give 2 live,
// highest index 2 and size 4; without a live emitter the highest index stays -1.
int32_t AudioEmitterCountLive(int32_t* highest, int32_t* size)
{
    const auto& emitters = Audio_Emitters();
    int32_t live = 0;
    *highest = -1;
    for (size_t i = 0; i < emitters.size(); ++i) {
        if (emitters[i]) {
            ++live;
            *highest = int32_t(i);
        }
    }
    *size = int32_t(emitters.size());
    return live;
}

// For tables that report a count alone: maxIndex and allocated keep the values a fresh
// ResourceCount has.
template <int32_t (*Count)()>
ResourceCount Plain()
{
    ResourceCount n;
    n.count = Count();
    return n;
}

}  // namespace

void Function_ResourceCounts_Install()
{
    std::vector<ResourceCounter>& counters = Debug_ResourceCounters();
    // The assignment replaces the whole list, so a second call leaves 19 entries and not 38. The
    // flag in each entry goes with its function: true where the index figures are filled in, false
    // where Plain gives only the count.
    counters = {
        {"list", "DS Lists", true, DsIndexTable<DsList_CountLive>},
        {"map", "DS Maps", true, DsIndexTable<DsMap_CountLive>},
        {"queue", "DS Queues", true, DsIndexTable<DsQueue_CountLive>},
        {"grid", "DS Grids", true, DsIndexTable<DsGrid_CountLive>},
        {"priority", "DS Priority", true, DsIndexTable<DsPriority_CountLive>},
        {"stack", "DS Stacks", true, DsIndexTable<DsStack_CountLive>},
        {"mpGrid", "MP Grids", true, IndexTable<MPGrid_CountLive>},
        {"buffer", "Buffers", true, IndexTable<Buffer_CountLive>},
        {"surface", "Surfaces", false, Plain<GR_Surface_Count>},
        {"audioEmitter", "Audio Emitters", true, IndexTable<AudioEmitterCountLive>},
        {"partSystem", "Particle Systems", true, IndexTable<ParticleSystem_CountLive>},
        {"partEmitter", "Particle Emitters", false, Plain<ParticleEmitter_LiveCount>},
        {"partType", "Particle Types", true, IndexTable<ParticleType_CountLive>},
        {"timeSource", "Time Sources", false, Plain<TimeSource_CountAll>},
        {"sprite", "Sprites", false, Plain<Sprite_CountLive>},
        {"path", "Paths", false, Plain<Path_Count>},
        {"font", "Fonts", false, Plain<Font_Count>},
        {"room", "Rooms", false, Plain<Room_Count>},
        {"timeline", "Timelines", false, Plain<TimeLine_Count>},
    };
}
