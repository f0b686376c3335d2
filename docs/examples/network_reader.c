/* Connects to a network reader and asks how many events it holds.
 *   network_reader HOST PORT [ADDRESS]      e.g. network_reader 192.168.0.20 3001 1 */
#include "exchange.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 3) return fprintf(stderr, "network_reader HOST PORT [ADDRESS]\n"), 2;
  const int32_t entry = 0, address = argc > 3 ? atoi(argv[3]) : 1;
  CommunicationSetType(1); /* 1: TCP */
  if (SocketClientConnect(argv[1], atoi(argv[2]), entry) != 1) return fprintf(stderr, "refused\n"), 1;
  /* SocketClientConnect returns at once; the connection comes later. */
  const long long end = NowMs() + 3000;
  while (ClientConnectionStatus(entry) != 1) {
    const int32_t error = GetLastErrorCode(entry);
    if (error != 0 || NowMs() > end) return fprintf(stderr, "no connection (error %d)\n", error), 1;
  }
  SetActiveClientConnection(entry); /* requests go to, and replies come from, this entry */
  int rc = 1;
  if (Exchange(RequestLogStatus(address), TARVIK_ANSWER_RequestLogStatus, 2000) == TARVIK_ANSWER_RequestLogStatus) {
    uint8_t from = 0;
    uint32_t held = 0, other = 0;
    if (GetLogStatus(&from, &held, &other) == 1) {
      printf("reader %u holds %u events\n", from, held);
      rc = 0;
    }
  }
  if (rc != 0) fprintf(stderr, "no log status\n");
  SocketClientDisconnect(entry);
  return rc;
}
