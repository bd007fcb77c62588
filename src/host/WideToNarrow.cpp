// UTF-16 to byte text copy.
#include "host/WideToNarrow.h"

#include <cstddef>

#include "host/Memory_Manager.h"

char* WideToNarrow(const char16_t* text)
{
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    auto* out = static_cast<char*>(MemoryManager::Alloc(length + 1, "Files/Base/Common", __LINE__, false));
    if (out == nullptr) {
        return nullptr;  // out of memory, already reported by the allocator
    }
    for (size_t i = 0; i < length; ++i) {
        out[i] = static_cast<char>(text[i] & 0xFF);
    }
    out[length] = '\0';
    return out;
}
