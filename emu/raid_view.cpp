// The rig's RAID controllers as the Adaptec SDK and StoreLib stand-ins see
// them: adapters and MegaRAID controllers, the devices behind them, their
// queued events and the controller faults. Commands to devices behind a
// controller go through Emulator::execute like any other, so device faults
// apply and the log names the controller path.
#include <algorithm>
#include <cstring>

#include "emulator.h"

namespace kiv::emu {
namespace {

using platform::RaidAddress;
using platform::RaidOutcome;

// Codes the MegaRAID calls return when a controller index is out of range, when no present device
// has the requested device id, and when the emulator did not deliver the command.
// kApiUnknownDevice is the apiCode of an Adaptec pass-through whose address matches no present
// device.
constexpr int kUnknownController = 0x8102;
constexpr int kUnknownDevice = 0x8103;
constexpr int kNotDelivered = 0x8104;
constexpr int kApiUnknownDevice = 1;
// Device type bytes in the MegaRAID device list: SES for a SIM target, disk for every other
// target.
constexpr u8 kTypeDisk = 0x00, kTypeSes = 0x0D;

// One device behind a controller: the target and which of its paths.
struct Placed {
  // Target points into the emulator's target list, path indexes the disk's paths (0 for a SIM),
  // and raid points at that path's RaidPath in the rig.
  const Target* target;
  int path;
  const RaidPath* raid;
};

// Zero-fills the whole field, then copies at most size bytes, so a text as long as the field or
// longer keeps no terminating zero: "ABCDEFGHIJ" in an 8-byte field becomes "ABCDEFGH" with no
// NUL.
void copyText(char* dst, size_t size, const std::string& text) {
  std::memset(dst, 0, size);
  std::memcpy(dst, text.data(), std::min(size, text.size()));
}

// apiCode is 0 when delivered and the Outcome's error otherwise; status, transferred count and
// sense are copied in both cases.
RaidOutcome outcome(const Outcome& o) {
  RaidOutcome r;
  r.delivered = o.delivered;
  r.apiCode = o.delivered ? 0 : int(o.error);
  r.status = o.status;
  r.transferred = o.transferred;
  r.sense = o.sense;
  return r;
}

class EmuRaidView : public platform::RaidView {
 public:
  // Keeps rig order within each kind, so adaptec_[i] and megaraid_[i] are the i-th controller of
  // that kind, the index that adapterAt and mrControllerInfo take. The pointers point into the
  // rig's controller list.
  explicit EmuRaidView(Emulator& e) : emu_(e) {
    for (const auto& c : emu_.rig().controllers) (c.adaptec ? adaptec_ : megaraid_).push_back(&c);
  }

  // --- Adaptec ---------------------------------------------------------------

