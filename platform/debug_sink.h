// OutputDebugStringA: the debugger output the mail client writes its traffic
// to. On this platform it goes to a sink that is silent until a program or a
// test installs a receiver.
#pragma once
#include <functional>
#include <string_view>

void OutputDebugStringA(const char* text);

namespace kiv::platform {

using DebugSink = std::function<void(std::string_view)>;
// Installs the receiver of OutputDebugStringA (an empty one silences it) and
// gives back the previous one.
DebugSink setDebugSink(DebugSink sink);

}  // namespace kiv::platform
