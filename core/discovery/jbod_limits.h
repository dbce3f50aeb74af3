// How many enclosures the core keeps; JBOD numbers lie below this.
#pragma once

constexpr int kMaxJbods = 64;
