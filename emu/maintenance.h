// What the SIMs and disks do for maintenance: the SIM pages Download
// Microcode (0x0E) and the vendor extended control page (0x1B); for disks
// WRITE BUFFER modes 5 and 7, READ DEFECT DATA (10) and (12), and SMART READ
// LOG through ATA PASS-THROUGH (12) for SATA disks. The extended control page
// changes the enclosure facts that enclosure_state.h keeps, the clock and the
// elements' enable state; the String Out and nickname pages that change the
// same facts are the status pages' (ses_pages.h). What this module keeps:
//   SIM: "microcode" {mode, bufferId, total, received, status, scripted}
//   disk: "firmware" {received, images, lastMode}
#pragma once

namespace kiv::emu {

// Registers the pages and commands; registerModelPages calls it once.
void registerMaintenance();

}  // namespace kiv::emu
