/*
 * Holds the tables that give emulated targets their behaviour and the built-in handlers that fill
 * them. Each table maps a target kind, a model and a code to an entry, and a lookup falls back to
 * the entry registered for the empty model. The built-ins go in once, on the first access through
 * commands(), vpdPages() or sesPages(), so any registration made through those accessors replaces
 * them. dispatch finds the opcode's handler and checks the CDB length before running it. SEND
 * DIAGNOSTIC and RECEIVE DIAGNOSTIC RESULTS share "lastSentPage" in the process state, so a read
 * without PCV answers the page sent last.
 */
#include "target.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "bytes.h"
#include "enclosure_clock.h"
#include "fruid_pages.h"
#include "scsi_opcodes.h"
#include "sim_firmware.h"

namespace kiv::emu {
namespace {

// Peripheral device types.
constexpr u8 TYPE_DISK = 0x00;
constexpr u8 TYPE_ENCLOSURE = 0x0D;

constexpr u8 SA_READ_CAPACITY16 = 0x10;

// A map of entries for one kind of extension, guarded by a mutex so that registration and lookup
// can run from different threads.
template <typename V>
class Registry {
 public:
  void put(TargetKind kind, const std::string& model, u8 code, V v) {
    std::lock_guard<std::mutex> g(lock_);
    // Registering the same kind, model and code again overwrites the earlier entry.
    map_[{kind, model, code}] = std::move(v);
  }
  // The model's own entry, else the general one; a copy, so that a later
  // registration cannot change it while it runs.
  std::optional<V> find(TargetKind kind, const std::string& model, u8 code) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = map_.find({kind, model, code});
    // Falls back to the entry registered under the empty model.
    if (it == map_.end()) it = map_.find({kind, std::string(), code});
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<u8> codes(TargetKind kind, const std::string& model) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<u8> out;
    for (const auto& [key, v] : map_)
      if (std::get<0>(key) == kind && (std::get<1>(key).empty() || std::get<1>(key) == model))
        out.push_back(std::get<2>(key));
    // A code can be registered both generally and for the model; sorting then removing duplicates
    // lists it once, in ascending order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  mutable std::mutex lock_;
  std::map<std::tuple<TargetKind, std::string, u8>, V> map_;
};

struct SesPage {
  SesPageReader reader;
  SesPageWriter writer;
  SesLength length = SesLength::AfterHeader;
  SesWrite write = SesWrite::Control;
};

// A page the rig took away from this SIM.
bool withheld(const Target& t, u8 page) {
  // Disks have no page list, so they never withhold a page.
  if (!t.sim) return false;
  const auto& without = t.sim->withoutPages;
  return std::find(without.begin(), without.end(), page) != without.end();
}

// These give direct access to the tables. registerBuiltins uses them because going through
// commands() from inside the call_once would re-enter it.
Registry<CommandHandler>& commandTable() {
  static Registry<CommandHandler> r;
  return r;
}
Registry<VpdBuilder>& vpdTable() {
  static Registry<VpdBuilder> r;
  return r;
}
Registry<SesPage>& sesTable() {
  static Registry<SesPage> r;
  return r;
}
Registry<CommandHandler>& commands();
Registry<VpdBuilder>& vpdPages();
Registry<SesPage>& sesPages();

u8 deviceType(const Target& t) { return t.kind == TargetKind::Ses ? TYPE_ENCLOSURE : TYPE_DISK; }

// The CDB length each opcode group carries.
u8 groupLength(u8 opcode) {
  // The top three opcode bits give the group. 0x12 gives group 0 and 6 bytes, 0x9E gives group 4
  // and 16 bytes. Groups 3, 6 and 7 fall to the 6-byte minimum.
  switch (opcode >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 6;
  }
}

// A VPD page: type, page code, BE16 length, then the body.
std::vector<u8> vpdPage(const Target& t, u8 page, const std::vector<u8>& body) {
  std::vector<u8> p(4 + body.size());
  p[0] = deviceType(t);
  p[1] = page;
  // The BE16 length counts only the body after the 4-byte header.
  putBe16(&p[2], u32(body.size()));
  std::copy(body.begin(), body.end(), p.begin() + 4);
  return p;
}

// One designation descriptor of VPD page 0x83.
void addDesignator(std::vector<u8>& body, u8 protocolAndCodeSet, u8 pivAssocType,
                   const std::vector<u8>& value) {
  body.push_back(protocolAndCodeSet);
  body.push_back(pivAssocType);
  body.push_back(0);
  // The length is one byte; the values built here are 8 or 4 bytes long.
  body.push_back(u8(value.size()));
  body.insert(body.end(), value.begin(), value.end());
}

std::vector<u8> naaBytes(u64 naa) {
  std::vector<u8> v(8);
  putNaa(v.data(), naa);
  return v;
}

constexpr u8 CODE_SET_BINARY = 0x01;
constexpr u8 PROTOCOL_SAS = 0x60;
constexpr u8 PIV = 0x80;
constexpr u8 ASSOC_LU = 0x00, ASSOC_TARGET_PORT = 0x10;
constexpr u8 DESIG_VENDOR = 0x00, DESIG_NAA = 0x03, DESIG_RELATIVE_PORT = 0x04;

std::vector<u8> vpdSupported(CommandContext& c) {
  const Target& t = c.target;
  // Lists the VPD codes registered for this kind and model, including page 0x00 itself.
  return vpdPage(t, 0x00, vpdPages().codes(t.kind, t.model));
}

// A SIM's SAS address: the rig's until a written one took effect.
u64 simAddressNow(const CommandContext& c) {
  u64 rig = c.target.sim->sasAddress;
  // Without the callback, the SIM answers with the rig's address.
  return c.sasAddressNow ? c.sasAddressNow(rig) : rig;
}

std::vector<u8> vpdSerial(CommandContext& c) {
  const Target& t = c.target;
  std::string serial;
  if (t.disk) {
    serial = t.disk->serial;
  } else {
    char buf[17];
    // Sixteen upper-case hex digits of the current address; the buffer has room for the
    // terminating NUL.
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(simAddressNow(c)));
    serial = buf;
  }
  return vpdPage(t, 0x80, std::vector<u8>(serial.begin(), serial.end()));
}

// SIMs name their port without the PIV bit, as enclosure processors do;
// disks carry the logical unit name, then their target port with PIV.
std::vector<u8> vpdIdentification(CommandContext& c) {
  const Target& t = c.target;
  std::vector<u8> body;
  if (t.sim) {
    // Both designators carry the same address, as logical unit and as target port, with no
    // protocol or PIV.
    addDesignator(body, CODE_SET_BINARY, ASSOC_LU | DESIG_NAA, naaBytes(simAddressNow(c)));
    addDesignator(body, CODE_SET_BINARY, ASSOC_TARGET_PORT | DESIG_NAA, naaBytes(simAddressNow(c)));
  } else {
    // at() throws std::out_of_range when pathIndex names no path of the disk.
    const DiskPath& path = t.disk->paths.at(size_t(c.pathIndex));
    addDesignator(body, CODE_SET_BINARY, ASSOC_LU | DESIG_NAA, naaBytes(t.disk->naa));
    if (t.disk->portId != DiskSpec::PortId::None)
      addDesignator(body, PROTOCOL_SAS | CODE_SET_BINARY,
                    PIV | ASSOC_TARGET_PORT | (t.disk->portId == DiskSpec::PortId::Naa ? DESIG_NAA : DESIG_VENDOR),
                    naaBytes(c.targetState.value("naa", path.sasAddress)));
    // Relative port numbers start at 1, so path 0 reports port 1.
    addDesignator(body, PROTOCOL_SAS | CODE_SET_BINARY, PIV | ASSOC_TARGET_PORT | DESIG_RELATIVE_PORT,
                  {0, 0, 0, u8(c.pathIndex + 1)});
  }
  return vpdPage(t, 0x83, body);
}

// The firmware revision a target reports now: a SIM's after its downloads,
// a disk's after the last image it took.
std::string revisionNow(const CommandContext& c) {
  const Target& t = c.target;
  if (t.sim) return simRevisionNow(c.enclosureState, *t.sim, t.simIndex, c.nowMs);
  // A revision kept in the target state wins over the rig's.
  return c.targetState.value("revision", t.disk->revision);
}

void inquiry(CommandContext& c) {
  bool evpd = c.cdb[1] & 0x01;
  u8 page = c.cdb[2];
  u32 alloc = getBe16(&c.cdb[3]);
  if (c.cdb[1] & 0x02) throw invalidFieldInCdb();  // CMDDT is obsolete
  if (!evpd) {
    // Without EVPD, only page 0 is accepted.
    if (page != 0) throw invalidFieldInCdb();
    c.respond(standardInquiry(c.target, revisionNow(c)), alloc);
    return;
  }
  auto b = vpdPages().find(c.target.kind, c.target.model, page);
  if (!b) throw invalidFieldInCdb();
  c.respond((*b)(c), alloc);
}

void testUnitReady(CommandContext&) {}

// Nothing is pending after autosense: REQUEST SENSE reports NO SENSE, in the
// descriptor form when DESC is set.
void requestSense(CommandContext& c) {
  bool desc = c.cdb[1] & 0x01;
  std::vector<u8> s;
  // The fixed form states additional length 10, making 18 bytes; the descriptor form is 8 bytes.
  if (desc) s = {0x72, SENSE_NO_SENSE, 0, 0, 0, 0, 0, 0};
  else s = {0x70, 0, SENSE_NO_SENSE, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  c.respond(s, c.cdb[4]);
}

void readCapacity10(CommandContext& c) {
  u32 lba = getBe32(&c.cdb[2]);
  bool pmi = c.cdb[8] & 0x01;
  // With PMI clear, only LBA 0 is accepted.
  if (!pmi && lba != 0) throw invalidFieldInCdb();
  std::vector<u8> r(8);
  u64 last = c.target.disk->blocks - 1;
  // A last LBA above 0xFFFFFFFE reports 0xFFFFFFFF, which tells the host to use READ CAPACITY
  // (16). Example: 2^32 + 1 blocks give a last LBA of 2^32.
  putBe32(&r[0], last > 0xFFFFFFFEull ? 0xFFFFFFFFu : u32(last));
  putBe32(&r[4], c.target.disk->blockLength);
  c.respond(r, 8);
}

void serviceActionIn16(CommandContext& c) {
  // Only the READ CAPACITY (16) service action is served under this opcode.
  if ((c.cdb[1] & 0x1F) != SA_READ_CAPACITY16) throw invalidFieldInCdb();
  u64 lba = getBe64(&c.cdb[2]);
  bool pmi = c.cdb[14] & 0x01;
  if (!pmi && lba != 0) throw invalidFieldInCdb();
  std::vector<u8> r(32);
  putBe64(&r[0], c.target.disk->blocks - 1);
  putBe32(&r[8], c.target.disk->blockLength);
  c.respond(r, getBe32(&c.cdb[10]));
}

constexpr u8 kMicrocodePage = 0x0E;

std::string hexText(const u8* bytes, u32 n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (u32 i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

SesPageContext sesContext(CommandContext& c) {
  return SesPageContext{c, *c.target.enclosure, *c.target.sim, c.target.simIndex, c.enclosureState};
}

void receiveDiagnostic(CommandContext& c) {
  bool pcv = c.cdb[1] & 0x01;
  u8 page = c.cdb[2];
  // Without PCV, the page is the one this process sent last, or 0 if it sent none.
  if (!pcv) page = u8(c.processState.value("lastSentPage", 0));
  auto p = sesPages().find(TargetKind::Ses, c.target.model, page);
  if (!p || !p->reader || withheld(c.target, page)) throw invalidFieldInCdb();
  SesPageContext ses = sesContext(c);
  c.respond(p->reader(ses), getBe16(&c.cdb[3]));
}

void sendDiagnostic(CommandContext& c) {
  u32 paramLen = getBe16(&c.cdb[3]);
  if (paramLen == 0) return;  // a self-test, or nothing to do
  // The parameter list is limited to what actually arrived.
  u32 len = std::min(paramLen, c.dataOutLen);
  if (len < 4 || c.dataOut == nullptr) throw parameterListLengthError();
  u8 page = c.dataOut[0];
  auto p = sesPages().find(TargetKind::Ses, c.target.model, page);
  // An unknown page is measured as AfterHeader. Example: a length field of 12 needs 16 bytes, or
  // 12 for a WholePage request.
  u32 pageLen = (p && p->length == SesLength::WholePage ? 0 : 4) + getBe16(&c.dataOut[2]);
  // The length check comes first, so an unknown page with too little data is a length error.
  if (pageLen > len) throw parameterListLengthError();
  if (!p || !p->writer || withheld(c.target, page)) throw invalidFieldInParameters();
  SesPageContext ses = sesContext(c);
  p->writer(ses, c.dataOut, len);
  // The page is recorded only after the writer returns without throwing.
  c.processState["lastSentPage"] = page;
  // The last control request as it arrived, for checking what was sent
  // (microcode pieces are left out: they are large and many).
  if (p->write == SesWrite::Control && page != kMicrocodePage)
    c.targetState["lastSentBytes"] = hexText(c.dataOut, len);
}

// Supported Diagnostic Pages (0x00).
std::vector<u8> sesSupportedPages(SesPageContext& s) {
  std::vector<u8> codes = sesPagesOf(s.command.target.model);
  std::erase_if(codes, [&](u8 code) { return withheld(s.command.target, code); });
  // The "noDescriptors" fault hides page 0x07 from the list.
  if (fruIdFaultOf(s.state) == "noDescriptors") std::erase(codes, u8(0x07));
  std::vector<u8> p(4 + codes.size());
  p[0] = 0x00;
  putBe16(&p[2], u32(codes.size()));
  std::copy(codes.begin(), codes.end(), p.begin() + 4);
  return p;
}

// Configuration page (0x01): header, one enclosure descriptor (the primary
// subenclosure), the type descriptor headers, then their texts. The
// descriptor's vendor-specific part holds the enclosure clock, the model
// code and the peer SIM's firmware revision where the model keeps them.
constexpr size_t ENCL_DESC_AT = 8;
constexpr size_t ENCL_VENDOR_AT = 48;  // vendor-specific enclosure information
constexpr size_t MODEL_CODE_AT = 54;   // the model's 4-character product code
constexpr size_t kShortConfiguration = 46;  // the rig's "shortConfiguration" fault

std::vector<u8> sesConfiguration(SesPageContext& s) {
  const EnclosureSpec& e = s.enclosure;
  const ModelInfo& m = *e.model;
  const auto& types = m.elements;
  // The vendor area must reach past the model code, the 6-byte time and the 4-byte peer revision.
  // descEnd rounds that up to a multiple of 4, so 58 becomes 60.
  size_t vendorEnd = std::max<size_t>({MODEL_CODE_AT + 4, size_t(m.timeAt) + 6, size_t(m.peerRevisionAt) + 4});
  size_t descEnd = (vendorEnd + 3) & ~size_t(3);
  std::vector<u8> p(descEnd + 4 * types.size());
  p[0] = 0x01;
  p[1] = 0;  // no secondary subenclosures
  putBe32(&p[4], u32(s.state.value("generation", 0)));
  u8* d = &p[ENCL_DESC_AT];
  // Bits 4..6 hold simIndex + 1 and bits 0..2 the number of SIMs, so SIM 0 of two writes 0x12.
  d[0] = u8(((s.simIndex + 1) & 7) << 4) | u8(e.sims.size() & 7);
  d[1] = 0;  // subenclosure identifier
  d[2] = u8(types.size());
  // The descriptor length excludes its own 4-byte header; with descEnd 60 it is 48.
  d[3] = u8(descEnd - ENCL_DESC_AT - 4);
  putNaa(&d[4], e.logicalId);
  putText(&d[12], e.vendor, 8);
  putText(&d[20], e.product, 16);
  putText(&d[36], simRevisionNow(s.state, s.sim, s.simIndex, s.command.nowMs), 4);
  static_assert(ENCL_VENDOR_AT == ENCL_DESC_AT + 40);
  // timeAt and peerRevisionAt are offsets into the page, not into the descriptor.
  putBcdTime(&p[m.timeAt], enclosureTime(s.state, s.command.nowMs));
  putText(&p[MODEL_CODE_AT], e.productCode, 4);
  if (e.sims.size() == 2) {
    const SimSpec& peer = e.sims[size_t(1 - s.simIndex)];
    // The peer's revision is written only when the peer is present, or when presence cannot be
    // asked.
    if (!s.command.isPresent || s.command.isPresent(peer.id))
      putText(&p[m.peerRevisionAt], simRevisionNow(s.state, peer, 1 - s.simIndex, s.command.nowMs), 4);
  }
  for (size_t i = 0; i < types.size(); ++i) {
    u8* h = &p[descEnd + 4 * i];
    h[0] = types[i].type;
    h[1] = types[i].count;
    h[2] = 0;
    h[3] = u8(std::strlen(types[i].text));
  }
  for (const auto& t : types) p.insert(p.end(), t.text, t.text + std::strlen(t.text));
  // The fault cuts the page to 46 bytes, and the length field below then states the shortened
  // size.
  if (fruIdFaultOf(s.state) == "shortConfiguration") p.resize(kShortConfiguration);
  putBe16(&p[2], u32(p.size() - 4));
  return p;
}

void registerBuiltins() {
  // Built-ins go in under the empty model, so a model's own registration wins over them.
  auto command = [](TargetKind k, u8 op, CommandHandler h) { commandTable().put(k, "", op, std::move(h)); };
  for (TargetKind k : {TargetKind::Ses, TargetKind::Disk}) {
    command(k, OP_TEST_UNIT_READY, testUnitReady);
    command(k, OP_REQUEST_SENSE, requestSense);
    command(k, OP_INQUIRY, inquiry);
    vpdTable().put(k, "", 0x00, vpdSupported);
    vpdTable().put(k, "", 0x80, vpdSerial);
    vpdTable().put(k, "", 0x83, vpdIdentification);
  }
  command(TargetKind::Disk, OP_READ_CAPACITY10, readCapacity10);
  command(TargetKind::Disk, OP_SERVICE_ACTION_IN16, serviceActionIn16);
  command(TargetKind::Ses, OP_RECEIVE_DIAGNOSTIC, receiveDiagnostic);
  command(TargetKind::Ses, OP_SEND_DIAGNOSTIC, sendDiagnostic);
  // Pages 0x00 and 0x01 have no writer, so SEND DIAGNOSTIC of them is refused.
  sesTable().put(TargetKind::Ses, "", 0x00, SesPage{sesSupportedPages, {}});
  sesTable().put(TargetKind::Ses, "", 0x01, SesPage{sesConfiguration, {}});
}

std::once_flag g_builtinsOnce;
void ensureBuiltins() { std::call_once(g_builtinsOnce, registerBuiltins); }

Registry<CommandHandler>& commands() {
  ensureBuiltins();
  return commandTable();
}
Registry<VpdBuilder>& vpdPages() {
  ensureBuiltins();
  return vpdTable();
}
Registry<SesPage>& sesPages() {
  ensureBuiltins();
  return sesTable();
}

}  // namespace

std::vector<Address> Target::addresses() const {
  std::vector<Address> out;
  // A SIM has one address; a disk has one per path, in path order.
  if (sim) out.push_back(sim->address);
  else
    for (const auto& p : disk->paths) out.push_back(p.address);
  return out;
}

void putText(u8* dst, const std::string& text, size_t width) {
  // Longer text is cut at width; shorter text is padded with blanks.
  for (size_t i = 0; i < width; ++i) dst[i] = i < text.size() ? u8(text[i]) : u8(' ');
}

void putNaa(u8* dst, u64 naa) { putBe64(dst, naa); }

std::vector<u8> standardInquiry(const Target& t, const std::string& revision) {
  std::vector<u8> r(96);
  r[0] = deviceType(t);
  r[2] = 0x06;  // SPC-4
  r[3] = 0x12;  // HISUP, response data format 2
  // The additional length counts the bytes after byte 4, giving 91.
  r[4] = u8(r.size() - 5);
  if (t.sim) r[6] |= 0x40;                              // ENCSERV
  if (t.disk && t.disk->paths.size() > 1) r[6] |= 0x10;  // MULTIP
  r[7] = 0x02;                                          // CMDQUE
  if (t.sim) {
    putText(&r[8], t.enclosure->vendor, 8);
    putText(&r[16], t.enclosure->product, 16);
    putText(&r[32], revision.empty() ? t.sim->revision : revision, 4);
    putText(&r[36], "MIRQ", 4);
    putBe16(&r[42], t.sim->platformRevision);
  } else {
    putText(&r[8], t.disk->vendor, 8);
    putText(&r[16], t.disk->product, 16);
    putText(&r[32], revision.empty() ? t.disk->revision : revision, 4);
  }
  return r;
}

// Later registrations come after the built-ins, so they can replace them.
void registerCommand(TargetKind kind, const std::string& model, u8 opcode, CommandHandler h) {
  // Going through commands() loads the built-ins first, so this registration replaces any built-in
  // with the same key.
  commands().put(kind, model, opcode, std::move(h));
}
CommandHandler registeredCommand(TargetKind kind, const std::string& model, u8 opcode) {
  // An empty handler means nothing serves the opcode for this kind and model.
  return commands().find(kind, model, opcode).value_or(CommandHandler{});
}
void registerVpdPage(TargetKind kind, const std::string& model, u8 page, VpdBuilder b) {
  vpdPages().put(kind, model, page, std::move(b));
}
void registerSesPage(const std::string& model, u8 page, SesPageReader reader, SesPageWriter writer,
                     SesLength length, SesWrite write) {
  sesPages().put(TargetKind::Ses, model, page, SesPage{std::move(reader), std::move(writer), length, write});
}

std::vector<u8> sesPagesOf(const std::string& model) { return sesPages().codes(TargetKind::Ses, model); }

// Example with last 5 and saved 2. When the state can be saved, the read returns 2 and saves 3.
// When it cannot, the process keeps {from 2, reads 2}, returns 2, then 3 on the next read. If
// another process moves the saved value to 4, the process's count restarts from 4.
u64 countRead(CommandContext& c, nlohmann::json& saved, nlohmann::json& kept, const char* key, u64 last) {
  // A saved value beyond last is treated as last.
  u64 before = std::min(saved.value(key, u64(0)), last);
  if (c.canSave && c.canSave()) {
    if (before < last) saved[key] = before + 1;
    kept.erase(key);
    return before;
  }
  // The process's own count holds while the saved one stays where it began.
  nlohmann::json& own = kept[key];
  // The process's count is kept only while the saved value it began from is unchanged.
  if (!own.is_object() || own.value("from", nlohmann::json()) != before) own = {{"from", before}, {"reads", before}};
  u64 reads = std::min(own.value("reads", before), last);
  // Once the count reaches last it stops advancing, so later reads keep returning last.
  if (reads < last) own["reads"] = reads + 1;
  return reads;
}

void dispatch(CommandContext& c) {
  if (c.cdbLen == 0) throw invalidOpcode();
  u8 opcode = c.cdb[0];
  auto h = commands().find(c.target.kind, c.target.model, opcode);
  if (!h) throw invalidOpcode();
  // The length is checked after the handler lookup, so an unknown opcode reports invalid opcode
  // even with a short CDB.
  if (c.cdbLen < groupLength(opcode)) throw invalidFieldInCdb();
  (*h)(c);
}

}  // namespace kiv::emu
