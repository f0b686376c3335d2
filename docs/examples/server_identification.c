/* Server mode: readers connect to the host and push a fingerprint; the host
 * identifies it against its database (loaded from a file) and answers on
 * the reader's display. Requests the library has identified itself are
 * answered already; the others wait for the host here.
 *   server_identification PORT [DATABASE] [COUNT] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <tarvik.h>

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
    ++answered;
  }
  /* The answer goes out on the reader's connection thread: give it a moment
   * before the stop closes the connections (a real host serves on). */
  const clock_t end = clock() + CLOCKS_PER_SEC / 4;
  while (clock() < end) {
  }
  StopServerListen();
  return 0;
}
