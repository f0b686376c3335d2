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
 *   - Win64: 64-bit Tarvik.dll, the same undecorated names, the one x64
 *     calling convention.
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
 *   - A request sends one frame, "[" address command payload checksum "]",
 *     every byte as two upper-case hexadecimal digits, the checksum the low
 *     8 bits of the sum of address, command and payload bytes. Each
 *     request's comment spells its frame out: the arguments it carries, in
 *     order (byte arguments travel as one byte, 16-bit ones high byte first,
 *     buffers byte for byte). What the configuration, parameter, schedule
 *     and date-and-time bytes mean is the reader's; they pass unchanged.
 *   - After BlockAvail returned a reply's code (0 or more), the getter named
 *     in the request's comment copies the reply out, once. Status bytes are
 *     the reader's: 0 is done; any other value is the reader's refusal or
 *     error code.
 *   - Buffers: a byte-pointer argument whose name ends in a number (text32,
 *     image78000) points at exactly that many bytes, named below where
 *     common; "Buffers:" in a comment lists them. Fixed-size text blocks
 *     (display texts, name blocks, the identifier) are read for their whole
 *     size, so pass a padded block, never a shorter string. Text is ASCII,
 *     as the readers show it. Null pointers are accepted for outputs the
 *     host does not want; for inputs they make the call fail (result 0).
 *   - Arguments that are NUL-terminated texts (port and host names, file
 *     paths) are const char*.
 *
 * Exports: 251.
 */
#ifndef TARVIK_H
#define TARVIK_H

#include <stdint.h>

/* The version of this header and of the library it was shipped with. */
#define TARVIK_VERSION_MAJOR 0
#define TARVIK_VERSION_MINOR 1
#define TARVIK_VERSION_PATCH 0
#define TARVIK_VERSION_STRING "0.1.0"

/* The serial rates OpenPort sets; any other selects 19200. */
#define TARVIK_BAUD_RATES 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000

/* Sizes of the fixed buffers that exports read or fill. */
#define TARVIK_TEMPLATE_BYTES 404         /* a template, 2040 readers (FIM01 form) */
#define TARVIK_TEMPLATE3040_BYTES 400     /* a template, 3040 readers (FIM10 form) */
#define TARVIK_IMAGE_BYTES 78000          /* a fingerprint image, 300 x 260, 8 bits */
#define TARVIK_DISPLAY_TEXT_BYTES 32      /* a display text: two lines of 16 */
#define TARVIK_USER_BLOCK_BYTES 16        /* a user's name block */
#define TARVIK_IDENTIFIER_BYTES 20        /* an identifier: 20 decimal digits */
#define TARVIK_BANNER_BYTES 64            /* a banner text */
#define TARVIK_MATCH_TEXT_BYTES 16        /* GetMatchData's remote address and request text */
#define TARVIK_FRAME_BUFFER_BYTES 160000  /* GetTransBf and GetRecvBf hold at most this */
#define TARVIK_SAMPLE_TEXT_BYTES 4096     /* a sample text at most, its zero included; cut at an entry */
#define TARVIK_MAX_SCANNERS 64            /* scanners read from the SDK's device list at most */

#if defined(_WIN32) && !defined(_WIN64)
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

/** @defgroup group1 Transport
 * @{ */

/** Selects the transport of requests and replies: 0 serial port, 1 TCP
 * client, any other value none. Returns the value given. */
TARVIK_API int32_t TARVIK_CALL CommunicationSetType(int32_t type);

/** Lists the machine's serial ports as [name][name]... The text belongs to
 * the library and stays valid until the next call. */
TARVIK_API const char* TARVIK_CALL GetListPorts(void);

/** Number of ports found by the last GetListPorts; 0 before the
 * first call. */
TARVIK_API int32_t TARVIK_CALL GetNumPorts(void);

/** Opens a serial port at 8N1 with DTR and RTS off; an unknown
 * baud rate selects 19200. 1 when open and configured, else 0. */
TARVIK_API int32_t TARVIK_CALL OpenPort(const char* port, int32_t baud);

/** Closes the serial port: 1 when an open port was closed, else 0. */
TARVIK_API int32_t TARVIK_CALL ClosePort(void);

/** Makes a TCP connection entry the one requests go to and replies come from
 * (0 to 1023): 1 when it is active now, else 0. */
TARVIK_API int32_t TARVIK_CALL SetActiveClientConnection(int32_t index);

/** Starts connecting entry index (0 to 1023) to a reader at host:port: 1
 * when the attempt started, 0 when refused. Returns at once: a dotted
 * address is connected to directly, a host name is looked up in the
 * background (the connection starts at the next look after the lookup). Poll
 * ClientConnectionStatus for the outcome; a name that cannot be
 * looked up arrives as error 11001 (GetLastErrorCode). */
TARVIK_API int32_t TARVIK_CALL SocketClientConnect(const char* host, int32_t port, int32_t index);

/** 1 when entry index is connected. A failed entry is discarded by this
 * call: read GetLastErrorCode before it. */
TARVIK_API int32_t TARVIK_CALL ClientConnectionStatus(int32_t index);

/** Last socket error of entry index: errno on Linux (ECONNREFUSED 111),
 * Winsock's on Windows (WSAECONNREFUSED 10061). A host name that cannot be
 * looked up gives 11001 on both (Winsock's WSAHOST_NOT_FOUND;
 * 11002, WSATRY_AGAIN, when the name server failed for the moment). 0 when
 * none or no entry. */
TARVIK_API int32_t TARVIK_CALL GetLastErrorCode(int32_t index);

/** Closes the connection of entry index, which keeps its host and port. 1,
 * or 0 for an index outside 0 to 1023. */
TARVIK_API int32_t TARVIK_CALL SocketClientDisconnect(int32_t index);

/** Always 0; the argument is ignored. */
TARVIK_API int32_t TARVIK_CALL BioPing(int32_t value);

/** Always an empty text owned by the library; the argument is
 * ignored. */
TARVIK_API const char* TARVIK_CALL BioPingReply(int32_t value);

/** @} */

/** @defgroup group2 Frame diagnostics
 * @{ */

/** Address of the transmit buffer: the last request frame as zero-terminated
 * text. */
TARVIK_API const char* TARVIK_CALL GetTransBf(void);

/** Address of the receive buffer: the reply being assembled or last
 * assembled. */
TARVIK_API const char* TARVIK_CALL GetRecvBf(void);

/** Checksum byte read from the last reply whose checksum was compared, 0 to
 * 255. */
TARVIK_API int32_t TARVIK_CALL GetRcvCheck(void);

/** Checksum byte of the last request frame built, 0 to 255. */
TARVIK_API int32_t TARVIK_CALL GetTransCheck(void);

/** Checksum computed over the last reply whose checksum was compared, 0 to
 * 255. */
TARVIK_API int32_t TARVIK_CALL GetCalcCheck(void);

/** @} */

/** @defgroup group3 Reply pump
 * @{ */

/** Reads once and decodes a complete reply: its command code, or -3 nothing
 * complete yet, -1 bad frame or unknown code, -2 checksum error, -4 error
 * reply (code in the status getters). */
TARVIK_API int32_t TARVIK_CALL BlockAvail(void);

/** @} */

/** @defgroup group4 Request functions: each sends one frame and returns at once
 * @{ */

/** Request 00, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 00 checksum ]. Reply: BlockAvail, then GetEvent or
 * GetEventTamsu. */
TARVIK_API int32_t TARVIK_CALL RequestEvent(int32_t address);

/** Request 00, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 00 checksum ]. Reply: BlockAvail, then
 * GetRequestMobileEvent. */
TARVIK_API int32_t TARVIK_CALL RequestMobileEvent(int32_t address);

