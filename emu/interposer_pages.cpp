#include "interposer_pages.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>

#include "bytes.h"
#include "scsi_opcodes.h"
#include "state_entries.h"
#include "target.h"

namespace kiv::emu {
namespace {

using nlohmann::json;
using Bytes = std::vector<u8>;

inline ScsiError hardwareError() { return {0x04, 0x44, 0x00}; }  // internal target failure
inline ScsiError savingNotSupported() { return {SENSE_ILLEGAL_REQUEST, 0x39, 0x00}; }

bool hasInterposer(const Target& t) { return t.disk && !t.disk->interposer.empty(); }
// A SAS disk, or a SATA disk that a card presents as a SAS target.
bool speaksSas(const Target& t) { return t.disk && (!t.disk->sata || hasInterposer(t)); }

Bytes bytesOf(const json& j) { return j.get<Bytes>(); }

// --- The card's state ------------------------------------------------------------

// Firmware parameter control page 0x32: byte 5 bit 3 the reset flag, byte 7
// bits 1-2 the default reboot option; nothing else can be changed.
const Bytes kFirmwareControlPage = {0x32, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x5A, 0xA5};
const Bytes kFirmwareControlChangeable = {0, 0, 0, 0, 0, 0x08, 0, 0x06, 0, 0, 0, 0};
constexpr size_t kResetFlagByte = 5;
constexpr u8 kResetFlagBit = 0x08;

// PHY control page 0x39, subpage 0 (page_0 format, 36 bytes) and subpage 1
// (sub_page format, 22 bytes). The bits around the settings are the card's own.
const Bytes kPhyControlPage0 = [] {
  Bytes p(36, 0);
  p[0] = 0x39;
  p[1] = 34;
  for (u8 phy = 0; phy < 2; ++phy) {
    u8* d = &p[4 + 16 * phy];
    d[0] = phy;
    d[1] = 0x48;  // amplitude 8
    d[3] = 0x83;  // post-emphasis 3
    d[4] = 0x91;  // pre-emphasis 1
  }
  return p;
}();
const Bytes kPhyControlPage1 = {0x79, 0x01, 0x00, 0x12, 0x00, 0x00, 0xCA, 0x86, 0x44, 0x21,
                                0xA2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5C};

// The seven SATA link counters the card has gathered since it started.
const std::vector<u32> kSataCounters = {12, 3, 2, 7, 41, 5, 1};

// The card as it starts: kept in the target's state once something changes it.
const json& startingCard() {
  static const json card = {{"firmwareControl", kFirmwareControlPage},
                            {"phyControl", json::array({kPhyControlPage0, kPhyControlPage1})},
                            {"sataCounters", kSataCounters},
                            {"restarts", 0},
                            {"downloads", json::array()}};
  return card;
}

// The card's state for a change.
json& cardState(CommandContext& c) {
  json& s = c.targetState["interposer"];
  if (s.is_null()) s = startingCard();
  return s;
}

// The card's state for a read, which stores nothing.
const json& cardStateNow(const CommandContext& c) {
  auto s = c.targetState.find("interposer");
  return s == c.targetState.end() ? startingCard() : *s;
}

// --- LOG SENSE -----------------------------------------------------------------------

Bytes logPage(u8 code, Bytes body) {
  Bytes p = {code, 0, 0, 0};
  p.insert(p.end(), body.begin(), body.end());
  putBe16(&p[2], u32(body.size()));
  return p;
}

// One log parameter: code, control byte (binary list, FL 11b), length, value.
void addParameter(Bytes& body, u16 code, const Bytes& value) {
  body.push_back(u8(code >> 8));
  body.push_back(u8(code));
  body.push_back(0x03);
  body.push_back(u8(value.size()));
  body.insert(body.end(), value.begin(), value.end());
}

// Counters of each of the two SAS ports: invalid dword, running disparity,
// loss of dword synchronization, phy reset problem.
constexpr u32 kPortCounters[2][4] = {{5, 4, 2, 1}, {7, 6, 3, 0}};
constexpr u8 kPortCount = 2;
constexpr u8 ATTACHED_EXPANDER = 0x20;
constexpr u8 RATE_6G = 0x0A;
constexpr u8 SMP_TARGET = 0x02;
constexpr u8 PROTOCOL_SAS = 0x06;

u64 portAddress(const DiskSpec& d, size_t port) {
  return port < d.paths.size() ? d.paths[port].sasAddress : d.paths.back().sasAddress + port;
}

// SAS protocol-specific port page (SPL): one parameter per port, each with
// one 48-byte phy log descriptor.
Bytes sasPortPage(CommandContext& c) {
  const DiskSpec& d = *c.target.disk;
  Bytes body;
  for (u8 port = 0; port < kPortCount; ++port) {
    Bytes v(4 + 48, 0);
    v[0] = PROTOCOL_SAS;
    v[3] = 1;  // number of phys
    u8* phy = &v[4];
    phy[1] = port;  // phy identifier
    phy[3] = 44;    // descriptor length
    phy[4] = ATTACHED_EXPANDER;
    phy[5] = RATE_6G;
    phy[7] = SMP_TARGET;
    putBe64(&phy[8], portAddress(d, port));
    phy[24] = u8(std::max(d.slot, 0));  // the expander phy of the slot
    for (int i = 0; i < 4; ++i) putBe32(&phy[32 + 4 * i], kPortCounters[port][i]);
    addParameter(body, u16(port + 1), v);
  }
  return logPage(0x18, body);
}

// SATA link error page: one parameter of seven 32-bit counters.
Bytes sataLinkPage(CommandContext& c) {
  Bytes v(4 * 7);
  const json& counters = cardStateNow(c).at("sataCounters");
  for (size_t i = 0; i < 7; ++i) putBe32(&v[4 * i], counters.at(i).get<u32>());
  Bytes body;
  addParameter(body, 0, v);
  return logPage(0x30, body);
}

// Version page: where its texts lie depends on its total length.
struct VersionLayout {
  u32 total, firmware, bootloader, configData;  // 0: absent
};
constexpr VersionLayout kVersionLayouts[] = {
    {118, 106, 0, 0}, {142, 118, 0, 0}, {158, 126, 138, 150}, {162, 126, 138, 150}};
const char kFirmwareText[] = "v05.02.00.01";
const char kBootloaderText[] = "v01.00.00.07";
const char kConfigDataText[] = "CFG00003";

Bytes versionPage(CommandContext& c) {
  const u32 total = c.target.disk->interposerPageLength;
  const VersionLayout* l = nullptr;
  for (const auto& v : kVersionLayouts)
    if (v.total == total) l = &v;
  if (!l) throw hardwareError();  // the rig allows no other length
  Bytes p(total, 0);
  p[0] = 0x35;
  putBe16(&p[2], total - 4);
  p[6] = 0x03;
  p[7] = u8(total - 8);
  putText(&p[8], "2520", 4);
  putText(&p[12], "B1", 2);  // the revision's last two bytes stay zero
  putText(&p[l->firmware], kFirmwareText, 12);
  if (l->bootloader) putText(&p[l->bootloader], kBootloaderText, 12);
  if (l->configData) putText(&p[l->configData], kConfigDataText, 8);
  return p;
}

struct LogPageDef {
  u8 code;
  bool cardOnly;
  Bytes (*build)(CommandContext&);
};
Bytes supportedLogPages(CommandContext& c);
const LogPageDef kLogPages[] = {
    {0x00, false, supportedLogPages},
    {0x18, false, sasPortPage},
    {0x30, true, sataLinkPage},
    {0x35, true, versionPage},
};

bool offers(const LogPageDef& p, const Target& t) { return !p.cardOnly || hasInterposer(t); }

Bytes supportedLogPages(CommandContext& c) {
  Bytes codes;
  for (const auto& p : kLogPages)
    if (offers(p, c.target)) codes.push_back(p.code);
  return logPage(0x00, codes);
}

void logSense(CommandContext& c) {
  if (!speaksSas(c.target)) throw invalidOpcode();  // a bare SATA disk keeps to SAT basics
  const u8 page = c.cdb[2] & 0x3F;
  if ((c.cdb[1] & 0x01) || c.cdb[3] != 0 || getBe16(&c.cdb[5]) != 0) throw invalidFieldInCdb();
  for (const auto& p : kLogPages)
    if (p.code == page && offers(p, c.target)) return c.respond(p.build(c), getBe16(&c.cdb[7]));
  throw invalidFieldInCdb();
}

// --- Mode pages ------------------------------------------------------------------------

enum class PageControl { Current, Changeable, Default, Saved };
PageControl pageControl(const u8* cdb) { return PageControl(cdb[2] >> 6); }

// What MODE SENSE shows of a stored page for the page control asked.
Bytes shownPage(PageControl pc, const Bytes& current, const Bytes& initial, const Bytes& changeable) {
  switch (pc) {
    case PageControl::Current: return current;
    case PageControl::Default: return initial;
    case PageControl::Changeable: {
      Bytes m = changeable;
      std::copy(initial.begin(), initial.begin() + (initial[0] & 0x40 ? 4 : 2), m.begin());
      return m;
    }
    case PageControl::Saved: break;
  }
  throw savingNotSupported();
}

// The short block descriptor of the disk: block count (capped) and length.
Bytes blockDescriptor(const DiskSpec& d) {
  Bytes b(8, 0);
  putBe24(&b[1], u32(std::min<u64>(d.blocks, 0xFFFFFF)));
  putBe24(&b[5], d.blockLength);
  return b;
}

// Where the page lies in a MODE SELECT parameter list, after its header and
// block descriptors; throws when the list is cut short.
const u8* selectedPage(const u8* data, u32 len, u32 header, u32 descriptors, u32 pageLength) {
  if (len < header + descriptors + pageLength) throw parameterListLengthError();
  return data + header + descriptors;
}

// The parameter list a MODE SELECT delivers: what the CDB announces, which
// must have arrived whole.
u32 parameterList(CommandContext& c, u32 announced) {
  if (!(c.cdb[1] & 0x10)) throw invalidFieldInCdb();  // PF: pages in the standard form
  if (announced > c.dataOutLen) throw parameterListLengthError();
  return announced;
}

void modeSense6(CommandContext& c) {
  if (!hasInterposer(c.target)) throw invalidOpcode();
  if ((c.cdb[2] & 0x3F) != 0x32 || c.cdb[3] != 0) throw invalidFieldInCdb();
  const json& card = cardStateNow(c);
  Bytes page = shownPage(pageControl(c.cdb), bytesOf(card.at("firmwareControl")), kFirmwareControlPage,
                         kFirmwareControlChangeable);
  const bool dbd = c.cdb[1] & 0x08;
  Bytes r = {0, 0, 0, u8(dbd ? 0 : 8)};
  if (!dbd) {
    Bytes b = blockDescriptor(*c.target.disk);
    r.insert(r.end(), b.begin(), b.end());
  }
  r.insert(r.end(), page.begin(), page.end());
  r[0] = u8(r.size() - 1);
  c.respond(r, c.cdb[4]);
}

// The card restarts when the reset flag is set: the flag goes back to 0 and
// the SATA link counters start again from 0.
void modeSelect6(CommandContext& c) {
  if (!hasInterposer(c.target)) throw invalidOpcode();
  const u32 len = parameterList(c, c.cdb[4]);
  if (len == 0) return;
  if (len < 4) throw parameterListLengthError();
  const u8* page = selectedPage(c.dataOut, len, 4, c.dataOut[3], 2);
  json& card = cardState(c);
  Bytes stored = bytesOf(card["firmwareControl"]);
  if ((page[0] & 0x3F) != 0x32 || page[1] != stored[1]) throw invalidFieldInParameters();
  page = selectedPage(c.dataOut, len, 4, c.dataOut[3], u32(stored.size()));
  for (size_t i = 2; i < stored.size(); ++i)
    if ((page[i] ^ stored[i]) & ~kFirmwareControlChangeable[i]) throw invalidFieldInParameters();
  for (size_t i = 2; i < stored.size(); ++i)
    stored[i] = u8((stored[i] & ~kFirmwareControlChangeable[i]) | (page[i] & kFirmwareControlChangeable[i]));
  if (stored[kResetFlagByte] & kResetFlagBit) {
    stored[kResetFlagByte] &= u8(~kResetFlagBit);
    card["sataCounters"] = std::vector<u32>(kSataCounters.size(), 0);
    card["restarts"] = countedOnce(card["restarts"].get<u64>());
  }
  card["firmwareControl"] = stored;
}

// Subpage 0 gives its length in byte 1, subpage 1 in bytes 2..3.
u32 phyPageLength(const u8* page) { return page[0] & 0x40 ? getBe16(&page[2]) + 4u : page[1] + 2u; }

void modeSense10(CommandContext& c) {
  if (!hasInterposer(c.target)) throw invalidOpcode();
  const u8 subpage = c.cdb[3];
  if ((c.cdb[2] & 0x3F) != 0x39 || subpage > 1) throw invalidFieldInCdb();
  const json& card = cardStateNow(c);
  const Bytes& initial = subpage == 0 ? kPhyControlPage0 : kPhyControlPage1;
  Bytes changeable(initial.size(), 0xFF);
  Bytes page = shownPage(pageControl(c.cdb), bytesOf(card.at("phyControl").at(subpage)), initial, changeable);
  const bool dbd = c.cdb[1] & 0x08;
  Bytes r(8, 0);
  r[7] = dbd ? 0 : 8;
  if (!dbd) {
    Bytes b = blockDescriptor(*c.target.disk);
    r.insert(r.end(), b.begin(), b.end());
  }
  r.insert(r.end(), page.begin(), page.end());
  putBe16(&r[0], u32(r.size() - 2));
  c.respond(r, getBe16(&c.cdb[7]));
}

void modeSelect10(CommandContext& c) {
  if (!hasInterposer(c.target)) throw invalidOpcode();
  const u32 len = parameterList(c, getBe16(&c.cdb[7]));
  if (len == 0) return;
  if (len < 8) throw parameterListLengthError();
  const u32 descriptors = getBe16(&c.dataOut[6]);
  const u8* page = selectedPage(c.dataOut, len, 8, descriptors, 4);
  const bool spf = page[0] & 0x40;
  const u8 subpage = spf ? page[1] : 0;
  if ((page[0] & 0x3F) != 0x39 || subpage > 1) throw invalidFieldInParameters();
  json& card = cardState(c);
  Bytes stored = bytesOf(card["phyControl"][subpage]);
  if ((page[0] & 0x7F) != stored[0] || phyPageLength(page) != stored.size())
    throw invalidFieldInParameters();
  page = selectedPage(c.dataOut, len, 8, descriptors, u32(stored.size()));
  std::copy(page + 1, page + stored.size(), stored.begin() + 1);
  card["phyControl"][subpage] = stored;
}

// --- Downloads -----------------------------------------------------------------------------

constexpr u8 kDownloadSave = 7;  // download microcode with offsets and save
constexpr u8 kFirmwareBuffer = 1;
constexpr u8 kBootloaderBuffer = 0xEF;

// The data a WRITE BUFFER announces, which must have arrived whole.
u32 writeBufferLength(CommandContext& c) {
  const u32 len = getBe24(&c.cdb[6]);
  if (len > c.dataOutLen) throw parameterListLengthError();
  return len;
}

bool forTheCard(const CommandContext& c) {
  return hasInterposer(c.target) && (c.cdb[2] == kFirmwareBuffer || c.cdb[2] == kBootloaderBuffer);
}

// Every piece is recorded: buffer, offset, length and a digest of its bytes.
void interposerWriteBuffer(CommandContext& c) {
  const u8 mode = c.cdb[1] & 0x1F, buffer = c.cdb[2];
  const u32 offset = getBe24(&c.cdb[3]);
  if (mode != kDownloadSave) throw invalidFieldInCdb();
  const u32 len = writeBufferLength(c);
  if (buffer == kBootloaderBuffer && (offset != 0 || len == 0)) throw invalidFieldInCdb();
  if (s64(offset) == c.target.disk->interposerFailOffset) throw hardwareError();
  const std::string bytes(reinterpret_cast<const char*>(c.dataOut), len);
  cardState(c)["downloads"].push_back(
      {{"buffer", buffer}, {"offset", offset}, {"length", len}, {"digest", digestOf(bytes)}});
}

// --- The SIMs' SSH configuration buffer ------------------------------------------------------

constexpr u8 kDataMode = 2;
constexpr u8 kSshBuffer = 0xE3;
const Bytes kSshBufferHeader = {0xF9, 0x04, 0x10, 0x08, 0xFF, 0xFF, 0x00, 0x01};
constexpr u32 kSshPageFixed = 52;
constexpr u32 kUserNameAt = 20, kUserNameLength = 32;

std::string hexOf(const u8* p, u32 n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (u32 i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

void sshWriteBuffer(CommandContext& c) {
  if ((c.cdb[1] & 0x1F) != kDataMode || getBe24(&c.cdb[3]) != 0) throw invalidFieldInCdb();
  const u32 len = writeBufferLength(c);
  const u8* d = c.dataOut;
  if (len == 4 && std::all_of(d, d + 4, [](u8 b) { return b == 0xFF; })) {
    c.targetState.erase("sshConfig");
    return;
  }
  if (len < kSshBufferHeader.size() + kSshPageFixed) throw parameterListLengthError();
  if (!std::equal(kSshBufferHeader.begin(), kSshBufferHeader.end(), d)) throw invalidFieldInParameters();
  const u8* page = d + kSshBufferHeader.size();
  const u32 size = len - u32(kSshBufferHeader.size());
  if (page[0] != 0xF9 || page[2] != 0xFF || page[3] != 0xFF || page[6] != 0x0B || page[7] != 0xAA)
    throw invalidFieldInParameters();
  if (getLe16(&page[4]) + 4u != size) throw parameterListLengthError();
  if (u8(std::accumulate(page + 4, page + size, 0u)) != page[1]) throw invalidFieldInParameters();
  const u32 keyLength = getLe32(&page[12]);
  if (keyLength > size - kSshPageFixed || ((kSshPageFixed + keyLength + 3) & ~3u) != size)
    throw invalidFieldInParameters();
  std::string user(reinterpret_cast<const char*>(page + kUserNameAt), kUserNameLength);
  user.erase(user.find_last_not_of(' ') + 1);
  c.targetState["sshConfig"] = {{"user", user},
                                {"key", hexOf(page + kSshPageFixed, keyLength)},
                                {"port", getLe32(&page[8])},
                                {"value", page[16]}};
}

// WRITE BUFFER to the buffers `mine` picks goes to `handler`; every other
// one to whatever served the command before.
void addWriteBufferBuffers(TargetKind kind, const std::string& model, bool (*mine)(const CommandContext&),
                           CommandHandler handler) {
  CommandHandler before = registeredCommand(kind, model, OP_WRITE_BUFFER);
  registerCommand(kind, model, OP_WRITE_BUFFER, [=](CommandContext& c) {
    if (mine(c)) return handler(c);
    if (!before) throw invalidOpcode();
    before(c);
  });
}

bool forTheSshConfig(const CommandContext& c) { return c.cdb[2] == kSshBuffer; }

}  // namespace

std::string savedCardProblem(const json& card) {
  auto holds = [&](const json& page, const Bytes& like) { return page.is_array() && page.size() == like.size(); };
  auto lengths = [](const Bytes& like) { return "not a page of " + std::to_string(like.size()) + " bytes"; };
  auto control = card.find("firmwareControl");
  if (control != card.end() && !holds(*control, kFirmwareControlPage))
    return "firmwareControl: " + lengths(kFirmwareControlPage);
  auto counters = card.find("sataCounters");
  if (counters != card.end() && (!counters->is_array() || counters->size() != kSataCounters.size()))
    return "sataCounters: not its " + std::to_string(kSataCounters.size()) + " counters";
  auto phy = card.find("phyControl");
  if (phy == card.end()) return "";
  if (!phy->is_array() || phy->size() != 2) return "phyControl: not its two subpages";
  if (!holds(phy->at(0), kPhyControlPage0)) return "phyControl/0: " + lengths(kPhyControlPage0);
  if (!holds(phy->at(1), kPhyControlPage1)) return "phyControl/1: " + lengths(kPhyControlPage1);
  return "";
}

// Runs after the modules that serve the disks' and SIMs' own WRITE BUFFER.
void registerInterposerPages() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerCommand(TargetKind::Disk, "", OP_LOG_SENSE, logSense);
    registerCommand(TargetKind::Disk, "", OP_MODE_SENSE6, modeSense6);
    registerCommand(TargetKind::Disk, "", OP_MODE_SELECT6, modeSelect6);
    registerCommand(TargetKind::Disk, "", OP_MODE_SENSE10, modeSense10);
    registerCommand(TargetKind::Disk, "", OP_MODE_SELECT10, modeSelect10);
    addWriteBufferBuffers(TargetKind::Disk, "sata", forTheCard, interposerWriteBuffer);
  });
}

void registerSshConfigBuffer() {
  static std::once_flag once;
  std::call_once(once, [] { addWriteBufferBuffers(TargetKind::Ses, "", forTheSshConfig, sshWriteBuffer); });
}

}  // namespace kiv::emu
