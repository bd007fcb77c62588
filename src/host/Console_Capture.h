// A copy of every console line for the remote debugger's capture buffer.
// The debugger link (above this layer) sets the hook while a debugger is
// connected and clears it when it leaves; the hook runs on whatever thread
// prints.
#pragma once

using ConsoleCaptureHook = void (*)(const char* line);
void Console_SetCaptureHook(ConsoleCaptureHook hook);
