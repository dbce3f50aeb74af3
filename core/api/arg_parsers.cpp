/*
 * Turns command-line text into checked values: comma-separated JBOD and FRU lists become
 * heap-allocated singly linked lists, date and time strings become six integers, and hex text
 * becomes an int or a byte. Each list parser hands one item parser to the shared parseList
 * template, which builds the list in input order and frees all of it on the first bad item. The
 * public list functions then check ranges the item parsers cannot. Callers own a returned list and
 * release it with the matching free function; a table-driven CRC-32 is also provided.
 */
#include "core/api/arg_parsers.h"

#include <climits>
#include <cstring>

namespace {

// FRU type codes as the lists carry them.
constexpr int kTypeSim = 1, kTypeDisk = 2, kTypeFan = 3, kTypePs = 4;

struct Keyword {
  const char* text;
  int type;
};
// Matched by prefix in table order, so the first entry whose text starts the input wins.
constexpr Keyword kFruKeywords[] = {
    {"sim", kTypeSim}, {"disk", kTypeDisk}, {"fan", kTypeFan}, {"ps", kTypePs}};

// Exclusive upper bound for a FRU index of the given type, or 0 for an unknown type so that no
// index passes. Example: the disk limit 60 accepts disk0 to disk59.
int fruLimit(int type) {
  switch (type) {
    case kTypeSim: return kSimLimit;
    case kTypeDisk: return kDiskLimit;
    case kTypeFan: return kFanLimit;
    case kTypePs: return kPsLimit;
    default: return 0;
  }
}

int hexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One FRU item at text; its length, 0 when invalid. Numbers that do not fit
// the node's fields fail here rather than being cut.
int parseFruItem(const char* text, FruSpec& item) {
  const char* p = text;
  int n = parseJbodKeyword(p);
  if (n == 0) return 0;
  p += n;
  int jbod;
  if ((n = parseDecimal(p, &jbod)) == 0 || jbod >= kMaxJbods) return 0;
  p += n;
  // An item without a ".type" part keeps type 0, which parseFruSpecList later rejects.
  item = FruSpec{static_cast<s8>(jbod), 0, 0, 0, nullptr};
  if (*p == '.') {
    ++p;
    int type, first, last;
    if ((n = parseFruKeyword(p, &type)) == 0) return 0;
    p += n;
    if ((n = parseDecimal(p, &first)) == 0 || first > SCHAR_MAX) return 0;
    p += n;
    last = first;
    if (*p == '-') {
      ++p;
      if ((n = parseDecimal(p, &last)) == 0 || last < first || last > SCHAR_MAX) return 0;
      p += n;
    }
    item.type = static_cast<s8>(type);
    item.first = static_cast<s8>(first);
    item.last = static_cast<s8>(last);
  }
  // Only a separator or the end may follow an item, so "jbod1x" fails. The result is the count of
  // characters consumed, for example 13 for "jbod0.disk3-7".
  if (*p != ',' && *p != '\0') return 0;
  return static_cast<int>(p - text);
}

int parseJbodItem(const char* text, int& jbod) {
  int n = parseJbodKeyword(text);
  if (n == 0) return 0;
  int digits = parseDecimal(text + n, &jbod);
  if (digits == 0) return 0;
  n += digits;
  if (text[n] != ',' && text[n] != '\0') return 0;
  return n;
}

// Parses items separated by ","; a trailing "," ends the list. Any item that
// fails makes the whole list invalid: a command never acts on the part of a
// list before a bad item. Returns the head, or null.
template <typename Node, typename ParseItem>
Node* parseList(const char* text, ParseItem parseItem, void (*freeList)(Node*)) {
  // tail points at the next pointer to fill, so each node is appended in input order without
  // walking the list.
  Node* head = nullptr;
  Node** tail = &head;
  const char* p = text;
  for (;;) {
    Node item{};
    int n = parseItem(p, item);
    if (n == 0) {
      freeList(head);
      return nullptr;
    }
    *tail = new Node(item);
    tail = &(*tail)->next;
    p += n;
    // Stops at the end of text or at a trailing comma: for "jbod0,jbod1," the loop ends after
    // jbod1 with two nodes. An empty text fails at the first item and yields null.
    if (*p != ',' || p[1] == '\0') break;
    ++p;
  }
  return head;
}

// Reads one field of minLen to maxLen digits (a maxLen of 0 sets no upper limit), then requires
// the separator, or the end of text for the last field. p advances past whatever was used.
bool parseField(const char*& p, char separator, bool last, int minLen, int maxLen, int& value) {
  int n = parseDecimal(p, &value);
  if (n < minLen || (maxLen > 0 && n > maxLen)) return false;
  p += n;
  if (last) return *p == '\0';
  if (*p != separator) return false;
  ++p;
  return true;
}

// At most 10 characters, digits and exactly two separators.
bool threeFields(const char* text, char separator) {
  if (std::strlen(text) > 10) return false;
  int separators = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == separator) ++separators;
    else if (*c < '0' || *c > '9') return false;
  }
  return separators == 2;
}

