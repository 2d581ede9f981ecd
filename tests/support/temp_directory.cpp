/*
 * Gives a test a directory of its own as the working directory, and reads and writes whole files
 * as bytes.
 */
#include "support/temp_directory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace movra::test {

TempDirectory::TempDirectory() {
  std::string name = std::filesystem::temp_directory_path() / "movra-test-XXXXXX";
  // Replaces the X's in place, so `name` then holds the real path.
  if (!mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), name);
  path = name;
  std::filesystem::current_path(path);
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // Leaves the directory before removing it. Errors are dropped, as a destructor must not throw.
  std::filesystem::current_path(former, ignored);
  std::filesystem::remove_all(path, ignored);
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ostringstream content;
  content << std::ifstream(file, std::ios::binary).rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& file, std::string_view content) {
  std::ofstream(file, std::ios::binary) << content;
}

}  // namespace movra::test
