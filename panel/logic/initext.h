// An initialisation-file text held in memory: sections and keys in file order,
// names matched case-insensitively (cp1251), values kept byte for byte. Read from
// bytes with a size bound, and turned back into one whole text (CRLF), so a file of
// many keys is written once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv {

// Where settings are read and written: a settings file on disk or a text in memory.
class IniStore {
 public:
  virtual ~IniStore() = default;
  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const = 0;
  virtual bool WriteString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
  virtual bool SectionExists(const std::string& section) const = 0;

  // Numbers in decimal; a missing key or anything else gives def.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  int64_t ReadInt64(const std::string& section, const std::string& key, int64_t def) const;
  // "." or "," as decimal separator; only finite numbers count.
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  // Any integer but 0 is true.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  bool WriteInteger(const std::string& section, const std::string& key, int64_t value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);
};

class TIniFile;
// The main settings file behind the store interface; every write reaches the disk.
class IniFileStore : public IniStore {
 public:
  explicit IniFileStore(TIniFile& ini) : ini_(ini) {}
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const override;
  bool WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  bool SectionExists(const std::string& section) const override;

 private:
  TIniFile& ini_;
};

class IniText : public IniStore {
 public:
  static constexpr size_t kMaxBytes = size_t(4) << 20;

  // Replaces the contents with the parsed bytes. False (and empty) when the text
  // is larger than maxBytes.
  bool Parse(std::string_view bytes, size_t maxBytes = kMaxBytes);
  // Whole file; false (and empty) when it can't be read or is too large.
  bool Load(const std::string& path, size_t maxBytes = kMaxBytes);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const override;
  bool WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  bool SectionExists(const std::string& section) const override;

  // The whole text, CRLF line ends, an empty line between sections.
  std::string Text() const;
  // Writes the whole text at once through a temporary file and a rename.
  bool SaveTo(const std::string& path) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::unordered_map<std::string, size_t> index;  // upper-cased key -> first entry
  };
  const Section* Find(const std::string& section) const;
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> sectionIndex_;  // upper-cased name -> first
};

}  // namespace orv
