// Small helpers shared by the test programs.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace orvtest {

// Whole file as bytes ("" when missing).
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A fresh folder of its own for the running test, removed again at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "orv") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = tag + "_" + std::to_string(::getpid());
    if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A test fixture with a scratch folder `dir`.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override { scratch_ = std::make_unique<ScratchDir>(); dir = scratch_->path(); }
  void TearDown() override { scratch_.reset(); }
  std::string Read(const std::filesystem::path& p) { return ReadFile(p); }
  std::filesystem::path dir;

 private:
  std::unique_ptr<ScratchDir> scratch_;
};

// Runs read(), which is handed the named pipe fifo in place of a file. True when it
// comes back by itself; otherwise a writer that opens and closes the pipe sets the
// blocked reader free (so the test fails instead of hanging) and the result is false.
template <class F>
bool ReturnsDespitePipe(const std::filesystem::path& fifo, F read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(3)) == std::future_status::ready) return true;
  for (int i = 0; i < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  done.wait();
  return false;
}

// Waits (at most 2 s) until the clock has moved well past the time stamps the file has
// now, so that the file has stood a while before the test reads it.
inline void LetFileStand(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return;
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  const int64_t stamp = std::max(ns(st.st_mtim), ns(st.st_ctim));
  for (int i = 0; i < 200; ++i) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (ns(now) > stamp + 30000000) return;
    ::usleep(10000);
  }
}

}  // namespace orvtest
