// The DLL entry point. The root object is built and torn down by the C++
// runtime's static initialisation and termination, which run around this
// function; it does nothing itself, and above all nothing that must not
// happen under the loader lock (loading a library, starting a thread).
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
