/* One exchange with a reader, as every example makes it: the request goes
 * out, BlockAvail is polled until the reply that answers *this* request
 * arrives or the host's own time-out ends. A reply of another code is the
 * late reply of an earlier request that was given up on: it is passed over,
 * and the link is then settled before the next request that must not be
 * confused with it. */
#ifndef TARVIK_EXAMPLE_EXCHANGE_H
#define TARVIK_EXAMPLE_EXCHANGE_H

#if defined(_WIN32)
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600 /* GetTickCount64 */
#endif
#include <windows.h>
#else
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200112L /* clock_gettime; include this header first */
#endif
#include <time.h>
#endif

#include <string.h>

#include <tarvik.h>

/* Milliseconds of a monotonic clock: it runs while the program waits
 * (clock() counts processor time, which a poll that waits in the library
 * hardly spends, so a limit on it never comes) and no change of the wall
 * clock moves it. */
static long long NowMs(void) {
#if defined(_WIN32)
  return (long long)GetTickCount64();
#else
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
#endif
}

/* The outcome of an exchange besides the answer's code. */
#define EXCHANGE_NOT_SENT (-10) /* the request did not go out */
#define EXCHANGE_TIMED_OUT (-11)

/* Nonzero once a late reply was passed over or a reply was missed: the
 * next exchange that must not be confused with it settles the link first. */
static int linkUnsettled = 0;

/* Sends with the request function's result and waits up to `ms` for the
 * reply coded `answer` (TARVIK_ANSWER_<request>): that code, the error reply
 * (TARVIK_BLOCK_ERROR_REPLY), a bad frame or checksum (-1, -2), or
 * EXCHANGE_NOT_SENT / EXCHANGE_TIMED_OUT. */
static int32_t Exchange(int32_t sent, int32_t answer, int ms) {
  const long long end = NowMs() + ms;
  if (sent < 1) return EXCHANGE_NOT_SENT;
  for (;;) {
    const int32_t code = BlockAvail();
    if (TARVIK_ANSWERED(code, answer)) return code;
    if (code == TARVIK_BLOCK_BAD_FRAME || code == TARVIK_BLOCK_CHECKSUM_ERROR) {
      linkUnsettled = 1;
      return code;
    }
    if (code >= 0) linkUnsettled = 1; /* a late reply of an earlier request */
    if (NowMs() > end) {
      linkUnsettled = 1;
      return EXCHANGE_TIMED_OUT;
    }
  }
}

/* Reads and drops whatever still arrives until the link has been quiet for
 * `ms`: afterwards no reply of an earlier request is on its way. */
static void Settle(int ms) {
  long long quietSince = NowMs();
  size_t seen = strlen(GetRecvBf());
  while (NowMs() - quietSince < ms) {
    const size_t now = strlen(GetRecvBf());
    if (BlockAvail() != TARVIK_BLOCK_NOTHING_YET || now != seen) quietSince = NowMs();
    seen = now;
  }
  linkUnsettled = 0;
}

#endif
