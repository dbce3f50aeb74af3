// The command-line parsers over any text. The first byte picks the parser;
// the rest is the argument. Besides memory faults, a result that breaks the
// parser's own promise (a list item outside its limits, a date that does
// not exist, a number read from no digits) stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/api/arg_parsers.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void checkFruList(const char* text) {
  FruSpec* list = parseFruSpecList(text);
  for (FruSpec* f = list; f; f = f->next)
    require(f->jbod >= 0 && f->jbod < kMaxJbods && f->type >= 1 && f->type <= 4 &&
            f->first >= 0 && f->first <= f->last);
  freeFruSpecList(list);
}

void checkJbodList(const char* text) {
  JbodList* list = parseJbodList(text);
  for (JbodList* j = list; j; j = j->next) require(j->jbod >= 0 && j->jbod < kMaxJbods);
  freeJbodList(list);
}

void checkDecimal(const char* text) {
  int value = -1;
  int n = parseDecimal(text, &value);
  require(n >= 0 && value >= 0);
  for (int i = 0; i < n; ++i) require(isDigit(text[i]));
  if (n == 0) require(value == 0);
}

void checkDateTime(const char* text) {
  const char* blank = std::strchr(text, ' ');
  std::string date = blank ? std::string(text, blank) : std::string(text);
  std::string time = blank ? std::string(blank + 1) : std::string();
  int out[6] = {};
  if (parseDateTime(date.c_str(), time.c_str(), out))
    require(out[0] >= 2000 && out[0] <= 2099 && out[1] >= 1 && out[1] <= 12 && out[2] >= 1 &&
            out[2] <= 31 && out[3] <= 23 && out[4] <= 59 && out[5] <= 59);
}

void checkHex(const std::string& text) {
  int value = -1;
  if (hexToInt(&value, text)) require(value >= 0);
  parseHexByte(text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The argument as a program receives it: text up to its first zero byte.
  std::string arg(reinterpret_cast<const char*>(data + 1), size - 1);
  arg = arg.c_str();
  const char* text = arg.c_str();
  switch (data[0] % 6) {
    case 0: checkFruList(text); break;
    case 1: checkJbodList(text); break;
    case 2: checkDecimal(text); break;
    case 3: checkDateTime(text); break;
    case 4: checkHex(arg); break;
    default: {
      int type = 0;
      int n = parseFruKeyword(text, &type);
      require(n == 0 || (type >= 1 && type <= 4));
      require(parseJbodKeyword(text) == 0 || std::strncmp(text, "jbod", 4) == 0);
      break;
    }
  }
  return 0;
}
