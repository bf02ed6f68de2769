// The frequency list's file and entry field: sorted entries, bounded reading, whole
// and atomic writing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flist.h"
#include "test_support.h"

namespace {

using namespace orv;
using Entries = std::vector<std::string>;

TEST(FListEntries, InsertKeepsAscendingFrequencyAndEqualEntriesTwice) {
  struct Case {
    const char* name;
    Entries before;
    std::string add;
    size_t at;
    Entries after;
  } cases[] = {
      {"into an empty list", {}, "00.037.000.000", 0, {"00.037.000.000"}},
      {"the same frequency twice", {"00.037.000.000"}, "00.037.000.000", 1,
       {"00.037.000.000", "00.037.000.000"}},
      {"between two", {"00.001.000.000", "01.000.000.000"}, "00.037.000.000", 1,
       {"00.001.000.000", "00.037.000.000", "01.000.000.000"}},
      {"ahead of all", {"00.037.000.000"}, "00.000.009.000", 0, {"00.000.009.000", "00.037.000.000"}},
      {"after all", {"00.037.000.000"}, "08.999.999.999", 1, {"00.037.000.000", "08.999.999.999"}},
  };
  for (Case& c : cases) {
    Entries e = c.before;
    EXPECT_EQ(FListInsertSorted(e, c.add), c.at) << c.name;
    EXPECT_EQ(e, c.after) << c.name;
  }
}

TEST(FListFile, ParsesLinesOfEitherEnding) {
  struct Case {
    const char* name;
    std::string bytes;
    Entries want;
  } cases[] = {
      {"empty file", "", {}},
      {"CRLF", "00.037.000.000\r\n00.100.000.000\r\n", {"00.037.000.000", "00.100.000.000"}},
      {"LF and no last line end", "00.037.000.000\n00.100.000.000", {"00.037.000.000", "00.100.000.000"}},
      {"an empty line stays an entry", "00.037.000.000\r\n\r\n", {"00.037.000.000", ""}},
      {"cp1251 text is kept", "\xd7\xe0\xf1\xf2\xee\xf2\xe0\r\n", {"\xd7\xe0\xf1\xf2\xee\xf2\xe0"}},
  };
  for (const Case& c : cases) {
    // The old entry shows that a successful parse replaces the list instead of adding to it; the
    // empty file must remove it too.
    Entries out = {"old"};
    std::string err;
    EXPECT_TRUE(ParseFListText(c.bytes, out, err)) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
    EXPECT_EQ(err, "") << c.name;
  }
}

TEST(FListFile, DamagedOrHugeTextIsRefusedWithAMessage) {
  std::string manyLines;
  // The <= makes one line more than the bound. At 3 bytes a line the text stays far smaller than
  // the full list of 16-byte lines that AFullListTakesNoMoreEntries loads, so it is the number of
  // entries that gets it refused, not the size.
  for (size_t i = 0; i <= kFListMaxEntries; ++i) manyLines += "1\r\n";
  // The case with a zero byte gives its length, 17, because a plain string literal would end at
  // that byte and become the harmless "00.037".
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"larger than the bound", std::string(kFListMaxBytes + 1, '0')},
      {"a line too long", std::string(kFListMaxLine + 1, '0') + "\r\n"},
      {"binary bytes", std::string("00.037\0.000.000\r\n", 17)},
      {"a control character", "00.037.000.000\x1a\r\n"},
      {"too many entries", manyLines},
  };
  for (const Case& c : cases) {
    Entries out = {"old"};
    std::string err;
    EXPECT_FALSE(ParseFListText(c.bytes, out, err)) << c.name;
    // A refusal clears the list, so no caller goes on with entries from before or with the part
    // read ahead of the damage.
    EXPECT_TRUE(out.empty()) << c.name;
    EXPECT_NE(err, "") << c.name;
  }
}

// The tests with real files work inside dir, the folder from ScratchTest.
class FListDisk : public orvtest::ScratchTest {};

// A missing file and an empty one differ: Missing keeps the entries in memory, while Loaded
// replaces them. The file may be in any order; loading sorts it and keeps both copies of
// 00.100.000.000.
TEST_F(FListDisk, MissingFileLeavesTheListAndAFileReplacesItSorted) {
  const std::string path = (dir / "flist.ini").string();
  Entries list = {"00.037.000.000"};
  std::string err;
  EXPECT_EQ(LoadFList(path, list, err), FListLoad::Missing);
  EXPECT_EQ(list, Entries{"00.037.000.000"});

  orvtest::WriteFile(path, "00.100.000.000\r\n00.001.000.000\r\n00.100.000.000\r\n");
  EXPECT_EQ(LoadFList(path, list, err), FListLoad::Loaded);
  EXPECT_EQ(list, (Entries{"00.001.000.000", "00.100.000.000", "00.100.000.000"}));
}

