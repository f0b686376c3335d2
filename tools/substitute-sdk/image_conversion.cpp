// The substitute of the vendor's image-conversion library: Tarvik loads it
// beside the SDK and calls nothing in it.
#include "biometrics/sdk_abi.h"
#include "substitute_control.h"

SUBSTITUTE_EXPORT int32_t TARVIK_SDK_CALL SubstituteImgConv_Present() { return 1; }
