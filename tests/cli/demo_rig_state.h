// What the emulator keeps of the demo rig's enclosures, read from its state
// file: the tests that check a command acted on plv0 and never on yol0.
#pragma once
#include <nlohmann/json.hpp>

namespace clitest {

// plv0's disk slot 1: its locator ("ident"), "deviceOff" and the rest.
inline const nlohmann::json& plv0Slot1(const nlohmann::json& state) {
  return state["state"]["enclosures"]["plv0"]["elements"]["slots"][1];
}

// What yol0 keeps: its enclosure and what each SIM last received.
inline nlohmann::json yol0(const nlohmann::json& state) {
  const nlohmann::json& st = state["state"];
  return nlohmann::json{st["enclosures"]["yol0"], st["targets"]["yol0.sim0"], st["targets"]["yol0.sim1"]};
}

}  // namespace clitest
