// Every number a saved state holds, and the range that keeps its readers
// sound: one table of the entries that hold numbers, by path ('*' for any
// key or index), walked once over a saved state. A whole number outside its
// entry's range, anything but a whole number where the table names one, and
// a number where the table names none are damage.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace kiv::emu {

// What is wrong with the numbers of a saved state, naming the entry's path
// ("" when nothing is); `fresh` is the rig's initial state, which gives the
// bounds of a system log's numbers.
std::string numbersProblem(const nlohmann::json& saved, const nlohmann::json& fresh);

}  // namespace kiv::emu
