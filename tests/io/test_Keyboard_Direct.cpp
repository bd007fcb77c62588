// keyboard_check_direct on a real X server (a private Xvfb): it reads the
// server's keyboard, so a key held while another window has the focus is
// down for it, while the frame's keyboard state (keyboard_check), fed by
// the game window's key events, does not see the key. Keys are pressed
// through XTest from a connection of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/Game_File.h"
#include "io/IO_Builtins.h"
#include "io/IO_Main.h"
#include "platform/Platform_Window.h"
#include "run/Window.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEYBOARD_TEST_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KEYBOARD_TEST_LEAK_CHECKER 1
#endif
#endif
#ifdef KEYBOARD_TEST_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif
#include "script/Builtin_Table.h"
#include "script/Script_Var.h"

// Xlib last: its macros (Bool, None, Status...) would reach the headers
// above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

// The generous cap on every wait for the server: the conditions come in
// milliseconds; only a broken server takes this long.
constexpr auto kPatience = std::chrono::seconds(30);

// Polls the condition until it holds or the cap passes.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// A private X server on the first free display number, which it names on
// a pipe (-displayfd): tests running at once never race for a number.
class Xvfb {
public:
    ~Xvfb()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    // The display name (":N"), or "" with the reason in *why.
    std::string Start(const std::string& program, std::string* why)
    {
        int fds[2];
        if (pipe(fds) != 0) return *why = "no pipe", "";
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> words = {program, "-displayfd", fd, "-screen", "0", "320x240x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            m_pid = -1;
            return *why = "Xvfb did not start", "";
        }
        // The number, then a new line; end of file when the server failed.
        std::string number;
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c[16];
            const ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return *why = "Xvfb named no display", "";
        return ":" + number.substr(0, number.find('\n'));
    }

private:
    pid_t m_pid = -1;
};

class KeyboardDirectTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_window) {
            Platform_WindowDestroy();
            // The server goes with the test: SDL lets go of its display
            // first, and of the OpenGL library the video layer holds.
            SDL_GL_UnloadLibrary();
            SDL_Quit();
        }
        if (m_helper) XCloseDisplay(m_helper);
        for (const auto& [name, value] : m_savedEnv) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }
    // Sets a variable of the environment until the test ends.
    void SetEnv(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        m_savedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }

    double Call(const char* name, double key)
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        ScriptVar arg(key);
        RValue* args[] = {&arg.Value()};
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), 1, id, args);
        return result.Value().AsReal();
    }
    // The game window's key events into the frame state, as a frame
    // begins.
    void Frame()
    {
        ProcessMessages();
        IO_Update();
    }
    void Press(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(m_helper, XKeysymToKeycode(m_helper, keysym), down ? True : False, CurrentTime);
        XSync(m_helper, False);
    }
    bool Focus(Window window)
    {
        XSetInputFocus(m_helper, window, RevertToParent, CurrentTime);
        XSync(m_helper, False);
        return WaitFor([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_helper, &focus, &revert);
            return focus == window;
        });
    }

    Xvfb m_server;
    Display* m_helper = nullptr;
    bool m_window = false;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_savedEnv;
};

TEST_F(KeyboardDirectTest, AKeyHeldInAnotherWindowIsSeenDirectlyAndNotByTheFrame)
{
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "SDL's video already runs in this process (on " << SDL_GetCurrentVideoDriver() << ")";
    std::string why;
    const std::string display = m_server.Start(program, &why);
    ASSERT_FALSE(display.empty()) << why;
    SetEnv("DISPLAY", display);
    SetEnv("SDL_VIDEODRIVER", "x11");
    // SDL's X11 driver asks the message buses for input methods and the
    // screen saver; this test's private server needs neither, and a bus
    // found on the machine would make the run depend on it.
    SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    SetEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    m_helper = XOpenDisplay(display.c_str());
    ASSERT_NE(m_helper, nullptr) << display;
    int event, error, major, minor;
    if (!XTestQueryExtension(m_helper, &event, &error, &major, &minor))
        GTEST_SKIP() << "the X server has no XTEST extension";

    int id;
    if (!Function_Find("keyboard_check_direct", &id)) {
        g_GameFile.header.majorVersion = 2;
        Function_Interaction_Init();
    }
    IO_Init();
    Window_SetMainThread();
    PlatformWindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    {
#ifdef KEYBOARD_TEST_LEAK_CHECKER
        // Mesa's GLX driver, which SDL loads for the window, makes a block
        // once per process and does not free it when the test unloads the
        // OpenGL library; its frames are gone by the leak check, so no
        // suppression can name them.
        __lsan::ScopedDisabler mesasOwn;
#endif
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
    }
    m_window = true;
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(Platform_WindowHandle()), &info));
    const Window game = info.info.x11.window;
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        XWindowAttributes a;
        return XGetWindowAttributes(m_helper, game, &a) && a.map_state == IsViewable;
    }));

    // Another program's window has the focus; A and the left Shift are
    // held there.
    const Window other = XCreateSimpleWindow(m_helper, DefaultRootWindow(m_helper), 0, 0, 32, 32, 0, 0, 0);
    XMapRaised(m_helper, other);
    XSync(m_helper, False);
    ASSERT_TRUE(WaitFor([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(m_helper, other, &a) && a.map_state == IsViewable;
    }));
    ASSERT_TRUE(Focus(other));
    Press(XK_a, true);
    Press(XK_Shift_L, true);
    ASSERT_TRUE(WaitFor([&] { return Call("keyboard_check_direct", 65) == 1; }));
    struct Case {
        double key, down;
    } held[] = {{65, 1}, {1, 1}, {16, 1}, {160, 1}, {161, 0}, {66, 0}, {0, 0}};
    for (const Case& c : held) EXPECT_EQ(Call("keyboard_check_direct", c.key), c.down) << c.key;
    Press(XK_Shift_L, false);
    Press(XK_a, false);
    ASSERT_TRUE(WaitFor([&] { return Call("keyboard_check_direct", 1) == 0; }));

    // With the focus back, B reaches the frame through the window's events;
    // A's press, had the window been sent one, would have come first.
    ASSERT_TRUE(Focus(game));
    Press(XK_b, true);
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        return Call("keyboard_check", 66) == 1;
    }));
    EXPECT_EQ(Call("keyboard_check_direct", 66), 1);
    EXPECT_EQ(Call("keyboard_check", 65), 0);
    Press(XK_b, false);
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        return Call("keyboard_check", 66) == 0;
    }));
}

}  // namespace
