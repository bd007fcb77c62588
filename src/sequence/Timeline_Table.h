// The timeline table: timelines by index, each a list of moments in
// ascending time. A moment either runs an event (its code) or names a
// script (stored as script index << 1 | 1).
//
// Timelines belong to the table until Timeline_FreeAll. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CEvent;

struct TimelineMoment {
    int32_t time = 0;
    CEvent* event = nullptr;    // runs when scriptValue has bit 0 clear
    int64_t scriptValue = 0;    // bit 0 set: script index << 1 | 1
};

struct CTimeLine {
    std::string name;
    std::vector<TimelineMoment> moments;  // ascending time
};

CTimeLine* Timeline_Data(int32_t index);
// Appends a timeline (the table owns it); returns its index.
int32_t Timeline_Add(CTimeLine* timeline);
int32_t Timeline_Count();
void Timeline_FreeAll();
