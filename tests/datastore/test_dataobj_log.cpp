#include <sys/stat.h>
// The error log, checked file operations, damaged files and BLOB files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include "kvutils.h"
#include "test_dataobj_util.h"

using namespace dobj;

namespace {
class DataObjFileLayer : public TableDir {};

TEST_F(DataObjFileLayer, ErrorLineFormatAndException) {
  WorkDir = dir_ + "work\\";
  std::vector<std::string> seen;
  ErrProc = [&](const std::string& m) { seen.push_back(m); };
  EXPECT_EQ(Raises([] { WrErrLog("Сбой записи"); }), "Сбой записи");
  ErrProc = nullptr;
  std::string log = Read(dir_ + "ERROR.LOG");
  // "dd.mm.yyyy hh:mm:ss <WorkDir> Error:<msg>\r\n", cp1251 bytes.
  ASSERT_GE(log.size(), 20u);
  EXPECT_EQ(log[2], '.');
  EXPECT_EQ(log[5], '.');
  EXPECT_EQ(log[10], ' ');
  EXPECT_EQ(log[13], ':');
  std::string tail = " " + WorkDir + " Error:" + "Сбой записи" + "\r\n";
  EXPECT_EQ(log.substr(19), tail);
  EXPECT_EQ(static_cast<unsigned char>(std::string("С")[0]), 0xD1);  // cp1251
  EXPECT_EQ(seen, std::vector<std::string>{"Сбой записи"});
  // With LogSize <= 0 the error is raised and not logged.
  LogSize = 0;
  EXPECT_EQ(Raises([] { WrErrLog("second"); }), "second");
  EXPECT_EQ(Read(dir_ + "ERROR.LOG"), log);
}

TEST_F(DataObjFileLayer, LogIsTrimmedToItsCap) {
  std::string old;
  for (int i = 0; i < 3000; ++i) old.push_back(char('a' + i % 26));
  Write(dir_ + "ERROR.LOG", old);
  LogSize = 1;
  WrLog("new line", 0);
  std::string log = Read(dir_ + "ERROR.LOG");
  EXPECT_EQ(log, old.substr(3000 - 1024) + "new line\r\n");
  EXPECT_FALSE(Exists(dir_ + "tmp.log"));
  // A log within (LogSize + 1) KB is left as it is.
  WrLog("more", 0);
  EXPECT_EQ(Read(dir_ + "ERROR.LOG"), log + "more\r\n");
}

TEST_F(DataObjFileLayer, LogLevels) {
  LogLevel = 2;
  for (int level = 0; level <= 3; ++level) WrLog("level " + std::to_string(level), level);
  EXPECT_EQ(Read(dir_ + "ERROR.LOG"), "level 0\r\nlevel 1\r\nlevel 2\r\n");
}

TEST_F(DataObjFileLayer, BlobNames) {
  EXPECT_EQ(newBlobFile("data.txt"), "DATA.000");
  Write(dir_ + "DATA.000", "x");
  EXPECT_EQ(newBlobFile("data.txt"), "DATA.001");
  EXPECT_EQ(newBlobFile("averylongname.doc"), "AVERYLON.000");
  for (const char* bad : {"../EVIL.TXT", "a/b.000", "..", "c:x", "x\\y.000", ""})
    EXPECT_FALSE(Raises([&] { SafeBlobName(bad); }).empty()) << bad;
  EXPECT_TRUE(SafeBlobName("DATA.000"));
}

TEST_F(DataObjFileLayer, TruncatedFileGoesToMusor) {
  std::string path = dir_ + "short.tbl";
  Write(path, "0123456789");
  int fd = FlOpen(path, fmOpenRead);
  char buf[26];
  std::string msg = Raises([&] { FileRd(fd, buf, sizeof buf); });
  EXPECT_EQ(msg, "Файл " + path + " поврежден и удален(в ...\\MUSOR\\).");
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Read(dir_ + "MUSOR/short.tbl"), "0123456789");
  // A short read on a handle that is not the remembered one.
  Write(path, "abc");
  int other = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(Raises([&] { FileRd(other, buf, sizeof buf); }), "Файл  поврежден.");
  ::close(other);
  EXPECT_TRUE(Exists(path));
}

