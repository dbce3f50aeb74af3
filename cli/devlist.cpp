// kiv_devlist: lists the SCSI ports and disks the platform layer reaches,
// with the INQUIRY identity of every logical unit.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bytes.h"
#include "device_backend.h"
#include "emulator.h"
#include "standard_output.h"
#include "core/send/transport.h"
#include "win32.h"

namespace {

// Copies n bytes of a fixed-width INQUIRY field, strips trailing spaces and NULs, then turns any
// byte outside 32..126 into '.'; for example "ABC  \0" becomes "ABC".
std::string field(const u8* p, int n) {
  std::string s(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  for (char& c : s)
    if (static_cast<u8>(c) < 32 || static_cast<u8>(c) > 126) c = '.';
  return s;
}

void printIdentity(const u8* inq, u32 len) {
  // Standard INQUIRY data needs 36 bytes for what is printed: the device type in the low five bits
  // of byte 0, vendor at 8 (8 bytes), product at 16 (16 bytes) and revision at 32 (4 bytes).
  if (len < 36) {
    std::printf("(short inquiry data, %u bytes)\n", len);
    return;
  }
  std::printf("type 0x%02X  %-8s %-16s %-4s\n", inq[0] & 0x1F, field(inq + 8, 8).c_str(),
              field(inq + 16, 16).c_str(), field(inq + 32, 4).c_str());
}

int listPort(int n, HANDLE h) {
  std::vector<u8> buf(1024);
  u32 len = 0;
  // The inquiry-data request is retried with a doubling buffer (1024, 2048, and so on); once a
  // 32768-byte attempt fails, the port is reported and counts zero units.
  for (;;) {
    DeviceHandle dh{h, 0, 0, 0, 0, HANDLE_TYPE_OS};
    len = static_cast<u32>(buf.size());
    if (SendDeviceCommand(&dh, IOCTL_SCSI_GET_INQUIRY_DATA, 0, 0, 0, DIRECTION_IN, nullptr, 0,
                          nullptr, 0, buf.data(), &len) == SEND_OK)
      break;
    if (buf.size() >= 32768) {
      std::printf("scsi%d: inquiry data unavailable\n", n);
      return 0;
    }
    buf.resize(buf.size() * 2);
  }
  int count = 0;
  // The first byte of the reply is the bus count; an empty reply gives no buses.
  u32 buses = len ? buf[0] : 0;
  for (u32 b = 0; b < buses; ++b) {
    size_t busAt = offsetof(SCSI_ADAPTER_BUS_INFO, BusData) + b * sizeof(SCSI_BUS_DATA);
    // Each bus record and each entry header is checked against the returned length before it is
    // copied, so a short reply ends the walk instead of reading past the buffer.
    if (busAt + sizeof(SCSI_BUS_DATA) > len) break;
    SCSI_BUS_DATA bus;
    std::memcpy(&bus, buf.data() + busAt, sizeof bus);
    u32 off = bus.InquiryDataOffset;
    // Entries are chained by offset and the chain ends at 0; the cap of 256 steps stops a chain
    // that loops back on itself.
    for (int steps = 0; off != 0 && steps < 256; ++steps) {
      size_t header = offsetof(SCSI_INQUIRY_DATA, InquiryData);
      if (off + header > len) break;
      SCSI_INQUIRY_DATA entry;
      std::memcpy(&entry, buf.data() + off, header);
      // The entry's INQUIRY length is clipped to what is left of the buffer after its header.
      u32 inqLen = std::min<u32>(entry.InquiryDataLength, len - off - static_cast<u32>(header));
      std::printf("  scsi%d: path %u target %u lun %u%s  ", n, entry.PathId, entry.TargetId,
                  entry.Lun, entry.DeviceClaimed ? " (claimed)" : "");
      printIdentity(buf.data() + off + header, inqLen);
      ++count;
      off = entry.NextInquiryDataOffset;
    }
  }
  return count;
}

bool inquiry(HANDLE h, u8* data, u32& len) {
  DeviceHandle dh{h, 0, 0, 0, 0, HANDLE_TYPE_OS};
  // A six-byte INQUIRY CDB with an allocation length of 36, the standard data that printIdentity
  // reads.
  const u8 cdb[6] = {0x12, 0, 0, 0, 36, 0};
  len = 36;
  return SendDeviceCommand(&dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, 0, 0, DIRECTION_IN, cdb, 6,
                           nullptr, 0, data, &len) == SEND_OK;
}

}  // namespace

int main() {
  if (!kiv::platform::openClosedStandardDescriptors("kiv_devlist")) return 1;
  kiv::emu::registerEmulator();
  std::printf("Devices found through %s:\n", kiv::platform::backend().name().c_str());
  int ports = 0, devices = 0;
  char name[64];
  // Ports are probed from 0 up to the first one that fails to open, so ports ends as the number
  // opened.
  for (;; ++ports) {
    std::snprintf(name, sizeof name, "\\\\.\\scsi%d:", ports);
    HANDLE h = openDevice(name);
    if (h == INVALID_HANDLE_VALUE) break;
    std::printf("%s\n", name);
    devices += listPort(ports, h);
    CloseHandle(h);
  }
  int disks = 0;
  // Disk numbers may have gaps, so scanning stops only after 129 numbers in a row fail to open;
  // each disk that opens resets the miss count.
  for (int n = 0, misses = 0; misses <= 128; ++n) {
    std::snprintf(name, sizeof name, "\\\\.\\PhysicalDrive%d", n);
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
    if (h == INVALID_HANDLE_VALUE) {
      ++misses;
      continue;
    }
    misses = 0;
    ++disks;
    u8 inq[36];
    u32 len = 0;
    std::printf("%s  ", name);
    if (inquiry(h, inq, len)) printIdentity(inq, len);
    else std::printf("(no answer to INQUIRY)\n");
    CloseHandle(h);
  }
  if (ports == 0 && disks == 0) std::printf("No SCSI ports or disks found.\n");
  else std::printf("%d port(s), %d logical unit(s), %d disk(s)\n", ports, devices, disks);
  return kiv::platform::statusAfterOutput(0, "kiv_devlist", 1);
}
