// A temporary work and system folder for table-store tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dataobj.h"
#include "dataobj_slots.h"
#include "test_support.h"

// The folder is made here rather than by orvtest::ScratchDir: its path stays short, so
// messages that cut file names at 63 characters still show them whole.
class TableDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dataobj_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    keepSys_ = dobj::SysDir;
    keepWork_ = dobj::WorkDir;
    dobj::SysDir = dir_;
    dobj::WorkDir = dir_;
    dobj::LogSize = 40;
    dobj::LogLevel = 2;
    dobj::ErrProc = nullptr;
    dobj::RenBLOB.clear();
    live_ = dobj::slots::LiveCount();
  }
  void TearDown() override {
    dobj::SysDir = keepSys_;
    dobj::WorkDir = keepWork_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static std::string Read(const std::string& path) { return orvtest::ReadFile(path); }
  static void Write(const std::string& path, const std::string& bytes) {
    orvtest::WriteFile(path, bytes);
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  // Message of the EIUS that fn throws ("" when none).
  template <class F>
  static std::string Raises(F fn) {
    try {
      fn();
    } catch (const dobj::EIUS& e) {
      return e.Message();
    }
    return std::string();
  }
  std::string dir_, keepSys_, keepWork_;
  size_t live_ = 0;
};