TEST_F(DataObjFileLayer, SecondDamagedFileOfTheSameNameKeepsTheFirst) {
  const std::string path = dir_ + "short.tbl";
  char buf[26];
  for (const char* bytes : {"first", "second", "third"}) {
    Write(path, bytes);
    int fd = FlOpen(path, fmOpenRead);
    EXPECT_FALSE(Raises([&] { FileRd(fd, buf, sizeof buf); }).empty());
    EXPECT_FALSE(Exists(path));
  }
  EXPECT_EQ(Read(dir_ + "MUSOR/short.tbl"), "first");
  EXPECT_EQ(Read(dir_ + "MUSOR/short(1).tbl"), "second");
  EXPECT_EQ(Read(dir_ + "MUSOR/short(2).tbl"), "third");
}

// A named pipe in place of a table or BLOB file is refused at once, never waited on.
TEST_F(DataObjFileLayer, PipeInPlaceOfAFileDoesNotBlock) {
  const std::string pipe = dir_ + "T.000";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string msg = "none";
  EXPECT_TRUE(orvtest::ReturnsDespitePipe(pipe, [&] { msg = Raises([&] { FlOpen(pipe, fmOpenRead); }); }));
  EXPECT_EQ(msg, "TDataObj.Нельзя открыть файл " + pipe);
  msg = "none";
  EXPECT_TRUE(orvtest::ReturnsDespitePipe(pipe, [&] { msg = Raises([&] { FileCopy(pipe, dir_ + "copy"); }); }));
  EXPECT_EQ(msg, "TDataObj.Нельзя открыть файл " + pipe);
  EXPECT_EQ(Raises([&] { FlCreate(pipe); }), "TDataObj.Нельзя создать файл " + pipe);
  // Packing a table whose BLOB is a pipe stores an empty BLOB instead of waiting.
  TDataObj t("T");
  t.CreateFlds("B blob");
  t.AddNewRec();
  t.PutString("B", "T.000");
  std::filesystem::create_directory(dir_ + "out");
  std::string packed;
  EXPECT_TRUE(orvtest::ReturnsDespitePipe(pipe, [&] { t.AttachBLOBs(dir_ + "out", "pk.tbl", packed, false); }));
}

TEST_F(DataObjFileLayer, OpenCreateCopyDelete) {
  EXPECT_EQ(Raises([&] { FlOpen(dir_ + "none.tbl", fmOpenRead); }),
            "TDataObj.Нельзя открыть файл " + dir_ + "none.tbl");
  EXPECT_EQ(Raises([&] { FlCreate(dir_ + "no/such/dir/x"); }),
            "TDataObj.Нельзя создать файл " + dir_ + "no/such/dir/x");
  std::string big(150000, 'q');
  big[0] = 'A';
  big.back() = 'Z';
  Write(dir_ + "src.bin", big);
  EXPECT_EQ(FileCopy(dir_ + "src.bin", dir_ + "dst.bin"), 0);
  EXPECT_EQ(Read(dir_ + "dst.bin"), big);
  std::string nn;
  ASSERT_TRUE(FileCopyUniq(dir_ + "src.bin", dir_ + "sub", "ab.bin", nn));
  EXPECT_EQ(Read(dir_ + "sub/" + nn), big);
  EXPECT_FALSE(FileCopyUniq(dir_ + "none", dir_, "x.bin", nn));
  EXPECT_TRUE(FileDelete("dst.bin"));  // a bare name is taken in WorkDir
  EXPECT_FALSE(Exists(dir_ + "dst.bin"));
  EXPECT_FALSE(FileDelete("dst.bin"));
}

