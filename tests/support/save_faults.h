// Faults that meet the saves of one file: a full disk, a flush the disk refuses, a
// folder that takes no new file, a program killed in the middle of a save. A test
// program that links save_faults.cpp has its write, fsync and rename in front of the C
// library's; they fail only for the file a SaveFaultOn object names, while it lives.
#pragma once
#include <string>

namespace orvtest {

enum class SaveFault {
  DiskFull,    // every write into a temporary file of the target fails (ENOSPC)
  FlushFails,  // flushing a temporary file of the target to the disk fails (EIO)
  Refused,     // from the n-th save on, nothing is renamed onto the target (EACCES): the
               // file stays as the first n-1 saves left it, as after a kill there
  Killed,      // the n-th save onto the target kills the process before its rename
  Paused,      // the n-th save onto the target stops the process (SIGSTOP) before its
               // rename; it goes on when the process is continued
};

// A temporary file of the target is any file whose name begins with the target's and
// goes on. Saves are counted by the renames onto the target.
class SaveFaultOn {
 public:
  SaveFaultOn(const std::string& target, SaveFault fault, int nth = 1);
  ~SaveFaultOn();
  SaveFaultOn(const SaveFaultOn&) = delete;
  SaveFaultOn& operator=(const SaveFaultOn&) = delete;
  // Renames onto the target tried since the fault was armed.
  int Saves() const;
};

}  // namespace orvtest
