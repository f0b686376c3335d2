/* Enrols a finger on the host's scanner into the identification database
 * kept in a file, as a host program's enrolment screen does.
 *   enrolment USER DATABASE */
#include <stdio.h>
#include <stdlib.h>

#include <tarvik.h>

int main(int argc, char** argv) {
  if (argc < 3) return fprintf(stderr, "enrolment USER DATABASE\n"), 2;
  LoadHamsterFingKeyDataBase(argv[2]); /* the users enrolled so far, if the file exists */
  char samples[TARVIK_SAMPLE_TEXT_BYTES];
  uint8_t first[TARVIK_TEMPLATE_BYTES], second[TARVIK_TEMPLATE_BYTES];
  /* Waits for the finger on the scanner. */
  if (RegisterUserInHamsterFingkey(atoi(argv[1]), samples, first, second) != 1)
    return fprintf(stderr, "not enrolled (no SDK, no scanner, or the finger was not taken)\n"), 1;
  printf("enrolled: %s\n", samples);
  if (SaveHamsterFingKeyDataBase(argv[2]) != 1) return fprintf(stderr, "cannot save %s\n", argv[2]), 1;
  return 0;
}
