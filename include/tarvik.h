/*
 * tarvik.h: the C interface of Tarvik, the fingerprint-reader library.
 *
 * Generated from src/interface/export_table.inc; edit the table, not this
 * file, and refresh it with `cmake --build <build> --target update-header`.
 *
 * Conventions, for every function below:
 *   - Win32: 32-bit Tarvik.dll, __stdcall, undecorated names (OpenPort, not
 *     _OpenPort@8). Every argument is one 32-bit slot or a pointer, and the
 *     function removes its own arguments from the stack. Delphi: stdcall;
 *     C#: CallingConvention.StdCall.
 *   - Linux: libtarvik.so, the platform's normal C calling convention.
 *   - Reader addresses and other byte arguments travel as 32-bit integers;
 *     only their low 8 bits count. Byte results (checksums, flags, status
 *     bytes) come back zero-extended, booleans as 0 or 1.
 *   - Functions declared as returning const char* (GetListPorts, GetRecvBf,
 *     GetTransBf, BioPingReply) return the address of text owned by the
 *     library. On Win32 that is the 32-bit result the reader-protocol
 *     documentation calls an address; on 64-bit Linux it is a full 64-bit
 *     pointer, so declare the result pointer-sized (intptr_t, IntPtr) there.
 *     These functions never return a null pointer.
 *   - Failures are results, never exceptions, messages or output: 0, a
 *     negative code, or an empty text.
 *   - The library has no reply time-out: after a request, call the reply
 *     pump for as long as you are willing to wait.
 *
 * Exports: 12.
 */
#ifndef TARVIK_H
#define TARVIK_H

#include <stdint.h>

#if defined(_WIN32)
#  define TARVIK_CALL __stdcall
#else
#  define TARVIK_CALL
#endif

#ifndef TARVIK_API
#  if defined(_WIN32)
#    define TARVIK_API __declspec(dllimport)
#  else
#    define TARVIK_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Selects the transport of requests and replies: 0 serial port, 1 TCP client, any other value none. Returns the value given. */
TARVIK_API int32_t TARVIK_CALL CommunicationSetType(int32_t type);

/* Lists the machine's serial ports as [name][name]... The text belongs to the library and stays valid until the next call. */
TARVIK_API const char* TARVIK_CALL GetListPorts(void);

/* Number of ports found by the last GetListPorts; 0 before the first call. */
TARVIK_API int32_t TARVIK_CALL GetNumPorts(void);

/* Opens a serial port at 8N1 with DTR and RTS off; an unknown baud rate selects 19200. 1 when open and configured, else 0. */
TARVIK_API int32_t TARVIK_CALL OpenPort(const char* port, int32_t baud);

/* Closes the serial port: 1 when an open port was closed, else 0. */
TARVIK_API int32_t TARVIK_CALL ClosePort(void);

/* Always 0; the argument is ignored. */
TARVIK_API int32_t TARVIK_CALL BioPing(int32_t value);

/* Always an empty text owned by the library; the argument is ignored. */
TARVIK_API const char* TARVIK_CALL BioPingReply(int32_t value);

/* Address of the transmit buffer: the last request frame as zero-terminated text. */
TARVIK_API const char* TARVIK_CALL GetTransBf(void);

/* Address of the receive buffer: the reply being assembled or last assembled. */
TARVIK_API const char* TARVIK_CALL GetRecvBf(void);

/* Checksum byte read from the last reply whose checksum was compared, 0 to 255. */
TARVIK_API int32_t TARVIK_CALL GetRcvCheck(void);

/* Checksum byte of the last request frame built, 0 to 255. */
TARVIK_API int32_t TARVIK_CALL GetTransCheck(void);

/* Checksum computed over the last reply whose checksum was compared, 0 to 255. */
TARVIK_API int32_t TARVIK_CALL GetCalcCheck(void);

#ifdef __cplusplus
}
#endif

#endif /* TARVIK_H */
