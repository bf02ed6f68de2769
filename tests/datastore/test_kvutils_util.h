// A scratch folder for the file-service tests, its paths given as text the way the
// services take them.
#pragma once
#include <string>

#include "test_support.h"

class TempDir {
 public:
  // Two folders in one test need tags of their own.
  explicit TempDir(const std::string& tag = "kvutils") : scratch_(tag), path_(scratch_.str()) {}
  std::string operator/(const std::string& n) const { return path_ + "/" + n; }
  const std::string& path() const { return path_; }
  std::string dir() const { return path_ + "/"; }

 private:
  orvtest::ScratchDir scratch_;
  std::string path_;
};
