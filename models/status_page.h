// Decoding of the enclosure status page (0x02) into a status block, by the
// fixed element positions of the model's layout.
#pragma once
#include "kiv_types.h"
#include "model_traits.h"
#include "status_block.h"

namespace models {

// The page bytes a decoder may read: `page` holds `size` bytes, of which only
// those inside both the bytes received and the page's own length (bytes 2..3
// plus the 4-byte header) are the SIM's answer. The rest is cleared.
// Returns the number of valid bytes.
u32 clearBeyondPage(u8* page, u32 size, u32 received);

// The SIM that answered: 0 when the first enclosure services controller
// element reports REPORT, else 1.
int answeringSim(const ModuleTraits& m, const u8* page);

// Fills the block's status fields from a cleared page buffer of at least the
// model's page length and returns the JBOD status value.
int decodeStatusPage(const ModuleTraits& m, const u8* page, SesStatusBlock* block);

// The device slot status from one descriptor (the model picks the fault bit).
int deviceSlotStatus(const u8* element, bool faultIsDeviceOff);

// The page element by element at level 3, run by run of the layout.
void dumpStatusPage(const ModuleTraits& m, const u8* page, int received);

}  // namespace models
