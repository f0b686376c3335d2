/* Downloads every event of a network reader and deletes it from the
 * reader, a page at a time, each page only after it has been stored: an
 * interruption loses no event.
 *   download_events HOST PORT [ADDRESS] */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <tarvik.h>

/* Sends with the request's result and waits for the reply: its code, or a
 * negative BlockAvail result. */
static int32_t Exchange(int32_t sent) {
  if (sent != 1) return TARVIK_BLOCK_BAD_FRAME;
  const clock_t end = clock() + 3 * CLOCKS_PER_SEC;
  int32_t code;
  while ((code = BlockAvail()) == TARVIK_BLOCK_NOTHING_YET && clock() < end) {
  }
  return code;
}

int main(int argc, char** argv) {
  if (argc < 3) return fprintf(stderr, "download_events HOST PORT [ADDRESS]\n"), 2;
  const int32_t address = argc > 3 ? atoi(argv[3]) : 1;
  CommunicationSetType(1);
  SocketClientConnect(argv[1], atoi(argv[2]), 0);
  const clock_t end = clock() + 3 * CLOCKS_PER_SEC;
  while (ClientConnectionStatus(0) != 1 && GetLastErrorCode(0) == 0 && clock() < end) {
  }
  if (!SetActiveClientConnection(0) || ClientConnectionStatus(0) != 1) return fprintf(stderr, "no connection\n"), 1;
  unsigned total = 0;
  for (;;) {
    uint8_t from, block[TARVIK_REPLY_BLOCK_BYTES];
    if (Exchange(RequestNumerousEvents(address, 255)) < 0) return fprintf(stderr, "no page\n"), 1;
    const int32_t n = GetRequestNumerousEvents(&from, block);
    if (n <= 0) break;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* e = block + 1 + TARVIK_EVENT_RECORD_BYTES * i; /* type, user (2), info (4), extra */
      if (e[0] == TARVIK_NO_EVENT) break;
      printf("event %u user %u info %u %u %u %u\n", e[0], e[1] << 8 | e[2], e[3], e[4], e[5], e[6]);
    }
    fflush(stdout); /* stored: now the page may go */
    uint8_t status = 1;
    if (Exchange(DeleteNumerousEvents(address, n)) < 0 || GetDeleteNumerousEvents(&from, &status) != 1 || status != 0)
      return fprintf(stderr, "the page was not deleted; it comes again next time\n"), 1;
    total += (unsigned)n;
  }
  fprintf(stderr, "%u events downloaded and deleted\n", total);
  SocketClientDisconnect(0);
  return 0;
}
