// What the SIMs and disks do for maintenance: the SIM pages String Out
// (0x04), Download Microcode (0x0E), Subenclosure Nickname (0x0F) and the
// vendor extended control page (0x1B); for disks WRITE BUFFER modes 5 and 7,
// READ DEFECT DATA (10) and (12), and SMART READ LOG through ATA
// PASS-THROUGH (12) for SATA disks. Everything they change lives in the
// rig's state:
//   enclosure: "nickname", the clock, "fru"/<element>/{serialNo, partNo,
//     revision, disabled}, "fruFields"/<field id>, "simSasAddress"/<sim>,
//     "phyCountersClearedAtMs", "logClearedAtMs"
//   SIM: "microcode" {mode, bufferId, total, received, status, scripted}
//   disk: "firmware" {received, images, lastMode}
#pragma once

namespace kiv::emu {

// Registers the pages and commands; registerModelPages calls it once.
void registerMaintenance();

}  // namespace kiv::emu