TEST_F(DataObjFileLayer, AttachAndDetachBlobs) {
  Write(dir_ + "PIC.000", std::string(70000, 'p'));
  Write(dir_ + "DOC.000", "document");
  std::string packed;
  {
    TDataObj t("DOCS");
    t.CreateFlds("N int32,B blob,SUB obj");
    t.AddNewRec();
    t.PutInt32("N", 1);
    t.PutString("B", "PIC.000");
    TDataObj* sub = t.AddObj("SUB", "X blob");
    sub->AddNewRec();
    sub->PutString("X", "DOC.000");
    t.AddNewRec();  // no BLOB
    std::vector<std::string> l;
    t.BlobsToList(l);
    EXPECT_EQ(l, (std::vector<std::string>{"PIC.000", "DOC.000"}));
    l.clear();
    t.FilesToList(l);
    EXPECT_EQ(l, (std::vector<std::string>{"PIC.000"}));
    EXPECT_EQ(t.TotalRecSize(1000), 70008);
    t.CurRec = 0;
    EXPECT_EQ(t.TotalRecSize(0), 70008);
    TFindBlob it;
    std::vector<std::string> visited;
    for (bool ok = t.FirstBlob(it); ok; ok = t.NextBlob(it)) visited.push_back(it.FldName);
    EXPECT_EQ(visited, (std::vector<std::string>{"B", "X", "B"}));  // every record
    t.AttachBLOBs(dir_ + "out", "pk.tbl", packed, false);
  }
  ASSERT_TRUE(Exists(dir_ + "out/" + packed));
  // Unpacked into another folder: every BLOB gets the new table's base name.
  WorkDir = dir_ + "out/";
  TDataObj u;
  std::string table;
  u.DetachBLOBs(dir_ + "un", packed, table, 0);
  u.CurRec = 0;
  std::string base = table.substr(0, table.find('.'));
  EXPECT_EQ(u.GetString("B"), base + ".000");
  EXPECT_TRUE(Read(dir_ + "un/" + base + ".000") == std::string(70000, 'p'));
  // The second BLOB had the same extension: it gets a name of its own.
  EXPECT_EQ(u.GetObj("SUB")->GetStrByIdx("X", 0), base + ".001");
  EXPECT_EQ(Read(dir_ + "un/" + base + ".001"), "document");
  EXPECT_EQ(u.Flags & flBlobsAppended, 0);
  TDataObj back;
  ASSERT_TRUE(back.AllFromNewFile(dir_ + "un/" + table));
  back.CurRec = 0;
  ASSERT_NE(back.GetObj("SUB"), nullptr);
  back.GetObj("SUB")->CurRec = 0;
  EXPECT_EQ(back.GetString("SUB.X"), base + ".001");
  EXPECT_TRUE(Exists(dir_ + "out/" + packed));
}

TEST_F(DataObjFileLayer, BlobNameFromFileCannotLeaveTheFolder) {
  std::string packed;
  {
    TDataObj t("EVIL");
    t.CreateFlds("B blob");
    t.AddNewRec();
    t.PutString("B", "a./../../E");  // renamed to <base>./E on unpacking
    t.AttachBLOBs(dir_ + "in", "e.tbl", packed, false);
  }
  WorkDir = dir_ + "in/";
  TDataObj u;
  std::string table;
  EXPECT_FALSE(Raises([&] { u.DetachBLOBs(dir_ + "deep/er", packed, table, 0); }).empty());
  EXPECT_FALSE(Exists(dir_ + "E"));
  EXPECT_FALSE(Exists(dir_ + "deep/E"));
  EXPECT_EQ(u.nRecs(), 0);
  // Deleting the BLOBs of such a record never touches a file outside the folder.
  Write(dir_ + "EVIL.TXT", "keep");
  TDataObj v("V");
  v.CreateFlds("B blob");
  v.AddNewRec();
  v.PutString("B", "../EVIL.TXT");
  EXPECT_FALSE(Raises([&] { v.DelAllBlobs(); }).empty());
  EXPECT_EQ(Read(dir_ + "EVIL.TXT"), "keep");
}