/** Request 00, 8-character frame: 1 when the whole frame went out, else 0.
 * Sets schoolMode. Frame: [ address 00 checksum ]. Reply: BlockAvail, then
 * GetRequestMobileSchoolEvent. */
TARVIK_API int32_t TARVIK_CALL RequestMobileSchoolEvent(int32_t address);

/** Request 01, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 01 checksum ]. Reply: BlockAvail, then
 * GetDeleteLastEvent. */
TARVIK_API int32_t TARVIK_CALL DeleteLastEvent(int32_t address);

/** Request 01, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 01 checksum ]. Reply: BlockAvail, then
 * GetDeleteLastMobileEvent. */
TARVIK_API int32_t TARVIK_CALL DeleteLastMobileEvent(int32_t address);

/** Request 02, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 02 checksum ]. Reply: BlockAvail, then
 * GetDeleteAllEvents. */
TARVIK_API int32_t TARVIK_CALL DeleteAllEvents(int32_t address);

/** Request 02, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 02 checksum ]. Reply: BlockAvail, then
 * GetDeleteAllMobileEvents. */
TARVIK_API int32_t TARVIK_CALL DeleteAllMobileEvents(int32_t address);

/** Request 03, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 03 checksum ]. Reply: BlockAvail, then
 * GetRequestReaderStatus. */
TARVIK_API int32_t TARVIK_CALL RequestReaderStatus(int32_t address);

/** Request 04, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 04 checksum ]. Reply: BlockAvail, then GetLogStatus. */
TARVIK_API int32_t TARVIK_CALL RequestLogStatus(int32_t address);

/** Request 06, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 06 count checksum ]. Reply: BlockAvail, then
 * GetRequestNumerousEvents. */
TARVIK_API int32_t TARVIK_CALL RequestNumerousEvents(int32_t address, int32_t count);

/** Request 07, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 07 count checksum ]. Reply: BlockAvail, then
 * GetDeleteNumerousEvents. */
TARVIK_API int32_t TARVIK_CALL DeleteNumerousEvents(int32_t address, int32_t count);

/** Request 08, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 08 <position: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetReadEventLogMem. */
TARVIK_API int32_t TARVIK_CALL ReadEventLogMem(int32_t address, int32_t position);

/** Request 09, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 09 checksum ]. Reply: BlockAvail, then
 * GetReadBackupEventLog. */
TARVIK_API int32_t TARVIK_CALL ReadBackupEventLog(int32_t address);

/** Request 0A, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 0A checksum ]. Reply: BlockAvail, then
 * GetDeleteLastBackupEvent. */
TARVIK_API int32_t TARVIK_CALL DeleteLastBackupEvent(int32_t address);

/** Request 0B, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 0B checksum ]. Reply: BlockAvail, then
 * GetResetBackupMemPointer. */
TARVIK_API int32_t TARVIK_CALL ResetBackupMemPointer(int32_t address);

/** Request 0C, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 0C <position: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetReadBackupLogMem. */
TARVIK_API int32_t TARVIK_CALL ReadBackupLogMem(int32_t address, int32_t position);

/** Request 0D, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 0D checksum ]. Reply: BlockAvail, then
 * GetRestoreBackupPointer. */
TARVIK_API int32_t TARVIK_CALL RestoreBackupPointer(int32_t address);

/** Request 1B, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1B checksum ]. Reply: BlockAvail, then GetResetStatistic. */
TARVIK_API int32_t TARVIK_CALL ResetStatistic(int32_t address);

/** Request 20, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 20 checksum ]. Reply: BlockAvail, then GetLockReader. */
TARVIK_API int32_t TARVIK_CALL LockReader(int32_t address);

/** Request 21, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 21 checksum ]. Reply: BlockAvail, then GetUnLockReader. */
TARVIK_API int32_t TARVIK_CALL UnLockReader(int32_t address);

/** Request 22, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 22 checksum ]. Reply: BlockAvail, then GetFreeReader. */
TARVIK_API int32_t TARVIK_CALL FreeReader(int32_t address);

/** Request 23, 20-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 23 time1 time2 time3 time4 time5 time6 checksum ]. Reply:
 * BlockAvail, then GetSetDateTime. */
TARVIK_API int32_t TARVIK_CALL SetDateTime(int32_t address, int32_t time1, int32_t time2, int32_t time3, int32_t time4, int32_t time5, int32_t time6);

/** Request 24, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 24 time checksum ]. Reply: BlockAvail, then
 * GetSetRelayTime. */
TARVIK_API int32_t TARVIK_CALL SetRelayTime(int32_t address, int32_t time);

/** Request 25, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 25 mode checksum ]. Reply: BlockAvail, then
 * GetSetOperationMode. */
TARVIK_API int32_t TARVIK_CALL SetOperationMode(int32_t address, int32_t mode);

/** Request 26, 136-character frame: 1 when the whole frame went out, else 0.
 * Buffers: banner64 TARVIK_BANNER_BYTES (64). Frame: [ address 26 <64 bytes
 * of banner64> checksum ]. Reply: BlockAvail, then GetSetBanner. */
TARVIK_API int32_t TARVIK_CALL SetBanner(int32_t address, const uint8_t* banner64);

/** Request 27, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 27 onOff checksum ]. Reply: BlockAvail, then
 * GetOnOffBanner. */
TARVIK_API int32_t TARVIK_CALL OnOffBanner(int32_t address, int32_t onOff);

/** Request 28, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 28 checksum ]. Reply: BlockAvail, then
 * GetFirmwareVersion. */
TARVIK_API int32_t TARVIK_CALL RequestFirmwareVersion(int32_t address);

/** Request 29, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 29 checksum ]. Reply: BlockAvail, then
 * GetActiveFirstRelay. */
TARVIK_API int32_t TARVIK_CALL ActiveFirstRelay(int32_t address);

/** Request 2A, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 2A time checksum ]. Reply: BlockAvail, then
 * GetActiveFirstRelayWithTimer. */
TARVIK_API int32_t TARVIK_CALL ActiveFirstRelayWithTimer(int32_t address, int32_t time);

/** Request 2B, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 2B amount checksum ]. Reply: BlockAvail, then
 * GetActiveBuzzerWithAmount. */
TARVIK_API int32_t TARVIK_CALL ActiveBuzzerWithAmount(int32_t address, int32_t amount);

/** Request 2C, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 2C checksum ]. Reply: BlockAvail, then
 * GetActiveSecondRelay. */
TARVIK_API int32_t TARVIK_CALL ActiveSecondRelay(int32_t address);

/** Request 2C, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 2C value checksum ]. Reply: BlockAvail, then
 * GetActiveSecondRelayCapacitive. */
TARVIK_API int32_t TARVIK_CALL ActiveSecondRelayCapacitive(int32_t address, int32_t value);

/** Request 2D, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 2D time checksum ]. Reply: BlockAvail, then
 * GetActiveSecondRelayWithTimer. */
TARVIK_API int32_t TARVIK_CALL ActiveSecondRelayWithTimer(int32_t address, int32_t time);

/** Request F0 to address 254, 20-character frame: 1 when the whole frame
 * went out, else 0. Frame: [ FE (every reader) F0 time1 time2 time3 time4
 * time5 time6 checksum ]. No reply is expected. */
TARVIK_API int32_t TARVIK_CALL SetDateTimeBroadcast(int32_t time1, int32_t time2, int32_t time3, int32_t time4, int32_t time5, int32_t time6);

/** Request F1, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address F1 checksum ]. Reply: BlockAvail, then
 * GetEquipmentReboot. */
TARVIK_API int32_t TARVIK_CALL EquipmentReboot(int32_t address);

