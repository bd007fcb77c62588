// The texture load manager: the one global object that owns the texture
// groups and the queues of page, group and skeleton loads, stepped once per
// frame in the draw part of the game step.
//
// Lifetime: made once at start-up (before the game file is read, since
// loading may queue work on it) and kept for the rest of the process; a
// second start-up in the same process finds it and keeps it.
#pragma once

#include "host/Thread.h"

class TextureLoadManager {
public:
    TextureLoadManager() = default;
    TextureLoadManager(const TextureLoadManager&) = delete;
    TextureLoadManager& operator=(const TextureLoadManager&) = delete;

    // Makes the manager's lock "TextureLoadMutex" (once).
    void CreateMutex();
    // Steps every queued request once and removes the finished ones.
    void Update();

private:
    Mutex m_mutex;
};

// Makes the manager and its lock unless it exists; returns it.
TextureLoadManager* TextureLoadManager_Create();
// The manager, or null before start-up.
TextureLoadManager* TextureLoadManager_Get();
