// What a saved state holds, in one place: the rig's fresh state gives the
// entries every state holds and their kinds; one table gives the entries
// that commands add (their kinds, and which of them an entry always holds)
// and the range of every number, by path ('*' for any key or index). A
// saved state is taken only when it holds all of that, each of its kind,
// and nothing else; the walk over it is linear in its size.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "kiv_types.h"

namespace kiv::emu {

// A count of commands (the images a SIM's enclosure or a disk took, a SATA
// disk's pieces, an interposer card's restarts) stops at its top, and a
// saved count may hold any value up to it: what counts one more says so.
constexpr u64 kCountTop = UINT64_MAX;
constexpr u64 countedOnce(u64 count) { return count < kCountTop ? count + 1 : count; }

struct Rig;

// What keeps a saved state from being taken, naming the entry's path; ""
// when nothing does. `fresh` is the initial state of `rig`.
std::string stateProblem(const nlohmann::json& saved, const nlohmann::json& fresh, const Rig& rig);

}  // namespace kiv::emu
