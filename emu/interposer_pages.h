// Disk pages beyond the built-in ones and the SIMs' SSH configuration buffer.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace kiv::emu {

// SAS disks answer LOG SENSE pages 0x00 and 0x18 (the SAS protocol-specific
// port page). A SATA disk behind an LSI SS2530 interposer adds the card's
// pages: LOG SENSE 0x30 (SATA link errors) and 0x35 (versions), MODE
// SENSE/SELECT(6) page 0x32 (firmware parameter control with the reset
// flag), MODE SENSE/SELECT(10) page 0x39 subpages 0 and 1 (PHY control),
// and WRITE BUFFER mode 7 downloads of its firmware (buffer 1, in pieces)
// and bootloader (buffer 0xEF, whole); other buffers stay the disk's own.
// The card keeps what it was sent under "interposer" in the disk's target
// state.
void registerInterposerPages();

// What keeps a saved card ("interposer" of a disk's target state) from being
// used, naming the entry; "" when nothing does. MODE SELECT changes bytes of
// its pages, never their length, and the card keeps seven link counters: a
// page or a list of counters of another length is damage.
std::string savedCardProblem(const nlohmann::json& card);

// SIMs take WRITE BUFFER mode 2, buffer 0xE3: an SSH configuration (checked
// header, page length and checksum), kept under "sshConfig" in the SIM's
// target state, or four 0xFF bytes that clear it; other buffers go where
// they went before.
void registerSshConfigBuffer();

}  // namespace kiv::emu
