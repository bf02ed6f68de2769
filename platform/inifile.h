// Settings files with the semantics of the Windows profile functions:
// section and key names match case-insensitively (cp1251 Cyrillic included),
// a missing key or a bad number gives the caller's default, booleans are 1/0,
// section and key order is kept, lines end in CRLF, values are kept byte for byte.
// Every call reads the file as it is on disk and every write reaches the disk at
// once through a temporary file and a rename, so several objects (and programs)
// can work on different sections of one file. A parsed copy of each file is kept
// while the file shows no change, so a load of many keys reads and parses the file
// once, not once per key.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "savefile.h"

namespace orv {

class TIniFile {
 public:
  explicit TIniFile(std::string path);
  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  int64_t ReadInt64(const std::string& section, const std::string& key, int64_t def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // Decimal separator "." or ",".
  double ReadFloat(const std::string& section, const std::string& key, double def) const;

  // Writes return false when the file could not be written; the old file stays whole.
  // A file the operator made read-only is never written (IsReadOnlyFile).
  // A file that exists but can't be read (no permission, too large, no regular file)
  // reads as empty and is never written: every change to it is refused.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int32_t value);
  bool WriteInt64(const std::string& section, const std::string& key, int64_t value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);
  bool WriteFloat(const std::string& section, const std::string& key, double value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names
  // "key=value" lines of a section, in file order.
  std::vector<std::string> ReadSectionValues(const std::string& section) const;
  bool EraseSection(const std::string& section);
  bool DeleteKey(const std::string& section, const std::string& key);
  // True once a change through this object was refused or failed, so that a caller
  // saving many keys reports the file once.
  bool WriteFailed() const { return failed_; }

  // Holds the file in memory until Commit: reads and writes through this object see
  // the held text and Commit writes the file once, whole and atomically. For saves
  // of many keys, which would otherwise rewrite the file once per key and leave it
  // half saved when the program stops in between. False when this object holds its file
  // already: that hold goes on, to its own Commit.
  bool Hold();
  // Ends the hold, writing the held text when anything changed; false when the file
  // could not be written or a change was refused (WriteFailed then says so too).
  bool Commit();

  struct Held;  // the held text

 private:
  bool Note(bool ok);
  std::string path_;
  bool failed_ = false;
  std::shared_ptr<Held> held_;
};

// Whole regular file, or false when it can't be opened or read, is no regular file
// (a pipe or device never blocks the caller) or is larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   uint64_t maxBytes = uint64_t(256) << 20);

}  // namespace orv
