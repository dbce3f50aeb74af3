// docs/rigs.md, the reference of rig files, against the loader: every key the
// loader reads is described, and every key described is one it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "emu/rig.h"
#include "rig_reference.h"

namespace kiv::emu::test {
namespace {

using KeySet = std::set<std::pair<std::string, std::string>>;

// Prints each (scope, key) pair on its own indented line for a failure message, writing an empty
// scope as "(top)", the same word the reference's markers use for top-level keys.
std::string listed(const KeySet& keys) {
  std::string out;
  for (const auto& [scope, key] : keys) out += "  " + (scope.empty() ? "(top)" : scope) + " " + key + "\n";
  return out;
}

// Both sets are std::set, so they are sorted by scope then key as std::set_difference requires;
// the two differences are the pairs the loader reads but the reference lacks, and the reverse, and
// each must be empty.
TEST(RigReference, DescribesEveryKeyTheLoaderReads) {
  RigReference ref = readRigReference(rigReferencePath());
  KeySet loader;
  for (const RigKey& k : rigKeys()) loader.insert({k.scope, k.key});
  KeySet undocumented, unknown;
  std::set_difference(loader.begin(), loader.end(), ref.keys.begin(), ref.keys.end(),
                      std::inserter(undocumented, undocumented.end()));
  std::set_difference(ref.keys.begin(), ref.keys.end(), loader.begin(), loader.end(),
                      std::inserter(unknown, unknown.end()));
  EXPECT_TRUE(undocumented.empty()) << "keys the loader reads that docs/rigs.md lacks:\n" << listed(undocumented);
  EXPECT_TRUE(unknown.empty()) << "keys docs/rigs.md describes that the loader does not read:\n" << listed(unknown);
}

// Each status word must be described once and with a non-empty display text, and the described
// words must equal the emulator's list as sets, so their order in the reference does not matter.
TEST(RigReference, DescribesEveryStatusWord) {
  RigReference ref = readRigReference(rigReferencePath());
  std::set<std::string> described;
  for (const auto& [word, shows] : ref.statusWords) {
    EXPECT_TRUE(described.insert(word).second) << word << " described twice";
    EXPECT_FALSE(shows.empty()) << word;
  }
  std::vector<std::string> words = elementStatusWords();
  EXPECT_EQ(described, std::set<std::string>(words.begin(), words.end()));
}

}  // namespace
}  // namespace kiv::emu::test
