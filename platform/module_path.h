// Where the code of this process lives on disk.
#pragma once
#include <string>

namespace kiv::platform {

// The directory of the program or shared object whose code holds `address`
// (absolute, without a trailing slash); empty when it cannot be told.
std::string moduleDirectoryOf(const void* address);

}  // namespace kiv::platform
