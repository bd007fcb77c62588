// Queries of the operating system and starting the user's browser: the
// stand-ins for the system's version, locale, machine identity, connection
// state and shell.
#pragma once
#include <cstddef>
#include <string>

// The kernel's name ("Linux") as the system reports it.
std::string Platform_OSName();
// The kernel release's major and minor numbers; false when unreadable.
bool Platform_OSVersion(int* major, int* minor);

// The user's locale from the environment (LC_ALL, then LC_MESSAGES, then
// LANG): its language ("en") and its territory ("GB"). The C and POSIX
// locales, and no locale at all, count as English of the United States.
std::string Platform_LocaleLanguage();
std::string Platform_LocaleRegion();

// The machine's identity (the systemd machine id); false when there is none.
bool Platform_MachineId(std::string* id);

// True when a network interface other than the loopback is up and has an
// address.
bool Platform_NetworkConnected();

// Starts a program found on the search path with the argument vector (argv[0]
// is the program's name; the list ends with a null), never through a shell.
// The child is reaped in the background. False when it could not be started.
bool Platform_SpawnDetached(const char* const* argv);

// Stops in the debugger when one is attached to the process (a trap it
// catches) and answers true; without one nothing happens and the answer is
// false, since the trap would end the program.
bool Platform_DebugBreak();

// The running program's own path, read once and kept; "" when the system
// cannot say.
const char* Program_GetExePath();

// Address space reserved without memory behind it, for an array that grows
// in place: Platform_ReserveAddress gives `bytes` of it (null when the
// system refuses); Platform_CommitAddress makes bytes [offset, offset +
// bytes) of a reservation usable, widened to whole pages (new pages read as
// zero; false when the system refuses); Platform_DecommitAddress gives the
// memory of the whole pages inside [offset, offset + bytes) back, leaving
// them reserved (committing them again reads zero); Platform_ReleaseAddress
// gives the whole reservation back.
void* Platform_ReserveAddress(size_t bytes);
bool Platform_CommitAddress(void* base, size_t offset, size_t bytes);
void Platform_DecommitAddress(void* base, size_t offset, size_t bytes);
void Platform_ReleaseAddress(void* base, size_t bytes);
