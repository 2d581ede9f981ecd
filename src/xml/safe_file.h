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

// Why a load found nothing.
struct LoadFailure {
  // True when there is a file that holds no document that a load takes: it does not parse, or is
  // too large or no regular file, such as a folder, a FIFO or a symbolic link that loops. An
  // operator's slip or damage from outside, which only a copy kept by KeepDamagedFile() saves from
  // the next save. False when there is no file of that name, as at the first start, or when it
  // could not be read.
  bool damaged = false;
  // True when opening or reading the file failed, as for want of descriptors or memory, or on a
  // disk error, or when the pending file failed so in a way that may pass. Nothing is known of the
  // bytes then: it is no damage, and neither to be copied aside nor saved over before a later load
  // has read it. A pending file that no attempt could open, or a link there, is passed over.
  bool unread = false;
  // Begins with the pending file's name when that is the one that could not be read.
  std::string reason;
};

// A complete pending file wins and is renamed into place. False if neither file holds a document;
// then `failure`, if given, tells why. A pending file that does not parse is left where it is: it
// is the remains of a save that did not finish, and the next save replaces it. One that cannot be
// read leaves the load unread, as it may hold a newer list than the file.
bool LoadXmlFileSafe(XmlDocument& document, const char* fileName, LoadFailure* failure = nullptr);

struct KeptCopy {
  std::string name;      // of the copy, or of the one that was tried; empty if the file is gone
  std::string failure;   // empty once the copy is complete on the disk
  bool earlier = false;  // `name` is a copy that was kept before, and no other was made
};

// Keeps the file as it is under a new name beside it that says what it is and when, such as
// "MovraPI.xml.damaged-20240131-235959" (UTC), for the owner only. A file that is kept already,
// as a second link to it or as a copy of the same bytes, is not kept again. An earlier copy is
// never replaced: a later one gets "-2" and on. Once this has succeeded, a save may replace the
// file.
// The new name is a second link to the same bytes, which a save's rename leaves alone, and which
// makes the file itself owner-only too. No other file changes: where a symbolic link leads to the
// file, or it has another name already, and where the file system has no such links, the bytes are
// copied into a new file, up to the size that a load takes. The copy takes its name only once it is
// whole and on the disk: it is written to an unnamed file, or where the file system has none, to
// the file's name plus ".copying", which a later copy or load removes if a kill left it there. A
// link, a FIFO or a folder at that name is left alone, and the copy fails until it has gone. A
// larger file, and an entry that is no regular file, are renamed to the new name: a symbolic link,
// a second name, a folder or a FIFO keeps all it is, its mode too, and the file's name is then
// free.
KeptCopy KeepDamagedFile(const char* fileName);

// Only the owner may read the file: it holds passwords. The pending file is made anew for each
// save, and whatever stood at its name, a FIFO or a link too, is removed and never written through.
// On failure the old file stays and the document's ErrorId() and ErrorDesc() tell why.
bool SaveXmlFileSafe(XmlDocument& document, const char* fileName);

// The same for tinyxml2, whose documents take no error from outside.
tinyxml2::XMLError LoadXmlFileSafe(tinyxml2::XMLDocument& document, const char* fileName);
bool SaveXmlFileSafe(const tinyxml2::XMLDocument& document, const char* fileName,
                     std::string& failure);

}  // namespace movra
