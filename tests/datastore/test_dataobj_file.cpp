// The block file format, the cipher and the file wrappers.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "save_faults.h"
#include "test_dataobj_util.h"

using namespace dobj;

namespace {
class DataObjBlockFile : public TableDir {};

// Takes ints so that values above 127 can be listed without casts; each is cut to its low byte.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(char(c));
  return s;
}

// Builds a table name as stored in a block: a length byte, the name, then zeros up to 14 bytes.
// The name must have at most 13 characters, or the unsigned padding count would wrap.
std::string Name14(const std::string& n) {
  std::string s(1, char(n.size()));
  s += n;
  s.append(13 - n.size(), '\0');
  return s;
}

// Builds one 24-byte field definition: a 16-byte name area with a length byte and zero padding,
// then type, attributes, offset and size, two bytes each, low byte first. The name may have at
// most 15 characters. Masking lets a type such as 0xFFFE or 0xFFFF be passed as a plain int.
std::string Def(const std::string& n, int type, int attr, int off, int size) {
  std::string s(1, char(n.size()));
  s += n;
  s.append(15 - n.size(), '\0');
  s += Bytes({type & 0xFF, (type >> 8) & 0xFF, attr & 0xFF, attr >> 8, off & 0xFF, off >> 8,
              size & 0xFF, size >> 8});
  return s;
}

// Every value of the tree as text, nested tables included.
std::string Dump(TDataObj& t, int depth = 0) {
  std::string s = t.TblName + "[" + t.FieldsList("*") + "]" + std::to_string(t.Flags) + "\n";
  for (int32_t r = 0; r < t.nRecs(); ++r) {
    for (const auto& d : t.FldDefs()) {
      std::string n = d.GetName();
      s += std::string(size_t(depth), ' ') + n + "=" + t.GetStrByIdx(n, r) + ";";
      if (d.FldType == ftObj) {
        // GetObj reads from the current record while GetStrByIdx takes a record number. CurRec is
        // therefore moved for the one call and put back before recursing, so that dumping leaves
        // the table's position as it was.
        int32_t keep = t.CurRec;
        t.CurRec = r;
        TDataObj* o = t.GetObj(n);
        t.CurRec = keep;
        if (o) s += "\n" + Dump(*o, depth + 1);
      }
    }
    s += "\n";
  }
  return s;
}

// A results tree: JOB -> E, H -> mod, with texts.
TDataObj* MakeTree() {
  // The caller owns the returned root. The nested tables hang from it, so the tests hold just this
  // pointer.
  auto* job = new TDataObj("JOB");
  job->CreateFlds("E obj,H obj,AFU obj,NOTE vStr");
  job->AddNewRec();
  job->PutString("NOTE", "заметка ^A=1");
  for (const char* comp : {"E", "H"}) {
    // AddObj works on the current record, the one AddNewRec has just made.
    TDataObj* c = job->AddObj(comp, "F int64,stat int16,U float,N float,rbw int32,dF int32,mod obj");
    c->TblName = comp;
    for (int i = 0; i < 3; ++i) {
      c->AddNewRec();
      // H values are one higher than E values, 1000001 against 1000000, so a mix-up of the two
      // nested tables shows in the dump.
      c->PutInt64("F", 1000000LL * (i + 1) + (comp[0] == 'H'));
      c->PutFloat("U", 10.25 * i);
      // The middle record gets no nested table, and the first nested text is empty. The tree thus
      // covers empty and filled slots of both kinds.
      if (i != 1) {
        TDataObj* m = c->AddObj("mod", "F int16,am float,S vStr");
        m->AddNewRec();
        m->PutInt16("F", 1000);
        m->PutString("S", i ? "tone" : "");
      }
    }
  }
  return job;
}

