// The substitute SDK's own exports, for tests and the demo: scripted
// results and the call log. A real SDK has none of these.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define SUBSTITUTE_EXPORT extern "C" __declspec(dllexport)
#else
#define SUBSTITUTE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Forgets every instance, setting and logged call.
SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Reset();
// Sets a scripted value: "init_result" (what NBioAPI_Init returns), "devices"
// (how many scanners are attached, 0 to 4).
SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Set(const char* key, int32_t value);
// Every call so far, one line each: "Init", "Terminate 4097", ...; the text
// stays valid until the next call into the substitute.
SUBSTITUTE_EXPORT const char* TARVIK_SDK_CALL SubstituteSdk_CallLog();
