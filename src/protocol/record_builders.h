// The request records with layout work of their own: user records with
// their pattern records, pattern records, the capacitive record, the siren
// table packing, the smart-card record and the mobile-reader records. The
// scanner-enrolment exports send these same frames once they have their
// templates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/command_catalogue.h"
#include "protocol/record_sizes.h"

namespace tarvik {

class cBioProtocol;

constexpr size_t kIdentifierChars = 20;
constexpr size_t kIdentifierBytes = 10;

// 20 identifier characters to 10 bytes, pairs high nibble first: "A"-"F"
// stand for 10-15, any other character for its low four bits.
void ConvertIdentifier(const char* text20, uint8_t* out10);

// Five ASCII decimal digits of a user code, leading zeros; the first digit
// carries what is above 99999, as the readers expect the text form to.
void UserCodeDigits(uint32_t userCode, uint8_t* out5);

// Each returns what went out; sent is 0, nothing sent, when a block the
// record needs is missing.
FrameSent SendAddUser(cBioProtocol& p, uint8_t address, uint8_t recordMode, uint32_t userCode,
                      const uint8_t attributes[4], const uint8_t* identifier20, const uint8_t* userBlock16,
                      const uint8_t* template1, const uint8_t* template2);
FrameSent SendAddUser3040(cBioProtocol& p, uint8_t address, uint8_t recordMode, uint32_t userCode,
                          const uint8_t attributes[4], const uint8_t* identifier20, const uint8_t* userBlock16,
                          const uint8_t* template1, const uint8_t* template2);
FrameSent SendRecordPattern(cBioProtocol& p, uint8_t address, uint32_t userCode, const uint8_t* template1,
                            const uint8_t* template2);
FrameSent SendRecordPatternCapacitive(cBioProtocol& p, uint8_t address, uint32_t userCode,
                                      const uint8_t* userBlock16, uint32_t value1, const uint8_t attributes[4],
                                      const uint8_t* block28, uint32_t value2, uint32_t patternLength,
                                      const uint8_t* pattern);
FrameSent SendSirenTable(cBioProtocol& p, uint8_t address, const uint8_t* table1100);
FrameSent SendRecordSmartCard(cBioProtocol& p, uint32_t value1, uint32_t value2, const uint8_t* userBlock16,
                              uint32_t value3, const uint8_t attributes[4], uint32_t dataLength,
                              const uint8_t* data);
FrameSent SendRecordMobileUser(cBioProtocol& p, uint8_t address, uint32_t userCode, uint8_t secondByte,
                               const uint8_t* block6, const uint8_t* template1, const uint8_t* template2);
FrameSent SendDeleteMobileUser(cBioProtocol& p, uint8_t address, uint32_t userCode, uint8_t secondByte,
                               const uint8_t* block6);

// The same records, as the command table calls them: args are the export's
// arguments after the reader address.
FrameSent BuildAddUser(cBioProtocol& p, uint8_t address, const Slots& args);
FrameSent BuildAddUser3040(cBioProtocol& p, uint8_t address, const Slots& args);
FrameSent BuildRecordPattern(cBioProtocol& p, uint8_t address, const Slots& args);
FrameSent BuildRecordPatternCapacitive(cBioProtocol& p, uint8_t address, const Slots& args);
FrameSent BuildSirenTable(cBioProtocol& p, uint8_t address, const Slots& args);
FrameSent BuildRecordSmartCard(cBioProtocol& p, uint8_t address, const Slots& args);
FrameSent BuildRecordMobileUser(cBioProtocol& p, uint8_t address, const Slots& args);
FrameSent BuildDeleteMobileUser(cBioProtocol& p, uint8_t address, const Slots& args);

}  // namespace tarvik
