/* Adds a user with the two templates of a finger to a network reader, then
 * reads the record and the templates back as the reader keeps them.
 *   add_users HOST PORT ADDRESS USER TEMPLATES
 * TEMPLATES: the finger's two 404-byte templates one after the other, as
 * the enrolment example writes them. */
#include "exchange.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define REPLY_MS 3000

/* Adds the user with record mode 1 and checks what the reader kept: 0 when
 * it kept the record and both templates. */
static int AddWithTemplates(int32_t address, int32_t user, uint8_t templates[2][TARVIK_TEMPLATE_BYTES]) {
  /* The fixed-size blocks are read whole: pad them. The identifier is 20
   * hexadecimal digits in upper case; the name block 16 ASCII characters. */
  const uint8_t identifier[TARVIK_IDENTIFIER_BYTES + 1] = "0123456789ABCDEF0A1B";
  uint8_t name[TARVIK_USER_BLOCK_BYTES];
  memset(name, ' ', sizeof name);
  memcpy(name, "NEW USER", 8);
  /* Record mode 1: the user record, then the pattern record with both
   * templates, in one frame (1762 characters). Record mode 0 would send the
   * user record alone, for a user without templates, whose templates
   * RecordPattern can send later. */
  uint8_t from = 0, status = 0xFF;
  const int32_t sent = AddUser(address, 1, user, 0, 0, 0, 0, identifier, name, templates[0], templates[1]);
  const int32_t answer = Exchange(sent, TARVIK_ANSWER_AddUser, REPLY_MS);
  if (answer != TARVIK_ANSWER_AddUser || GetAddUser(&from, &status) != 1 || status != 0)
    return fprintf(stderr, "not added (sent %d, reply %d, status %u)\n", sent, answer, status), 1;

  /* What the reader keeps: the user record ... */
  uint8_t a1, a2, a3, a4, digits[TARVIK_IDENTIFIER_BYTES], block[TARVIK_USER_BLOCK_BYTES];
  uint32_t code = 0;
  status = 0xFF;
  if (Exchange(ReadDataUser(address, user), TARVIK_ANSWER_ReadDataUser, REPLY_MS) != TARVIK_ANSWER_ReadDataUser ||
      GetReadDataUser(&from, &status, &code, &a1, &a2, &a3, &a4, digits, block) != 1 || status != 0) {
    fprintf(stderr, "no user record (status %u)\n", status);
    return 1;
  }
  printf("user %u: %.16s\n", code, (const char*)block);
  /* ... and its templates. */
  uint8_t extra, header[TARVIK_PATTERN_HEADER_BYTES], trailer[TARVIK_PATTERN_TRAILER_BYTES];
  uint8_t back[2][TARVIK_TEMPLATE_BYTES];
  status = 0xFF;
  const int32_t pattern = Exchange(RequestPattern(address, user), TARVIK_ANSWER_RequestPattern, REPLY_MS);
  if (pattern != TARVIK_ANSWER_RequestPattern ||
      GetRequestPattern(&from, &status, &extra, &code, header, back[0], back[1], trailer) != 1 || status != 0) {
    fprintf(stderr, "no templates (status %u)\n", status);
    return 1;
  }
  if (memcmp(back, templates, sizeof back) != 0) {
    fprintf(stderr, "the reader's templates differ from those sent\n");
    return 1;
  }
  printf("user %u: both templates stored\n", code);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 6) return fprintf(stderr, "add_users HOST PORT ADDRESS USER TEMPLATES\n"), 2;
  const int32_t address = atoi(argv[3]), user = atoi(argv[4]);
  uint8_t templates[2][TARVIK_TEMPLATE_BYTES];
  FILE* f = fopen(argv[5], "rb");
  const int read = f != NULL && fread(templates, sizeof templates, 1, f) == 1;
  if (f != NULL) fclose(f);
  if (!read) return fprintf(stderr, "cannot read two templates from %s\n", argv[5]), 1;

  CommunicationSetType(1);
  SocketClientConnect(argv[1], atoi(argv[2]), 0);
  const long long end = NowMs() + 3000;
  while (ClientConnectionStatus(0) != 1 && GetLastErrorCode(0) == 0 && NowMs() < end) {
  }
  if (!SetActiveClientConnection(0) || ClientConnectionStatus(0) != 1) return fprintf(stderr, "no connection\n"), 1;

  const int rc = AddWithTemplates(address, user, templates);
  SocketClientDisconnect(0);
  return rc;
}