TEST_F(FListDisk, DamagedFileGivesAnEmptyListAndNamesTheFile) {
  const std::string path = (dir / "flist.ini").string();
  orvtest::WriteFile(path, std::string(3 * kFListMaxBytes, '1'));
  Entries list = {"00.037.000.000"};
  std::string err;
  EXPECT_EQ(LoadFList(path, list, err), FListLoad::Refused);
  EXPECT_TRUE(list.empty());
  // The message must hold the full path, so the user can tell which file was refused.
  EXPECT_NE(err.find(path), std::string::npos);

  // The file has to go first, since a folder cannot be created under a name that is taken. A
  // folder there counts as Refused, not as Missing, and so empties the list.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // no regular file
  list = {"00.037.000.000"};
  EXPECT_EQ(LoadFList(path, list, err), FListLoad::Refused);
  EXPECT_TRUE(list.empty());
}

TEST_F(FListDisk, SavedWholeWithCrLfInListOrderAndReadBack) {
  const std::string path = (dir / "flist.ini").string();
  const Entries list = {"00.001.000.000", "00.037.000.000", "00.037.000.000"};
  ASSERT_TRUE(SaveFList(path, list));
  // Each entry ends in CR LF, the last one included: three entries of 14 characters make 48 bytes.
  EXPECT_EQ(orvtest::ReadFile(path), "00.001.000.000\r\n00.037.000.000\r\n00.037.000.000\r\n");
  Entries back;
  std::string err;
  EXPECT_EQ(LoadFList(path, back, err), FListLoad::Loaded);
  EXPECT_EQ(back, list);
  // Saving an empty list is a success and leaves no bytes of the former entries behind.
  ASSERT_TRUE(SaveFList(path, {}));
  EXPECT_EQ(orvtest::ReadFile(path), "");
}

// The list takes entries only as long as the next start reads its file back.
TEST_F(FListDisk, AFullListTakesNoMoreEntries) {
  const std::string path = (dir / "flist.ini").string();
  const std::string entry = "08.999.999.999";
  // One short of the bound, so the next entry is the last that fits and the file is written at its
  // largest count.
  Entries list(kFListMaxEntries - 1, "00.037.000.000");
  // FListAddError is asked before the insert: an empty text means there is room. The bound is the
  // one ParseFListText uses, so a list accepted here can be loaded again.
  EXPECT_EQ(FListAddError(list, entry), "");
  FListInsertSorted(list, entry);
  ASSERT_TRUE(SaveFList(path, list));
  Entries back;
  std::string err;
  EXPECT_EQ(LoadFList(path, back, err), FListLoad::Loaded) << err;
  EXPECT_EQ(back, list);

  EXPECT_EQ(FListAddError(list, entry), "Список частот заполнен: в нём может быть не более 10000 частот");
}

TEST_F(FListDisk, FailedSaveIsReportedAndKeepsTheOldFile) {
  const std::string path = (dir / "flist.ini").string();
  ASSERT_TRUE(SaveFList(path, {"00.037.000.000"}));
  ::chmod(dir.c_str(), 0500);  // the folder takes no new file
  // The old file itself stays writable in a folder of mode 0500; what fails is creating a new file
  // beside it. The result is kept and the mode set back before any check, so the folder can be
  // cleaned up whatever the checks say.
  const bool ok = SaveFList(path, {"00.001.000.000"});
  ::chmod(dir.c_str(), 0700);
  // Root is not held by the folder's mode, so the save may succeed for it and the failure is
  // expected from other users alone.
  if (::geteuid() != 0) {
    EXPECT_FALSE(ok);
  }
  if (!ok) {
    EXPECT_EQ(orvtest::ReadFile(path), "00.037.000.000\r\n");
  }
  // The parent folder does not exist and saving does not create it.
  EXPECT_FALSE(SaveFList((dir / "no" / "flist.ini").string(), {"00.037.000.000"}));
}

// Blanks become 0, short text is filled with zeros on the right to 11 digits, and then the value
// is cut to 08999999999. So "0003" becomes 30 MHz, while "37" becomes 37000000000 first and ends
// at the ceiling.
TEST(FListEntryField, DigitsOnlyAndNeverAboveTheCeiling) {
  struct Case {
    const char* name;
    std::string value, want;
  } cases[] = {
      {"a frequency stays", "00037000000", "00037000000"},
      {"the ceiling stays", "08999999999", "08999999999"},
      {"above the ceiling", "99999999999", "08999999999"},
      {"just above the ceiling", "09000000000", "08999999999"},
      {"cleared field", "           ", "00000000000"},
      {"nothing at all", "", "00000000000"},
      {"a deleted digit", "00 37000000", "00037000000"},
      {"short text padded on the right", "0003", "00030000000"},
      {"short text that pads above the ceiling", "37", "08999999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(FreqEntryAfterChange(c.value), c.want) << c.name;
}

TEST(FListEntryField, ShownTextHasTheDots) {
  EXPECT_EQ(EntryShownText("00037000000"), "00.037.000.000");
  EXPECT_EQ(EntryShownText("08999999999"), "08.999.999.999");
  EXPECT_EQ(EntryValueText("00.037.000.000"), "00037000000");
  // An empty value keeps the dots and shows blanks for the digits, so the field stays 14
  // characters wide.
  EXPECT_EQ(EntryShownText(""), "  .   .   .   ");
}

}  // namespace
