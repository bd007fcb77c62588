// A native extension library for the tests: plain functions of reals and
// texts, builtin-signature functions that work through the runner-callback
// table, start-up and shut-down functions and the initialiser.
#include <cstdio>
#include <cstring>

#include "extension/VXExtension_Api.h"

#define VXT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const VXRunnerInterface* g_runner = nullptr;
size_t g_tableSize = 0;
int g_initialised = 0;
int g_started = 0;
int g_stopped = 0;
int g_registered = 0;
char g_text[512];

double Length(const char* text) { return text ? double(std::strlen(text)) : 9; }
const char* Shown(const char* text) { return text ? text : "(none)"; }

}  // namespace

VXT_EXPORT void VXExtensionInitialise(const VXRunnerInterface* table, size_t size)
{
    g_runner = table;
    g_tableSize = size;
    ++g_initialised;
}

// Reports of what the runner did to the library.
VXT_EXPORT double vxt_table_size() { return double(g_tableSize); }
VXT_EXPORT double vxt_initialised() { return g_initialised; }
VXT_EXPORT double vxt_started() { return g_started; }
VXT_EXPORT double vxt_stopped() { return g_stopped; }
VXT_EXPORT double vxt_registered() { return g_registered; }

VXT_EXPORT double vxt_start()
{
    ++g_started;
    return 0;
}

// The pre-graphics start-up call: a function of one text argument.
VXT_EXPORT void vxt_start_with(const char*) { ++g_started; }

VXT_EXPORT double vxt_stop()
{
    ++g_stopped;
    return 0;
}

VXT_EXPORT void vxt_RegisterCallbacks(void* a, void* b, void* c, void* d)
{
    g_registered = (a != nullptr) + (b != nullptr) + (c != nullptr) + (d != nullptr);
}

VXT_EXPORT double vxt_add(double a, double b) { return a + b; }

// Each position shows its own argument, so a value in the wrong register
// shows in the wrong digit: a * 1000 + len(b) * 100 + c * 10 + len(d), a
// missing text counting 9.
VXT_EXPORT double vxt_mixed(double a, const char* b, double c, const char* d)
{
    return a * 1000 + Length(b) * 100 + c * 10 + Length(d);
}

VXT_EXPORT const char* vxt_join(const char* a, double n, const char* b)
{
    std::snprintf(g_text, sizeof g_text, "%s|%g|%s", Shown(a), n, Shown(b));
    return g_text;
}

VXT_EXPORT const char* vxt_no_text() { return nullptr; }

// Sum of (i + 1) * argument i: every argument lands with its own weight.
VXT_EXPORT double vxt_sum16(double a0, double a1, double a2, double a3, double a4, double a5,
                            double a6, double a7, double a8, double a9, double a10, double a11,
                            double a12, double a13, double a14, double a15)
{
    const double a[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
    double sum = 0;
    for (int i = 0; i < 16; ++i) sum += (i + 1) * a[i];
    return sum;
}

VXT_EXPORT const char* vxt_list5(double a, double b, double c, double d, double e)
{
    std::snprintf(g_text, sizeof g_text, "%g,%g,%g,%g,%g", a, b, c, d, e);
    return g_text;
}

// The builtin signature, through the runner's own getters and setters:
// "argc=<n> sum=<sum of the arguments as reals>".
VXT_EXPORT void VXBuiltin_vxt_builtin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += g_runner->GetReal(args, i);
    char text[64];
    std::snprintf(text, sizeof text, "argc=%d sum=%g", argc, sum);
    g_runner->SetString(&result, text);
}
