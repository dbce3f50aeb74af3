// What the SIMs and disks do for maintenance: the SIM's vendor extended
// control page (0x1B) (its firmware is sim_firmware.h's); for disks
// WRITE BUFFER modes 5 and 7, READ DEFECT DATA (10) and (12), and SMART READ
// LOG through ATA PASS-THROUGH (12) for SATA disks. The extended control page
// changes the enclosure facts that enclosure_state.h keeps, the clock and the
// elements' enable state; the String Out and nickname pages that change the
// same facts are the status pages' (ses_pages.h). What this module keeps:
//   disk: "firmware" {received, images, lastMode}, and after an image its
//   "revision" (when the image names one) and "naa" (the rig's naaAfterUpdate, its port name from then on)
#pragma once

namespace kiv::emu {

// Registers the pages and commands; registerModelPages calls it once.
void registerMaintenance();

}  // namespace kiv::emu
