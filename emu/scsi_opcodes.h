// The SCSI operation codes the emulated targets answer, one home for each.
#pragma once
#include "kiv_types.h"

namespace kiv::emu {

// Each value is what a command's CDB carries in byte 0, and handlers registered by opcode use
// these names.
constexpr u8 OP_TEST_UNIT_READY = 0x00;
constexpr u8 OP_REQUEST_SENSE = 0x03;
constexpr u8 OP_INQUIRY = 0x12;
constexpr u8 OP_MODE_SELECT6 = 0x15;
constexpr u8 OP_MODE_SENSE6 = 0x1A;
constexpr u8 OP_RECEIVE_DIAGNOSTIC = 0x1C;
constexpr u8 OP_SEND_DIAGNOSTIC = 0x1D;
constexpr u8 OP_READ_CAPACITY10 = 0x25;
constexpr u8 OP_READ_DEFECT_DATA10 = 0x37;
constexpr u8 OP_WRITE_BUFFER = 0x3B;
constexpr u8 OP_READ_BUFFER = 0x3C;
constexpr u8 OP_LOG_SENSE = 0x4D;
constexpr u8 OP_MODE_SELECT10 = 0x55;
constexpr u8 OP_MODE_SENSE10 = 0x5A;
constexpr u8 OP_ATA_PASS_THROUGH16 = 0x85;
// One opcode serves several commands, told apart by the service action in the low five bits of CDB
// byte 1. READ CAPACITY(16) is one of them.
constexpr u8 OP_SERVICE_ACTION_IN16 = 0x9E;
constexpr u8 OP_ATA_PASS_THROUGH12 = 0xA1;
constexpr u8 OP_READ_DEFECT_DATA12 = 0xB7;

}  // namespace kiv::emu
