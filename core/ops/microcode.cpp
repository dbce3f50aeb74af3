// Firmware pieces: SIM images through the Download Microcode Control page,
// disk images piece by piece (WRITE BUFFER mode 7) or staged whole (mode 5,
// or SAT download microcode behind the RAID card), and the NAA check that
// follows a disk update.
#include <cstring>
#include <memory>
#include <new>

#include "core/diag/debug_log.h"
#include "core/ops/element_ops.h"
#include "core/send/scsi_commands.h"

// While nonzero, sendSimMicrocode sends each piece to altBufferId instead of bufferId;
// setSingleBoardFWUpdate is the setter.
int g_singleBoardFwUpdate = 0;
// Has an effect only while g_singleBoardFwUpdate is also set, and then logs once per piece sent.
bool g_traceSingleBoardPieces = false;

namespace {

constexpr u8 kPf = 0x10;
constexpr u32 kStatusPageAlloc = 2048;
// getSimMicrocodeStatus returns the byte at this offset of the status page as the status.
constexpr u32 kMicrocodeStatusOffset = 10;
// Returned by getSimMicrocodeStatus when the page cannot be allocated or read, or arrives too
// short to hold byte 10.
constexpr int kStatusUnreadable = 0x80;
constexpr u8 WRITE_BUFFER_DOWNLOAD_SAVE = 5;
constexpr u8 WRITE_BUFFER_DOWNLOAD_OFFSETS_SAVE = 7;
constexpr u32 kVpdAlloc = 192;

// The disk image being staged: total bytes, of which the first `s_image_next`
// have arrived. Null when no image is being staged.
std::unique_ptr<u8[]> s_image_buffer;
u32 s_image_total = 0;
u32 s_image_next = 0;

void releaseImage() {
  s_image_buffer.reset();
  s_image_total = 0;
  s_image_next = 0;
}

// A piece of len bytes at offset lies inside an image of total bytes.
bool insideImage(u32 len, u32 offset, u32 total) {
  // Testing len against total - offset, only after offset <= total holds, keeps offset + len from
  // wrapping in u32: offset 0xFFFFFFF0, len 0x20 and total 0x100 fail at the first test instead of
  // wrapping to 0x10.
  return len != 0 && offset <= total && len <= total - offset;
}

// Any image already being staged is dropped first, so every call restarts staging from byte 0;
// false leaves nothing staged.
bool startImage(u32 total) {
  releaseImage();
  if (total == 0 || total > kMaxDiskImage) {
    debugLog(1, "Disk image of %u bytes cannot be sent (1..%u)\n", total, kMaxDiskImage);
    return false;
  }
  s_image_buffer.reset(new (std::nothrow) u8[total]());
  if (!s_image_buffer) {
    debugLog(1, "malloc s_image_buffer fail\n");
    return false;
  }
  debugLog(3, "malloc s_image_buffer ok\n");
  s_image_total = total;
  return true;
}

struct StageResult {
  int result;
  bool sent;  // the whole image went to the disk
};

// An offset-0 piece starts a new image, and every later piece must carry the same total and begin
// exactly where the last one ended. For total 10000 in pieces 0+4096, 4096+4096 and 8192+1808, the
// first two return {0,false} and the third sends the whole image at once.
StageResult stage(DeviceHandle* dh, const u8* data, u32 len, u32 offset, u32 total) {
  if (offset == 0 && !startImage(total)) return {SEND_FAILED, false};
  // A piece out of order leaves the bytes already staged in place, so the right piece can still
  // follow.
  if (!s_image_buffer || data == nullptr || total != s_image_total || offset != s_image_next ||
      !insideImage(len, offset, total)) {
    debugLog(1, "Disk image piece %u+%u of %u does not follow %u of %u\n", offset, len, total,
             s_image_next, s_image_total);
    return {SEND_FAILED, false};
  }
  std::memcpy(s_image_buffer.get() + offset, data, len);
  s_image_next = offset + len;
  if (s_image_next < total) return {0, false};

  int result;
  // Disks behind the RAID card get the image through SAT download microcode, other disks through
  // WRITE BUFFER mode 5.
  if (dh->onRaidCard == 1) {
    debugLog(3, "sendSATDownloadMicrocodeCommand2\n");
    u32 size = total;
    result = sendSATDownloadMicrocodeCommand2(dh, 0, s_image_buffer.get(), &size);
  } else {
    result = writeBufferCommand(dh, WRITE_BUFFER_DOWNLOAD_SAVE, 0, 0, s_image_buffer.get(), total);
  }
  // The image is released whether the send worked or not, so after a failed send staging must
  // restart at offset 0.
  releaseImage();
  return {result, true};
}

}  // namespace

