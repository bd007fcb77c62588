// The texture load manager; its request queues arrive with the texture
// groups.
#include "sprite/TextureLoadManager.h"

namespace {
TextureLoadManager* g_manager = nullptr;
}  // namespace

void TextureLoadManager::CreateMutex()
{
    if (!m_mutex.impl) Mutex_Create(&m_mutex, "TextureLoadMutex");
}

void TextureLoadManager::Update() {}

TextureLoadManager* TextureLoadManager_Create()
{
    if (!g_manager) {
        g_manager = new TextureLoadManager();
        g_manager->CreateMutex();
    }
    return g_manager;
}

TextureLoadManager* TextureLoadManager_Get() { return g_manager; }
