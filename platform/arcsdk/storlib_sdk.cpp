// The Adaptec storage SDK stand-in over the RAID view of the active device
// backend. Without a view the SDK reads a configuration that holds no system.
#include "storlib_sdk.h"

#include <algorithm>
#include <cstring>

#include "device_backend.h"
#include "raid_view.h"
#include "win32.h"

namespace {

using kiv::platform::RaidAddress;
using kiv::platform::RaidView;

constexpr uint32_t kOpen = 0x7FFFFFFF;
// The world-wide name field is 64 bits wide, so its open value is the widest positive 64-bit
// number rather than kOpen.
constexpr uint64_t kOpenWide = 0x7FFFFFFFFFFFFFFFull;
constexpr int kIoctlCheckCondition = 1;  // the IOCTL code of a command that ended in CHECK CONDITION
constexpr int kApiNoSystem = 2;          // the API code of a request without a configuration

// Null when the backend reaches no RAID controllers, which is the default backend answer; every
// caller below checks for it.
RaidView* view() { return kiv::platform::backend().raidView(); }

// Only adapter, channel and device are given; the other five fields are left open.
Addr2 openAddress(uint32_t adapter, uint32_t channel, uint32_t device) {
  return Addr2(adapter, channel, device, kOpen, kOpen, kOpenWide, kOpen, kOpen);
}

// The getters return unsigned long, so each id is narrowed back to 32 bits; the other address
// fields never reach the view.
RaidAddress raidAddress(const Addr& a) {
  return RaidAddress{static_cast<uint32_t>(a.getAdapterID()), static_cast<uint32_t>(a.getChannelID()),
                     static_cast<uint32_t>(a.getDeviceID())};
}

// The code fills both the return and retry slots, and the IOCTL slot is always 0. For example,
// result(0) equals a default Ret, and only the API-error code also sets the API slot, to
// kApiNoSystem.
Ret result(int code) { return Ret(code, 0, code == kiv::platform::kAdaptecApiError ? kApiNoSystem : 0, code); }

}  // namespace

Buffer::Buffer(unsigned long size) : bytes_(size, 0) {}

// The caller's array must hold at least `size` bytes; a null array or a size of 0 leaves the
// buffer all zeros.
Buffer::Buffer(unsigned long size, unsigned char* bytes) : bytes_(size, 0) {
  if (bytes != nullptr && size != 0) std::memcpy(bytes_.data(), bytes, size);
}

// With `keep`, a larger size zero-fills the tail and a smaller one truncates; without it, every
// byte becomes zero. It always reports true.
bool Buffer::Alloc(unsigned long size, bool keep) {
  if (!keep) bytes_.assign(size, 0);
  else bytes_.resize(size, 0);
  return true;
}

void Buffer::Clear() { std::fill(bytes_.begin(), bytes_.end(), 0); }

// Sixteen bytes per line, with a newline after each 16th byte and after the last. For example, 20
// bytes print as a line of 16 and a line of 4; an empty buffer prints nothing but still flushes.
void Buffer::Print(FILE* stream) const {
  FILE* out = stream ? stream : stdout;
  for (size_t i = 0; i < bytes_.size(); ++i)
    std::fprintf(out, "%02X%s", bytes_[i], (i % 16 == 15 || i + 1 == bytes_.size()) ? "\n" : " ");
  std::fflush(out);
}

// No storage is allocated; only the size is recorded. It throws only when a view exists and
// reports its event buffer unavailable, so with no view it always succeeds.
void DynamicBuffer::Alloc(unsigned long size) {
  RaidView* v = view();
  if (v != nullptr && !v->adaptecEventBufferAvailable()) throw DynamicBufferException();
  size_ = size;
}

Addr::Addr(uint32_t adapter, uint32_t channel, uint32_t device, uint32_t logicalDrive, uint32_t enclosure,
           uint64_t wwn, uint32_t lun, uint32_t spare)
    : adapter_(adapter),
      channel_(channel),
      device_(device),
      logicalDrive_(logicalDrive),
      enclosure_(enclosure),
      wwn_(wwn),
      lun_(lun),
      spare_(spare) {}

// A system has no address of its own, so every field is open.
System::System() : RaidObject(openAddress(kOpen, kOpen, kOpen)) {}

// Adapters are also indexed as raw pointers into the objects `children_` owns. Moving the
// unique_ptr does not move the object, so the pointer stays valid, and the order of adding sets
// each adapter's getAdapter index.
void System::add(std::unique_ptr<RaidObject> object) {
  if (auto* adapter = dynamic_cast<Adapter*>(object.get())) adapters_.push_back(adapter);
  children_.push_back(std::move(object));
}

// Only direct children are examined, and matches are appended. Repeated calls accumulate, so
// applying the same class twice selects its objects twice; `keep` false selects every child not of
// that class. A null root or name changes nothing.
void FilterCollection::apply(const char* className, bool keep) {
  if (root_ == nullptr || className == nullptr) return;
  for (const auto& child : root_->children())
    if ((std::strcmp(child->className(), className) == 0) == keep) selected_.push_back(child.get());
}

// All three sizing arguments are ignored; the collection is filled by assign.
StorEventCollection::StorEventCollection(unsigned long, unsigned long, unsigned long) {}