TEST_F(DataObjFileLayer, VarStrFiles) {
  TDataObj t("T");
  t.CreateFlds("S vStr");
  t.AddNewRec();
  std::string nn;
  t.VarStrToFile("S", "note.txt", nn);
  EXPECT_EQ(nn, "");
  t.PutString("S", std::string("line1\r\nline2\0x", 14));
  t.VarStrToFile("S", "note.txt", nn);
  EXPECT_EQ(nn, "note.txt");
  EXPECT_EQ(Read(dir_ + "note.txt"), std::string("line1\r\nline2\0x", 14));
  t.VarStrToFile("S", ".txt", nn);
  EXPECT_EQ(Read(dir_ + nn).size(), 14u);
  TDataObj u("U");
  u.CreateFlds("S vStr");
  u.FileToVarStr("S", "note.txt");
  EXPECT_EQ(u.GetString("S").size(), 14u);
  EXPECT_FALSE(Raises([&] { u.FileToVarStr("S", "missing.txt"); }).empty());
}
}  // namespace

namespace {
// The damaged-file report closes the handle; cleaning up afterwards must not close a
// file that has been given the same number since.
TEST_F(DataObjFileLayer, DamagedHandleIsClosedOnce) {
  Write(dir_ + "short.tbl", "0123");
  int fd = FlOpen(dir_ + "short.tbl", fmOpenRead);
  char buf[16];
  EXPECT_FALSE(Raises([&] { FileRd(fd, buf, sizeof buf); }).empty());
  Write(dir_ + "other.txt", "x");
  int other = ::open((dir_ + "other.txt").c_str(), O_RDONLY);
  ASSERT_EQ(other, fd);  // the lowest free number comes back
  FlCloseIfOpen(fd);
  EXPECT_NE(::fcntl(other, F_GETFD), -1);
  ::close(other);
}
}  // namespace

namespace {
// A copy that can't create its target names the target, not a file of its own.
TEST_F(DataObjFileLayer, CopyNamesItsTarget) {
  Write(dir_ + "src.bin", "bytes");
  EXPECT_EQ(Raises([&] { FileCopy(dir_ + "src.bin", dir_ + "no/such/x.bin"); }),
            "TDataObj.Нельзя создать файл " + dir_ + "no/such/x.bin");
  EXPECT_EQ(FileCopy(dir_ + "src.bin", dir_ + "x.bin"), 0);
  EXPECT_EQ(Read(dir_ + "x.bin"), "bytes");
  EXPECT_FALSE(Exists(dir_ + "x.bin.~cp"));
}
}  // namespace

namespace {
size_t OpenFiles() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Packing BLOB files onto a full disk fails cleanly: the message, no half-written file
// left behind, and no file left open.
TEST_F(DataObjFileLayer, PackingOntoAFullDisk) {
  Write(dir_ + "BIG.000", std::string(200000, 'b'));
  TDataObj t("T");
  t.CreateFlds("B blob");
  t.AddNewRec();
  t.PutString("B", "BIG.000");
  std::filesystem::create_directory(dir_ + "out");
  size_t before = OpenFiles();
  struct rlimit keep;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &keep), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = keep;
  lim.rlim_cur = 100000;  // the disk "fills up" inside the BLOB
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  std::string packed;
  std::string msg = Raises([&] { t.AttachBLOBs(dir_ + "out", "pk.tbl", packed, false); });
  setrlimit(RLIMIT_FSIZE, &keep);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(msg.rfind("ПЕРЕПОЛНЕНИЕ ДИСКА!!!??##, файл ", 0), 0u) << msg;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "out"));
  EXPECT_EQ(OpenFiles(), before);
  EXPECT_EQ(t.Flags & flBlobsAppended, 0);
}
}  // namespace

namespace {
// An error handler that itself fails neither recurses nor swallows the error it was
// told about.
TEST_F(DataObjFileLayer, FailingErrorHandler) {
  int calls = 0;
  ErrProc = [&](const std::string&) {
    ++calls;
    WrErrLog("inner");
  };
  EXPECT_EQ(Raises([] { WrErrLog("outer"); }), "outer");
  ErrProc = nullptr;
  EXPECT_EQ(calls, 1);
  std::string log = Read(dir_ + "ERROR.LOG");
  size_t inner = log.find("Error:inner\r\n"), outer = log.find("Error:outer\r\n");
  EXPECT_NE(inner, std::string::npos);
  EXPECT_NE(outer, std::string::npos);
  EXPECT_LT(inner, outer);
}
}  // namespace

