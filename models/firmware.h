// Firmware download and read-back of a module: SIM images through the
// Download Microcode Control page of the SIM itself, disk images through the
// disk's own handle (piece by piece for a SAS disk, staged whole for a disk
// behind an interposer and for a plain SATA disk), the final status of each
// kind, and the SIM image read back with READ BUFFER.
#pragma once
#include "model_traits.h"
#include "core/discovery/registry.h"

namespace models {

// Results of the slots besides the transport's own.
constexpr int IMAGE_TAKEN = 0;
constexpr int IMAGE_NOT_SERVED = 1;  // a FRU type without firmware, or a failed final check
constexpr int IMAGE_WAIT = 3;        // still busy: ask the final status again later
constexpr int IMAGE_SIM_REFUSED = 5;

// The image size field of a read-back header of `received` bytes, or -1 when
// the header did not arrive whole.
s64 imageSizeOfHeader(const FirmwareTraits& fw, const u8* header, u32 received);

int sendImage(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
              const u8* buf, int len, int offset, int total);
int sendFinalImage(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);
// Bytes read, 0 on failure, for a type other than a SIM, or for a piece the
// READ BUFFER fields cannot carry.
int rcvImage(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index, u8* buf,
             int size, int offset);
// The image size the SIM's header names; 0 for a type other than a SIM, -1
// when the header cannot be read or names a size that READ BUFFER cannot
// reach (above kMaxImageTransfer).
int rcvImageSize(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);

}  // namespace models
