// The commands that move firmware images and keys to a SIM or a disk:
// fwupdate, fwupdate_dev, setSSHPublicKey and clrSSHPublicKey.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cli.h"
#include "core/api/api.h"
#include "core/api/firmware.h"
#include "core/diag/debug_log.h"
#include "core/discovery/handle_scan.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "core/ops/element_ops.h"
#include "core/ops/ssh_config.h"
#include "core/send/transport.h"
#include "win32.h"

namespace {

const char* const kKindWords[] = {"ses", "sim", "disk", "fan", "ps"};

const char* kindWord(int type) {
  return type >= 0 && type <= FRU_PS ? kKindWords[type] : "fru";
}

// fwupdate_dev's download: mode 7, buffer 2, or 5 for one board (always set).
constexpr u8 kDevMicrocodeMode = 7;
constexpr u8 kDevBufferId = 2;
constexpr u8 kDevSingleBoardBufferId = 5;
constexpr u32 kDevPiece = 4096;

// The SSH server settings written with a key.
constexpr int kSshPort = 22;
constexpr const char* kSshUser = "zolsmile";
constexpr int kSshValue = 3;

// argv[i] as one SIM (a single FRU item of kind SIM), else null.
FruListPtr parseOneSim(const char* text) {
  FruListPtr list{parseFruSpecList(text)};
  if (!list || list->next || list->type != FRU_SIM || list->first != list->last) return nullptr;
  return list;
}

// The mask and SIM checks of the SSH commands after discovery; CLI_OK to go on.
int checkSim(const FruSpec& sim) {
  int mask = getSimMask(sim.jbod);
  if (mask == 0) return noUsableSim(sim.jbod);
  if (!(mask & (1 << sim.first))) return noSuchFru(sim.jbod, FRU_SIM, sim.first);
  return CLI_OK;
}

// The status of a write that failed with result r: the transport's own
// negative result, else CLI_REFUSED.
int refusedResult(int r) { return r < 0 ? r : CLI_REFUSED; }

// Reads a whole key file of `size` bytes; null with the result on failure.
std::unique_ptr<u8[]> readKeyFile(const char* path, s64 size, int& result) {
  u32 file = fileOpen(path);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("Can not read file %s!!!\n", path);
    result = CLI_FILE_OPEN;
    return nullptr;
  }
  HandleCloser closer{file};
  std::unique_ptr<u8[]> key(new (std::nothrow) u8[size_t(size)]());
  if (!key) {
    std::printf("Can't allocate memory for public key!\n");
    result = CLI_NO_MEMORY;
    return nullptr;
  }
  if (fileRead(file, key.get(), u32(size)) != size) {
    std::printf("Read public key error!\n");
    result = CLI_FILE_READ;
    return nullptr;
  }
  result = CLI_OK;
  return key;
}

// Sends the image pieces of fwupdate_dev; CLI_OK when the last went out.
int sendDevPieces(DeviceHandle& dh, u32 file, u64 total) {
  static u8 piece[kDevPiece];
  u64 sent = 0;
  while (sent < total) {
    int n = fileRead(file, piece, u32(total - sent < kDevPiece ? total - sent : kDevPiece));
    if (n <= 0) {
      std::printf("File read faild!!!\n");
      return CLI_FILE_READ;
    }
    sent += u64(n);
    std::printf("\b\b\b%02d%c", int(sent * 100 / total), '%');
    std::fflush(stdout);
    int r = sendSimMicrocode(&dh, piece, u32(n), kDevMicrocodeMode, kDevBufferId,
                             kDevSingleBoardBufferId, u32(sent - u64(n)), u32(total));
    if (r != 0) {
      std::printf("\nDownload Failed. Status = 0x%x!\n", getSimMicrocodeStatus(&dh));
      return CLI_DOWNLOAD_FAILED;
    }
    Sleep(10);
  }
  return CLI_OK;
}

}  // namespace

std::unique_ptr<u8[]> loadPublicKey(const char* path, int& size, int& result) {
  s64 length = regularFileSize(path);
  if (length < 0) {
    std::printf("Can not read file %s!!!\n", path);
    result = CLI_FILE_OPEN;
    return nullptr;
  }
  if (length == 0) {
    std::printf("Public key file %s is empty!\n", path);
    result = CLI_FILE_READ;
    return nullptr;
  }
  std::unique_ptr<u8[]> key = readKeyFile(path, length, result);
  if (!key) return nullptr;
  size = int(length);
  trimTrailingBlanks(key.get(), size);
  return key;
}

int sendPublicKey(int jbod, int sim, const u8* key, int size) {
  return sendSSHServerConfig(jbod, sim, kSshPort, kSshUser, kSshValue, key, size);
}

