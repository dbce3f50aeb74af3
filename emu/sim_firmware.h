// A SIM's firmware: the Download Microcode Control/Status page (0x0E), the
// image it holds (READ BUFFER mode 2 on the model's read-back buffer), and
// what a completed download does on virtual time: the SIM is busy, then
// done or failed; done, it restarts (gone for a while) and comes back with
// the image's revision, its peer too when the image was for both boards.
//
// What this module keeps:
//   SIM target: "microcode" {mode, bufferId, total, received (once the
//     image is whole), status, scripted, completeAtMs, outcome}
//   enclosure: "simFirmware" [ per SIM, a list of {revision, image, size,
//     fromMs, restartFromMs, restartUntilMs}, the latest last ]; "imageCount"
//     ("image" names the file beside the state, "<sim>.image<n>")
//   SIM target: "downloads", the downloads it began; "microcode" names the
//     one arriving ("download")
// Image bytes live in files beside the rig's state file:
// "<state>.<sim>.staging<d>" while download d arrives (its length is the
// bytes received so far), then "<state>.<sim>.image<n>", n counting the
// enclosure's images; <sim> is the SIM's id with every byte but letters,
// digits, '.', '_' and '-' as %XX. The state store removes each once the
// saved state no longer names it (simSideFiles).
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "rig.h"
#include "state_store.h"
#include "target.h"

namespace kiv::emu {

// A firmware image names its revision in 4 printable characters at bytes 32..35.
constexpr u32 kImageRevisionAt = 32;
// A SIM keeps its last 4 images.
constexpr u64 kSimHistory = 4;

// An image of an enclosure's SIMs: the SIM that took it (for an image for
// both boards, the one it was sent to) and its number among the
// enclosure's images.
struct SimImage {
  size_t sim = 0;
  u64 number = 0;
};

// The image a history entry names: "<sim>.image<n>", its file's name beside
// the state, wherever the state lies and however its path is spelled; or a
// path that ends in ".<sim>.image<n>", as the earlier versions named it (n
// from 1, written without a leading zero). None when it names no image of
// the enclosure's SIMs, also when a longer SIM file name of the rig fits it
// ("x.plv0.sim0.image1" is x.plv0's image, never plv0's).
std::optional<SimImage> simImageNamed(const std::string& name, const Rig& rig, const EnclosureSpec& e);
// The name of that image's file beside the state, as a history names it.
std::string simImageName(const EnclosureSpec& e, const SimImage& image);
// The name beside the state of the file a history entry's name leads to
// (today's, for a name an earlier version wrote); none as simImageNamed.
std::optional<std::string> simImageFile(const std::string& name, const Rig& rig, const EnclosureSpec& e);

// The SIM's firmware revision at that virtual time.
std::string simRevisionNow(const nlohmann::json& enclosureState, const SimSpec& sim, int simIndex,
                           u64 nowMs);
// Whether the SIM is restarting after a download at that virtual time.
bool simRestarting(const nlohmann::json& enclosureState, int simIndex, u64 nowMs);

// The 4-character revision an image names in its first bytes, or empty.
std::string imageRevision(const u8* image, u32 len);

// The SIMs' files beside the state of that rig: their staging and image
// files (and the names those had before: "<sim>.staging", "<sim>.staging.new").
SideFiles simSideFiles(const Rig& rig);

// Registers page 0x0E and the SIMs' READ BUFFER; registerModelPages calls it once.
void registerSimFirmware();

}  // namespace kiv::emu
