/* Asks a reader on a serial line for its firmware version.
 *   serial_reader PORT [BAUD] [ADDRESS]      e.g. serial_reader ttyUSB0 19200 1 */
#include "exchange.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 2) return fprintf(stderr, "serial_reader PORT [BAUD] [ADDRESS]\n"), 2;
  const int32_t baud = argc > 2 ? atoi(argv[2]) : 19200;
  const int32_t address = argc > 3 ? atoi(argv[3]) : 1;
  CommunicationSetType(0); /* 0: the serial port */
  if (OpenPort(argv[1], baud) != 1) return fprintf(stderr, "cannot open %s\n", argv[1]), 1;
  int rc = 1;
  const int32_t code = Exchange(RequestFirmwareVersion(address), TARVIK_ANSWER_RequestFirmwareVersion, 2000);
  if (code == TARVIK_ANSWER_RequestFirmwareVersion) {
    uint8_t from, status, high, low;
    if (GetFirmwareVersion(&from, &status, &high, &low) == 1) {
      printf("reader %u: firmware %u.%02X\n", from, high, low); /* the minor number is BCD */
      rc = 0;
    }
  }
  if (rc != 0) fprintf(stderr, "no firmware reply (%d)\n", code);
  ClosePort();
  return rc;
}