void setSingleBoardFWUpdate(int flag) { g_singleBoardFwUpdate = flag; }

int sendSimMicrocode(DeviceHandle* dh, const u8* data, u32 len, u8 mode, u8 bufferId,
                     u8 altBufferId, u32 offset, u32 total) {
  if (g_singleBoardFwUpdate && g_traceSingleBoardPieces) debugLog(3, "Update single board.\n");
  u8 buffer = g_singleBoardFwUpdate ? altBufferId : bufferId;
  return sendDownloadMicrocodePage(dh, kPf, mode, buffer, data, len, offset, total);
}

int getSimMicrocodeStatus(DeviceHandle* dh) {
  std::unique_ptr<u8[]> page(new (std::nothrow) u8[kStatusPageAlloc]());
  if (!page) return kStatusUnreadable;
  u32 len = kStatusPageAlloc;
  if (rcvDiagCommand(dh, PAGE_DOWNLOAD_MICROCODE, page.get(), &len) != SEND_OK)
    return kStatusUnreadable;
  debugDump(5, page.get(), static_cast<int>(len), "Download microcode status page");
  // A length of 10 or less means byte 10 never arrived.
  if (len <= kMicrocodeStatusOffset) {
    debugLog(1, "Download microcode status page of %u bytes holds no status\n", len);
    return kStatusUnreadable;
  }
  return page[kMicrocodeStatusOffset];
}

int writeDiskMicrocodePiece(DeviceHandle* dh, const u8* data, u32 len, u32 offset) {
  return writeBufferCommand(dh, WRITE_BUFFER_DOWNLOAD_OFFSETS_SAVE, 0, offset, data, len);
}

int sendDiskMicrocodePiece(DiskRecord* disk, const u8* data, u32 len, u32 offset, u32 total) {
  if (!insideImage(len, offset, total) || offset > kMaxDiskImage || len > kMaxDiskImage) {
    debugLog(1, "Disk firmware piece %u+%u lies outside the image of %u bytes\n", offset, len,
             total);
    return SEND_FAILED;
  }
  int result = writeDiskMicrocodePiece(&disk->devHandle, data, len, offset);
  // Only a failure of the piece that ends the image becomes DISK_PIECE_WAIT; a failed earlier
  // piece stays SEND_FAILED.
  if (result == SEND_FAILED && offset + len == total) return DISK_PIECE_WAIT;
  return result;
}

int stageMicrocodeImage(DeviceHandle* dh, const u8* data, u32 len, u32 offset, u32 total) {
  return stage(dh, data, len, offset, total).result;
}

int sendDiskMicrocodeImage(DiskRecord* disk, const u8* data, u32 len, u32 offset, u32 total) {
  StageResult r = stage(&disk->devHandle, data, len, offset, total);
  // DISK_IMAGE_WAIT replaces SEND_FAILED only when the full image was sent; a rejected piece or a
  // failed allocation still returns SEND_FAILED.
  return r.sent && r.result == SEND_FAILED ? DISK_IMAGE_WAIT : r.result;
}

// 1 from the first piece until the image is sent or staging fails at offset 0.
int isMicrocodeImageStaged() { return s_image_buffer ? 1 : 0; }

int checkDiskNaa(DiskRecord* disk) {
  u8 buf[kVpdAlloc] = {};
  u32 len = sizeof buf;
  // Results: 1 when the Device Identification VPD page cannot be read; 2 when it has no NAA
  // designator or the NAA differs; 0 on a match.
  if (inquiryCommand(&disk->devHandle, 0x83, buf, &len) != SEND_OK) return 1;
  const u8* found = findNaaDesignator(buf, len, sizeof buf);
  if (found == nullptr) return 2;
  u32 naa[2];
  // The eight designator bytes are copied as raw memory and compared word by word with disk->NAA,
  // with no byte-order conversion.
  std::memcpy(naa, found, sizeof naa);
  debugLog(3, "NAA[0] = 0x%08x", naa[0]);
  debugLog(3, " NAA[1] = 0x%08x\n", naa[1]);
  debugLog(3, "diskDev->NAA[0] = 0x%08x", disk->NAA[0]);
  debugLog(3, " diskDev->NAA[1] = 0x%08x\n", disk->NAA[1]);
  return naa[0] == disk->NAA[0] && naa[1] == disk->NAA[1] ? 0 : 2;
}
