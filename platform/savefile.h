// Saves of whole files. The new bytes go into a temporary file beside the target, are
// flushed to the disk and only then renamed over the target, so the target is always
// the old file or the new one, whole, whatever stops the program or the machine.
// A save holds a lock on its temporary file while it writes it; a temporary file of
// ours that nobody holds any more (its save was killed) is removed by the next save
// into the same folder, by this program or another.
#pragma once
#include <cstddef>
#include <string>

namespace orv {

// A file the operator made read-only: it exists and has no write permission bit (the
// read-only attribute of the files comes across so), or this process may not write
// it. A save never replaces such a file.
bool IsReadOnlyFile(const std::string& path);

class TSaveFile {
 public:
  enum class TFault { None, ReadOnly, Create, Write, Flush, Rename };

  // Makes the temporary file for target (none for a read-only target), after clearing
  // away the stale temporary files of the folder.
  explicit TSaveFile(std::string target);
  // A temporary file that was not committed is removed.
  ~TSaveFile();
  TSaveFile(const TSaveFile&) = delete;
  TSaveFile& operator=(const TSaveFile&) = delete;

  // The temporary file to write, -1 when there is none (Fault says why).
  int Fd() const { return fd_; }
  TFault Fault() const { return fault_; }
  const std::string& Target() const { return target_; }
  // Appends bytes to the temporary file.
  bool Write(const void* data, size_t size);
  // Flushes the temporary file to the disk and renames it over the target. False when
  // anything failed (Fault says what): the target is as it was, the temporary gone.
  bool Commit();

 private:
  void Discard();
  std::string target_, temp_;
  int fd_ = -1;
  TFault fault_ = TFault::None;
};

// A whole file saved as above; false when it was not.
bool AtomicWriteFile(const std::string& path, const std::string& bytes);

}  // namespace orv
