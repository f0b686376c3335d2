/* A host program as Microsoft's toolchain builds one: compiled for the MSVC
 * target and linked by a Microsoft-compatible linker against Tarvik.lib,
 * with no C runtime. Its exit code is 0 when calls through the import
 * library reach the DLL and return what a fresh library returns. */
#include "tarvik.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void Entry(void) {
  unsigned int failures = 0;
  if (BlockAvail() != -3) failures |= 1;                    /* no arguments */
  if (SetActiveClientConnection(5) != 1) failures |= 2;     /* one */
  if (SocketClientConnect(0, 1, 0) != 0) failures |= 4;     /* three, a null host refused */
  if (GetTransBf() == 0 || GetTransBf()[0] != 0) failures |= 8;
  ExitProcess(failures);
}