  int adaptecReadConfig() override {
    // A fault matching any Adaptec controller fails the whole read, and result records the failure
    // on every Adaptec controller.
    if (fault(FaultKind::SdkConfigError, adaptec_)) return result("arc", "getSystemConfig", platform::kAdaptecApiError);
    return 0;
  }
  // With no Adaptec controller there is no system even without a fault.
  bool adaptecHasSystem() override { return !adaptec_.empty() && !fault(FaultKind::SdkNoSystem, adaptec_); }
  int adaptecControllerCount(u32& count) override {
    if (fault(FaultKind::SdkCountError, adaptec_))
      return result("arc", "getControllerCount", platform::kAdaptecApiError);
    // The count comes from the rig's adaptecControllerCount, which the rig may set apart from the
    // number of Adaptec controllers listed.
    count = u32(emu_.rig().adaptecControllerCount);
    return 0;
  }
  std::vector<platform::AdaptecAdapterIds> adaptecAdapters() override {
    std::vector<platform::AdaptecAdapterIds> out;
    for (const ControllerSpec* c : adaptec_) out.push_back({c->pciVendor, c->pciDevice, c->pciSubVendor, c->pciSubDevice});
    return out;
  }
  std::vector<platform::AdaptecDevice> adaptecDevices() override {
    std::vector<platform::AdaptecDevice> out;
    // The adapter number is the controller's index among Adaptec controllers; the flag marks SES
    // targets.
    for (const Placed& p : placed(true))
      out.push_back({RaidAddress{u32(controllerOf(*p.raid)->index), p.raid->channel, p.raid->device},
                     p.target->kind == TargetKind::Ses});
    return out;
  }
  int adaptecRescan(u32 adapter) override {
    const ControllerSpec* c = adapterAt(adapter);
    if (!c) return platform::kAdaptecApiError;
    int r = 0;
    // A busy fault is checked before an error fault; only a rescan with neither applies the
    // presence faults, and the result is recorded in all three cases.
    if (fault(FaultKind::SdkRescanBusy, {c})) r = platform::kAdaptecBusy;
    else if (fault(FaultKind::SdkRescanError, {c})) r = platform::kAdaptecApiError;
    else emu_.applyPresenceFaults();
    emu_.recordController(c->id, "syncRescan", r);
    return r;
  }
  int adaptecEvents(u32 adapter, std::vector<platform::RaidEvent>& events, int& apiCode) override {
    const ControllerSpec* c = adapterAt(adapter);
    if (!c) return platform::kAdaptecApiError;
    // The fault's code goes to apiCode while the call returns the generic API error.
    if (auto f = emu_.takeControllerFault(FaultKind::SdkEventsError, {c->id})) {
      apiCode = f->code;
      emu_.recordController(c->id, "getEvents", platform::kAdaptecApiError);
      return platform::kAdaptecApiError;
    }
    events.clear();
    // When takeEvents answers false the list stays empty; otherwise all the controller's rig
    // events are returned, and the record names how many.
    if (emu_.takeEvents(c->id))
      for (const auto& e : c->events) events.push_back({e.type, e.subtype, e.subtypeCode, e.logicalDrive, e.text});
    emu_.recordController(c->id, "getEvents " + std::to_string(events.size()), 0);
    return 0;
  }
  bool adaptecEventBufferAvailable() override { return !fault(FaultKind::SdkEventBuffer, adaptec_); }
  RaidOutcome adaptecPassThrough(const RaidAddress& a, const u8* cdb, u8 cdbLen, u8 direction, u8* data,
                                 u32 dataLen) override {
    for (const Placed& p : placed(true)) {
      const ControllerSpec* c = controllerOf(*p.raid);
      // The loader refuses two devices at the same place behind one controller, so at most one
      // placed device matches.
      if (u32(c->index) != a.adapter || p.raid->channel != a.channel || p.raid->device != a.device) continue;
      // Controller "c0" at index 0, channel 1, device 5 gives "c0:a0:c1:d5" for the command log.
      std::string via = c->id + ":a" + std::to_string(c->index) + ":c" + std::to_string(a.channel) + ":d" +
                        std::to_string(a.device);
      return outcome(emu_.execute(*p.target, p.path, cdb, cdbLen, direction, data, dataLen, via));
    }
    RaidOutcome o;
    o.delivered = false;
    o.apiCode = kApiUnknownDevice;
    return o;
  }

  // --- MegaRAID ----------------------------------------------------------------

