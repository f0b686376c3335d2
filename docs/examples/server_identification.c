/* Server mode: readers connect to the host and push a fingerprint; the
 * library identifies it against the database loaded from a file, and every
 * request reaches the host, found or not: GetMatchData hands out the user
 * found (0 when none was), and the host answers on the reader's display.
 *   server_identification PORT [DATABASE] [COUNT] */
#include "exchange.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 2) return fprintf(stderr, "server_identification PORT [DATABASE] [COUNT]\n"), 2;
  if (argc > 2 && LoadHamsterFingKeyDataBase(argv[2]) != 1) return fprintf(stderr, "no database\n"), 1;
  const int count = argc > 3 ? atoi(argv[3]) : 1;
  if (StartServerListen(atoi(argv[1])) != 1) return fprintf(stderr, "cannot listen\n"), 1;
  for (int answered = 0; answered < count;) {
    if (MatchReady() != 1) continue; /* a real host sleeps a little here */
    uint8_t address, template404[TARVIK_TEMPLATE_BYTES];
    int32_t user, finger, sample, milliseconds;
    char remote[TARVIK_MATCH_TEXT_BYTES + 1] = {0}, text[TARVIK_MATCH_TEXT_BYTES + 1] = {0};
    if (GetMatchData(&address, &user, &finger, &sample, &milliseconds, remote, template404, text) != 1) continue;
    /* The display text: 32 bytes, padded with spaces. */
    uint8_t answer[TARVIK_DISPLAY_TEXT_BYTES];
    char words[TARVIK_DISPLAY_TEXT_BYTES + 1];
    snprintf(words, sizeof words, user != 0 ? "WELCOME %d" : "UNKNOWN FINGER", user);
    memset(answer, ' ', sizeof answer);
    memcpy(answer, words, strlen(words));
    SendMatchReply(address, answer, 0);
    printf("reader %u at %s: user %d\n", address, remote, user);
    fflush(stdout);
    ++answered;
  }
  /* The answer goes out on the reader's connection thread: give it a moment
   * before the stop closes the connections (a real host serves on). */
  const long long end = NowMs() + 250;
  while (NowMs() < end) {
  }
  StopServerListen();
  return 0;
}
