// The DLL entry point. The root object is built and torn down by the C++
// runtime's static initialisation and termination, which run around this
// function; it does nothing itself, and above all nothing that must not
// happen under the loader lock (loading a library, starting a thread). It
// only notes a detach at process exit (a non-null reserved argument): the
// other threads are gone then, and the teardown that follows must neither
// wait for them nor take a lock they may have held.
#include <windows.h>

#include "platform/threads.h"
#include "platform/win32/process_exit.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr) tarvik::platform::SetProcessExiting();
  return TRUE;
}
