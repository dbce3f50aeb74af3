// The firmware transfer engines: an image file sent to a SIM or a disk in
// packets of the model's size, then the waits until the target has taken
// it; and a SIM's image read back into a file. Both work through the
// per-enclosure interface and print their progress to standard output;
// every wait goes through the platform clock.
#pragma once
#include <atomic>
#include <functional>

#include "core/api/arg_parsers.h"
#include "core/api/cli_result.h"

// The packet buffer of an update: no model packet may exceed it.
constexpr int kImagePacketMax = 4096;
extern u8 g_image_packet[kImagePacketMax];

// Sends the image file to the SIM or disk `target->first` of the JBOD (the
// type says which). A CliResult: 0 when the target took the image; 2 no
// such JBOD; 3 the FRU is not installed; 4 no such SIM or disk, or another
// FRU kind; 5 no SIM reaches the disk; 6 the path is no readable regular
// file; 7 the file could not be read whole; 9 the download failed; 16 an
// empty image or one above kMaxImageTransfer; 18 the model's packet size is
// outside 1..kImagePacketMax.
//
// Both engines also publish their percentage (0..100) through `progress`
// when it is given, for a window's progress bar on another thread.
int updateFruFirmware(const FruSpec* target, const char* imagePath, std::atomic<int>* progress = nullptr);

// Reads the image of SIM `target->first` (another kind: the reporting SIM's)
// into a new file. 0; 2 no such JBOD; 4 no such SIM; 7 the size or a piece
// could not be read (a bad size is found before the file is created); 8 the
// file could not be written; -1 the file could not be created.
int saveFruFirmware(const FruSpec* target, const char* filePath, std::atomic<int>* progress = nullptr);

// n times: sleeps one second and prints a dot.
void waitSeconds(int n);

// How long a SIM may stay busy after a download when its model does not say.
constexpr int kDefaultUpdatePeerTime = 200;
// Asks `ask` every 10 s while it answers busy (3), for up to limitSeconds;
// when the last answer is 0 waits 40 s more while the SIM restarts. The last
// answer.
int pollSimWhileBusy(int limitSeconds, const std::function<int()>& ask);
// Whether an image of `size` bytes can be sent; prints why not.
bool imageLengthFits(const char* path, s64 size);
