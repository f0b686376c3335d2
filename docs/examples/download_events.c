/* Downloads every event of a network reader and deletes it from the
 * reader, a page at a time, each page only after it has been stored: no
 * event is deleted that was not stored first.
 *   download_events HOST PORT [ADDRESS] */
#include "exchange.h"

#include <stdio.h>
#include <stdlib.h>

#define REPLY_MS 3000

int main(int argc, char** argv) {
  if (argc < 3) return fprintf(stderr, "download_events HOST PORT [ADDRESS]\n"), 2;
  const int32_t address = argc > 3 ? atoi(argv[3]) : 1;
  CommunicationSetType(1);
  SocketClientConnect(argv[1], atoi(argv[2]), 0);
  const long long end = NowMs() + 3000;
  while (ClientConnectionStatus(0) != 1 && GetLastErrorCode(0) == 0 && NowMs() < end) {
  }
  if (!SetActiveClientConnection(0) || ClientConnectionStatus(0) != 1) return fprintf(stderr, "no connection\n"), 1;
  /* A reply to a request of an earlier program may still be on its way:
   * a page is deleted only if it cannot be such a late reply. */
  Settle(REPLY_MS);
  unsigned total = 0;
  for (;;) {
    uint8_t from = 0, block[TARVIK_REPLY_BLOCK_BYTES];
    block[0] = 0xFF; /* the count byte: 0 after an empty page, untouched when nothing was handed out */
    if (linkUnsettled) Settle(REPLY_MS);
    if (Exchange(RequestNumerousEvents(address, 255), TARVIK_ANSWER_RequestNumerousEvents, REPLY_MS) !=
            TARVIK_ANSWER_RequestNumerousEvents || linkUnsettled)
      return fprintf(stderr, "no page: nothing was deleted\n"), 1;
    const int32_t n = GetRequestNumerousEvents(&from, block);
    if (n == 0 && block[0] != 0) return fprintf(stderr, "the page was not handed out: nothing was deleted\n"), 1;
    if (n == 0) break;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* e = block + 1 + TARVIK_EVENT_RECORD_BYTES * i; /* type, user (2), info (4), extra */
      printf("event %u user %u info %u %u %u %u\n", e[0], e[1] << 8 | e[2], e[3], e[4], e[5], e[6]);
    }
    fflush(stdout); /* stored: now the page may go */
    uint8_t status = 0xFF;
    const int32_t code = Exchange(DeleteNumerousEvents(address, n), TARVIK_ANSWER_DeleteNumerousEvents, REPLY_MS);
    if (code != TARVIK_ANSWER_DeleteNumerousEvents)
      /* Never sent again: the reader may have deleted the page or not. */
      return fprintf(stderr, "delete unconfirmed: the last %d events may come again next time\n", n), 1;
    if (GetDeleteNumerousEvents(&from, &status) != 1 || status != 0)
      return fprintf(stderr, "the reader refused the delete (status %u); the page comes again\n", status), 1;
    total += (unsigned)n;
  }
  fprintf(stderr, "%u events downloaded and deleted\n", total);
  SocketClientDisconnect(0);
  return 0;
}
