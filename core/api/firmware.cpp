#include "core/api/firmware.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/api/api.h"
#include "core/diag/debug_log.h"
#include "core/discovery/handle_scan.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "core/ops/element_ops.h"
#include "core/ops/interposer.h"
#include "win32.h"

u8 g_image_packet[kImagePacketMax];

namespace {

// Results of sendImage after the last packet that ask for a wait.
constexpr int kWaitLong = 2;   // 60 s
constexpr int kWaitShort = 3;  // 30 s: the target restarts
// sendFinalImage: the target is still busy.
constexpr int kFinalBusy = 3;
constexpr int kPollSeconds = 10;
constexpr int kDiskRetrySeconds = 30;
constexpr int kSimRestartSeconds = 40;
constexpr DWORD kPacketGapMs = 10;

void flushOut() { std::fflush(stdout); }

void printProgress(u64 done, u64 total, std::atomic<int>* progress) {
  int percent = static_cast<int>(done * 100 / total);
  std::printf("\b\b\b%02d%c", percent, '%');
  flushOut();
  if (progress) progress->store(percent);
}

// The SIM an update goes through, or a negative CliResult.
int updateSim(int jbod, int mask, int type, int first) {
  if (type == FRU_DISK) {
    if (first < 0 || first >= cli_getFruCount(jbod, FRU_DISK)) return -CLI_NO_FRU;
    int sim = diskPathSim(jbod, mask, first);
    return sim < 0 ? -CLI_NO_PATH : sim;
  }
  if (type != FRU_SIM || first < 0 || first > 1 || !(mask & (1 << first))) return -CLI_NO_FRU;
  return first;
}

// The model's packet size, or -1 outside 1..kImagePacketMax.
int packetSize(int jbod) {
  int packet = cli_getFWPacketSize(jbod);
  if (packet < 1 || packet > kImagePacketMax) {
    debugLog(1, "reading image packet size\n");
    return -1;
  }
  debugLog(3, "image packet size: %d\n", packet);
  return packet;
}

// Sends the packets in order; CLI_OK when the last went out.
int sendPackets(const FruSpec& t, int sim, u32 file, int packet, u64 total, std::atomic<int>* progress) {
  std::printf("progress : 00%c", '%');
  flushOut();
  u64 done = 0;
  while (done < total) {
    u32 want = static_cast<u32>(std::min<u64>(u64(packet), total - done));
    int n = fileRead(file, g_image_packet, want);
    if (n <= 0) {  // an error, or a file that shrank since its size was taken
      std::printf("File read faild!!!\n");
      return CLI_FILE_READ;
    }
    done += u64(n);
    printProgress(done, total, progress);
    int r = cli_sendImage(t.jbod, sim, t.type, t.first, g_image_packet, n,
                          static_cast<int>(done - u64(n)), static_cast<int>(total));
    if (r != 0) {
      bool last = done == total;
      if (!last || (r != kWaitLong && r != kWaitShort)) return CLI_DOWNLOAD_FAILED;
      std::printf("\nWait");
      flushOut();
      waitSeconds(r == kWaitLong ? 60 : 30);
    }
    Sleep(kPacketGapMs);
  }
  return CLI_OK;
}

// Asks the final status, waiting while the target is busy; the last answer.
int finalStatus(const FruSpec& t, int sim) {
  auto ask = [&] { return cli_sendFinalImage(t.jbod, sim, t.type, t.first); };
  int r = ask();
  if (r != kFinalBusy) return r;
  std::printf("\nWait");
  flushOut();
  if (t.type == FRU_DISK) {
    waitSeconds(kDiskRetrySeconds);
    return ask();
  }
  int limit = cli_getUpdatePeerTime(t.jbod);
  return pollSimWhileBusy(limit < 0 ? kDefaultUpdatePeerTime : limit, ask);
}

}  // namespace

void waitSeconds(int n) {
  for (int i = 0; i < n; ++i) {
    Sleep(1000);
    std::printf(".");
    flushOut();
  }
}

int pollSimWhileBusy(int limitSeconds, const std::function<int()>& ask) {
  int r = kFinalBusy;
  for (int waited = 0; waited < limitSeconds; waited += kPollSeconds) {
    waitSeconds(kPollSeconds);
    r = ask();
    if (r != kFinalBusy) break;
  }
  if (r == 0) waitSeconds(kSimRestartSeconds);  // the SIM restarts
  return r;
}

