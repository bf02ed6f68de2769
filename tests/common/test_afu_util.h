// Small helpers shared by the correction-table and signal-data tests: a temporary
// folder, the dialog log and file bytes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "text.h"

namespace afutest {

namespace fs = std::filesystem;

inline std::string Fixture(const std::string& name) {
  return std::string(ORVANT_FIXTURES) + "/common/" + name;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test, with the dialog service scripted into a log inside it.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "orvant-common-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    char* d = ::mkdtemp(buf.data());
    EXPECT_NE(d, nullptr);
    dir_ = d ? d : "/tmp";
    Script("");
  }
  ~TempFolder() {
    orv::dlg::SetScript("", "");
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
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
    std::istringstream in(ReadBytes(LogPath()));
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
  std::string dir_;
};

}  // namespace afutest
