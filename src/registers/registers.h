#pragma once

#include <cstdint>

#include "registers/core.h"

// Identification and the register operations. Each runs one exchange (two for a
// register pair) while the modem is in command mode, logs a progress line first,
// and returns a success flag: a read 1 when its reply line came in time, a write 1
// only when the reply was exactly "OK". The field is chosen by core.ModemFamily.

namespace vextan {

// Identification
std::uint8_t IdentifyModem(Core& core);

// Identity and status
std::uint8_t ReadFirmwareVersion(Core& core);
std::uint8_t ReadSerialNumber(Core& core);
std::uint8_t ReadTemperature(Core& core);
std::uint8_t ReadDutyCycle(Core& core);

// Radio channel and power
std::uint8_t ReadChannel(Core& core);
std::uint8_t WriteChannel(Core& core);
std::uint8_t ReadHoppingChannel(Core& core);
std::uint8_t WriteHoppingChannel(Core& core);
std::uint8_t ReadPowerLevel(Core& core);
std::uint8_t WritePowerLevel(Core& core);

// Serial interface
std::uint8_t ReadDataRate(Core& core);
std::uint8_t WriteDataRate(Core& core);
std::uint8_t ReadParity(Core& core);
std::uint8_t WriteParity(Core& core);
std::uint8_t ReadFlowControlD6D7(Core& core);
std::uint8_t WriteFlowControlD6D7(Core& core);
std::uint8_t ReadFlowControlCsRt(Core& core);
std::uint8_t WriteFlowControlCsRt(Core& core);

// Addressing and security
std::uint8_t ReadNetworkId(Core& core);
std::uint8_t WriteNetworkId(Core& core);
std::uint8_t ReadDestinationHigh(Core& core);
std::uint8_t WriteDestinationHigh(Core& core);
std::uint8_t ReadDestinationLow(Core& core);
std::uint8_t WriteDestinationLow(Core& core);
std::uint8_t ReadSourceAddress(Core& core);
std::uint8_t WriteSourceAddress(Core& core);
std::uint8_t ReadDestinationAddress(Core& core);
std::uint8_t WriteDestinationAddress(Core& core);
std::uint8_t ReadEncryption(Core& core);
std::uint8_t WriteEncryption(Core& core);
std::uint8_t WriteEncryptionKey(Core& core);
std::uint8_t WriteRssiTimer(Core& core);

}  // namespace vextan