Ret StorLib::getSystemConfig() {
  // Resetting first means a failed read, a missing view or a configuration without a system leaves
  // getSystem null. Without a view the result is still success.
  system_.reset();
  RaidView* v = view();
  if (v == nullptr) return Ret();
  if (int code = v->adaptecReadConfig()) return result(code);
  if (!v->adaptecHasSystem()) return Ret();
  auto system = std::make_unique<System>();
  const auto adapters = v->adaptecAdapters();
  // Adapters are added before devices, and adapter i gets adapter id i, so FilterCollection sees
  // them in that order.
  for (size_t i = 0; i < adapters.size(); ++i) {
    const auto& ids = adapters[i];
    system->add(std::make_unique<Adapter>(openAddress(uint32_t(i), kOpen, kOpen), ids.vendor, ids.device,
                                          ids.subVendor, ids.subDevice));
  }
  for (const auto& d : v->adaptecDevices()) {
    Addr2 a = openAddress(d.address.adapter, d.address.channel, d.address.device);
    if (d.enclosure) system->add(std::make_unique<SES2EnclosureDevice>(a));
    else system->add(std::make_unique<HardDrive>(a));
  }
  system_ = std::move(system);
  return Ret();
}

Ret StorLib::getSystemConfig(char**) { return getSystemConfig(); }

Ret StorLib::getControllerCount(unsigned long& count) {
  // Zeroed first, so a missing view or a failing view call leaves the count at 0.
  count = 0;
  RaidView* v = view();
  if (v == nullptr) return Ret();
  uint32_t n = 0;
  int code = v->adaptecControllerCount(n);
  if (code == 0) count = n;
  return result(code);
}

Ret StorLibPlugin::syncRescan(const Addr& adapter) {
  RaidView* v = view();
  // Unlike the StorLib reads, plugin calls without a view fail, with the API error and
  // kApiNoSystem.
  if (v == nullptr) return result(kiv::platform::kAdaptecApiError);
  return result(v->adaptecRescan(static_cast<uint32_t>(adapter.getAdapterID())));
}

Ret StorLibPlugin::getEvents(const Addr& adapter, StorEventCollection& events) {
  RaidView* v = view();
  if (v == nullptr) return result(kiv::platform::kAdaptecApiError);
  uint32_t index = static_cast<uint32_t>(adapter.getAdapterID());
  std::vector<kiv::platform::RaidEvent> queued;
  int api = 0;
  int code = v->adaptecEvents(index, queued, api);
  // On failure the view's own API code is passed on instead of the one result() would choose.
  if (code != 0) return Ret(code, 0, api, code);
  std::vector<StorEvent> list;
  // Each event is addressed by the adapter index and the event's logical drive, with everything
  // else open; the collection is replaced only on success.
  for (const auto& e : queued)
    list.emplace_back(e.type, e.subtype, e.subtypeCode,
                      Addr(index, kOpen, kOpen, e.logicalDrive, kOpen, kOpenWide, kOpen, kOpen), e.text);
  events.assign(std::move(list));
  return Ret();
}

Ret StorLibPlugin::scsiPassThruCommand(const Addr& device, SCSICommand& command) {
  RaidView* v = view();
  if (v == nullptr) return result(kiv::platform::kAdaptecApiError);
  Buffer& cdb = command.getScsiCmd();
  u8 direction = SCSI_IOCTL_DATA_UNSPECIFIED;
  Buffer* data = nullptr;
  // DIRECTION_NO_DATA, and any other value, sends no data buffer. Data moves through the command's
  // own copies, so the caller reads the answer back with getReadData.
  if (command.getDirection() == DIRECTION_FROM_DEVICE) {
    direction = SCSI_IOCTL_DATA_IN;
    data = &command.getReadData();
  } else if (command.getDirection() == DIRECTION_TO_DEVICE) {
    direction = SCSI_IOCTL_DATA_OUT;
    data = &command.getWriteData();
  }
  // The CDB length field is one byte, so a longer CDB is cut to 255 bytes.
  kiv::platform::RaidOutcome o =
      v->adaptecPassThrough(raidAddress(device), cdb.Ptr(), static_cast<u8>(std::min<unsigned long>(cdb.getSize(), 255)),
                            direction, data ? data->Ptr() : nullptr, data ? uint32_t(data->getSize()) : 0);
  if (!o.delivered) return Ret(kiv::platform::kAdaptecApiError, 0, o.apiCode, kiv::platform::kAdaptecApiError);
  // 0x08 is the SCSI BUSY status, reported as busy rather than as an IOCTL error.
  if (o.status == 0x08) return result(kiv::platform::kAdaptecBusy);
  if (o.status != 0) {
    Buffer& sense = command.getSenseData();
    // Sense is copied only when the caller set a non-empty sense buffer, up to the smaller of the
    // two sizes.
    if (sense.getSize() != 0)
      std::memcpy(sense.Ptr(), o.sense.data(), std::min<size_t>(o.sense.size(), sense.getSize()));
    return Ret(kiv::platform::kAdaptecIoctlError, kIoctlCheckCondition, 0, kiv::platform::kAdaptecIoctlError);
  }
  return Ret();
}
