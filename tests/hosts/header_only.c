/* Includes the public header alone: it must compile as C89, C99 and C++. */
#include "tarvik.h"

int main(void) {
  int32_t (TARVIK_CALL *pump)(void) = BlockAvail;
  return pump == 0 && TARVIK_TEMPLATE_BYTES != 404;
}
