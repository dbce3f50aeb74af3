/*
 * Keeps one system log per SIM in the enclosure state as a ring of fixed-size entries stored as
 * hex text, and serves it to hosts. put writes at "next", advances it and sets "wrapped" once the
 * last slot is written. logBlock uses that pair to read from the oldest entry onwards. Page 0x13
 * needs two steps: writeLogRequest stores the mode and offset in the process state, and
 * readLogAnswer answers from them. Between consecutive reads, "logAtRingEnd" records whether a
 * walk should continue at slot 0. registerSystemLog wraps whatever READ BUFFER handler is
 * registered when it runs, so later registrations of that opcode replace the wrapper.
 */
#include "system_log.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bytes.h"
#include "scsi_opcodes.h"
#include "ses_pages.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

// Bytes per entry; each slot takes twice this many hex characters in "ring".
constexpr u32 ENTRY = 8;
constexpr u32 BLOCK_ENTRIES = 64;
// Bytes 0..3 are the page header, byte 4 is the mode, 5..7 the 24-bit slot byte offset, 8 the
// flags, and 9..11 the 24-bit byte count of the entries.
constexpr size_t BLOCK_HEADER = 12;
constexpr u8 MODE_CAPACITY = 0, MODE_ENTRIES = 1;
constexpr u8 MORE = 0x80;
constexpr u32 REQUEST_LENGTH = 8;

constexpr u8 RB_DATA = 0x01, RB_DESCRIPTOR = 0x03;
constexpr u8 BUFFER_FIRST_BLOCK = 9, BUFFER_BLOCK = 8;

// The entries rigs generate: real events, in a plausible order.
const std::pair<u8, u8> kGenerated[] = {
    {1, 0}, {61, 5}, {53, 1}, {9, 3}, {39, 3}, {41, 2}, {38, 0}, {54, 1}, {80, 0}, {60, 5},
};

// Packs two decimal digits into one byte, so 59 becomes 0x59; it only holds for values 0..99.
u8 bcd(int v) { return u8(((v / 10) << 4) | (v % 10)); }

std::string entryHex(u8 code, u8 param, const DateTime& t) {
  // The year is stored as two digits past 2000, so 2024 is stored as 0x24.
  const u8 e[ENTRY] = {code, param, bcd(t.year - 2000), bcd(t.month), bcd(t.day),
                       bcd(t.hour), bcd(t.minute),     bcd(t.second)};
  char hex[2 * ENTRY + 1];
  // Each call writes two digits and a terminating NUL; the final NUL lands in the extra byte of
  // `hex`.
  for (u32 i = 0; i < ENTRY; ++i) std::snprintf(hex + 2 * i, 3, "%02x", e[i]);
  return std::string(hex, 2 * ENTRY);
}

u32 nextOf(const json& log) { return log.value("next", u32(0)); }
bool wrappedOf(const json& log) { return log.value("wrapped", false); }
// Once the ring has wrapped, the slot due to be overwritten next holds the oldest entry.
u32 oldestOf(const json& log) { return wrappedOf(log) ? nextOf(log) : 0; }
u32 countOf(const json& log) { return wrappedOf(log) ? logSlots(log) : nextOf(log); }

void put(json& log, const std::string& hex) {
  u32 slots = logSlots(log);
  // A capacity below one entry gives no slots, so the entry is dropped.
  if (slots == 0) return;
  std::string& ring = log["ring"].get_ref<std::string&>();
  ring.resize(size_t(slots) * 2 * ENTRY, '0');  // a ring cut short in a saved state reads as zeros
  // The modulo keeps an out-of-range "next" from a saved state inside the ring.
  u32 at = nextOf(log) % slots;
  ring.replace(size_t(at) * 2 * ENTRY, 2 * ENTRY, hex);
  log["next"] = (at + 1) % slots;
  // With 4 slots, a write at slot 3 sets next to 0 and wrapped to true, and nothing sets wrapped
  // back except clearLog.
  if (at + 1 == slots) log["wrapped"] = true;
}

// One byte of the ring's hex text; a byte past the text or not written in
// hex digits (a damaged saved state) reads 0.
u8 hexByte(const std::string& ring, size_t byte) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (2 * byte + 1 >= ring.size()) return 0;
  int hi = digit(ring[2 * byte]), lo = digit(ring[2 * byte + 1]);
  return hi < 0 || lo < 0 ? 0 : u8(hi << 4 | lo);
}

json& logOf(SesPageContext& s, int sim) {
  json& logs = s.state["systemLogs"];
  // A SIM index with no log, or a state without the array, is reported as an invalid CDB field.
  if (!logs.is_array() || sim < 0 || size_t(sim) >= logs.size()) throw invalidFieldInCdb();
  return logs[size_t(sim)];
}