TEST_F(DataObjBlockFile, EmptyTableBytes) {
  TDataObj t("T");
  t.CreateFlds("A int32,B char(3)");
  std::string mem;
  TDataStream s(&mem);
  t.AllToStream(s);
  // A block has 26 fixed bytes around its definitions: a 2-byte mark, a 14-byte name and 4 bytes
  // ending in the field count come before them, the 2-byte record size and 4-byte record count
  // after. Two fields add 48, so the whole is 74 bytes.
  ASSERT_EQ(mem.size(), 26u + 24u * 2u);
  std::string want = Bytes({0x81, 0}) + Name14("T") + Bytes({0, 0, 2, 0}) + Def("A", 6, 0, 0, 4) +
                     Def("B", 1, 0, 4, 4) + Bytes({8, 0, 0, 0, 0, 0});
  EXPECT_TRUE(mem == want);
  // BlockSize is 70 here, four less than the 74 bytes written, so it can't stand in for the length
  // of the stream.
  EXPECT_EQ(t.BlockSize, 24 * 2 + 22);
  TDataObj u;
  TDataStream in(&mem);
  u.AllFromStream(in);
  // With no records there is no current one, which is shown as -1.
  EXPECT_EQ(u.CurRec, -1);
  EXPECT_EQ(u.FieldsList("*"), "A int32,B char(3)");
  EXPECT_EQ(u.LoadedSize, int(mem.size()));
}

TEST_F(DataObjBlockFile, TextTrailer) {
  TDataObj t("T");
  t.CreateFlds("S vStr,E vStr");
  t.AddNewRec();
  t.PutString("S", "ab");
  std::string mem;
  TDataStream s(&mem);
  t.AllToStream(s);
  // Texts follow the records: 26 fixed bytes, two definitions, then one record made of two 4-byte
  // references.
  size_t head = 26 + 24 * 2 + 8;
  ASSERT_EQ(mem.size(), head + 7);
  // The stored length counts the closing zero, so "ab" is written as 3 and takes 4 + 3 = 7 bytes.
  // The empty text adds nothing to the trailer.
  EXPECT_TRUE(mem.substr(head) == Bytes({3, 0, 0, 0, 'a', 'b', 0}));
  // The record holds a non-zero reference for S and zero for the empty E.
  EXPECT_NE(mem.substr(26 + 48, 4), std::string(4, '\0'));
  EXPECT_EQ(mem.substr(26 + 48 + 4, 4), std::string(4, '\0'));
}

TEST_F(DataObjBlockFile, OlderMarks) {
  // The part shared by all four variants: the name, a count of one field, an int16 definition and
  // the record size of 2.
  std::string body = Name14("T") + Bytes({0, 0, 1, 0}) + Def("A", 5, 1, 0, 2) + Bytes({2, 0});
  std::string data;
  for (int i = 1; i <= 5; ++i) data += Bytes({i, 0});
  // The variants differ in the mark and in how the record count is stored. Under 0x80 the count
  // takes four bytes but only the low two are used: 5, 0, 1, 0 would be 65541 in full and must
  // read as 5. With no mark the block opens with the length byte of the name, here 1.
  struct Case {
    std::string bytes;
    int recs;
  } cases[] = {
      {Bytes({0x80, 0}) + body + Bytes({5, 0, 1, 0}) + data, 5},  // low 16 bits count
      {Bytes({0x20, 0}) + body + Bytes({5, 0}) + data, 5},        // 2-byte count
      {body + Bytes({5, 0}) + data, 5},                           // no mark
      {Bytes({0x81, 0}) + body + Bytes({5, 0, 0, 0}) + data, 5},
  };
  for (const auto& c : cases) {
    std::string mem = c.bytes;
    TDataStream s(&mem);
    TDataObj t;
    t.AllFromStream(s);
    EXPECT_EQ(t.nRecs(), c.recs);
    EXPECT_EQ(t.TblName, "T");
    // The last record is checked because a count read with the wrong width would shift the data
    // and spoil it.
    EXPECT_EQ(t.GetStrByIdx("A", 4), "5");
  }
}