bool imageLengthFits(const char* path, s64 size) {
  if (size > 0 && size <= s64(kMaxImageTransfer)) return true;
  std::printf("Image file %s holds %lld bytes: an image holds 1 to %u bytes.\n", path,
              static_cast<long long>(size), kMaxImageTransfer);
  return false;
}

int updateFruFirmware(const FruSpec* target, const char* imagePath, std::atomic<int>* progress) {
  const FruSpec& t = *target;
  int mask = getSimMask(t.jbod);
  if (mask == 0) return noUsableSim(t.jbod);
  int sim = updateSim(t.jbod, mask, t.type, t.first);
  if (sim < 0) return -sim;
  if (cli_getFruStatus(t.jbod, sim, t.type, t.first) == STATUS_UNINSTALLED) return CLI_FRU_ABSENT;
  // How a disk's image goes depends on its interposer card, if any.
  if (t.type == FRU_DISK && interposerReadFailed(cli_getDiskRecord(t.jbod, sim, t.first))) {
    std::printf("The interposer card of jbod%d.disk%d could not be read.\n", t.jbod, t.first);
    return CLI_READ_FAILED;
  }
  int packet = packetSize(t.jbod);
  if (packet < 0) return CLI_PACKET_SIZE;

  // Only a regular file is an image: a pipe or a device has no size to send.
  s64 total = regularFileSize(imagePath);
  if (total < 0) {
    std::printf("Can not read file %s!!!\n", imagePath);
    return CLI_FILE_OPEN;
  }
  if (!imageLengthFits(imagePath, total)) return CLI_LENGTH_ERROR;
  u32 file = fileOpen(imagePath);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("Can not read file %s!!!\n", imagePath);
    return CLI_FILE_OPEN;
  }
  int sent;
  {
    HandleCloser closer{file};
    if (fileSize64(file) != total) {
      std::printf("File read faild!!!\n");
      return CLI_FILE_READ;
    }
    sent = sendPackets(t, sim, file, packet, u64(total), progress);
  }
  if (sent != CLI_OK) return sent;
  return finalStatus(t, sim) == 0 ? CLI_OK : CLI_DOWNLOAD_FAILED;
}

int saveFruFirmware(const FruSpec* target, const char* filePath, std::atomic<int>* progress) {
  const FruSpec& t = *target;
  int mask = getSimMask(t.jbod);
  if (mask == 0) return noUsableSim(t.jbod);
  int sim;
  if (t.type == FRU_SIM) {
    if (t.first < 0 || t.first > 1 || !(mask & (1 << t.first))) return CLI_NO_FRU;
    sim = t.first;
  } else {
    sim = workingSim(mask);
  }

  // The size first: a size READ BUFFER cannot reach creates no file.
  int size = cli_rcvImageSize(t.jbod, sim, t.type, t.first);
  if (size < 0) {
    std::printf("Can not read the firmware image size!!!\n");
    return CLI_FILE_READ;
  }
  u32 file = fileCreate(filePath);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("Can not open or create file %s!!!\n", filePath);
    return -1;
  }
  HandleCloser closer{file};
  std::printf("progress : 00%c", '%');
  flushOut();
  std::unique_ptr<u8[]> buf(new u8[kImagePacketMax]);
  u64 total = u64(size), offset = 0;
  while (offset < total) {
    int piece = static_cast<int>(std::min<u64>(kImagePacketMax, total - offset));
    int n = cli_rcvImage(t.jbod, sim, t.type, t.first, buf.get(), piece, static_cast<int>(offset));
    if (n != piece) {  // a failed or short read: nothing of it reaches the file
      std::printf("\nCan not read the firmware image at offset %llu!!!\n",
                  static_cast<unsigned long long>(offset));
      return CLI_FILE_READ;
    }
    offset += u64(piece);
    printProgress(offset, total, progress);
    if (fileWrite(file, buf.get(), u32(piece)) != piece) {
      std::printf("File write faild!!!\n");
      return CLI_FILE_WRITE;
    }
    if (offset < total) Sleep(kPacketGapMs);
  }
  return CLI_OK;
}
