// A small replay-and-mutate driver for fuzz targets written against the
// standard entry point
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// (and, when the target defines it, LLVMFuzzerInitialize). It needs no
// fuzzing engine: it runs every seed file given on the command line (files,
// or directories of files), then a bounded number of mutated inputs drawn
// from those seeds by a seeded generator, so that every run with the same
// options tries the same inputs. Sanitizers (the KIV_SANITIZE build) turn
// memory faults into failures; the input that failed is written to
// `crash-<target>` in the working directory and named on stderr.
//
//   fuzz_<target> [--iterations N] [--seed S] [--max-len L] [SEED...]
//
// Defaults: 20000 iterations, seed 1, inputs up to 4096 bytes. A long run by
// hand: `fuzz_page_dump --iterations 5000000 --seed 7 tests/fuzz/seeds/page_dump`; a
// failing input again: `fuzz_page_dump --iterations 0 crash-fuzz_page_dump`.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

// The input under test, written out when the process dies on it.
const Bytes* g_current = nullptr;
char g_crashPath[256] = "crash-input";

void writeCurrent() {
  if (g_current == nullptr) return;
  int fd = ::creat(g_crashPath, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, g_current->data(), g_current->size());
  (void)ignored;
  ::close(fd);
  static const char kNote[] = "fuzz: the failing input is in ";
  ignored = ::write(2, kNote, sizeof kNote - 1);
  ignored = ::write(2, g_crashPath, std::strlen(g_crashPath));
  ignored = ::write(2, "\n", 1);
}

void onSignal(int sig) {
  writeCurrent();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// splitmix64: small, fast and the same on every machine.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

bool readFile(const std::string& path, Bytes& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

// Seed files: a path, or every regular file of a directory (sorted, so the
// order and therefore the mutations are the same on every machine).
void collectSeeds(const std::string& path, std::vector<Bytes>& seeds) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "fuzz: no seed at %s\n", path.c_str());
    std::exit(2);
  }
  if (!S_ISDIR(st.st_mode)) {
    Bytes b;
    if (!readFile(path, b)) {
      std::fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
      std::exit(2);
    }
    seeds.push_back(std::move(b));
    return;
  }
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) collectSeeds(path + "/" + n, seeds);
}

// Values that sit on the edges of fields: zero, sign bits, all ones, ASCII
// digits and separators the text parsers meet.
constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x20, '0', '9',
                                    ',',  '.',  '-',  '"',  '=',  '\r', '\n', 'x'};

void mutateOnce(Bytes& b, const std::vector<Bytes>& seeds, size_t maxLen, Random& r) {
  switch (r.below(8)) {
    case 0:  // flip a bit
      if (!b.empty()) b[r.below(b.size())] ^= static_cast<uint8_t>(1u << r.below(8));
      break;
    case 1:  // set a byte
      if (!b.empty()) b[r.below(b.size())] = static_cast<uint8_t>(r.next());
      break;
    case 2:  // an edge value
      if (!b.empty()) b[r.below(b.size())] = kInteresting[r.below(sizeof kInteresting)];
      break;
    case 3:  // insert a byte
      b.insert(b.begin() + static_cast<long>(r.below(b.size() + 1)),
               kInteresting[r.below(sizeof kInteresting)]);
      break;
    case 4:  // erase a run
      if (!b.empty()) {
        size_t at = r.below(b.size());
        size_t n = 1 + r.below(std::min<size_t>(16, b.size() - at));
        b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
      }
      break;
    case 5:  // cut the tail (inputs that stop short)
      b.resize(r.below(b.size() + 1));
      break;
    case 6: {  // copy a run of another seed over a place of this one
      const Bytes& other = seeds[r.below(seeds.size())];
      if (other.empty() || b.empty()) break;
      size_t from = r.below(other.size());
      size_t at = r.below(b.size());
      size_t n = std::min({other.size() - from, b.size() - at, 1 + r.below(32)});
      std::copy_n(other.begin() + static_cast<long>(from), n, b.begin() + static_cast<long>(at));
      break;
    }
    default: {  // duplicate a run (longer lists, repeated fields)
      if (b.empty()) break;
      size_t at = r.below(b.size());
      size_t n = 1 + r.below(std::min<size_t>(32, b.size() - at));
      Bytes run(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
      b.insert(b.begin() + static_cast<long>(r.below(b.size() + 1)), run.begin(), run.end());
      break;
    }
  }
  if (b.size() > maxLen) b.resize(maxLen);
}

void runOne(const Bytes& input) {
  g_current = &input;
  LLVMFuzzerTestOneInput(input.data(), input.size());
  g_current = nullptr;
}

unsigned long long numberArg(const char* text, const char* flag) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0') {
    std::fprintf(stderr, "fuzz: %s needs a number\n", flag);
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  unsigned long long iterations = 20000, seed = 1, maxLen = 4096;
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--iterations" || a == "--seed" || a == "--max-len") && i + 1 < argc) {
      unsigned long long v = numberArg(argv[++i], a.c_str());
      (a == "--iterations" ? iterations : a == "--seed" ? seed : maxLen) = v;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: %s [--iterations N] [--seed S] [--max-len L] [SEED...]\n",
                   argv[0]);
      return 2;
    } else {
      collectSeeds(a, seeds);
    }
  }
  const char* base = std::strrchr(argv[0], '/');
  std::snprintf(g_crashPath, sizeof g_crashPath, "crash-%s", base ? base + 1 : argv[0]);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(writeCurrent);
#endif
  std::set_terminate([] {
    writeCurrent();
    std::abort();
  });
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, onSignal);

  seeds.emplace_back();  // the empty input is always tried
  for (const Bytes& s : seeds) runOne(s);

  Random r{seed};
  for (unsigned long long it = 0; it < iterations; ++it) {
    Bytes b = seeds[r.below(seeds.size())];
    for (size_t k = 1 + r.below(6); k > 0; --k) mutateOnce(b, seeds, maxLen, r);
    runOne(b);
  }
  std::fprintf(stderr, "fuzz: %zu seeds and %llu mutated inputs passed (seed %llu)\n",
               seeds.size(), iterations, seed);
  return 0;
}