/** Request 10, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 10 <userCode: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetDeleteCode. */
TARVIK_API int32_t TARVIK_CALL DeleteCode(int32_t address, int32_t userCode);

/** Request 11, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 11 checksum ]. Reply: BlockAvail, then GetDelFile. */
TARVIK_API int32_t TARVIK_CALL DelFile(int32_t address);

/** Request 12, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 12 <userCode: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetRequestPattern. */
TARVIK_API int32_t TARVIK_CALL RequestPattern(int32_t address, int32_t userCode);

/** Request 12, 12-character frame: 1 when the whole frame went out, else 0.
 * Sets capacitiveMode. Frame: [ address 12 <userCode: 2 bytes, high first>
 * checksum ]. Reply: BlockAvail, then GetRequestPatternCapacitive. */
TARVIK_API int32_t TARVIK_CALL RequestPatternCapacitive(int32_t address, int32_t userCode);

/** Request 12, 12-character frame: 1 when the whole frame went out, else 0.
 * Sets pattern3040Mode. Frame: [ address 12 <userCode: 2 bytes, high first>
 * checksum ]. Reply: BlockAvail, then GetRequestPattern3040. */
TARVIK_API int32_t TARVIK_CALL RequestPattern3040(int32_t address, int32_t userCode);

/** Request 13, 1696-character frame: 1 when the whole frame went out, else
 * 0. Frame: [ address 13 <the record built from the arguments, as described>
 * checksum ]. Reply: BlockAvail, then GetRecordPattern. */
TARVIK_API int32_t TARVIK_CALL RecordPattern(int32_t address, int32_t userCode, const uint8_t* template1, const uint8_t* template2);

/** Request 13, frame: the number of characters sent. Buffers: userBlock16
 * TARVIK_USER_BLOCK_BYTES (16), block28 28 bytes. Frame: [ address 13 <the
 * record built from the arguments, as described> checksum ]. Reply:
 * BlockAvail, then GetRecordPatternCapacitive. */
TARVIK_API int32_t TARVIK_CALL RecordPatternCapacitive(int32_t address, int32_t userCode, const uint8_t* userBlock16, int32_t value1, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* block28, int32_t value2, int32_t patternLength, const uint8_t* pattern);

/** Request 14, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 14 <userCode: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetRequestSpecificData. */
TARVIK_API int32_t TARVIK_CALL RequestSpecificData(int32_t address, int32_t userCode);

/** Request 15, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 15 <userCode: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetRequestUserSuperior. */
TARVIK_API int32_t TARVIK_CALL RequestUserSuperior(int32_t address, int32_t userCode);

/** Request 16, 120-character frame: the number of characters sent. Sets
 * capacitiveMode. Buffers: userBlock16 TARVIK_USER_BLOCK_BYTES (16), block28
 * 28 bytes. Frame: [ address 16 <userCode: 2 bytes, high first> <2 zero
 * bytes> <16 bytes of userBlock16> <value1: 2 bytes, high first> attribute1
 * attribute2 attribute3 attribute4 <28 bytes of block28> <value2: 2 bytes,
 * high first> checksum ]. Reply: BlockAvail, then GetChangeSpecificData. */
TARVIK_API int32_t TARVIK_CALL ChangeSpecificData(int32_t address, int32_t userCode, const uint8_t* userBlock16, int32_t value1, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* block28, int32_t value2);

/** Request 17, 16-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 17 <userCode: 2 bytes, high first> <status: 2 bytes, high
 * first> checksum ]. Reply: BlockAvail, then GetChangeUserStatus. */
TARVIK_API int32_t TARVIK_CALL ChangeUserStatus(int32_t address, int32_t userCode, int32_t status);

/** Request 18, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 18 selector checksum ]. Reply: BlockAvail, then
 * GetTemplateCapture. */
TARVIK_API int32_t TARVIK_CALL TemplateCapture(int32_t address, int32_t selector);

/** Request 85, frame: 1 when the whole frame went out, else 0. Buffers:
 * identifier20 TARVIK_IDENTIFIER_BYTES (20), userBlock16
 * TARVIK_USER_BLOCK_BYTES (16). Frame: [ address 85 <the record built from
 * the arguments, as described> checksum ]. Reply: BlockAvail, then
 * GetAddUser. */
TARVIK_API int32_t TARVIK_CALL AddUser(int32_t address, int32_t recordMode, int32_t userCode, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* identifier20, const uint8_t* userBlock16, const uint8_t* template1, const uint8_t* template2);

/** Request 86, 14-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 86 selector <userCode: 2 bytes, high first> checksum ].
 * Reply: BlockAvail, then GetDeleteUser. */
TARVIK_API int32_t TARVIK_CALL DeleteUser(int32_t address, int32_t selector, int32_t userCode);

/** Request 87, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 87 <userCode: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetReadDataUser. */
TARVIK_API int32_t TARVIK_CALL ReadDataUser(int32_t address, int32_t userCode);

/** Request 88, 72-character frame: 1 when the whole frame went out, else 0.
 * Buffers: identifier20 TARVIK_IDENTIFIER_BYTES (20), userBlock16
 * TARVIK_USER_BLOCK_BYTES (16). Frame: [ address 88 <userCode: 2 bytes, high
 * first> attribute1 attribute2 attribute3 attribute4 <identifier20: 20
 * digits as 10 bytes, two digits a byte, the first in the high half> <16
 * bytes of userBlock16> checksum ]. Reply: BlockAvail, then
 * GetChangeDataUser. */
TARVIK_API int32_t TARVIK_CALL ChangeDataUser(int32_t address, int32_t userCode, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* identifier20, const uint8_t* userBlock16);

/** Request 8D, frame: 1 when the whole frame went out, else 0. Buffers:
 * identifier20 TARVIK_IDENTIFIER_BYTES (20), userBlock16
 * TARVIK_USER_BLOCK_BYTES (16). Frame: [ address 8D <the record built from
 * the arguments, as described> checksum ]. Reply: BlockAvail, then
 * GetAddUser3040. */
TARVIK_API int32_t TARVIK_CALL AddUser3040(int32_t address, int32_t recordMode, int32_t userCode, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* identifier20, const uint8_t* userBlock16, const uint8_t* template1, const uint8_t* template2);

/** Request 03, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 03 newAddress checksum ]. Reply: BlockAvail, then
 * GetSetNewMobileAddress. */
TARVIK_API int32_t TARVIK_CALL SetNewMobileAddress(int32_t address, int32_t newAddress);

/** Request 05, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 05 broadcastAddress checksum ]. Reply: BlockAvail, then
 * GetSetBroadcastAddress. */
TARVIK_API int32_t TARVIK_CALL SetBroadcastAddress(int32_t address, int32_t broadcastAddress);

/** Request 1C, 18-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1C format1 format2 format3 format4 format5 checksum ].
 * Reply: BlockAvail, then GetSetWiegandFormat. */
TARVIK_API int32_t TARVIK_CALL SetWiegandFormat(int32_t address, int32_t format1, int32_t format2, int32_t format3, int32_t format4, int32_t format5);

/** Request 1D, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1D checksum ]. Reply: BlockAvail, then
 * GetRequestReaderParameters. */
TARVIK_API int32_t TARVIK_CALL RequestReaderParameters(int32_t address);

/** Request 1E, 60-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1E config0 config1 config2 config3 config4 config5
 * config6 config7 config8 config9 config10 config11 config12 config13
 * config14 config15 config16 config17 config18 config19 config20 config21
 * config22 config23 config24 config25 checksum ]. Reply: BlockAvail, then
 * GetSetReaderConfig. */