  int mrVersion(std::string& major, std::string& minor) override {
    // With no MegaRAID controller, major and minor are left untouched and the call still returns
    // 0; otherwise the first controller answers.
    if (auto f = emu_.takeControllerFault(FaultKind::SlVersionError, ids(megaraid_)))
      return result("mr", "version", f->code);
    if (!megaraid_.empty()) {
      major = megaraid_[0]->versionMajor;
      minor = megaraid_[0]->versionMinor;
    }
    return 0;
  }
  int mrInitialise(u16& controllers) override {
    if (auto f = emu_.takeControllerFault(FaultKind::SlInitError, ids(megaraid_))) return result("mr", "initialise", f->code);
    controllers = u16(megaraid_.size());
    for (const ControllerSpec* c : megaraid_) emu_.recordController(c->id, "initialise", 0);
    return 0;
  }
  int mrControllerInfo(u32 ctrl, std::string& product, std::vector<KivMrComponent>& components) override {
    // ctrl is an index into megaraid_, not a controller id.
    if (ctrl >= megaraid_.size()) return kUnknownController;
    const ControllerSpec* c = megaraid_[ctrl];
    if (auto f = emu_.takeControllerFault(FaultKind::SlInfoError, {c->id})) {
      emu_.recordController(c->id, "controllerInfo", f->code);
      return f->code;
    }
    product = c->productName;
    // Components are appended to what the caller passed in; the vector is not cleared.
    for (const auto& k : c->components) {
      KivMrComponent out;
      copyText(out.name, sizeof out.name, k.name);
      copyText(out.version, sizeof out.version, k.version);
      copyText(out.buildDate, sizeof out.buildDate, k.buildDate);
      copyText(out.buildTime, sizeof out.buildTime, k.buildTime);
      components.push_back(out);
    }
    emu_.recordController(c->id, "controllerInfo", 0);
    return 0;
  }
  int mrDeviceList(u32 ctrl, std::vector<KivMrDevice>& devices, u32& claimed) override {
    if (ctrl >= megaraid_.size()) return kUnknownController;
    const ControllerSpec* c = megaraid_[ctrl];
    if (auto f = emu_.takeControllerFault(FaultKind::SlPdlistError, {c->id})) {
      emu_.recordController(c->id, "deviceList", f->code);
      return f->code;
    }
    // Presence faults are applied before listing, so a device they remove or restore shows in this
    // list.
    emu_.applyPresenceFaults();
    for (const Placed& p : placed(false))
      if (p.raid->controller == c->id)
        devices.push_back({p.raid->deviceId, p.raid->enclDeviceId, p.target->kind == TargetKind::Ses ? kTypeSes : kTypeDisk});
    for (const auto& d : c->otherDevices) devices.push_back({d.deviceId, d.enclDeviceId, d.type});
    claimed = u32(devices.size());
    // An overcount fault replaces claimed with the fault's code, so claimed can differ from
    // devices.size().
    if (auto f = emu_.takeControllerFault(FaultKind::SlPdlistOvercount, {c->id})) claimed = u32(f->code);
    emu_.recordController(c->id, "deviceList " + std::to_string(claimed), 0);
    return 0;
  }
  int mrPassThrough(KivMrPassThrough& cmd) override {
    for (const Placed& p : placed(false)) {
      const ControllerSpec* c = controllerOf(*p.raid);
      // Matches the controller's index among MegaRAID controllers and the device id.
      if (u32(c->index) != cmd.ctrl || p.raid->deviceId != cmd.deviceId) continue;
      Outcome o = emu_.execute(*p.target, p.path, cmd.cdb, cmd.cdbLength, cmd.direction, cmd.data, cmd.dataLength,
                               c->id + ":dev" + std::to_string(cmd.deviceId));
      // An undelivered command leaves scsiStatus, transferred and sense as the caller set them.
      if (!o.delivered) return kNotDelivered;
      cmd.scsiStatus = o.status;
      cmd.transferred = o.transferred;
      // Sense longer than the command's buffer is cut to the buffer size.
      cmd.senseLength = u8(std::min(o.sense.size(), sizeof cmd.sense));
      if (cmd.senseLength) std::memcpy(cmd.sense, o.sense.data(), cmd.senseLength);
      return 0;
    }
    return kUnknownDevice;
  }
  int mrUninitialise() override {
    int r = 0;
    // The fault code, or 0, is recorded on every MegaRAID controller and returned.
    if (auto f = emu_.takeControllerFault(FaultKind::SlUninitError, ids(megaraid_))) r = f->code;
    for (const ControllerSpec* c : megaraid_) emu_.recordController(c->id, "uninitialise", r);
    return r;
  }

 private:
  static std::vector<std::string> ids(const std::vector<const ControllerSpec*>& list) {
    std::vector<std::string> out;
    for (const ControllerSpec* c : list) out.push_back(c->id);
    return out;
  }
  bool fault(FaultKind kind, const std::vector<const ControllerSpec*>& list) {
    return emu_.takeControllerFault(kind, ids(list)).has_value();
  }
  // Records a call that failed on every controller of a kind.
  int result(const char* kind, const std::string& operation, int code) {
    // The kind is told by its first character: "a" selects Adaptec controllers, any other
    // MegaRAID.
    for (const auto& c : emu_.rig().controllers)
      if (c.adaptec == (kind[0] == 'a')) emu_.recordController(c.id, operation, code);
    return code;
  }
  // Null for an unknown id; placed dereferences the result, relying on the loader having refused a
  // place naming no controller.
  const ControllerSpec* controllerOf(const RaidPath& r) const { return emu_.rig().findController(r.controller); }
  const ControllerSpec* adapterAt(u32 index) const { return index < adaptec_.size() ? adaptec_[index] : nullptr; }

  // The present devices behind controllers of one kind, in rig order.
  std::vector<Placed> placed(bool adaptec) {
    std::vector<Placed> out;
    for (const Target& t : emu_.targets()) {
      if (!emu_.present(t)) continue;
      auto add = [&](const RaidPath& r, int path) {
        // A path with no controller is reached by port address and belongs to neither kind.
        if (r.controller.empty() || controllerOf(r)->adaptec != adaptec) return;
        out.push_back({&t, path, &r});
      };
      // A SIM has one path, index 0; a disk adds each of its paths behind a controller of this
      // kind, so a disk with two such paths is listed twice.
      if (t.sim) add(t.sim->raid, 0);
      else
        for (size_t i = 0; i < t.disk->paths.size(); ++i) add(t.disk->paths[i].raid, int(i));
    }
    return out;
  }

  Emulator& emu_;
  std::vector<const ControllerSpec*> adaptec_, megaraid_;
};

}  // namespace

std::unique_ptr<platform::RaidView> makeRaidView(Emulator& emulator) { return std::make_unique<EmuRaidView>(emulator); }

}  // namespace kiv::emu