TEST_F(DataObjBlockFile, NestedTablesFollowTheirRecord) {
  TDataObj r("R");
  r.CreateFlds("A obj,B obj");
  r.AddNewRec();
  TDataObj* n1 = r.AddObj("A", "X int16,SUB obj");
  n1->TblName = "N1";
  n1->AddNewRec();
  n1->AddObj("SUB", "Y int16")->TblName = "N11";
  r.AddObj("B", "X int16")->TblName = "N2";
  r.AddNewRec();
  r.AddObj("A", "X int16")->TblName = "N3";
  std::string mem;
  TDataStream s(&mem);
  r.AllToStream(s);
  std::vector<size_t> pos;
  // The expected order is depth first: a nested table comes before its next sibling, fields go in
  // order within a record, and the second record's tables come last.
  for (const char* n : {"N1", "N11", "N2", "N3"}) pos.push_back(mem.find(Name14(n)));
  // Needed beside the sort check: npos is the largest size_t, so a missing last name would still
  // look sorted.
  for (size_t p : pos) EXPECT_NE(p, std::string::npos);
  EXPECT_TRUE(std::is_sorted(pos.begin(), pos.end()));
  TDataObj back;
  TDataStream in(&mem);
  back.AllFromStream(in);
  EXPECT_EQ(Dump(back), Dump(r));
}

TEST_F(DataObjBlockFile, SaveLoadPlainAndEnciphered) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  std::string want = Dump(*tree);
  for (const char* key : {"", "секрет"}) {
    tree->CryptKey = key;
    tree->AllToNewFile(dir_ + "job.brn");
    TDataObj back;
    back.CryptKey = key;
    ASSERT_TRUE(back.AllFromNewFile(dir_ + "job.brn"));
    EXPECT_EQ(Dump(back), want) << key;
    // FileName keeps the name without its folder, though a full path was passed.
    EXPECT_EQ(back.FileName, "job.brn");
    EXPECT_EQ(back.LoadedSize, int(Read(dir_ + "job.brn").size()));
    // The first byte tells a reader which form follows: 0x82 when a key was set, 0x81 when not.
    EXPECT_EQ(static_cast<unsigned char>(Read(dir_ + "job.brn")[0]), *key ? 0x82 : 0x81);
  }
  // Twice with a key: the check block and everything after it differ.
  tree->CryptKey = "k";
  tree->AllToNewFile(dir_ + "a.brn");
  tree->AllToNewFile(dir_ + "b.brn");
  std::string a = Read(dir_ + "a.brn"), b = Read(dir_ + "b.brn");
  // The root has four fields, so its fixed part and definitions end at 26 + 96 = 122, where the 8
  // check bytes start. What lies before is the same in both saves. Since the check bytes vary from
  // save to save, two saves of one tree under one key can't be compared as files, only after
  // loading.
  size_t check = 26 + 24 * 4;
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a.substr(0, check) == b.substr(0, check));
  EXPECT_NE(a.substr(check, 8), b.substr(check, 8));
  for (const char* f : {"a.brn", "b.brn"}) {
    TDataObj back;
    back.CryptKey = "k";
    ASSERT_TRUE(back.AllFromNewFile(dir_ + f));
    EXPECT_EQ(Dump(back), want);
  }
  // A wrong key: reported, and the table has no records.
  TDataObj wrong;
  wrong.CryptKey = "x";
  EXPECT_EQ(Raises([&] { wrong.AllFromNewFile(dir_ + "a.brn"); }), "Ошибка расшифровки данных.");
  EXPECT_EQ(wrong.nRecs(), 0);
}

TEST_F(DataObjBlockFile, SaveUnderTheDefaultNameRewritesTheLoadedFile) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  tree->AllToNewFile(dir_ + "job1.brn");
  TDataObj t;
  ASSERT_TRUE(t.AllFromSysDir("job1.brn"));
  const int before = t.nRecs();
  t.AddNewRec();
  // An empty name falls back on the name remembered from the load. It must keep its letter case,
  // or a second file would appear beside the first on a case-sensitive file system.
  t.AllToSysDir("");
  TDataObj back;
  ASSERT_TRUE(back.AllFromNewFile(dir_ + "job1.brn"));
  EXPECT_EQ(back.nRecs(), before + 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "JOB1.BRN"));
}

