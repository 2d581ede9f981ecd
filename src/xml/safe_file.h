#pragma once

#include <tinyxml2.h>

#include <string>

#include "xml/document.h"

// An XML file that holds its old content or its new one whenever the process dies. New content goes
// to the file's name plus ".pending", reaches the disk, and is then renamed into place.
namespace movra {

// Keeps loads and saves of one file name apart, across all threads, for as long as it lives.
class SaveFileGuard {
 public:
  explicit SaveFileGuard(const char* fileName);
  ~SaveFileGuard();
  SaveFileGuard(const SaveFileGuard&) = delete;
  SaveFileGuard& operator=(const SaveFileGuard&) = delete;

 private:
  const std::string fileName;
};

// A complete pending file wins and is renamed into place. False if neither file parses.
bool LoadXmlFileSafe(XmlDocument& document, const char* fileName);

// Only the owner may read the file: it holds passwords. On failure the old file stays and the
// document's ErrorId() and ErrorDesc() tell why.
bool SaveXmlFileSafe(XmlDocument& document, const char* fileName);

// The same for tinyxml2, whose documents take no error from outside.
tinyxml2::XMLError LoadXmlFileSafe(tinyxml2::XMLDocument& document, const char* fileName);
bool SaveXmlFileSafe(const tinyxml2::XMLDocument& document, const char* fileName,
                     std::string& failure);

}  // namespace movra
