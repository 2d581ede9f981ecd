#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace movra::test {

// A new, empty working directory. Destroying it removes it and returns to the former one.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& Path() const { return path; }

 private:
  const std::filesystem::path former = std::filesystem::current_path();
  std::filesystem::path path;
};

// Empty if the file cannot be read.
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view content);

}  // namespace movra::test
