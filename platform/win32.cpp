// The Win32 calls of win32.h over the device backend and POSIX files.
#include "win32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <variant>

#include "device_backend.h"
#include "shown_text.h"

namespace kiv::platform {
namespace {

// Wraps the POSIX descriptor of an ordinary file; -1 means no descriptor, and fileIo and
// GetFileSize treat that as an invalid handle.
struct FileObject {
  int fd = -1;
};

using HandleObject = std::variant<std::unique_ptr<DeviceObject>, FileObject>;

// One table for device and file handles. Values grow by 4 like the OS's and
// are not reused while the process runs, so a stale handle never reaches a
// newer object.
struct HandleTable {
  // Guards both objects and next; every lookup, insert and erase in this file takes it.
  std::mutex lock;
  std::map<HANDLE, HandleObject> objects;
  // The first handle given out is 0x100, the second 0x104, and so on.
  HANDLE next = 0x100;
};

// A function-local static, so the table is built on first use whichever caller reaches it first.
HandleTable& table() {
  static HandleTable t;
  return t;
}

std::mutex g_backendLock;
std::unique_ptr<DeviceBackend> g_backend;
EmulatorFactory g_emulatorFactory = nullptr;

// Thread-local, as on Windows: a failure on one thread never changes what GetLastError returns on
// another.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Any errno not listed here, EIO for example, is reported as ERROR_GEN_FAILURE.
DWORD errnoToWin32(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// Takes ownership of obj. If advancing the counter lands on INVALID_HANDLE_VALUE or wraps below
// 0x100, it restarts at 0x100, so neither that value nor a number under 0x100 is ever returned.
HANDLE insert(HandleObject obj) {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  HANDLE h = t.next;
  t.next += 4;
  if (t.next == INVALID_HANDLE_VALUE || t.next < 0x100) t.next = 0x100;
  t.objects.emplace(h, std::move(obj));
  return h;
}

// Runs f on the object behind h under the table lock; false when h is unknown.
template <typename F>
bool withObject(HANDLE h, F&& f) {
  // f runs with the non-recursive table mutex held, so f must not call insert, CloseHandle or
  // another withObject. Device calls made through it are serialized across all handles.
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(h);
  if (it == t.objects.end()) return false;
  f(it->second);
  return true;
}

// Returns false so callers can write `return fail(code);` and leave the code in the thread's last
// error.
bool fail(DWORD code) {
  t_lastError = code;
  return false;
}

bool isDeviceName(const char* name) { return std::strncmp(name, "\\\\.\\", 4) == 0; }

// Lays out the SCSI_ADAPTER_BUS_INFO answer: the bus array, then one chain of
// SCSI_INQUIRY_DATA entries per bus, each entry 8-byte aligned.
bool serializeInquiryData(const std::vector<PortDevice>& devices, u8* out, DWORD outSize,
                          DWORD* returned) {
  // The bus count is the highest pathId plus one. For devices on paths 0 and 2 it is 3; bus 1 then
  // has no entries and keeps the zero offset and count from the memset.
  unsigned buses = 0;
  for (const auto& d : devices) buses = std::max<unsigned>(buses, d.pathId + 1u);
  auto align8 = [](size_t v) { return (v + 7) & ~size_t(7); };
  // Room is kept for at least one SCSI_BUS_DATA even when there are no devices and NumberOfBuses
  // is 0.
  size_t busArray = offsetof(SCSI_ADAPTER_BUS_INFO, BusData) + sizeof(SCSI_BUS_DATA) * (buses ? buses : 1);
  // The full size is computed before anything is written, so a short buffer is rejected untouched.
  // Each entry is rounded up to 8, so an entry of 41 bytes takes 48.
  size_t need = align8(busArray);
  for (const auto& d : devices) need += align8(offsetof(SCSI_INQUIRY_DATA, InquiryData) + d.inquiry.size());
  if (out == nullptr || outSize < need) return fail(ERROR_INSUFFICIENT_BUFFER);

  std::memset(out, 0, need);
  auto* info = reinterpret_cast<SCSI_ADAPTER_BUS_INFO*>(out);
  info->NumberOfBuses = static_cast<u8>(buses);
  size_t pos = align8(busArray);
  for (unsigned bus = 0; bus < buses; ++bus) {
    SCSI_BUS_DATA& busData = info->BusData[bus];
    busData.InitiatorBusId = 7;
    SCSI_INQUIRY_DATA* prev = nullptr;
    for (const auto& d : devices) {
      if (d.pathId != bus) continue;
      // Offsets written below count from the start of out. The last entry of each chain keeps a
      // NextInquiryDataOffset of 0 from the memset.
      auto* entry = reinterpret_cast<SCSI_INQUIRY_DATA*>(out + pos);
      entry->PathId = d.pathId;
      entry->TargetId = d.targetId;
      entry->Lun = d.lun;
      entry->DeviceClaimed = d.claimed ? 1 : 0;
      entry->InquiryDataLength = static_cast<DWORD>(d.inquiry.size());
      if (!d.inquiry.empty()) std::memcpy(entry->InquiryData, d.inquiry.data(), d.inquiry.size());
      if (prev) prev->NextInquiryDataOffset = static_cast<DWORD>(pos);
      else busData.InquiryDataOffset = static_cast<DWORD>(pos);
      ++busData.NumberOfLogicalUnits;
      prev = entry;
      pos += align8(offsetof(SCSI_INQUIRY_DATA, InquiryData) + d.inquiry.size());
    }
  }
  // pos ends equal to need because each device is placed once, on the bus equal to its pathId.
  if (returned) *returned = static_cast<DWORD>(need);
  return true;
}

bool passThroughDirect(DeviceObject& dev, void* in, DWORD inSize, void* out, DWORD outSize,
                       DWORD* returned) {
  // The header is copied into a local before any output is written, so in and out may be the same
  // buffer.
  if (in == nullptr || inSize < sizeof(SCSI_PASS_THROUGH_DIRECT) || out == nullptr ||
      outSize < sizeof(SCSI_PASS_THROUGH_DIRECT))
    return fail(ERROR_INVALID_PARAMETER);
  SCSI_PASS_THROUGH_DIRECT req;
  std::memcpy(&req, in, sizeof req);
  // Requires a CDB length of 1 up to the size of Cdb and a direction no higher than
  // SCSI_IOCTL_DATA_UNSPECIFIED. Any nonzero transfer length also needs a buffer.
  if (req.CdbLength == 0 || req.CdbLength > sizeof req.Cdb || req.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED ||
      (req.DataTransferLength != 0 && req.DataBuffer == nullptr))
    return fail(ERROR_INVALID_PARAMETER);

  ScsiCommand cmd;
  cmd.pathId = req.PathId;
  cmd.targetId = req.TargetId;
  cmd.lun = req.Lun;
  cmd.cdb = req.Cdb;
  cmd.cdbLen = req.CdbLength;
  cmd.direction = req.DataIn;
  cmd.data = static_cast<u8*>(req.DataBuffer);
  cmd.dataLen = req.DataTransferLength;
  cmd.timeoutSeconds = req.TimeOutValue;
  ScsiOutcome outcome;
  DWORD error = ERROR_SUCCESS;
  // A backend failure that leaves error at 0 is still reported, as ERROR_IO_DEVICE.
  if (!dev.passThrough(cmd, outcome, error)) return fail(error ? error : ERROR_IO_DEVICE);

  req.ScsiStatus = outcome.status;
  // The reported length never exceeds the length asked for.
  req.DataTransferLength = std::min(outcome.transferred, req.DataTransferLength);
  u32 senseLen = 0;
  if (outcome.status != 0 && req.SenseInfoLength != 0 && req.SenseInfoOffset < outSize) {
    // Sense is copied only for a nonzero status, and only as much as fits. With 18 sense bytes, a
    // SenseInfoLength of 32 and 14 bytes left after the offset, 14 are copied.
    senseLen = std::min({u32(outcome.senseLen), u32(req.SenseInfoLength), outSize - req.SenseInfoOffset});
    std::memcpy(static_cast<u8*>(out) + req.SenseInfoOffset, outcome.sense, senseLen);
  }
  req.SenseInfoLength = static_cast<u8>(senseLen);
  std::memcpy(out, &req, sizeof req);
  // With sense, the byte count runs to the end of the sense data; otherwise it is just the header.
  if (returned) *returned = senseLen ? req.SenseInfoOffset + senseLen : sizeof req;
  return true;
}

}  // namespace

// Creates the backend once, under its own lock. A non-empty KIV_RIG selects the registered
// emulator factory, and an unset or empty one selects makeSgBackend. Emulator failure ends the
// process inside emulatorFailed, so that branch never reaches the dereference with no backend.
DeviceBackend& backend() {
  std::lock_guard<std::mutex> g(g_backendLock);
  if (!g_backend) {
    const char* rig = std::getenv("KIV_RIG");
    if (rig && *rig) {
      std::string error;
      if (g_emulatorFactory) g_backend = g_emulatorFactory(rig, error);
      else error = "this program was built without the enclosure emulator";
      // The error names what failed: the rig file, or the state file's place.
      if (!g_backend) emulatorFailed("start", error);
    } else {
      g_backend = makeSgBackend();
    }
  }
  return *g_backend;
}

// Closes every file descriptor and destroys every device object, so every handle issued so far
// then fails with ERROR_INVALID_HANDLE. The counter is not reset, so new handles never reuse old
// values. The table lock is released before the backend lock is taken.
void setBackend(std::unique_ptr<DeviceBackend> next) {
  {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& [h, obj] : t.objects)
      if (auto* f = std::get_if<FileObject>(&obj)) ::close(f->fd);
    t.objects.clear();
  }
  std::lock_guard<std::mutex> g(g_backendLock);
  g_backend = std::move(next);
}

void emulatorFailed(const char* when, const std::string& error) {
  // Flushing first keeps earlier normal output ahead of the error. _Exit then ends the process
  // without running atexit handlers or static destructors.
  std::fflush(stdout);
  // What failed on one line, whatever paths or texts it names.
  std::fprintf(stderr, "The enclosure emulator cannot %s:\n%s\n", when, shownWhole(error).c_str());
  std::_Exit(EXIT_EMULATOR_FAILED);
}

void registerEmulatorFactory(EmulatorFactory factory) { g_emulatorFactory = factory; }

// Matches prefix and suffix case-sensitively, with one to six decimal digits between them.
// "\\.\scsi3:" gives 3, while "\\.\scsi:" and "\\.\scsi3a:" give -1. Six digits keep the result at
// most 999999, well inside int.
int parseNumberedName(const std::string& path, const char* prefix, const char* suffix) {
  size_t pl = std::strlen(prefix), sl = std::strlen(suffix);
  if (path.size() <= pl + sl || path.compare(0, pl, prefix) != 0 ||
      path.compare(path.size() - sl, sl, suffix) != 0)
    return -1;
  std::string digits = path.substr(pl, path.size() - pl - sl);
  if (digits.empty() || digits.size() > 6) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

int parsePortName(const std::string& path) { return parseNumberedName(path, "\\\\.\\scsi", ":"); }
int parsePhysicalDriveName(const std::string& path) {
  return parseNumberedName(path, "\\\\.\\PhysicalDrive", "");
}

}  // namespace kiv::platform

using namespace kiv::platform;

// Names starting with "\\.\" are opened by the backend and never touch the file system. The share
// mode, flags and template handle are ignored.
HANDLE CreateFileA(const char* name, DWORD access, DWORD /*share*/, SECURITY_ATTRIBUTES*,
                   DWORD disposition, DWORD /*flags*/, HANDLE) {
  if (name == nullptr) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  if (isDeviceName(name)) {
    DWORD error = ERROR_FILE_NOT_FOUND;
    auto dev = backend().open(name, error);
    if (!dev) {
      t_lastError = error;
      return INVALID_HANDLE_VALUE;
    }
    return insert(std::move(dev));
  }
  int mode = 0;
  bool rd = access & GENERIC_READ, wr = access & GENERIC_WRITE;
  // An access mask with neither read nor write opens read-only.
  mode = rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
  // Only CREATE_ALWAYS creates or truncates; every other disposition opens an existing file, so a
  // missing one fails with ERROR_FILE_NOT_FOUND.
  if (disposition == CREATE_ALWAYS) mode |= O_CREAT | O_TRUNC;
  int fd = ::open(name, mode | O_CLOEXEC, 0644);
  if (fd < 0) {
    t_lastError = errnoToWin32(errno);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // A read-only open of a directory succeeds on POSIX, so directories are refused here after the
  // open.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    t_lastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  return insert(FileObject{fd});
}

BOOL CloseHandle(HANDLE h) {
  auto& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(h);
  if (it == t.objects.end()) {
    t_lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // Device objects are destroyed by the erase through their unique_ptr; only files need an
  // explicit close.
  if (auto* f = std::get_if<FileObject>(&it->second)) ::close(f->fd);
  t.objects.erase(it);
  return TRUE;
}

BOOL DeviceIoControl(HANDLE h, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned, OVERLAPPED*) {
  // The count is zeroed first, so every failing path reports 0 bytes.
  if (returned) *returned = 0;
  bool ok = false;
  DWORD error = ERROR_SUCCESS;
  bool found = withObject(h, [&](HandleObject& obj) {
    auto* devp = std::get_if<std::unique_ptr<DeviceObject>>(&obj);
    if (!devp) {
      error = ERROR_INVALID_PARAMETER;
      return;
    }
    DeviceObject& dev = **devp;
    switch (code) {
      case IOCTL_SCSI_PASS_THROUGH_DIRECT:
        ok = passThroughDirect(dev, in, inSize, out, outSize, returned);
        if (!ok) error = t_lastError;
        return;
      case IOCTL_SCSI_GET_INQUIRY_DATA: {
        std::vector<PortDevice> devices;
        if (!dev.inquiryData(devices, error)) return;
        ok = serializeInquiryData(devices, static_cast<u8*>(out), outSize, returned);
        if (!ok) error = t_lastError;
        return;
      }
      case IOCTL_SCSI_GET_CAPABILITIES: {
        IO_SCSI_CAPABILITIES caps{};
        // The buffer is checked before the device is asked, so a short buffer never reaches the
        // backend.
        if (out == nullptr || outSize < sizeof caps) {
          error = ERROR_INSUFFICIENT_BUFFER;
          return;
        }
        if (!dev.capabilities(caps, error)) return;
        caps.Length = sizeof caps;
        std::memcpy(out, &caps, sizeof caps);
        if (returned) *returned = sizeof caps;
        ok = true;
        return;
      }
      case IOCTL_SCSI_GET_ADDRESS: {
        SCSI_ADDRESS addr{};
        if (out == nullptr || outSize < sizeof addr) {
          error = ERROR_INSUFFICIENT_BUFFER;
          return;
        }
        if (!dev.address(addr, error)) return;
        addr.Length = sizeof addr;
        std::memcpy(out, &addr, sizeof addr);
        if (returned) *returned = sizeof addr;
        ok = true;
        return;
      }
      default:
        error = ERROR_NOT_SUPPORTED;
    }
  });
  // An unknown handle overrides any other code; a file handle gives ERROR_INVALID_PARAMETER
  // instead.
  if (!found) error = ERROR_INVALID_HANDLE;
  if (!ok) t_lastError = error ? error : ERROR_GEN_FAILURE;
  return ok ? TRUE : FALSE;
}

namespace {
// Runs a read or write on the file behind h, restarting on EINTR.
template <typename Op>
BOOL fileIo(HANDLE h, DWORD* done, Op op) {
  if (done) *done = 0;
  int fd = -1;
  // Only the descriptor is copied under the lock; the I/O itself runs after the lock is released.
  // Device handles leave fd at -1.
  bool found = withObject(h, [&](HandleObject& obj) {
    if (auto* f = std::get_if<FileObject>(&obj)) fd = f->fd;
  });
  if (!found || fd < 0) {
    t_lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  ssize_t n;
  do n = op(fd);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    t_lastError = errnoToWin32(errno);
    return FALSE;
  }
  if (done) *done = static_cast<DWORD>(n);
  return TRUE;
}
}  // namespace

BOOL ReadFile(HANDLE h, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED*) {
  // A single read that may return fewer bytes than asked. At end of file it returns TRUE with 0
  // bytes.
  return fileIo(h, read, [&](int fd) { return ::read(fd, buffer, toRead); });
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED*) {
  return fileIo(h, written, [&](int fd) {
    // Writes the whole block as one Windows write does.
    size_t total = 0;
    while (total < toWrite) {
      ssize_t n = ::write(fd, static_cast<const u8*>(buffer) + total, toWrite - total);
      if (n < 0) {
        if (errno == EINTR) continue;
        // If some bytes were already written, the error is dropped and the partial count is
        // returned as success.
        return total ? static_cast<ssize_t>(total) : n;
      }
      total += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(total);
  });
}

DWORD GetFileSize(HANDLE h, DWORD* high) {
  int fd = -1;
  withObject(h, [&](HandleObject& obj) {
    if (auto* f = std::get_if<FileObject>(&obj)) fd = f->fd;
  });
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    t_lastError = ERROR_INVALID_HANDLE;
    if (high) *high = 0;
    // File handles whose fstat fails, device handles and unknown handles all return 0xFFFFFFFF
    // with ERROR_INVALID_HANDLE. For a 5 GiB file, high is 1 and the result is 0x40000000.
    return 0xFFFFFFFFu;
  }
  u64 size = static_cast<u64>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

BOOL GetFileAttributesExA(const char* name, int infoLevel, WIN32_FILE_ATTRIBUTE_DATA* data) {
  if (name == nullptr || data == nullptr || infoLevel != GetFileExInfoStandard) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  *data = {};
  // Device names are answered without opening the backend or checking that the device exists.
  if (isDeviceName(name)) {
    data->dwFileAttributes = FILE_ATTRIBUTE_DEVICE;
    return TRUE;
  }
  struct stat st;
  if (::stat(name, &st) != 0) {
    t_lastError = errnoToWin32(errno);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  else if (!S_ISREG(st.st_mode)) data->dwFileAttributes = FILE_ATTRIBUTE_DEVICE;
  else data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  u64 size = S_ISREG(st.st_mode) ? static_cast<u64>(st.st_size) : 0;
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The size field must equal sizeof(OSVERSIONINFOA) exactly, so a caller passing a larger
  // structure is refused.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  // This host reports itself as an NT 6.1 system: it has whole-disk objects.
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = 2;
  info->szCSDVersion[0] = '\0';
  return TRUE;
}

CONFIGRET CM_Locate_DevNodeA(DEVINST* node, const char* deviceId, u32) {
  if (node == nullptr) return CR_FAILURE;
  // Node 1 is the only node this accepts; CM_Reenumerate_DevNode refuses every other value.
  if (deviceId != nullptr && *deviceId != '\0') return CR_FAILURE;  // only the root node
  *node = 1;
  return CR_SUCCESS;
}

CONFIGRET CM_Reenumerate_DevNode(DEVINST node, u32) {
  if (node != 1) return CR_FAILURE;
  DWORD error = ERROR_SUCCESS;
  // The backend's error code is discarded; callers see only CR_FAILURE.
  return backend().reenumerate(error) ? CR_SUCCESS : CR_FAILURE;
}

// Waits through the backend's clock rather than the host's, so a first call here also creates the
// backend.
void Sleep(DWORD milliseconds) { backend().clock().sleepMs(milliseconds); }
