// The substitute SDK's own exports, for tests and the demo: scripted
// results and the call log. A real SDK has none of these.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define SUBSTITUTE_EXPORT extern "C" __declspec(dllexport)
#else
#define SUBSTITUTE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Programs that cannot script (the tarvik tool, the demo) use the
// environment: TARVIK_SUBSTITUTE_FINGER is the finger pressed,
// TARVIK_SUBSTITUTE_PRESS the number of the first press.
//
// Forgets every script and logged call, and restarts the presses.
SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Reset();
// Scripts a value: "init_result" (what NBioAPI_Init returns), "devices"
// (scanners attached, 0 to 4, 1 by default), "first_device" (which of the
// scripted scanners comes first), "finger" (the finger pressed, 1 by
// default), "enroll_fingers" (1 or 2), "enroll_result" (a failure of
// enrolment and verification: 0x201 cancelled, 0x203 time-out),
// "quality1"/"quality2" (qualities 0-100 of first and second presses),
// "export_empty", "import_fails", "add_fails", "quality_fails",
// "engine_fails" (any non-zero value), "identify_delay_ms" (each
// comparison, after the progress callback), "identify_fixed_ms" (the whole
// search, which then never calls back), "enroll_delay_ms" (the wait for the
// finger), and a faulty SDK's reports: "sample_count" (samples at every
// finger position after an add), "quality_raw" (every quality entry),
// "devices_reported" (a device count beyond the 64 entries of the list).
SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Set(const char* key, int32_t value);
// What is held now: "firs" (template handles), "exports" (export records
// not freed), "instances".
SUBSTITUTE_EXPORT int32_t TARVIK_SDK_CALL SubstituteSdk_Get(const char* key);
// Every call so far, one line each: "Init", "Terminate 4097", ...; the text
// stays valid until the next call into the substitute.
SUBSTITUTE_EXPORT const char* TARVIK_SDK_CALL SubstituteSdk_CallLog();
// The next press on the scanner is this raw 8-bit image (presses queue up;
// the synthetic fingers come when none is queued).
SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_QueuePress(const uint8_t* image, uint32_t width, uint32_t height);
// Press `press` of finger `finger` as a width x height 8-bit raw image.
SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_FingerImage(uint32_t finger, uint32_t press, uint32_t width,
                                                                 uint32_t height, uint8_t* out);
