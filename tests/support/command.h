#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace movra::test {

// Runs a shell command, which must succeed, and gives its standard output.
inline std::string OutputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  for (int c; (c = fgetc(pipe)) != EOF;) output += static_cast<char>(c);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

}  // namespace movra::test
