// Defaults for the address sanitizer in the runner and the test programs.
// The OpenGL driver is loaded with dlopen and keeps thread-local storage of
// its own; the leak checker's tracking of such dynamic thread-local blocks
// misreads the C library's bookkeeping on this platform and crashes at exit
// (nothing of ours lives there), so that tracking is off.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