TEST_F(DataObjBlockFile, CipherRunsOneStateBothWays) {
  TEasyCrypt e, d;
  e.InitKey("key");
  d.InitKey("key");
  std::string text = "Обычный текст 123";
  std::string enc = text;
  // One side runs over the whole buffer, the other byte by byte. Both must give the same stream,
  // so data may be cut into pieces of any length as long as their order is kept. Equal final
  // states show that neither side has drifted.
  e.CrBuf(enc.data(), int64_t(enc.size()), true);
  EXPECT_NE(enc, text);
  for (char& c : enc) c = char(d.CrByte(uint8_t(c), false));
  EXPECT_EQ(enc, text);
  EXPECT_EQ(e.S, d.S);
  // One step by hand: S 0, byte 0x41 -> 0x41, S = (0 + 0x41) xor 0x14554137.
  TEasyCrypt one;
  EXPECT_EQ(one.CrByte(0x41, true), 0x41);
  EXPECT_EQ(one.S, 0x41u ^ 0x14554137u);
  uint8_t check[8];
  // InitWr fills the check bytes that InitRd later tests the key against. A key differing only in
  // letter case is refused.
  one.InitWr("pw", check);
  EXPECT_TRUE(one.InitRd("pw", check));
  EXPECT_FALSE(one.InitRd("pW", check));
}

TEST_F(DataObjBlockFile, SlotOfTheWrongKindIsWrittenEmpty) {
  // Records swapped between tables of one record size but other layouts leave a nested
  // table in a text field and a text in a nested-table field. Both read as empty, and the
  // file says so: it must read back, not promise a text or a table it doesn't hold.
  TDataObj a("A"), b("B");
  // Both layouts are 12 bytes long, so the records can be exchanged, but the text and nested-table
  // slots trade places.
  a.CreateFlds("S vStr,O obj,N int32");
  b.CreateFlds("O obj,S vStr,N int32");
  a.AddNewRec();
  a.PutString("S", "text of a");
  a.AddObj("O", "X int16")->AddNewRec();
  a.PutInt32("N", 1);
  b.AddNewRec();
  b.AddObj("O", "Y int16")->AddNewRec();
  b.PutString("S", "text of b");
  b.PutInt32("N", 2);
  a.AddNewRec();
  a.PutString("S", "kept");
  // AddNewRec moved on to the second record; XchgRec swaps the current one, so go back to the
  // first.
  a.CurRec = 0;
  a.XchgRec(b, 0);
  // Taken after the swap: the file must give back what the table shows now, not what was first
  // stored.
  std::string want = Dump(a);
  std::string mem;
  TDataStream s(&mem);
  a.AllToStream(s);
  TDataObj back;
  TDataStream in(&mem);
  EXPECT_EQ(Raises([&] { back.AllFromStream(in); }), "");
  EXPECT_EQ(Dump(back), want);
  // The untouched second record shows that the texts behind the mismatched slot are still read in
  // step.
  EXPECT_EQ(back.GetStrByIdx("S", 1), "kept");
}

TEST_F(DataObjBlockFile, BlockOnlyLoadLeavesNoStaleSlots) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  tree->AllToNewFile(dir_ + "t.brn");
  TDataObj root;
  WorkDir = dir_;
  // Loads the root block and its texts but none of the nested tables behind it.
  root.BlockFromFile("t.brn");
  ASSERT_EQ(root.nRecs(), 1);
  root.CurRec = 0;
  EXPECT_EQ(root.GetObj("E"), nullptr);
  EXPECT_EQ(root.GetString("NOTE"), "заметка ^A=1");
  // The file held a non-zero reference in this slot. Left in the record, it would pass for a live
  // handle, so the bytes themselves must be cleared, not merely hidden by GetObj.
  uint32_t raw;
  std::memcpy(&raw, root.RecPtr(0) + root.FldPtr("E")->Offset, 4);
  EXPECT_EQ(raw, 0u);
}

