#pragma once

namespace kiv::emu {

// Registers every model's own pages once; every emulator calls it when built.
void registerModelPages();

}  // namespace kiv::emu