bool servesLogPage(const SesPageContext& s) {
  const auto& without = s.sim.withoutPages;
  return std::find(without.begin(), without.end(), PAGE_SYSTEM_LOG) == without.end();
}

// A block of entries from slot `from` (the first block: from the oldest
// entry), with the header of the page's answer. A block stops at the end
// of the ring; `more` says that newer entries follow.
std::vector<u8> logBlock(const json& log, u32 from, bool first, bool& endsAtRingEnd) {
  // Example with 4 slots, wrapped, next 1: oldest is 1 and count is 4. The first block starts at 1
  // with age 0, n = min(64, 4, 3) = 3, and more is true. A follow-on block at slot 0 has age 3 and
  // n = 1, and more is false.
  u32 slots = logSlots(log), count = countOf(log), oldest = oldestOf(log);
  u32 at = slots == 0 ? 0 : (first ? oldest : from % slots);
  u32 age = slots == 0 ? 0 : (at + slots - oldest) % slots;  // entries older than `at`
  u32 n = age < count ? std::min({BLOCK_ENTRIES, count - age, slots - at}) : 0;
  bool more = age + n < count;
  std::string quirk = log.value("quirk", "");
  // This quirk answers every block after the first with no entries while still claiming that more
  // follow.
  if (quirk == "emptyWithMore" && !first) {
    n = 0;
    more = true;
  }
  // The block was cut only by the ring's end and newer entries wrap round to slot 0.
  endsAtRingEnd = more && at + n == slots;
  std::vector<u8> p = sesPage(PAGE_SYSTEM_LOG, BLOCK_HEADER - 4 + ENTRY * n);
  p[4] = MODE_ENTRIES;
  // The offset field echoes the block's start as a byte offset, slot times 8.
  putBe24(&p[5], at * ENTRY);
  p[8] = more ? MORE : 0;
  // The overCount quirk doubles the stated byte count while the page still carries only n entries.
  putBe24(&p[9], (quirk == "overCount" ? 2 : 1) * n * ENTRY);
  const std::string& ring = log.value("ring", std::string());
  // Bytes the ring text does not cover read as 0 through hexByte.
  for (size_t b = 0; b < size_t(n) * ENTRY; ++b) p[BLOCK_HEADER + b] = hexByte(ring, size_t(at) * ENTRY + b);
  return p;
}

std::vector<u8> capacityAnswer(const json& log) {
  std::vector<u8> p = sesPage(PAGE_SYSTEM_LOG, 11);
  p[4] = MODE_CAPACITY;
  // Bytes 9..11 hold the length 3 of the capacity field; the capacity itself goes in bytes 12..14.
  putBe24(&p[9], 3);  // the capacity field's length
  putBe24(&p[12], log.value("capacity", u32(0)));
  return p;
}

// The page's request: mode and offset, kept for the next RECEIVE DIAGNOSTIC RESULTS.
void writeLogRequest(SesPageContext& s, const u8* page, u32 len) {
  if (!servesLogPage(s)) throw invalidFieldInParameters();
  // The length field must equal 8 because it counts the whole request. Checking len first keeps
  // bytes 4..7 within the data.
  if (len < REQUEST_LENGTH || getBe16(&page[2]) != REQUEST_LENGTH) throw parameterListLengthError();
  u8 mode = page[4];
  if (mode != MODE_CAPACITY && mode != MODE_ENTRIES) throw invalidFieldInParameters();
  json& request = s.command.processState["logRequest"];
  u32 offset = getBe24(&page[5]);
  // Offset 0 opens a walk at the oldest entry, unless the last block ended
  // at the end of the ring and the walk goes on from its start.
  bool goesOn = s.command.processState.value("logAtRingEnd", false);
  // The offset stays in bytes; readLogAnswer divides it by 8, so offset 24 means slot 3.
  request = {{"mode", mode}, {"offset", offset}, {"first", offset == 0 && !goesOn}};
}

std::vector<u8> readLogAnswer(SesPageContext& s) {
  if (!servesLogPage(s)) throw invalidFieldInCdb();
  const json& log = logOf(s, s.simIndex);
  json first = {{"mode", MODE_ENTRIES}, {"offset", 0}, {"first", true}};
  // Without an earlier request, the read answers the first block of entries.
  json request = s.command.processState.value("logRequest", first);
  if (request.value("mode", MODE_ENTRIES) == MODE_CAPACITY) return capacityAnswer(log);
  bool atEnd = false;
  std::vector<u8> p = logBlock(log, request.value("offset", u32(0)) / ENTRY, request.value("first", true), atEnd);
  // This lets the next request with offset 0 continue at slot 0 instead of restarting at the
  // oldest entry.
  s.command.processState["logAtRingEnd"] = atEnd;
  return p;
}