int main_fw_update(int argc, char** argv) {
  if (argc < 4) return CLI_BAD_ARGS;
  bool single = std::strcmp(argv[2], "single") == 0;
  int fruArg = single ? 3 : 2;
  if (argc < fruArg + 2) return CLI_BAD_ARGS;  // no image path after the FRU
  const char* image = argv[fruArg + 1];
  FruListPtr list{parseFruSpecList(argv[fruArg])};
  if (!list || list->next) return CLI_BAD_ARGS;
  if (single && list->type != FRU_SIM) return CLI_BAD_ARGS;
  if (list->type != FRU_SIM && list->type != FRU_DISK) return CLI_BAD_ARGS;
  setSingleBoardFWUpdate(single ? 1 : 0);
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  // Every FRU of a range is updated in turn, also after one that failed.
  FirstFailure failed;
  const char* word = kindWord(list->type);
  for (int i = list->first; i <= list->last; ++i) {
    std::printf("\nUpdate jbod%d.%s%d firmware start.\n", list->jbod, word, i);
    FruSpec one = *list;
    one.first = one.last = static_cast<s8>(i);
    one.next = nullptr;
    int result = updateFruFirmware(&one, image);
    if (result != CLI_OK)
      std::printf("\nCan not update jbod%d.%s%d firmware. (ret: %d)\n", list->jbod, word, i, result);
    else
      std::printf("\nUpdate jbod%d.%s%d firmware is done.\n", list->jbod, word, i);
    failed.note(result);
    waitSeconds(5);
  }
  return failed.status();
}

int main_fw_update_dev(int argc, char** argv) {
  if (argc != 4) return CLI_BAD_ARGS;
  const char* image = argv[2];
  const char* device = argv[3];
  std::printf("Open device file %s ", device);
  char port[32];
  u8 pathId = 0, targetId = 0, lun = 0;
  u32 handle = INVALID_HANDLE_VALUE;
  // Only a unit name is opened: any other path is refused before it is touched.
  if (parseUnitAddress(device, port, sizeof port, &pathId, &targetId, &lun))
    handle = openDevice(port);
  if (handle == INVALID_HANDLE_VALUE) {
    std::printf("fail.\n");
    return CLI_NO_JBOD;
  }
  HandleCloser deviceCloser{handle};
  std::printf("ok.\n");

  s64 total = regularFileSize(image);
  u32 file = total < 0 ? INVALID_HANDLE_VALUE : fileOpen(image);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("Open firmware file %s fail\n", image);
    return CLI_FILE_OPEN;
  }
  HandleCloser fileCloser{file};
  if (!imageLengthFits(image, total)) return CLI_LENGTH_ERROR;

  std::printf("Updating %s with firmware file %s...\n", device, image);
  setSingleBoardFWUpdate(1);
  std::printf("progress : 00%c", '%');
  std::fflush(stdout);
  DeviceHandle dh{handle, pathId, targetId, lun, 0, HANDLE_TYPE_OS};
  if (int r = sendDevPieces(dh, file, u64(total)); r != CLI_OK) return r;

  // The SIM checks the whole image after the last piece.
  int status = getSimMicrocodeStatus(&dh);
  int r = simDownloadResult(status);
  if (r == SIM_DOWNLOAD_BUSY) {
    std::printf("\nWait");
    std::fflush(stdout);
    r = pollSimWhileBusy(kDefaultUpdatePeerTime, [&] {
      status = getSimMicrocodeStatus(&dh);
      return simDownloadResult(status);
    });
  }
  if (r != SIM_DOWNLOAD_DONE) {
    std::printf("\nDownload Failed. Status = 0x%x!\n", status);
    return CLI_DOWNLOAD_FAILED;
  }
  std::printf("\nDownload OK!\n");
  return CLI_OK;
}

int main_set_ssh_public_key(int argc, char** argv) {
  if (argc != 4) return CLI_BAD_ARGS;
  FruListPtr sim = parseOneSim(argv[2]);
  if (!sim) return CLI_BAD_ARGS;
  const char* path = argv[3];
  int size, result;
  std::unique_ptr<u8[]> key = loadPublicKey(path, size, result);
  if (!key) return result;

  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  if (int r = checkSim(*sim); r != CLI_OK) return r;
  int j = sim->jbod, s = sim->first;
  int r = sendPublicKey(j, s, key.get(), size);
  if (r != 0) {
    std::printf("Fail to set public key %s on jbod%d.sim%dd.\n", path, j, s);
    return refusedResult(r);
  }
  std::printf("Set public key file %s to jbod%d.sim%d successfully.\n", path, j, s);
  std::printf("The key will be used after restarting the JBOD.\n");
  return CLI_OK;
}

int main_clr_ssh_public_key(int argc, char** argv) {
  if (argc != 3) return CLI_BAD_ARGS;
  FruListPtr sim = parseOneSim(argv[2]);
  if (!sim) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  if (int r = checkSim(*sim); r != CLI_OK) return r;
  int j = sim->jbod, s = sim->first;
  if (int r = clearSSHServerConfig(j, s); r != 0) {
    std::printf("Fail to clear SSH server configuration on jbod%d.sim%dd.\n", j, s);
    return refusedResult(r);
  }
  std::printf("Clear SSH configuration of jbod%d.sim%d successfully.\n", j, s);
  std::printf("Please reboot JBOD to take effect.\n");
  return CLI_OK;
}
