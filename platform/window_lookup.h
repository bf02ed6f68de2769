// Finding our own top-level windows from any process. A live window is a lock file
// in a per-user runtime folder, held with flock while the window lives; a crash
// releases the lock, and stale files are ignored and removed.
#pragma once
#include <string>

namespace orv {

// True when a live window of this class has exactly this title (cp1251).
bool FindWindowA(const std::string& className, const std::string& title);

class WindowRegistration {
 public:
  WindowRegistration() = default;
  WindowRegistration(const std::string& className, const std::string& title);
  ~WindowRegistration();
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;
  void Register(const std::string& className, const std::string& title);
  void SetTitle(const std::string& title);
  void Unregister();
  bool Registered() const { return fd_ >= 0; }

 private:
  int Publish(const std::string& path);  // a locked file of the content at path; its fd or -1
  int fd_ = -1;
  std::string path_, class_, title_;
};

// The folder of the lock files ($ORVANT_RUNTIME_DIR, else $XDG_RUNTIME_DIR/orvant,
// else /tmp/orvant-<uid>).
std::string WindowRuntimeDir();

}  // namespace orv