SesPageContext contextOf(CommandContext& c) {
  return SesPageContext{c, *c.target.enclosure, *c.target.sim, c.target.simIndex, c.enclosureState};
}

// READ BUFFER of the log; other modes and buffers go to the SIM's other buffers.
void readBuffer(CommandContext& c, const CommandHandler& others) {
  u8 mode = c.cdb[1] & 0x1F, buffer = c.cdb[2];
  u32 offset = getBe24(&c.cdb[3]), alloc = getBe24(&c.cdb[6]);
  bool block = mode == RB_DATA && (buffer == BUFFER_FIRST_BLOCK || buffer == BUFFER_BLOCK);
  bool descriptor = mode == RB_DESCRIPTOR && buffer == BUFFER_BLOCK;
  if (!block && !descriptor) {
    // Any other mode or buffer goes to the previous READ BUFFER handler; if there was none, the
    // CDB is refused.
    if (!others) throw invalidFieldInCdb();
    others(c);
    return;
  }
  SesPageContext s = contextOf(c);
  const json& log = logOf(s, s.simIndex);
  if (descriptor) {
    // The descriptor is 4 bytes: byte 0 is zero and bytes 1..3 hold the capacity in bytes.
    std::vector<u8> d(4);
    putBe24(&d[1], log.value("capacity", u32(0)));
    c.respond(d, alloc);
    return;
  }
  bool atEnd = false;
  // Buffer 9 ignores the offset and starts at the oldest entry. READ BUFFER does not update
  // "logAtRingEnd".
  c.respond(logBlock(log, offset / ENTRY, buffer == BUFFER_FIRST_BLOCK, atEnd), alloc);
}

}  // namespace

u32 logSlots(const json& log) { return log.value("capacity", u32(0)) / ENTRY; }

json initialSystemLog(const LogSpec& spec, const DateTime& clock) {
  // The ring starts as all-zero text, two characters per capacity byte.
  json log = {{"capacity", spec.capacity}, {"next", 0}, {"wrapped", false},
              {"ring", std::string(size_t(spec.capacity) * 2, '0')}};
  if (!spec.quirk.empty()) log["quirk"] = spec.quirk;
  s64 total = s64(spec.events.size()) + spec.generate, k = 0;
  // k runs from 1 to total, so with total 3 the stamps are clock minus 2, minus 1 and minus 0
  // seconds; the last entry carries the clock's time.
  auto stampNext = [&] { return secondsLater(clock, ++k - total); };
  for (const auto& [code, param] : spec.events) put(log, entryHex(code, param, stampNext()));
  constexpr size_t kinds = sizeof kGenerated / sizeof kGenerated[0];
  for (int i = 0; i < spec.generate; ++i) {
    // Generated entries cycle through kGenerated, so generate = 12 writes all ten, then the first
    // two again.
    const auto& [code, param] = kGenerated[size_t(i) % kinds];
    put(log, entryHex(code, param, stampNext()));
  }
  return log;
}

void appendLogEntry(SesPageContext& s, int sim, u8 code, u8 param) {
  put(logOf(s, sim), entryHex(code, param, enclosureTime(s.state, s.command.nowMs)));
}

void appendEnclosureEvent(SesPageContext& s, u8 code, u8 param) {
  // Every SIM of the enclosure gets the same entry with the same stamp.
  for (size_t sim = 0; sim < s.enclosure.sims.size(); ++sim) appendLogEntry(s, int(sim), code, param);
}

void clearLog(SesPageContext& s, int sim) {
  json& log = logOf(s, sim);
  log["next"] = 0;
  log["wrapped"] = false;
  // Capacity and quirk stay as they were; only the position, the wrap flag and the contents are
  // reset.
  log["ring"] = std::string(size_t(logSlots(log)) * 2 * ENTRY, '0');
}

std::vector<u8> logEntriesInOrder(const json& log) {
  std::vector<u8> out;
  u32 slots = logSlots(log), count = countOf(log), oldest = oldestOf(log);
  const std::string& ring = log.value("ring", std::string());
  for (u32 i = 0; i < count; ++i)
    for (u32 b = 0; b < ENTRY; ++b) out.push_back(hexByte(ring, size_t((oldest + i) % slots) * ENTRY + b));
  return out;
}

void registerSystemLog() {
  // The length field of this page counts the whole request. Because it is a Request, it is not
  // kept as "lastSentBytes".
  registerSesPage("", PAGE_SYSTEM_LOG, readLogAnswer, writeLogRequest, SesLength::WholePage, SesWrite::Request);
  // The current handler must be captured before it is replaced, or the wrapper would lose it.
  CommandHandler others = registeredCommand(TargetKind::Ses, "", OP_READ_BUFFER);
  registerCommand(TargetKind::Ses, "", OP_READ_BUFFER, [others](CommandContext& c) { readBuffer(c, others); });
}

}  // namespace kiv::emu
