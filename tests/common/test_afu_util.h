// Small helpers shared by the correction-table and signal-data tests: the fixture
// path and a scratch folder holding the dialog log. File bytes are read and written
// with orvtest::ReadFile / orvtest::WriteFile.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "test_support.h"
#include "text.h"

namespace afutest {

namespace fs = std::filesystem;

inline std::string Fixture(const std::string& name) {
  return std::string(ORVANT_FIXTURES) + "/common/" + name;
}

// A fresh folder per test, with the dialog service scripted into a log inside it.
class TempFolder {
 public:
  TempFolder() : scratch_("orvant-common"), dir_(scratch_.str()) { Script(""); }
  // The scratch folder goes after this; a test may have taken its rights away.
  ~TempFolder() {
    orv::dlg::SetScript("", "");
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string LogPath() const { return Path("dialogs.log"); }

  // Restarts the log with these scripted answers ("6,7").
  void Script(const std::string& answers) {
    std::error_code ec;
    fs::remove(LogPath(), ec);
    orv::dlg::SetScript(LogPath(), answers);
  }
  // Logged boxes, one "caption|text" per entry, converted back to cp1251 with the
  // line breaks restored.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    std::istringstream in(orvtest::ReadFile(LogPath()));
    std::string line;
    while (std::getline(in, line)) {
      std::string t;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
          t += '\n';
          ++i;
        } else {
          t += line[i];
        }
      }
      out.push_back(orv::Utf8ToCp1251(t));
    }
    return out;
  }

 private:
  orvtest::ScratchDir scratch_;
  std::string dir_;
};

}  // namespace afutest
