#include "faults.h"

#include <stdexcept>

namespace kiv::emu {
namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};
constexpr KindName kKinds[] = {
    {FaultKind::Busy, "busy"},
    {FaultKind::UnitAttention, "unit-attention"},
    {FaultKind::CheckCondition, "check-condition"},
    {FaultKind::TransportFailure, "transport-failure"},
    {FaultKind::ShortTransfer, "short-transfer"},
    {FaultKind::Vanish, "vanish"},
    {FaultKind::Appear, "appear"},
    {FaultKind::Latency, "latency"},
};

struct FormName {
  SenseForm form;
  const char* name;
};
constexpr FormName kForms[] = {
    {SenseForm::Fixed, "fixed"}, {SenseForm::Deferred, "deferred"}, {SenseForm::Descriptor, "descriptor"}};

}  // namespace

Fault makeFault(const std::string& device, FaultKind kind) {
  Fault f;
  f.device = device;
  f.kind = kind;
  if (kind == FaultKind::UnitAttention) {
    f.key = 0x6;
    f.asc = 0x29;
  } else if (kind == FaultKind::CheckCondition) {
    f.key = 0x4;
    f.asc = 0x44;
  } else if (kind == FaultKind::Latency) {
    f.count = -1;
  }
  return f;
}

const char* kindName(FaultKind k) {
  for (const auto& e : kKinds)
    if (e.kind == k) return e.name;
  return "?";
}
std::optional<FaultKind> parseKind(const std::string& name) {
  for (const auto& e : kKinds)
    if (name == e.name) return e.kind;
  return std::nullopt;
}
const char* formName(SenseForm f) {
  for (const auto& e : kForms)
    if (e.form == f) return e.name;
  return "?";
}
std::optional<SenseForm> parseForm(const std::string& name) {
  for (const auto& e : kForms)
    if (name == e.name) return e.form;
  return std::nullopt;
}

nlohmann::json toJson(const Fault& f) {
  return {{"device", f.device}, {"kind", kindName(f.kind)}, {"opcode", f.opcode},
          {"page", f.page},     {"count", f.count},         {"form", formName(f.form)},
          {"key", f.key},       {"asc", f.asc},             {"ascq", f.ascq},
          {"sense", f.sense},   {"bytes", f.bytes},         {"ms", f.ms},
          {"after", f.after}};
}

Fault faultFromJson(const nlohmann::json& j) {
  try {
    Fault f;
    f.device = j.at("device").get<std::string>();
    auto kind = parseKind(j.at("kind").get<std::string>());
    auto form = parseForm(j.at("form").get<std::string>());
    if (!kind || !form) throw std::runtime_error("bad fault kind or form");
    f.kind = *kind;
    f.form = *form;
    f.opcode = j.at("opcode").get<int>();
    f.page = j.at("page").get<int>();
    f.count = j.at("count").get<int>();
    f.key = j.at("key").get<u8>();
    f.asc = j.at("asc").get<u8>();
    f.ascq = j.at("ascq").get<u8>();
    f.sense = j.at("sense").get<std::vector<u8>>();
    f.bytes = j.at("bytes").get<u32>();
    f.ms = j.at("ms").get<u32>();
    f.after = j.value("after", 0);
    return f;
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("bad fault record: ") + e.what());
  }
}

std::string describe(const Fault& f) {
  char buf[160];
  std::string s = f.device + " " + kindName(f.kind);
  if (f.opcode >= 0) {
    std::snprintf(buf, sizeof buf, " opcode 0x%02X", f.opcode);
    s += buf;
  }
  if (f.page >= 0) {
    std::snprintf(buf, sizeof buf, " page 0x%02X", f.page);
    s += buf;
  }
  switch (f.kind) {
    case FaultKind::UnitAttention:
    case FaultKind::CheckCondition:
      std::snprintf(buf, sizeof buf, " %s sense %X/%02X/%02X%s", formName(f.form), f.key, f.asc, f.ascq,
                    f.sense.empty() ? "" : " (raw)");
      s += buf;
      break;
    case FaultKind::ShortTransfer: s += " " + std::to_string(f.bytes) + " bytes"; break;
    case FaultKind::Latency: s += " " + std::to_string(f.ms) + " ms"; break;
    default: break;
  }
  if (f.kind != FaultKind::Vanish && f.kind != FaultKind::Appear)
    s += f.count < 0 ? ", every command" : ", " + std::to_string(f.count) + " more";
  if (f.after > 0) s += ", after " + std::to_string(f.after) + " passing";
  return s;
}

std::vector<u8> fixedSense(u8 key, u8 asc, u8 ascq) {
  std::vector<u8> s(18, 0);
  s[0] = 0x70;
  s[2] = key & 0x0F;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

std::vector<u8> senseOf(const Fault& f) {
  if (!f.sense.empty()) return f.sense;
  switch (f.form) {
    case SenseForm::Descriptor: return {0x72, u8(f.key & 0x0F), f.asc, f.ascq, 0, 0, 0, 0};
    case SenseForm::Deferred: {
      auto s = fixedSense(f.key, f.asc, f.ascq);
      s[0] = 0x71;
      return s;
    }
    case SenseForm::Fixed: break;
  }
  return fixedSense(f.key, f.asc, f.ascq);
}

bool matches(const Fault& f, const std::string& device, u8 opcode, int page) {
  if (f.count == 0 || f.device != device) return false;
  if (f.kind == FaultKind::Vanish || f.kind == FaultKind::Appear) return false;
  if (f.opcode >= 0 && f.opcode != opcode) return false;
  if (f.page >= 0 && f.page != page) return false;
  return true;
}

}  // namespace kiv::emu