TARVIK_API int32_t TARVIK_CALL SetReaderConfig(int32_t address, int32_t config0, int32_t config1, int32_t config2, int32_t config3, int32_t config4, int32_t config5, int32_t config6, int32_t config7, int32_t config8, int32_t config9, int32_t config10, int32_t config11, int32_t config12, int32_t config13, int32_t config14, int32_t config15, int32_t config16, int32_t config17, int32_t config18, int32_t config19, int32_t config20, int32_t config21, int32_t config22, int32_t config23, int32_t config24, int32_t config25);

/** Request 1F, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1F checksum ]. Reply: BlockAvail, then
 * GetRequestReaderConfig. */
TARVIK_API int32_t TARVIK_CALL RequestReaderConfig(int32_t address);

/** Request 24, 22-character frame: the number of characters sent. Frame: [
 * address 24 config1 config2 config3 config4 config5 config6 config7
 * checksum ]. Reply: BlockAvail, then GetSetMobileConfig. */
TARVIK_API int32_t TARVIK_CALL SetMobileConfig(int32_t address, int32_t config1, int32_t config2, int32_t config3, int32_t config4, int32_t config5, int32_t config6, int32_t config7);

/** Request 25, 8-character frame: 1 when the whole frame went out, else 0.
 * Sets mobileMode. Frame: [ address 25 checksum ]. Reply: BlockAvail, then
 * GetRequestMobileConfig. */
TARVIK_API int32_t TARVIK_CALL RequestMobileConfig(int32_t address);

/** Request 38 to address 0, 24-character frame: the number of characters
 * sent. The frame is wiped from the transmit buffer once sent. Frame: [ 00
 * 38 <value: 2 bytes, high first> pin1 pin2 pin3 pin4 pin5 pin6 checksum ].
 * Reply: BlockAvail, then GetSetSmartCardPIN. */
TARVIK_API int32_t TARVIK_CALL SetSmartCardPIN(int32_t value, int32_t pin1, int32_t pin2, int32_t pin3, int32_t pin4, int32_t pin5, int32_t pin6);

/** Request 39 to address 0, 40-character frame: the number of characters
 * sent. The frame is wiped from the transmit buffer once sent. Buffers:
 * firstKey6 6 bytes, secondKey6 6 bytes. Frame: [ 00 39 <6 bytes of
 * firstKey6> byte1 byte2 byte3 byte4 <6 bytes of secondKey6> checksum ].
 * Reply: BlockAvail, then GetSetSmartCardReaderKey. */
TARVIK_API int32_t TARVIK_CALL SetSmartCardReaderKey(const uint8_t* firstKey6, int32_t byte1, int32_t byte2, int32_t byte3, int32_t byte4, const uint8_t* secondKey6);

/** Request 54, 74-character frame: 1 when the whole frame went out, else 0.
 * Buffers: text32 TARVIK_DISPLAY_TEXT_BYTES (32). Frame: [ address 54 <32
 * bytes of text32> finalByte checksum ]. Reply: BlockAvail, then
 * GetSendMessageToDisplay. */
TARVIK_API int32_t TARVIK_CALL SendMessageToDisplay(int32_t address, const uint8_t* text32, int32_t finalByte);

/** Request 55, 72-character frame: 1 when the whole frame went out, else 0.
 * Buffers: text32 TARVIK_DISPLAY_TEXT_BYTES (32). Frame: [ address 55 <32
 * bytes of text32> checksum ]. Reply: BlockAvail, then
 * GetSendMessageRegister. */
TARVIK_API int32_t TARVIK_CALL SendMessageRegister(int32_t address, const uint8_t* text32);

/** Request 60, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 60 parameter value checksum ]. Reply: BlockAvail, then
 * GetSetReaderParameter. */
TARVIK_API int32_t TARVIK_CALL SetReaderParameter(int32_t address, int32_t parameter, int32_t value);

/** Request 61, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 61 parameter checksum ]. Reply: BlockAvail, then
 * GetRequestReaderParameter. */
TARVIK_API int32_t TARVIK_CALL RequestReaderParameter(int32_t address, int32_t parameter);

/** Request 62, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 62 checksum ]. Reply: BlockAvail, then
 * GetProgFlashMemParameters. */
TARVIK_API int32_t TARVIK_CALL ProgFlashMemParameters(int32_t address);

/** Request 80, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 80 time checksum ]. Reply: BlockAvail, then
 * GetSetToleranceTime. */
TARVIK_API int32_t TARVIK_CALL SetToleranceTime(int32_t address, int32_t time);

/** Request 81, 178-character frame: 1 when the whole frame went out, else 0.
 * Buffers: timeTable84 84 bytes. Frame: [ address 81 tableNumber <84 bytes
 * of timeTable84> checksum ]. Reply: BlockAvail, then GetSetTimeTable. */
TARVIK_API int32_t TARVIK_CALL SetTimeTable(int32_t address, int32_t tableNumber, const uint8_t* timeTable84);

/** Request 82, 808-character frame: 1 when the whole frame went out, else 0.
 * Buffers: sirenTable1100 1100 bytes. Frame: [ address 82 <the record built
 * from the arguments, as described> checksum ]. Reply: BlockAvail, then
 * GetSetSirenTable. */
TARVIK_API int32_t TARVIK_CALL SetSirenTable(int32_t address, const uint8_t* sirenTable1100);

/** Request 83, 208-character frame: 1 when the whole frame went out, else 0.
 * Buffers: holidays100 100 bytes. Frame: [ address 83 <100 bytes of
 * holidays100> checksum ]. Reply: BlockAvail, then GetSetHolidaysTable. */
TARVIK_API int32_t TARVIK_CALL SetHolidaysTable(int32_t address, const uint8_t* holidays100);

/** Request 84, 16-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 84 schedule1 schedule2 schedule3 schedule4 checksum ].
 * Reply: BlockAvail, then GetSetDaylightsSavingsSchedule. */
TARVIK_API int32_t TARVIK_CALL SetDaylightsSavingsSchedule(int32_t address, int32_t schedule1, int32_t schedule2, int32_t schedule3, int32_t schedule4);

/** Request 89, 74-character frame: 1 when the whole frame went out, else 0.
 * Buffers: text32 TARVIK_DISPLAY_TEXT_BYTES (32). Frame: [ address 89
 * messageNumber <32 bytes of text32> checksum ]. Reply: BlockAvail, then
 * GetSetMessages. */
TARVIK_API int32_t TARVIK_CALL SetMessages(int32_t address, int32_t messageNumber, const uint8_t* text32);

/** Request 8A, 10-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 8A value checksum ]. Reply: BlockAvail, then
 * GetDeleteIndexMemData. */
TARVIK_API int32_t TARVIK_CALL DeleteIndexMemData(int32_t address, int32_t value);

/** Request 8B, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 8B checksum ]. Reply: BlockAvail, then
 * GetSynchronizeIndex. */
TARVIK_API int32_t TARVIK_CALL SynchronizeIndex(int32_t address);

/** Request 19, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 19 <cardNumber: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetDeleteCard. */
TARVIK_API int32_t TARVIK_CALL DeleteCard(int32_t address, int32_t cardNumber);

/** Request 1A, 16-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1A <cardNumber: 2 bytes, high first> <1 zero bytes> kind
 * checksum ]. Reply: BlockAvail, then GetAddCard. */
TARVIK_API int32_t TARVIK_CALL AddCard(int32_t address, int32_t cardNumber, int32_t kind);

/** Request 1A, 16-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1A <cardNumber: 2 bytes, high first> <1 zero bytes> kind
 * checksum ]. Reply: BlockAvail, then GetAddContingency. */
TARVIK_API int32_t TARVIK_CALL AddContingency(int32_t address, int32_t cardNumber, int32_t kind);

/** Request 1B, 12-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 1B <cardNumber: 2 bytes, high first> checksum ]. Reply:
 * BlockAvail, then GetDeleteContingency. */