bool validDate(const char* text, int out[3]) {
  if (!threeFields(text, '/')) return false;
  const char* p = text;
  if (!parseField(p, '/', false, 1, 0, out[0]) || out[0] < 2000 || out[0] > 2099) return false;
  if (!parseField(p, '/', false, 1, 2, out[1]) || out[1] < 1 || out[1] > 12) return false;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Example: "2024/2/29" passes and "2023/2/29" fails.
  int days = kDays[out[1] - 1] + (out[1] == 2 && out[0] % 4 == 0 ? 1 : 0);
  return parseField(p, '/', true, 1, 2, out[2]) && out[2] >= 1 && out[2] <= days;
}

bool validTime(const char* text, int out[3]) {
  if (!threeFields(text, ':')) return false;
  const char* p = text;
  return parseField(p, ':', false, 1, 2, out[0]) && out[0] <= 23 &&
         parseField(p, ':', false, 1, 2, out[1]) && out[1] <= 59 &&
         parseField(p, ':', true, 1, 2, out[2]) && out[2] <= 59;
}

}  // namespace

int parseDecimal(const char* text, int* value) {
  int digits = 0;
  long long v = 0;
  for (; text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    v = v * 10 + (text[digits] - '0');
    // Checked after every digit in a 64-bit accumulator, so "2147483648" is rejected rather than
    // wrapped.
    if (v > INT_MAX) {
      *value = 0;
      return 0;
    }
  }
  *value = static_cast<int>(v);
  return digits;
}

u8 parseHexByte(const char* text) {
  int hi = hexNibble(text[0]);
  // A missing or invalid nibble counts as 0: "a" gives 0xA0, and both "" and "zz" give 0.
  int lo = text[0] != '\0' ? hexNibble(text[1]) : -1;  // never read past the terminator
  return static_cast<u8>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
}

int parseFruKeyword(const char* text, int* type) {
  for (const auto& k : kFruKeywords) {
    size_t n = std::strlen(k.text);
    if (std::strncmp(text, k.text, n) == 0) {
      *type = k.type;
      return static_cast<int>(n);
    }
  }
  return 0;
}

int parseJbodKeyword(const char* text) { return std::strncmp(text, "jbod", 4) == 0 ? 4 : 0; }

FruSpec* parseFruSpecList(const char* text) {
  if (text == nullptr) return nullptr;
  FruSpec* list = parseList<FruSpec>(text, parseFruItem, freeFruSpecList);
  for (FruSpec* f = list; f; f = f->next) {
    // Because type 0 marks an item without a FRU part, every item of a returned list names a FRU
    // range within its type's limit.
    if (f->type == 0 || f->last >= fruLimit(f->type)) {
      freeFruSpecList(list);
      return nullptr;
    }
  }
  return list;
}

JbodList* parseJbodList(const char* text) {
  if (text == nullptr) return nullptr;
  JbodList* list = parseList<JbodList>(text, [](const char* p, JbodList& item) {
    return parseJbodItem(p, item.jbod);
  }, freeJbodList);
  for (JbodList* j = list; j; j = j->next) {
    if (j->jbod < 0 || j->jbod >= kMaxJbods) {
      freeJbodList(list);
      return nullptr;
    }
  }
  return list;
}

void freeFruSpecList(FruSpec* list) {
  while (list) {
    FruSpec* next = list->next;
    delete list;
    list = next;
  }
}

void freeJbodList(JbodList* list) {
  while (list) {
    JbodList* next = list->next;
    delete list;
    list = next;
  }
}

// Fills out[0..2] from the date and out[3..5] from the time; out may be partly written when 0 is
// returned.
int parseDateTime(const char* date, const char* time, int out[6]) {
  if (date == nullptr || time == nullptr) return 0;
  return validDate(date, out) && validTime(time, out + 3) ? 1 : 0;
}

bool hexToInt(int* out, const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i])) ++i;
  // As stream input reads it, a "0x" prefix is taken whatever follows: "0x"
  // alone or "0xg" has no digit and fails.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  unsigned long long v = 0;
  size_t start = i;
  // Digits stop at the first non-hex character and the rest is ignored: "0x1Fz" gives 31, "  ff"
  // gives 255.
  for (; i < text.size() && hexNibble(text[i]) >= 0; ++i) {
    v = v * 16 + static_cast<unsigned>(hexNibble(text[i]));
    if (v > INT_MAX) return false;  // out of range for an int: stream input fails too
  }
  // With no hex digit after the whitespace and the optional prefix, the call fails and *out is
  // left unchanged.
  if (i == start) return false;
  *out = static_cast<int>(v);
  return true;
}

u32 crc32(const u8* data, int len) {
  // The 256-entry table is built once, on the first call, processing each byte least-significant
  // bit first.
  static const auto table = [] {
    struct Table {
      u32 v[256];
    } t{};
    for (u32 i = 0; i < 256; ++i) {
      u32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  // The value starts as all ones and the result is complemented, so a len of 0 or less returns 0.
  u32 crc = 0xFFFFFFFFu;
  for (int i = 0; i < len; ++i) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