TEST_F(DataObjBlockFile, DamagedStreamsAreRefused) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  std::string good;
  TDataStream s(&good);
  tree->AllToStream(s);
  // Counted while the source tree is alive, so its slots belong to the baseline compared at the
  // end.
  size_t live = slots::LiveCount();
  // Every truncation fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    std::string mem = good.substr(0, n);
    TDataStream in(&mem);
    TDataObj t;
    EXPECT_FALSE(Raises([&] { t.AllFromStream(in); }).empty()) << n;
    EXPECT_EQ(t.nRecs(), 0);
    EXPECT_EQ(t.nFields(), 0);
  }
  std::string body = Name14("T") + Bytes({0, 0, 1, 0});
  // Seventy blocks, each with one record whose slot promises a nested table, which is the next
  // block. Loading recurses once per level, so depth needs a limit of its own.
  std::string chain;
  for (int i = 0; i < 70; ++i)
    chain += Bytes({0x81, 0}) + body + Def("O", 0xFFFF, 1, 0, 4) + Bytes({4, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  // Each entry breaks one rule that must be checked before the value is used. An int32 at offset 2
  // ends at 6 in a 4-byte record. A record count of 0x0FFFFFFF has 16 bytes of data behind it. A
  // text length of 0 is impossible because the closing zero is counted, so the least is 1.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"field count", Bytes({0x81, 0}) + Name14("T") + Bytes({0, 0, 0xFF, 0x7F}) + std::string(100, 0)},
      {"negative field count", Bytes({0x81, 0}) + Name14("T") + Bytes({0, 0, 0, 0x80})},
      {"name length", Bytes({0x81, 0}) + std::string(1, char(40)) + std::string(40, 'x')},
      {"field past record", Bytes({0x81, 0}) + body + Def("A", 6, 1, 2, 4) + Bytes({4, 0, 1, 0, 0, 0}) + std::string(4, 0)},
      {"wrong size of a type", Bytes({0x81, 0}) + body + Def("A", 18, 1, 0, 4) + Bytes({4, 0, 1, 0, 0, 0}) + std::string(4, 0)},
      {"records past the end", Bytes({0x81, 0}) + body + Def("A", 6, 1, 0, 4) + Bytes({4, 0, 0xFF, 0xFF, 0xFF, 0x0F}) + std::string(16, 0)},
      {"negative record count", Bytes({0x81, 0}) + body + Def("A", 6, 1, 0, 4) + Bytes({4, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"trailer length", Bytes({0x81, 0}) + body + Def("S", 0xFFFE, 1, 0, 4) + Bytes({4, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0})},
      {"zero trailer length", Bytes({0x81, 0}) + body + Def("S", 0xFFFE, 1, 0, 4) + Bytes({4, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"nesting depth", chain},
      // A text slot sharing its bytes with a number: a store into the number would
      // overwrite the handle and lose the text.
      {"slot overlapping a field", Bytes({0x81, 0}) + Name14("T") + Bytes({0, 0, 2, 0}) + Def("S", 0xFFFE, 1, 0, 4) +
                                       Def("N", 6, 1, 2, 4) + Bytes({6, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0})},
      {"two nested tables in one slot", Bytes({0x81, 0}) + Name14("T") + Bytes({0, 0, 2, 0}) + Def("A", 0xFFFF, 1, 0, 4) +
                                            Def("B", 0xFFFF, 1, 0, 4) + Bytes({4, 0, 1, 0, 0, 0, 1, 0, 0, 0}) +
                                            Bytes({0x81, 0}) + Name14("C") + Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    // The stream wants a string it could write to, so it gets a copy of the constant case.
    std::string mem = c.bytes;
    TDataStream in(&mem);
    TDataObj t;
    EXPECT_FALSE(Raises([&] { t.AllFromStream(in); }).empty()) << c.what;
    EXPECT_EQ(t.nRecs(), 0) << c.what;
  }
  EXPECT_EQ(slots::LiveCount(), live);  // nothing half-loaded is left behind
}

TEST_F(DataObjBlockFile, DamagedFileGoesToMusor) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  tree->AllToNewFile(dir_ + "r.brn");
  std::string good = Read(dir_ + "r.brn");
  // Half of a valid file keeps a sound header, so the damage shows up further in.
  Write(dir_ + "r.brn", good.substr(0, good.size() / 2));
  TDataObj t;
  std::string msg = Raises([&] { t.AllFromNewFile(dir_ + "r.brn"); });
  EXPECT_EQ(msg, "Файл " + dir_ + "r.brn поврежден и удален(в ...\\MUSOR\\).");
  EXPECT_FALSE(Exists(dir_ + "r.brn"));
  // The file is set aside under its own name rather than lost, though the message speaks of
  // deletion.
  EXPECT_TRUE(Exists(dir_ + "MUSOR/r.brn"));
  EXPECT_EQ(t.nRecs(), 0);
  // A file shorter than a block header.
  Write(dir_ + "h.brn", Bytes({0x81, 0, 1, 'T'}));
  EXPECT_FALSE(Raises([&] { t.AllFromNewFile(dir_ + "h.brn"); }).empty());
  EXPECT_TRUE(Exists(dir_ + "MUSOR/h.brn"));
  // A file that isn't there is an ordinary outcome: false is returned and nothing is raised.
  EXPECT_FALSE(t.AllFromNewFile(dir_ + "missing.brn"));
}

TEST_F(DataObjBlockFile, FailedWriteLeavesTheOldFile) {
  std::unique_ptr<TDataObj> oldTree(MakeTree());
  oldTree->AllToNewFile(dir_ + "job.brn");
  std::string old = Read(dir_ + "job.brn");
  std::unique_ptr<TDataObj> tree(MakeTree());
  tree->GetObj("E")->CurRec = 0;
  tree->CurRec = 0;
  // Changes a fixed-size float, so the new file has the old one's length but other bytes. A check
  // by size alone could not tell them apart.
  tree->GetObj("E")->PutFloat("U", 99.5);
  std::string fresh;
  TDataStream s(&fresh);
  tree->AllToStream(s);
  ASSERT_EQ(fresh.size(), old.size());
  ASSERT_NE(fresh, old);
  // Writes fail at every byte position in turn, block boundaries included.
  struct sigaction ign {}, keep {};
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
  // it lets the write fail with an error the save can report.
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &keep);
  struct rlimit lim {};
  getrlimit(RLIMIT_FSIZE, &lim);
  LogSize = 0;  // the log could not grow either
  int failures = 0;
  // Limits go 0, 7, 14 and so on, each below the full size, so no save in this loop can complete.
  for (size_t k = 0; k < fresh.size(); k += 7) {
    struct rlimit l = lim;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // without extra rights.
    l.rlim_cur = k;
    setrlimit(RLIMIT_FSIZE, &l);
    std::string msg = Raises([&] { tree->AllToNewFile(dir_ + "job.brn"); });
    // Put back before the checks, so that nothing else the test writes runs into the limit.
    setrlimit(RLIMIT_FSIZE, &lim);
    if (!msg.empty()) ++failures;
    // A search from position 0 that must answer 0 is a test for the start of the message; the file
    // name follows.
    EXPECT_EQ(msg.rfind("ПЕРЕПОЛНЕНИЕ ДИСКА!!!??##, файл ", 0), 0u) << k << " " << msg;
    EXPECT_TRUE(Read(dir_ + "job.brn") == old) << k;
  }
  // A table of N blocks (the root and one nested table per record), failing exactly at
  // the start and just inside each block in turn.
  const int n = 5;
  TDataObj blocks("ROOT");
  blocks.CreateFlds("O obj");
  for (int i = 0; i < n; ++i) {
    blocks.AddNewRec();
    TDataObj* c = blocks.AddObj("O", "A int32");
    c->AddNewRec();
    c->PutInt32("A", i);
  }
  // The old file is a root with no records, 50 bytes long, so any trace of the new contents would
  // show.
  TDataObj oldBlocks("ROOT");
  oldBlocks.CreateFlds("O obj");
  oldBlocks.AllToNewFile(dir_ + "blocks.brn");
  std::string oldB = Read(dir_ + "blocks.brn");
  // With n = 5 the root takes 26 + 24 + 20 = 70 bytes and each nested table 54, for a total of
  // 340.
  const size_t rootLen = 26 + 24 + 4 * n, childLen = 26 + 24 + 4;
  for (int b = 0; b <= n; ++b) {
    // The first nested block starts at 70, the second at 124, the fifth at 286.
    size_t start = b == 0 ? 0 : rootLen + (b - 1) * childLen;
    // A limit at the start loses the whole block; one byte more leaves a block that has just
    // begun.
    for (size_t k : {start, start + 1}) {
      struct rlimit l = lim;
      l.rlim_cur = k;
      setrlimit(RLIMIT_FSIZE, &l);
      std::string msg = Raises([&] { blocks.AllToNewFile(dir_ + "blocks.brn"); });
      setrlimit(RLIMIT_FSIZE, &lim);
      EXPECT_FALSE(msg.empty()) << b << " " << k;
      EXPECT_TRUE(Read(dir_ + "blocks.brn") == oldB) << b << " " << k;
    }
  }
  blocks.AllToNewFile(dir_ + "blocks.brn");
  EXPECT_EQ(Read(dir_ + "blocks.brn").size(), rootLen + n * childLen);
  // The handler belongs to the whole process, so it is restored for the tests that follow.
  sigaction(SIGXFSZ, &keep, nullptr);
  EXPECT_GT(failures, 0);
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  // The two are job.brn and blocks.brn.
  EXPECT_EQ(files, 2);
  tree->AllToNewFile(dir_ + "job.brn");
  EXPECT_TRUE(Read(dir_ + "job.brn") == fresh);
}

// A results file the operator made read-only (no write permission bit) is not replaced,
// whoever runs the program, and the message says why.
TEST_F(DataObjBlockFile, AReadOnlyFileIsNotReplaced) {
  std::unique_ptr<TDataObj> oldTree(MakeTree());
  oldTree->AllToNewFile(dir_ + "job.brn");
  const std::string old = Read(dir_ + "job.brn");
  // Replacing a file by rename needs write permission on the folder, not on the file, and root
  // passes over the bits anyway. The save can't count on the system to refuse, so the mode itself
  // has to be looked at.
  ASSERT_EQ(::chmod((dir_ + "job.brn").c_str(), 0444), 0);
  std::unique_ptr<TDataObj> tree(MakeTree());
  tree->GetObj("E")->CurRec = 0;
  tree->CurRec = 0;
  tree->GetObj("E")->PutFloat("U", 99.5);
  EXPECT_EQ(Raises([&] { tree->AllToNewFile(dir_ + "job.brn"); }),
            "Файл " + dir_ + "job.brn только для чтения.");
  EXPECT_TRUE(Read(dir_ + "job.brn") == old);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "job.brn").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions, which the refused save must not
  // alter.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // Writable again, it takes the save.
  ASSERT_EQ(::chmod((dir_ + "job.brn").c_str(), 0644), 0);
  tree->AllToNewFile(dir_ + "job.brn");
  EXPECT_TRUE(Read(dir_ + "job.brn") != old);
}

// A save killed before its rename leaves its temporary copy of the whole tree beside
// the file; the next save into the folder clears it away.
TEST_F(DataObjBlockFile, AKilledSaveLeavesNothingBehindTheNextSave) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  tree->AllToNewFile(dir_ + "job.brn");
  const std::string old = Read(dir_ + "job.brn");
  // The save runs in a child process so that the kill doesn't take the test down; parent and child
  // each have their own copy of the tree.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Set after the fork, so the parent's later save runs without the fault.
    orvtest::SaveFaultOn kill(dir_ + "job.brn", orvtest::SaveFault::Killed);
    tree->AllToNewFile(dir_ + "job.brn");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Had the save survived, the child would have exited with 0 and this would fail, so the leftover
  // below surely comes from a killed save.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // Lists what lies in the folder besides the two files the test names itself.
  auto others = [&] {
    std::vector<std::string> v;
    for (auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string n = e.path().filename().string();
      if (n != "job.brn" && n != "other.brn") v.push_back(n);
    }
    return v;
  };
  ASSERT_EQ(others().size(), 1u);
  // The same tree was saved both times, so equal size means the copy was complete and only the
  // rename was still to come.
  EXPECT_EQ(std::filesystem::file_size(dir_ + others()[0]), old.size());
  EXPECT_TRUE(Read(dir_ + "job.brn") == old);
  // Saved under another name on purpose: clearing must cover leftovers of other files in the
  // folder, not just those of the file being written.
  tree->AllToNewFile(dir_ + "other.brn");
  EXPECT_EQ(others(), std::vector<std::string>{});
  EXPECT_TRUE(Read(dir_ + "job.brn") == old);
}

TEST_F(DataObjBlockFile, LongWaitOpensAFreeFileAtOnce) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  tree->AllToNewFile(dir_ + "w.brn");
  TDataObj t;
  // The wait is the largest 32-bit int. Added to a clock value in 32 bits it would overflow, yet a
  // free file must still open at once.
  ASSERT_TRUE(t.AllFromNewFile(dir_ + "w.brn", nullptr, 2147483647));
  EXPECT_GT(t.KeptHandle, 0);
  // The loaded table stays usable once the kept handle is closed.
  t.CloseStream();
  EXPECT_EQ(Dump(t), Dump(*tree));
}

