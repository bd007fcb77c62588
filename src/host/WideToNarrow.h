// A plain UTF-16 to byte text copy: each unit keeps only its low byte, with
// no conversion (U+0141 becomes 0x41). Meant for texts known to be ASCII.
#pragma once

// Returns a new NUL-terminated text of the same length from the tracked
// allocator; the caller frees it with MemoryManager::Free. Null when the
// allocator is out of memory (it has reported that itself).
char* WideToNarrow(const char16_t* text);