TARVIK_API int32_t TARVIK_CALL DeleteContingency(int32_t address, int32_t cardNumber);

/** Request F1 to address 254, 16-character frame: 1 when the whole frame
 * went out, else 0. Frame: [ FE (every reader) F1 <cardNumber: 2 bytes, high
 * first> <1 zero bytes> kind checksum ]. No reply is expected. */
TARVIK_API int32_t TARVIK_CALL AddContingencyBroadcast(int32_t cardNumber, int32_t kind);

/** Request F2 to address 254, 12-character frame: 1 when the whole frame
 * went out, else 0. Frame: [ FE (every reader) F2 <cardNumber: 2 bytes, high
 * first> checksum ]. No reply is expected. */
TARVIK_API int32_t TARVIK_CALL DeleteContingencyBroadcast(int32_t cardNumber);

/** Request 30 to address 0, 60-character frame: 1 when the whole frame went
 * out, else 0. Buffers: userBlock16 TARVIK_USER_BLOCK_BYTES (16). Frame: [
 * 00 30 <userCode: 2 bytes, high first> <16 bytes of userBlock16> <value1: 2
 * bytes, high first> attribute1 attribute2 attribute3 attribute4 <value2: 2
 * bytes, high first> checksum ]. Reply: BlockAvail, then
 * GetStartBioRegCadUser. */
TARVIK_API int32_t TARVIK_CALL StartBioRegCadUser(int32_t userCode, const uint8_t* userBlock16, int32_t value1, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, int32_t value2);

/** Request 31 to address 0, 8-character frame: 1 when the whole frame went
 * out, else 0. Frame: [ 00 31 checksum ]. Reply: BlockAvail, then
 * GetVerifyBioRegStatus. */
TARVIK_API int32_t TARVIK_CALL VerifyBioRegStatus(void);

/** Request 32 to address 0, frame: the number of characters sent. Buffers:
 * userBlock16 TARVIK_USER_BLOCK_BYTES (16). Frame: [ 00 32 <the record built
 * from the arguments, as described> checksum ]. Reply: BlockAvail, then
 * GetRecordSmartCard. */
TARVIK_API int32_t TARVIK_CALL RecordSmartCard(int32_t value1, int32_t value2, const uint8_t* userBlock16, int32_t value3, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, int32_t dataLength, const uint8_t* data);

/** Request 33 to address 0, 8-character frame: 1 when the whole frame went
 * out, else 0. Frame: [ 00 33 checksum ]. Reply: BlockAvail, then
 * GetVerifyRecordSmartCard. */
TARVIK_API int32_t TARVIK_CALL VerifyRecordSmartCard(void);

/** Request 34 to address 0, 8-character frame: 1 when the whole frame went
 * out, else 0. Frame: [ 00 34 checksum ]. Reply: BlockAvail, then
 * GetDeleteSmartCard. */
TARVIK_API int32_t TARVIK_CALL DeleteSmartCard(void);

/** Request 35 to address 0, 8-character frame: 1 when the whole frame went
 * out, else 0. Frame: [ 00 35 checksum ]. Reply: BlockAvail, then
 * GetVerifyDeleteSmartCard. */
TARVIK_API int32_t TARVIK_CALL VerifyDeleteSmartCard(void);

/** Request 36 to address 0, 8-character frame: 1 when the whole frame went
 * out, else 0. Frame: [ 00 36 checksum ]. Reply: BlockAvail, then
 * GetReadSmardCard. */
TARVIK_API int32_t TARVIK_CALL ReadSmardCard(void);

/** Request 37 to address 0, 8-character frame: 1 when the whole frame went
 * out, else 0. Frame: [ 00 37 checksum ]. Reply: BlockAvail, then
 * GetVerifyReadSmardCard. */
TARVIK_API int32_t TARVIK_CALL VerifyReadSmardCard(void);

/** Request 3A to address 0, 8-character frame: 1 when the whole frame went
 * out, else 0. Frame: [ 00 3A checksum ]. Reply: BlockAvail, then
 * GetReadSmartCardNumber. */
TARVIK_API int32_t TARVIK_CALL ReadSmartCardNumber(void);

/** Request 13, 1662-character frame: the number of characters sent. Buffers:
 * block6 6 bytes. Frame: [ address 13 <the record built from the arguments,
 * as described> checksum ]. Reply: BlockAvail, then GetRecordMobileUser. */
TARVIK_API int32_t TARVIK_CALL RecordMobileUser(int32_t address, int32_t userCode, int32_t secondByte, const uint8_t* block6, const uint8_t* template1, const uint8_t* template2);

/** Request 10, 26-character frame: the number of characters sent. Buffers:
 * block6 6 bytes. Frame: [ address 10 <the record built from the arguments,
 * as described> checksum ]. Reply: BlockAvail, then GetDeleteMobileUser. */
TARVIK_API int32_t TARVIK_CALL DeleteMobileUser(int32_t address, int32_t userCode, int32_t secondByte, const uint8_t* block6);

/** Request 11, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 11 checksum ]. Reply: BlockAvail, then
 * GetDeleteAllMobileUsers. */
TARVIK_API int32_t TARVIK_CALL DeleteAllMobileUsers(int32_t address);

/** Request 04, 8-character frame: 1 when the whole frame went out, else 0.
 * Sets mobileMode. Frame: [ address 04 checksum ]. Reply: BlockAvail, then
 * GetRequestMobileImage. */
TARVIK_API int32_t TARVIK_CALL RequestMobileImage(int32_t address);

/** Request 05, 8-character frame: 1 when the whole frame went out, else 0.
 * Frame: [ address 05 checksum ]. Reply: BlockAvail, then
 * GetDeleteMobileImage. */
TARVIK_API int32_t TARVIK_CALL DeleteMobileImage(int32_t address);

/** Request 06, 8-character frame: 1 when the whole frame went out, else 0.
 * Sets mobileMode. Frame: [ address 06 checksum ]. Reply: BlockAvail, then
 * GetDeleteAllMobileImages. */
TARVIK_API int32_t TARVIK_CALL DeleteAllMobileImages(int32_t address);

/** @} */

