// Input playback: game code records chosen parts of the frame input state
// (mouse device 0, all ten devices, the keyboard) with the random
// generator's state, saves them zlib-compressed in the save area, and plays
// such a file back over the live input of later frames.
//
// The stream (little-endian 32-bit words): magic 0x5151, seed, index, the
// 16 generator words, a reserved 0, the frame count, the flags, the name
// (0-terminated), then one frame block per frame: ten device blocks (flags
// bit 1) or one for device 0 (bit 0), then a keyboard block (bit 2).
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kPlaybackMouse0 = 1;
constexpr int kPlaybackAllDevices = 2;
constexpr int kPlaybackKeyboard = 4;
constexpr int32_t kPlaybackMagic = 0x5151;
// Words per block.
constexpr int kPlaybackDeviceWords = 21;
constexpr int kPlaybackKeyboardWords = 773;
// The largest stream a saved file may unpack to.
constexpr size_t kPlaybackMaxStream = size_t(64) << 20;

void InputPlayback_StartRecording(int flags);
void InputPlayback_RecordFrame();
void InputPlayback_Save(const char* name);
// Reads the file from the bundle area, else the save area.
void InputPlayback_Load(const char* name);
// Loads a compressed file image: false (with the console message) when it
// does not unpack or its magic is wrong; nothing is selected then.
bool InputPlayback_LoadBytes(const uint8_t* data, size_t size);
void InputPlayback_StartPlayback();
void InputPlayback_PlayFrame();

bool InputPlayback_Recording();
bool InputPlayback_Playing();
int InputPlayback_FrameCount();
int InputPlayback_FramesDone();
const std::string& InputPlayback_Name();
// The words a frame block takes for the flags.
int InputPlayback_FrameWords(int flags);
// Back to idle, buffers dropped (shutdown and tests).
void InputPlayback_Reset();
// The bytes of the recording so far (tests).
const uint8_t* InputPlayback_RecordData(size_t* size);
