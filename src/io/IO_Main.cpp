// The input life cycle, the per-step input step and the frame file.
#include "io/IO_Main.h"

#include <cstdio>
#include <cstring>

#include "file/LoadSave.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Playback.h"
#include "platform/Platform_Window.h"

namespace {

struct FrameFile {
    std::string name;
    bool record = false;
    bool playback = false;
    FILE* file = nullptr;
};

FrameFile g_frameFile;
IOHostHooks g_host;

void Put(uint8_t*& p, const void* field, size_t size)
{
    std::memcpy(p, field, size);
    p += size;
}

void Get(const uint8_t*& p, void* field, size_t size)
{
    std::memcpy(field, p, size);
    p += size;
}

// The record's fields in their file order (the machine is little-endian).
template <typename Step, typename Pointer>
void WalkRecord(IOFrameState& f, Pointer p, Step step)
{
    step(p, &f.lastChar, 4);
    step(p, f.inputString, sizeof f.inputString);
    step(p, &f.lastKey, 4);
    step(p, &f.currentKey, 4);
    step(p, f.keyDown, 256);
    step(p, f.keyReleased, 256);
    step(p, f.keyPressed, 256);
    step(p, f.mouseLastButton, 40);
    step(p, f.mouseButton, 40);
    step(p, f.mouseDown, 50);
    step(p, f.mouseReleased, 50);
    step(p, f.mousePressed, 50);
    step(p, f.wheelUp, 10);
    step(p, f.wheelDown, 10);
    step(p, f.cursorScreen, 8);
    step(p, &f.windowMouseX, 4);
    step(p, &f.windowMouseY, 4);
}

void WriteRecord()
{
    uint8_t record[kFrameRecordSize];
    uint8_t* p = record;
    WalkRecord(IO_Frame(), p, [](uint8_t*& q, const void* field, size_t size) { Put(q, field, size); });
    // Unbuffered and flushed: a crash loses at most this frame.
    std::fwrite(record, 1, sizeof record, g_frameFile.file);
    std::fflush(g_frameFile.file);
}

// A short last record is not applied.
void ReadRecord()
{
    uint8_t record[kFrameRecordSize];
    if (std::fread(record, 1, sizeof record, g_frameFile.file) != sizeof record) return;
    const uint8_t* p = record;
    WalkRecord(IO_Frame(), p, [](const uint8_t*& q, void* field, size_t size) { Get(q, field, size); });
    // The text must stay terminated whatever the file holds.
    IO_Frame().inputString[kInputTextUnits - 1] = 0;
}

void CloseFrameFile()
{
    if (g_frameFile.file) std::fclose(g_frameFile.file);
    g_frameFile.file = nullptr;
}

}  // namespace

IOHostHooks& IO_Host() { return g_host; }

void IO_SetFrameFile(const std::string& name, bool record, bool playback)
{
    g_frameFile.name = name;
    g_frameFile.playback = playback;
    g_frameFile.record = record && !playback;
}

void IO_Init()
{
    IO_ResetAll();
    IO_Clear();
    CloseFrameFile();
    if (g_frameFile.playback || g_frameFile.record) {
        // Named on the command line: no sandbox, but no link inside the save
        // area is followed by the recording.
        g_frameFile.file = LoadSave_OpenFile(g_frameFile.name.c_str(), g_frameFile.playback ? "rb" : "w+b");
        if (g_frameFile.file) std::setvbuf(g_frameFile.file, nullptr, _IONBF, 0);
    }
}

bool IO_FramePlayback() { return g_frameFile.playback && g_frameFile.file; }
bool IO_FrameRecording() { return g_frameFile.record && g_frameFile.file; }

void IO_Update()
{
    IOFrameState& f = IO_Frame();
    std::memset(f.keyPressed, 0, sizeof f.keyPressed);
    std::memset(f.keyReleased, 0, sizeof f.keyReleased);
    std::memset(f.mousePressed, 0, sizeof f.mousePressed);
    std::memset(f.mouseReleased, 0, sizeof f.mouseReleased);
    std::memset(f.wheelUp, 0, sizeof f.wheelUp);
    std::memset(f.wheelDown, 0, sizeof f.wheelDown);
    if (g_frameFile.playback) {
        if (g_frameFile.file && !std::feof(g_frameFile.file)) ReadRecord();
        return;
    }
    IO_UpdateKeyboardMouse();
    // The pads are read with the live input; a played-back frame file holds
    // no pad values and a played-back input recording overrides only the
    // mouse and keyboard.
    Gamepad_Update(Platform_WindowHasKeyboardFocus());
    IO_UpdateVirtualKeys();
    if (InputPlayback_Recording()) InputPlayback_RecordFrame();
    else if (InputPlayback_Playing()) InputPlayback_PlayFrame();
    if (g_frameFile.record && g_frameFile.file) WriteRecord();
}

void IO_EndFrame() {}

void IO_Shutdown()
{
    CloseFrameFile();
    InputPlayback_Reset();
    Gamepad_Shutdown();
}

void IO_ClearKeyStateBlock() {}

void IO_CopyKeyStateBlock() {}
