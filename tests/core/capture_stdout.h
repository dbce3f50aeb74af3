// Captures what code prints to standard output at a given debug level.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/diag/debug_log.h"

template <typename F>
std::string captured(int level, F&& f) {
  int saved = g_debug_level;
  g_debug_level = level;
  testing::internal::CaptureStdout();
  f();
  std::string out = testing::internal::GetCapturedStdout();
  g_debug_level = saved;
  return out;
}