/** @defgroup group5 Reply getters: 1 when a decoded reply was copied out (each reply goes out once), else 0 with the outputs untouched
 * @{ */

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteLastEvent(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteLastMobileEvent(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteAllEvents(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteAllMobileEvents(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetNewMobileAddress(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetBroadcastAddress(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteMobileImage(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteAllMobileImages(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteNumerousEvents(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteLastBackupEvent(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetResetBackupMemPointer(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetRestoreBackupPointer(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteCode(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteMobileUser(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDelFile(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteAllMobileUsers(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetRecordPattern(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetRecordMobileUser(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetRecordPatternCapacitive(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetChangeSpecificData(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetChangeUserStatus(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteCard(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetAddCard(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetAddContingency(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteContingency(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetResetStatistic(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetWiegandFormat(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetReaderConfig(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetLockReader(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetUnLockReader(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetFreeReader(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetDateTime(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetRelayTime(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetMobileConfig(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetOperationMode(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetBanner(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetOnOffBanner(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetActiveFirstRelay(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetActiveFirstRelayWithTimer(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetActiveBuzzerWithAmount(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetActiveSecondRelay(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetActiveSecondRelayCapacitive(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetActiveSecondRelayWithTimer(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetStartBioRegCadUser(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetVerifyBioRegStatus(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetRecordSmartCard(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetVerifyRecordSmartCard(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteSmartCard(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetVerifyDeleteSmartCard(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetReadSmardCard(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetSmartCardPIN(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetSmartCardReaderKey(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSendMessageToDisplay(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSendMessageRegister(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetReaderParameter(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetProgFlashMemParameters(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetToleranceTime(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetTimeTable(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetSirenTable(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetHolidaysTable(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetDaylightsSavingsSchedule(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetAddUser(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteUser(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetChangeDataUser(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSetMessages(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetDeleteIndexMemData(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetSynchronizeIndex(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetAddUser3040(uint8_t* address, uint8_t* status);

/** Status-only reply: reader address and status byte (statusReady, shared by
 * all 69 status getters). */
TARVIK_API int32_t TARVIK_CALL GetEquipmentReboot(uint8_t* address, uint8_t* status);

/** Hands out the last event (eventReady): address, type, user code, four
 * info bytes, extra byte. Type 0 writes zeros, type 6 a zero user code. */
TARVIK_API int32_t TARVIK_CALL GetEvent(uint8_t* address, uint8_t* eventType, uint32_t* userCode, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* extraByte);

/** The event getter under another name. */
TARVIK_API int32_t TARVIK_CALL GetReadEventLogMem(uint8_t* address, uint8_t* eventType, uint32_t* userCode, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* extraByte);

/** The event getter under another name. */
TARVIK_API int32_t TARVIK_CALL GetReadBackupEventLog(uint8_t* address, uint8_t* eventType, uint32_t* userCode, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* extraByte);

/** The event getter under another name. */
TARVIK_API int32_t TARVIK_CALL GetReadBackupLogMem(uint8_t* address, uint8_t* eventType, uint32_t* userCode, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* extraByte);

/** The last event with its fifth info byte and 32-bit number
 * (eventTamsuReady). */
TARVIK_API int32_t TARVIK_CALL GetEventTamsu(uint8_t* address, uint8_t* eventType, uint32_t* userCode, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* info5, uint32_t* number32);

/** The last event in the mobile layout (mobileEventReady). */
TARVIK_API int32_t TARVIK_CALL GetRequestMobileEvent(uint8_t* address, uint8_t* eventType, uint8_t* info1, uint8_t* info2, uint8_t* info5, uint8_t* info6, uint8_t* info3, uint8_t* info4, uint32_t* userCode, uint32_t* userCode2, uint8_t* mobile1, uint8_t* mobile2, uint8_t* mobile3, uint8_t* mobile4, uint8_t* mobile5);

/** The last event in the school layout (mobileEventReady). */
TARVIK_API int32_t TARVIK_CALL GetRequestMobileSchoolEvent(uint8_t* address, uint8_t* eventType, uint32_t* value1, uint32_t* value2, uint32_t* value3, uint32_t* value4, uint32_t* value5, uint8_t* info1, uint8_t* info2, uint8_t* info5, uint8_t* info3, uint8_t* info4);

/** Reader status: address, status and blockLength bytes (at most 2048) of
 * status data. 1 only when there are status bytes. */
TARVIK_API int32_t TARVIK_CALL GetRequestReaderStatus(uint8_t* address, uint8_t* status, uint8_t* block);

/** The two 16-bit values of the log status. */
TARVIK_API int32_t TARVIK_CALL GetLogStatus(uint8_t* address, uint32_t* valueA, uint32_t* valueB);

/** Numerous events: the count byte and the event bytes (at most 2048).
 * Returns the number of 8-byte events. */
TARVIK_API int32_t TARVIK_CALL GetRequestNumerousEvents(uint8_t* address, uint8_t* block);

/** Firmware version, two bytes. */
TARVIK_API int32_t TARVIK_CALL GetFirmwareVersion(uint8_t* address, uint8_t* status, uint8_t* versionHigh, uint8_t* versionLow);

/** The seven 16-bit reader parameters. */
TARVIK_API int32_t TARVIK_CALL GetRequestReaderParameters(uint8_t* address, uint32_t* parameter1, uint32_t* parameter2, uint32_t* parameter3, uint32_t* parameter4, uint32_t* parameter5, uint32_t* parameter6, uint32_t* parameter7);

/** One reader parameter; the value is 0 when the status is not 0. */
TARVIK_API int32_t TARVIK_CALL GetRequestReaderParameter(uint8_t* address, uint8_t* status, uint32_t* value);

/** Reader configuration bytes 1 to 25. */
TARVIK_API int32_t TARVIK_CALL GetRequestReaderConfig(uint8_t* address, uint8_t* config1, uint8_t* config2, uint8_t* config3, uint8_t* config4, uint8_t* config5, uint8_t* config6, uint8_t* config7, uint8_t* config8, uint8_t* config9, uint8_t* config10, uint8_t* config11, uint8_t* config12, uint8_t* config13, uint8_t* config14, uint8_t* config15, uint8_t* config16, uint8_t* config17, uint8_t* config18, uint8_t* config19, uint8_t* config20, uint8_t* config21, uint8_t* config22, uint8_t* config23, uint8_t* config24, uint8_t* config25);

/** Mobile reader configuration: six option bytes and configuration byte 2. */
TARVIK_API int32_t TARVIK_CALL GetRequestMobileConfig(uint8_t* address, uint8_t* option1, uint8_t* option2, uint8_t* option3, uint8_t* option4, uint8_t* option5, uint8_t* option6, uint8_t* config2);

/** Mobile image: status, image number, two bytes and 78000 image bytes.
 * Buffers: image78000 TARVIK_IMAGE_BYTES (78000). */
TARVIK_API int32_t TARVIK_CALL GetRequestMobileImage(uint8_t* address, uint8_t* status, uint32_t* number, uint8_t* byteA, uint8_t* byteB, uint8_t* image78000);

/** Raw image: status, image number and 78000 image bytes. Buffers:
 * image78000 TARVIK_IMAGE_BYTES (78000). */
TARVIK_API int32_t TARVIK_CALL GetMobileImageRaw(uint8_t* address, uint8_t* status, uint32_t* number, uint8_t* image78000);

/** Pattern record: user code, 22-byte header, two 404-byte templates, 8-byte
 * trailer. Buffers: header22 22 bytes. */
TARVIK_API int32_t TARVIK_CALL GetRequestPattern(uint8_t* address, uint8_t* status, uint8_t* extraByte, uint32_t* userCode, uint8_t* header22, uint8_t* template1, uint8_t* template2, uint8_t* trailer8);

/** Capacitive pattern record; the pattern is patternLength bytes,
 * at most 2048. Buffers: userBlock16 TARVIK_USER_BLOCK_BYTES (16), block28
 * 28 bytes. */
TARVIK_API int32_t TARVIK_CALL GetRequestPatternCapacitive(uint8_t* address, uint8_t* status, uint32_t* blockLength, uint32_t* userCode, uint8_t* userBlock16, uint32_t* value, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* block28, uint32_t* patternLength, uint8_t* pattern);

/** 3040 pattern record: user code and two 400-byte templates. */
TARVIK_API int32_t TARVIK_CALL GetRequestPattern3040(uint8_t* address, uint8_t* status, uint32_t* userCode, uint8_t* template1, uint8_t* template2);

/** Specific data of a user. Buffers: userBlock16 TARVIK_USER_BLOCK_BYTES
 * (16). */
TARVIK_API int32_t TARVIK_CALL GetRequestSpecificData(uint8_t* address, uint8_t* status, uint32_t* userCode, uint32_t* valueA, uint8_t* userBlock16, uint32_t* valueC, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4);

/** The superior user's code. */
TARVIK_API int32_t TARVIK_CALL GetRequestUserSuperior(uint8_t* address, uint8_t* status, uint32_t* userCode);

/** User data: code, four attribute bytes, 20-character field, 16-byte block.
 * Buffers: text20 20 bytes, userBlock16 TARVIK_USER_BLOCK_BYTES (16). */
TARVIK_API int32_t TARVIK_CALL GetReadDataUser(uint8_t* address, uint8_t* status, uint32_t* userCode, uint8_t* attribute1, uint8_t* attribute2, uint8_t* attribute3, uint8_t* attribute4, uint8_t* text20, uint8_t* userBlock16);

/** The FIM template of the last 0x16 reply: 404 bytes. Buffers: template404
 * TARVIK_TEMPLATE_BYTES (404). */
TARVIK_API int32_t TARVIK_CALL GetFimTemplate(uint8_t* address, uint8_t* status, uint8_t* template404);

/** A captured template: length and that many bytes (at most 65535). */
TARVIK_API int32_t TARVIK_CALL GetTemplateCapture(uint8_t* address, uint32_t* length, uint8_t* block);

/** Smart-card data. Buffers: userBlock16 TARVIK_USER_BLOCK_BYTES (16). */
TARVIK_API int32_t TARVIK_CALL GetVerifyReadSmardCard(uint8_t* address, uint8_t* status, uint32_t* userCode, uint8_t* userBlock16, uint32_t* valueC, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4, uint32_t* valueD, uint32_t* valueE, uint8_t* option1, uint8_t* option2, uint8_t* option3, uint8_t* option4, uint8_t* option5, uint8_t* option6);

/** The 32-bit smart-card number. */
TARVIK_API int32_t TARVIK_CALL GetReadSmartCardNumber(uint8_t* address, uint8_t* status, uint32_t* cardNumber);

/** @} */

/** @defgroup group6 Server mode: readers connect to the host
 * @{ */

/** Listens for readers on a TCP port: 1 when listening afterwards. 0 for a
 * port that cannot be opened or another port while listening, the server
 * left as it was. */
TARVIK_API int32_t TARVIK_CALL StartServerListen(int32_t port);

/** Stops listening, closes every reader connection and waits for their
 * threads: 1 when stopped. */
TARVIK_API int32_t TARVIK_CALL StopServerListen(void);

/** 1 when an identification request from a connected reader waits for the
 * host and has not been fetched. */
TARVIK_API int32_t TARVIK_CALL MatchReady(void);

/** Copies out the oldest waiting request: the two texts without terminating
 * zero, so pass zero-filled buffers. 1, or 0 writing nothing when none is
 * queued. Buffers: remoteAddress16 TARVIK_MATCH_TEXT_BYTES (16), template404
 * TARVIK_TEMPLATE_BYTES (404), requestText16 TARVIK_MATCH_TEXT_BYTES (16). */
TARVIK_API int32_t TARVIK_CALL GetMatchData(uint8_t* address, int32_t* userCode, int32_t* fingerId, int32_t* sampleNumber, int32_t* identificationTime, char* remoteAddress16, uint8_t* template404, char* requestText16);

/** Answers the fetched request: 32 characters for the reader's display and
 * the display command's final byte. 1; 0 without text, or when the
 * answer answers no request and is dropped (nothing queued, or the fetched
 * request was withdrawn: its reader hung up or the server stopped). Buffers:
 * text32 TARVIK_DISPLAY_TEXT_BYTES (32). */
TARVIK_API int32_t TARVIK_CALL SendMatchReply(int32_t address, const uint8_t* text32, int32_t finalByte);

/** Security level of the host-side identification, 5 at load. Returns the
 * value given. */
TARVIK_API int32_t TARVIK_CALL SetTxQuality(int32_t quality);

/** @} */

/** @defgroup group7 Host-side biometrics: the scanner, enrolment and capture (templates of 404 bytes for 2040, 400 for 3040)
 * @{ */

/** 1 when a scanner was found and opened (it is closed again), else 0. */
TARVIK_API int32_t TARVIK_CALL VerifyHamster(void);

/** Hands the SDK the path of its skin resource library: the SDK's
 * result; -1 without SDK, 0 for a null path. */
TARVIK_API int32_t TARVIK_CALL SetSkinResource(const char* path);

/** Registers a finger on the scanner under userCode (404-byte form), then
 * sends AddUser with mode 1 and the two templates: AddUser's result, 0
 * (nothing sent) when the registration failed. Buffers: identifier20
 * TARVIK_IDENTIFIER_BYTES (20), userBlock16 TARVIK_USER_BLOCK_BYTES (16),
 * sampleText at most TARVIK_SAMPLE_TEXT_BYTES, its zero included. */
TARVIK_API int32_t TARVIK_CALL HamsterAddUser(int32_t address, int32_t userCode, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* identifier20, const uint8_t* userBlock16, char* sampleText);

/** As HamsterAddUser with the 400-byte form and AddUser3040. Buffers:
 * identifier20 TARVIK_IDENTIFIER_BYTES (20), userBlock16
 * TARVIK_USER_BLOCK_BYTES (16), sampleText at most TARVIK_SAMPLE_TEXT_BYTES,
 * its zero included. */
TARVIK_API int32_t TARVIK_CALL HamsterAddUser3040(int32_t address, int32_t userCode, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* identifier20, const uint8_t* userBlock16, char* sampleText);

/** Registers a finger under userCode, then sends RecordPattern with its two
 * templates: RecordPattern's result, 0 when the registration failed.
 * Buffers: sampleText at most TARVIK_SAMPLE_TEXT_BYTES, its zero included. */
TARVIK_API int32_t TARVIK_CALL HamsterRecordPattern(int32_t address, int32_t userCode, char* sampleText);

/** Captures a finger (not registered), then sends AddUser with mode 1 and
 * the two templates: AddUser's result, 0 when the capture failed. Buffers:
 * identifier20 TARVIK_IDENTIFIER_BYTES (20), userBlock16
 * TARVIK_USER_BLOCK_BYTES (16). */
TARVIK_API int32_t TARVIK_CALL HamsterAddUser_2(int32_t address, int32_t userCode, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* identifier20, const uint8_t* userBlock16);

/** As HamsterAddUser_2 with the 400-byte form and AddUser3040. Buffers:
 * identifier20 TARVIK_IDENTIFIER_BYTES (20), userBlock16
 * TARVIK_USER_BLOCK_BYTES (16). */
TARVIK_API int32_t TARVIK_CALL HamsterAddUser3040_2(int32_t address, int32_t userCode, int32_t attribute1, int32_t attribute2, int32_t attribute3, int32_t attribute4, const uint8_t* identifier20, const uint8_t* userBlock16);

/** Captures a finger, then sends RecordPattern with its two templates:
 * RecordPattern's result, 0 when the capture failed. */
TARVIK_API int32_t TARVIK_CALL HamsterRecordPattern_2(int32_t address, int32_t userCode);

/** Captures a finger (400-byte form) into the two buffers, then sends
 * RecordMobileUser with them: its result (characters sent), 0 when the
 * capture failed. Buffers: block6 6 bytes. */
TARVIK_API int32_t TARVIK_CALL HamsterRecordMobileUser(int32_t address, int32_t userCode, int32_t secondByte, const uint8_t* block6, uint8_t* template400a, uint8_t* template400b);

/** Enrols a finger on the scanner, adds it to the identification database
 * under userCode and returns its two templates; the sample text
 * lists the samples stored (ID:[u]FPID:[f]SampleNumber:[s] each). 1, or 0.
 * Buffers: sampleText at most TARVIK_SAMPLE_TEXT_BYTES, its zero included. */
TARVIK_API int32_t TARVIK_CALL RegisterUserInHamsterFingkey(int32_t userCode, char* sampleText, uint8_t* template404a, uint8_t* template404b);

/** As RegisterUserInHamsterFingkey in the 400-byte form; a failed
 * enrolment returns the SDK's error code (never 1). Buffers: sampleText at
 * most TARVIK_SAMPLE_TEXT_BYTES, its zero included. */
TARVIK_API int32_t TARVIK_CALL RegisterUserInHamsterFingkey3040(int32_t userCode, char* sampleText, uint8_t* template400a, uint8_t* template400b);

/** Enrols a finger and returns its two 404-byte templates without adding
 * them anywhere: 1, or 0. */
TARVIK_API int32_t TARVIK_CALL GetTemplate2040ByHamster(uint8_t* template404a, uint8_t* template404b);

/** Enrols and returns two templates with their finger IDs and qualities
 * (0-5): one finger's two samples, or each of two fingers' better one. 1, or
 * 0. */
TARVIK_API int32_t TARVIK_CALL GetTemplate2040ByHamster_2(uint8_t* template404a, uint8_t* fingerId1, uint8_t* quality1, uint8_t* template404b, uint8_t* fingerId2, uint8_t* quality2);

/** As GetTemplate2040ByHamster in the 400-byte form; a failed
 * enrolment returns the SDK's error code (never 1). */
TARVIK_API int32_t TARVIK_CALL GetTemplate3040ByHamster(uint8_t* template400a, uint8_t* template400b);

/** As GetTemplate2040ByHamster_2 in the 400-byte form; a failed
 * enrolment returns the SDK's error code (never 1). */
TARVIK_API int32_t TARVIK_CALL GetTemplate3040ByHamster_2(uint8_t* template400a, uint8_t* fingerId1, uint8_t* quality1, uint8_t* template400b, uint8_t* fingerId2, uint8_t* quality2);

/** @} */

/** @defgroup group8 Host-side biometrics: the identification database and template files
 * @{ */

/** Saves the identification database to a file: 1, or 0 (empty path, no SDK,
 * failure). */
TARVIK_API int32_t TARVIK_CALL SaveHamsterFingKeyDataBase(const char* path);

/** Loads the identification database from a file (it replaces the one in
 * use): 1, or 0. */
TARVIK_API int32_t TARVIK_CALL LoadHamsterFingKeyDataBase(const char* path);

/** Empties the identification database: 1, or 0. */
TARVIK_API int32_t TARVIK_CALL ClearLoadedFingKeyDataBase(void);

/** Removes every sample of a user: 1, or 0. */
TARVIK_API int32_t TARVIK_CALL RemoveUserFromIndexSearchDB(int32_t userCode);

/** Removes one sample (finger ID and sample number are bytes): 1, or 0. */
TARVIK_API int32_t TARVIK_CALL RemoveDataFromIndexSearchDB(int32_t userCode, int32_t fingerId, int32_t sampleNumber);

/** The number of samples stored: 1 and the count, or 0. */
TARVIK_API int32_t TARVIK_CALL GetDataCountFromIndexSearchDB(uint32_t* count);

/** Decodes a hexadecimal template text (808 digits) into
 * user_CODE_FINGER.min beside it: 1 written, 0 when the text cannot be read,
 * is shorter, or the file cannot be written. */
TARVIK_API int32_t TARVIK_CALL ConvertHexFileToMinFile(const char* path, int32_t userCode, int32_t fingerId);

/** Adds the template of a user_CODE_FINGER.min file (404 bytes) under its
 * user and finger: 1 and the sample text ( ID:[u] FPID:[f] Sample Number:[s]
 * each), or 0. Buffers: sampleText at most TARVIK_SAMPLE_TEXT_BYTES, its
 * zero included. */
TARVIK_API int32_t TARVIK_CALL ImportMinFilesToIndexSearchDB(const char* path, char* sampleText);

/** Adds a 404-byte template under userCode, finger 0: 1 and the sample text,
 * or 0. Buffers: template404 TARVIK_TEMPLATE_BYTES (404), sampleText at most
 * TARVIK_SAMPLE_TEXT_BYTES, its zero included. */
TARVIK_API int32_t TARVIK_CALL ExportTemplateToIndexSearchDB(const uint8_t* template404, int32_t userCode, char* sampleText);

/** Adds two 404-byte templates as samples 0 and 1 of finger 0 under
 * userCode: 1 and the sample text, or 0. Buffers: sampleText at most
 * TARVIK_SAMPLE_TEXT_BYTES, its zero included. */
TARVIK_API int32_t TARVIK_CALL Export2TemplateToIndexSearchDB(const uint8_t* template404a, const uint8_t* template404b, int32_t userCode, char* sampleText);

/** Writes the .FID listing of a template list beside it (one user TAB finger
 * TAB sample CR LF line a record): 1, or 0 when the list cannot be read, is
 * shorter than it says, or the file cannot be written. */
TARVIK_API int32_t TARVIK_CALL CreateFIDFile(const char* path);

/** Adds the 400-byte template of a hexadecimal text (800 digits) under
 * userCode and fingerId: 1, or 0. */
TARVIK_API int32_t TARVIK_CALL InsertQuorlaHexToISDB(int32_t userCode, int32_t fingerId, const char* path);

/** @} */

/** @defgroup group9 Host-side biometrics: template conversions
 * @{ */

/** Converts a 404-byte template to the 400-byte form: 1, or 0 with the
 * output untouched. Buffers: template404 TARVIK_TEMPLATE_BYTES (404),
 * template400 TARVIK_TEMPLATE3040_BYTES (400). */
TARVIK_API int32_t TARVIK_CALL Fim01_To_Fim10(const uint8_t* template404, uint8_t* template400);

/** Converts a 400-byte template to the 404-byte form: 1, or 0 with the
 * output untouched. Buffers: template400 TARVIK_TEMPLATE3040_BYTES (400),
 * template404 TARVIK_TEMPLATE_BYTES (404). */
TARVIK_API int32_t TARVIK_CALL Fim10_To_Fim01(const uint8_t* template400, uint8_t* template404);

/** 1 when the finger placed on the scanner matches the 404-byte template,
 * else 0. Buffers: template404 TARVIK_TEMPLATE_BYTES (404). */
TARVIK_API int32_t TARVIK_CALL Identify_1To1(const uint8_t* template404);

/** Converts a raw 8-bit image file of width x height to a 400-byte template:
 * 1; 0 when the file cannot be read or is shorter, the size is not
 * positive, or the SDK refuses; -1 out of memory. Buffers:
 * template400 TARVIK_TEMPLATE3040_BYTES (400). */
TARVIK_API int32_t TARVIK_CALL ConvertRawToFIM10(const char* path, int32_t width, int32_t height, uint8_t* template400);

/** As ConvertRawToFIM10, to a 404-byte template. Buffers: template404
 * TARVIK_TEMPLATE_BYTES (404). */
TARVIK_API int32_t TARVIK_CALL ConvertRawToFIM01(const char* path, int32_t width, int32_t height, uint8_t* template404);

/** Always 0: nothing is converted. */
TARVIK_API int32_t TARVIK_CALL ConvertRawToWSQ(const char* path, int32_t width, int32_t height, uint8_t* out);

/** Converts a raw 8-bit image of width x height bytes to a 400-byte
 * template: 1, or 0. Buffers: template400 TARVIK_TEMPLATE3040_BYTES (400). */
TARVIK_API int32_t TARVIK_CALL ConvertRawBufferToFIM10(const uint8_t* image, int32_t width, int32_t height, uint8_t* template400);

/** Converts two raw image files to 400-byte templates and sends
 * RecordMobileUser with them: the characters sent; 0, sending
 * nothing, when either image cannot be converted. Buffers: block6 6 bytes. */
TARVIK_API int32_t TARVIK_CALL RecordMobileUserFrom2RawImage(int32_t address, int32_t userCode, int32_t secondByte, const uint8_t* block6, const char* path1, int32_t width1, int32_t height1, const char* path2, int32_t width2, int32_t height2);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* TARVIK_H */
