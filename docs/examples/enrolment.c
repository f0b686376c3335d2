/* Enrols a finger on the host's scanner into the identification database
 * kept in a file, as a host program's enrolment screen does, and keeps the
 * finger's two templates in a file of their own (404 bytes each, one after
 * the other) to send to readers (add_users).
 *   enrolment USER DATABASE [TEMPLATES] */
#include <stdio.h>
#include <stdlib.h>

#include <tarvik.h>

int main(int argc, char** argv) {
  if (argc < 3) return fprintf(stderr, "enrolment USER DATABASE [TEMPLATES]\n"), 2;
  LoadHamsterFingKeyDataBase(argv[2]); /* the users enrolled so far, if the file exists */
  char samples[TARVIK_SAMPLE_TEXT_BYTES];
  uint8_t first[TARVIK_TEMPLATE_BYTES], second[TARVIK_TEMPLATE_BYTES];
  /* Waits for the finger on the scanner. */
  if (RegisterUserInHamsterFingkey(atoi(argv[1]), samples, first, second) != 1)
    return fprintf(stderr, "not enrolled (no SDK, no scanner, or the finger was not taken)\n"), 1;
  printf("enrolled: %s\n", samples);
  if (SaveHamsterFingKeyDataBase(argv[2]) != 1) return fprintf(stderr, "cannot save %s\n", argv[2]), 1;
  if (argc > 3) {
    FILE* f = fopen(argv[3], "wb");
    const int written = f != NULL && fwrite(first, sizeof first, 1, f) == 1 && fwrite(second, sizeof second, 1, f) == 1;
    if (f == NULL || fclose(f) != 0 || !written) return fprintf(stderr, "cannot write %s\n", argv[3]), 1;
  }
  return 0;
}
