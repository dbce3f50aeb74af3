// A debugging stream that writes nowhere: it is bound to the null device,
// so anything written is discarded. The program keeps one for its whole run
// and each System Log window one of its own; nothing writes to them.
#pragma once
#include <fstream>

namespace kiv::gui {

class ConStream : public std::ofstream {
 public:
  ConStream() : std::ofstream("/dev/null") {}
};

}  // namespace kiv::gui
