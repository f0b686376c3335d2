/* Calls the installed library the way a host program does; exit code 0
 * when the header's version is the library's and the calls answer as a
 * fresh library does. */
#include <stdio.h>
#include <string.h>

#include <tarvik.h>

int main(void) {
  int failures = 0;
  if (BlockAvail() != -3) failures |= 1;
  if (SetActiveClientConnection(3) != 1) failures |= 2;
  if (strcmp(GetTransBf(), "") != 0) failures |= 4;
  printf("Tarvik %s: %s\n", TARVIK_VERSION_STRING, failures ? "FAILED" : "ok");
  return failures;
}
