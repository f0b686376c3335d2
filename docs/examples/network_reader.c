/* Connects to a network reader and asks how many events it holds.
 *   network_reader HOST PORT [ADDRESS]      e.g. network_reader 192.168.0.20 3001 1 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <tarvik.h>

static int Elapsed(clock_t start, int milliseconds) {
  return clock() - start > (clock_t)milliseconds * CLOCKS_PER_SEC / 1000;
}

int main(int argc, char** argv) {
  if (argc < 3) return fprintf(stderr, "network_reader HOST PORT [ADDRESS]\n"), 2;
  const int32_t entry = 0, address = argc > 3 ? atoi(argv[3]) : 1;
  CommunicationSetType(1); /* 1: TCP */
  if (SocketClientConnect(argv[1], atoi(argv[2]), entry) != 1) return fprintf(stderr, "refused\n"), 1;
  /* SocketClientConnect returns at once; the connection comes later. */
  clock_t start = clock();
  while (ClientConnectionStatus(entry) != 1) {
    const int32_t error = GetLastErrorCode(entry);
    if (error != 0 || Elapsed(start, 3000)) return fprintf(stderr, "no connection (error %d)\n", error), 1;
  }
  SetActiveClientConnection(entry); /* requests go to, and replies come from, this entry */
  int rc = 1;
  if (RequestLogStatus(address) == 1) {
    int32_t code;
    start = clock();
    while ((code = BlockAvail()) == TARVIK_BLOCK_NOTHING_YET && !Elapsed(start, 2000)) {
    }
    uint8_t from;
    uint32_t held, other;
    if (code >= 0 && GetLogStatus(&from, &held, &other) == 1) {
      printf("reader %u holds %u events\n", from, held);
      rc = 0;
    }
  }
  SocketClientDisconnect(entry);
  return rc;
}