TEST_F(DataObjBlockFile, KeptHandleMirrorAndPaths) {
  std::unique_ptr<TDataObj> tree(MakeTree());
  SysDir = dir_;
  tree->AllToSysDir("k.brn");
  TDataObj t;
  // Even a wait of 0 leaves the file open after loading, with its handle in KeptHandle.
  ASSERT_TRUE(t.AllFromNewFile(dir_ + "k.brn", nullptr, 0));
  EXPECT_GT(t.KeptHandle, 0);
  t.CurRec = 0;
  t.PutString("NOTE", "changed");
  // The mirror gets the same bytes as the main file in a single save call.
  t.MirrorFile = dir_ + "mirror.brn";
  t.AllToNewFile("");  // the kept file is written
  // Saving also lets go of the handle, so k.brn can be loaded again by the next table.
  EXPECT_EQ(t.KeptHandle, 0);
  EXPECT_TRUE(Read(dir_ + "mirror.brn") == Read(dir_ + "k.brn"));
  TDataObj u;
  ASSERT_TRUE(u.AllFromSysDir("k.brn"));
  u.CurRec = 0;
  EXPECT_EQ(u.GetString("NOTE"), "changed");
  EXPECT_FALSE(u.AllFromFile("none.brn"));
  // A relative name is joined to the folder; an absolute one passes through unchanged.
  EXPECT_EQ(t.FullPath("x.brn"), dir_ + "x.brn");
  EXPECT_EQ(t.FullPath("/abs/x.brn"), "/abs/x.brn");
  std::string nn;
  // The name actually used comes back in nn without its folder, so the caller must join the two to
  // load it. The folder isn't made by this test beforehand.
  u.AllToUniqueFile(dir_ + "uniq", "res.brn", nn);
  TDataObj v;
  ASSERT_TRUE(v.AllFromNewFile(dir_ + "uniq/" + nn));
  EXPECT_EQ(Dump(v), Dump(u));
  WorkDir = dir_;
  u.AllToOldFile("k.brn");
  // AllToOldFile writes over an existing file and raises when there is none, unlike the saves
  // above that create theirs.
  EXPECT_FALSE(Raises([&] { u.AllToOldFile("nothere.brn"); }).empty());
}
}  // namespace
