// Field definitions, the definition language and record layouts.
#include "test_dataobj_util.h"

using namespace dobj;

namespace {
class DataObjFields : public TableDir {};

TEST_F(DataObjFields, SignalLayoutOffsets) {
  TDataObj t("E");
  // Fields are packed in the order given, with no padding: 8 + 2 + 8 + 8 + 4 + 4 + 4 = 38. U
  // therefore starts at 10, not at a multiple of 8.
  t.CreateFlds("F int64,stat int16,U float,N float,rbw int32,dF int32,mod obj");
  EXPECT_EQ(t.RecSize(), 38);
  ASSERT_EQ(t.nFields(), 7);
  const int offsets[] = {0, 8, 10, 18, 26, 30, 34};
  const int16_t types[] = {ftInt64, ftInt16, ftFloat, ftFloat, ftInt32, ftInt32, ftObj};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(t.FldDefs()[size_t(i)].Offset, offsets[i]) << i;
    EXPECT_EQ(t.FldDefs()[size_t(i)].FldType, types[i]) << i;
  }
  // Names are stored in upper case whatever the definition used, so "stat" and "dF" come back as
  // STAT and DF.
  EXPECT_EQ(t.FldDefs()[1].GetName(), "STAT");
  EXPECT_EQ(t.FieldsList("*"), "F int64,STAT int16,U float,N float,RBW int32,DF int32,MOD obj");
}

TEST_F(DataObjFields, CharSizesAndTypeWords) {
  // A char field takes one byte more than its declared length, so 20 gives 21, and the total is
  // capped at 255. No length, or a length of 0, gives 8 bytes. A name without a type word is
  // accepted as a typeless field of size 0.
  struct Case {
    const char* def;
    int16_t type;
    int size;
  } cases[] = {
      {"A CHAR(300)", ftChar, 255}, {"A CHAR", ftChar, 8},   {"A CHAR(0)", ftChar, 8},
      {"A char(20)", ftChar, 21},   {"A STR(3)", ftChar, 4}, {"A INT", ftInt16, 2},
      {"A LONG", ftInt32, 4},       {"A VSTR", ftVStr, 4},   {"A DATE", ftDate, 8},
      {"A BLOB", ftBlob, 13},       {"A EXT", ftExt, 13},    {"A INT64", ftInt64, 8},
      {"A", ftNone, 0},
  };
  for (const auto& c : cases) {
    TDataObj t;
    t.CreateFlds(c.def);
    ASSERT_EQ(t.nFields(), 1) << c.def;
    EXPECT_EQ(t.FldDefs()[0].FldType, c.type) << c.def;
    EXPECT_EQ(t.FldDefs()[0].Size, c.size) << c.def;
    EXPECT_EQ(t.RecSize(), c.size) << c.def;
  }
}

TEST_F(DataObjFields, UnknownTypeWordIsReported) {
  TDataObj t("T1");
  // The message quotes the type word in upper case, then the table and field names joined by a
  // colon.
  EXPECT_EQ(Raises([&] { t.CreateFlds("A int8"); }), "неизвестный тип поля \"INT8\" в T1:A");
  // The error went to the log too.
  EXPECT_NE(Read(dir_ + "ERROR.LOG").find("неизвестный тип поля"), std::string::npos);
}

TEST_F(DataObjFields, LongNamesAreCut) {
  TDataObj t;
  t.CreateFlds("ABCDEFGHIJKLMNOPQRST int32");
  ASSERT_EQ(t.nFields(), 1);
  EXPECT_EQ(t.FldDefs()[0].GetName(), "ABCDEFGHIJKLMNO");
  // The stored name carries its length in byte 0 and is cut to 15 characters.
  EXPECT_EQ(t.FldDefs()[0].Name[0], 15);
  t.PutInt32("abcdefghijklmno", 7);
  EXPECT_EQ(t.GetInt32("ABCDEFGHIJKLMNO"), 7);
  // Renaming applies the same upper-casing and the same cut as a definition does.
  t.RenameFld("ABCDEFGHIJKLMNO", "a23456789012345678");
  EXPECT_EQ(t.FldDefs()[0].GetName(), "A23456789012345");
  EXPECT_EQ(t.FldDefs()[0].GetName().size(), 15u);
}

TEST_F(DataObjFields, DuplicatesAndRecordSizeLimit) {
  TDataObj t("T");
  t.CreateFlds("A int32,B float");
  // AddFlds passes over a name already present, even when its type differs: A stays int32 and only
  // C is added. InsertFld is stricter and raises when the type differs.
  t.AddFlds("A char(5),C int16");
  EXPECT_EQ(t.FieldsList(""), "A,B,C");
  EXPECT_EQ(t.FldDefs()[0].FldType, ftInt32);
  EXPECT_EQ(Raises([&] { t.InsertFld("*", "a", 5, ftChar); }), "Дубликатное поле A в блоке T");
  t.InsertFld("*", "A", 0, ftInt32);  // same type: nothing
  EXPECT_EQ(t.nFields(), 3);
  EXPECT_EQ(Raises([&] { t.InsertFld("*", "Z", 0, 42); }), "Неизвестный тип поля Z в блоке T");

  TDataObj big("BIG");
  // 128 fields of 255 bytes make a record of 32640. One more would make 32895, past the 32767
  // limit, so it must be refused with the layout left as it was.
  for (int i = 0; i < 128; ++i) big.AddFld("F" + std::to_string(i), ftChar, 255);
  EXPECT_EQ(big.RecSize(), 128 * 255);
  EXPECT_FALSE(Raises([&] { big.AddFld("LAST", ftChar, 255); }).empty());
  EXPECT_EQ(big.RecSize(), 128 * 255);
  EXPECT_LE(big.RecSize(), 32767);
}

TEST_F(DataObjFields, InsertKeepsValuesAndZeroesTheNewField) {
  TDataObj t("T");
  t.CreateFlds("A int32,B char(10),C vStr");
  for (int i = 0; i < 3; ++i) {
    t.AddNewRec();
    t.PutInt32("A", i + 1);
    t.PutString("B", "b" + std::to_string(i));
    t.PutString("C", "text " + std::to_string(i));
  }
  // A field name as the first argument puts the new field right after that one; an empty name puts
  // it at the front. Existing records are moved to the new layout, so values behind the insertion
  // point must survive the shift.
  t.InsertFld("A", "X", 8, ftFloat);
  t.InsertFld("", "FIRST", 2, ftInt16);
  EXPECT_EQ(t.FieldsList(""), "FIRST,A,X,B,C");
  // B adds 11 bytes for its declared 10 characters, and the vStr field adds only its 4-byte
  // reference: 29 in all.
  EXPECT_EQ(t.RecSize(), 2 + 4 + 8 + 11 + 4);
  for (int i = 0; i < 3; ++i) {
    t.CurRec = i;
    EXPECT_EQ(t.GetInt32("A"), i + 1);
    EXPECT_EQ(t.GetString("B"), "b" + std::to_string(i));
    EXPECT_EQ(t.GetString("C"), "text " + std::to_string(i));
    EXPECT_EQ(t.GetFloat("X"), 0.0);
    EXPECT_EQ(t.GetInt16("FIRST"), 0);
  }
  // Deleting fields compacts records and frees the texts of a vStr field.
  size_t before = slots::LiveCount();
  t.DelFld("C");
  // Each of the three records holds one non-empty text in C, so three slots go with the field.
  EXPECT_EQ(slots::LiveCount(), before - 3);
  t.DelFld("X");
  t.CurRec = 2;
  EXPECT_EQ(t.GetInt32("A"), 3);
  EXPECT_EQ(t.GetString("B"), "b2");
  EXPECT_EQ(t.RecSize(), 2 + 4 + 11);
  // SelFlds keeps the listed fields and drops the rest; the lookup ignores letter case.
  t.SelFlds("b");
  EXPECT_EQ(t.FieldsList(""), "B");
  EXPECT_EQ(t.GetString("B"), "b2");
  t.DelFld(0);  // the last field: the table is emptied
  EXPECT_EQ(t.nFields(), 0);
  EXPECT_EQ(t.nRecs(), 0);
  EXPECT_EQ(t.FieldsList("*"), "*");
}

TEST_F(DataObjFields, FieldsListModesAndKeys) {
  TDataObj t("T");
  t.CreateFlds("K char(3),N int32,S vStr,O obj,B blob,D date,X ext");
  EXPECT_EQ(t.FieldsList(""), "K,N,S,O,B,D,X");
  // The "*" mode prints a definition that can be parsed again for the typed fields, with the
  // declared char length 3 rather than the stored 4. The ext field is listed by name alone.
  EXPECT_EQ(t.FieldsList("*"), "K char(3),N int32,S vStr,O obj,B blob,D date,X");
  EXPECT_EQ(t.FieldsList("T"), "T.K,T.N,T.S,T.O,T.B,T.D,T.X");
  // A new table has one key field, its first. KeyFlds ends each name with a comma, the last one
  // included.
  EXPECT_EQ(t.GetnIndex(), 1);
  EXPECT_EQ(t.KeyFlds(), "K,");
  EXPECT_EQ(Raises([&] { t.SetnIndex(5); }), "Число индексных полей не может быть 5 в T");
  t.SetnIndex(4);
  EXPECT_EQ(t.GetnIndex(), 4);
  EXPECT_EQ(t.KeyFlds(), "K,N,S,O,");
  // The key count lives inside Flags as count minus one in the masked bits: 4 keys give 3, seen
  // here as 0x30.
  EXPECT_EQ(t.Flags & flIndexMask, 0x30);
}

TEST_F(DataObjFields, MissingFieldAndWrongType) {
  TDataObj t("T");
  t.CreateFlds("A int32");
  EXPECT_EQ(Raises([&] { t.FindFld("B"); }), "TDataObj.Не найдено поле B в блоке T");
  // The numbers in the message are the field's own type, 6 for int32, then the one asked for, 7
  // for float.
  EXPECT_EQ(Raises([&] { t.CheckFld(t.FldPtr("A"), "A", ftFloat); }),
            "Неправильный тип поля A(6<>7)");
  // With reporting off the same failures come back as null or false instead of being raised, so
  // callers must test the result.
  t.ReportErrors = false;
  EXPECT_EQ(t.FindFld("B"), nullptr);
  EXPECT_FALSE(t.CheckFld(t.FldPtr("A"), "A", ftFloat));
  t.PutFloat("A", 1.5);  // wrong type, no report: nothing stored
  EXPECT_EQ(t.GetInt32("A"), 0);
}

TEST_F(DataObjFields, AttributesAndBits) {
  TDataObj t("T");
  t.CreateFlds("A int32,B int16,C float");
  EXPECT_TRUE(t.ReadOnly("A"));  // a new definition has no attribute bits
  // SetFldAttr sets or clears just the bits of its mask. The result 0x0101 shows that faWritable
  // is 0x0001, and clearing it later must leave 0x0100 in place.
  t.SetFldAttr("A", faWritable | 0x0100, true);
  EXPECT_FALSE(t.ReadOnly("A"));
  EXPECT_EQ(t.FldPtr("A")->Attr, 0x0101);
  t.SetFldAttr("A", faWritable, false);
  EXPECT_TRUE(t.ReadOnly("A"));
  EXPECT_EQ(t.FldPtr("A")->Attr, 0x0100);
  // A missing field counts as read-only and raises nothing, even with reporting on.
  EXPECT_TRUE(t.ReadOnly("NOPE"));
  t.AddNewRec();
  // The second argument is a mask, not a bit number: setting 4 in a zero field stores 4, not 16.
  t.SetBit("B", 4, true);
  EXPECT_TRUE(t.TestBit("B", 4));
  EXPECT_EQ(t.GetInt16("B"), 4);
  t.SetBit("B", 4, false);
  EXPECT_FALSE(t.TestBit("B", 4));
  t.SetBit("C", 1, true);  // float: nothing
  EXPECT_EQ(t.GetFloat("C"), 0.0);
}

TEST_F(DataObjFields, BorrowAndMove) {
  // Allocated with new because MoveAll takes the table over and frees it; nothing here may touch
  // src after that call.
  auto* src = new TDataObj("SRC");
  src->CreateFlds("A int32,U float,S vStr");
  src->AddNewRec();
  src->PutInt32("A", 1);
  src->PutFloat("U", 2.5);
  src->PutString("S", "s");
  {
    TDataObj b;
    b.BorrowAll(*src);
    // The mode is 2 on the borrower and 1 on the lender.
    EXPECT_EQ(b.ShareMode(), 2);
    EXPECT_EQ(src->ShareMode(), 1);
    EXPECT_EQ(b.GetString("S"), "s");
    b.PutInt32("A", 9);  // int32 and date stores go through to the shared records
    EXPECT_EQ(src->GetInt32("A"), 9);
    // A float store is refused while the records are borrowed, and the message names the lender,
    // SRC.
    EXPECT_EQ(Raises([&] { b.PutFloat("U", 1.0); }), "Запись в SRC только для чтения.");
    b.AddNewRec();  // the borrower's own copy grows; the lender is untouched
    EXPECT_EQ(src->nRecs(), 1);
  }  // the borrower frees nothing it borrowed
  EXPECT_EQ(src->GetString("S"), "s");
  TDataObj dst;
  dst.MoveAll(src);  // src is freed
  EXPECT_EQ(dst.TblName, "SRC");
  EXPECT_EQ(dst.GetString("S"), "s");
  EXPECT_EQ(dst.GetInt32("A"), 9);
}

TEST_F(DataObjFields, AddObjCreatesOnce) {
  TDataObj job("JOB");
  job.CreateFlds("E obj,H obj");
  job.AddNewRec();
  TDataObj* e = job.AddObj("E", "F int64,stat int16");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->FieldsList(""), "F,STAT");
  // The field already holds a table, so that same table is returned and the new definition is
  // ignored.
  EXPECT_EQ(job.AddObj("E", "other int32"), e);
  EXPECT_EQ(e->Parent, &job);
  TDataObj* m = job.AddObj("MOD", "F int16");  // a new OBJ field
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(job.FieldsList(""), "E,H,MOD");
  job.CurRec = -1;  // no current record: nothing is made
  EXPECT_EQ(job.AddObj("H", "F int64"), nullptr);
  TDataObj empty("EMPTY");
  EXPECT_NE(empty.AddObj("X", "A int32"), nullptr);  // an empty table gets its first record
  EXPECT_EQ(empty.nRecs(), 1);
}
}  // namespace

namespace {
// A name that is taken by a typed field is a duplicate for any other type, a typeless
// definition included; a typeless field is left alone.
TEST_F(DataObjFields, TypelessDuplicates) {
  TDataObj t("T");
  t.CreateFlds("A int32,Z");
  EXPECT_EQ(Raises([&] { t.AddFld("A", ftNone, 0); }), "Дубликатное поле A в блоке T");
  // Adding a type to typeless Z neither raises nor changes it, so the record stays at the 4 bytes
  // of A.
  t.AddFld("Z", ftInt32, 4);
  EXPECT_EQ(t.FieldsList("*"), "A int32,Z");
  EXPECT_EQ(t.RecSize(), 4);
}
}  // namespace

namespace {
// A long name cut when its field was defined still names that field everywhere.
TEST_F(DataObjFields, LongNameStillNamesItsField) {
  TDataObj t("T");
  t.CreateFlds("VeryLongFieldName1 int32,Other int32");
  // Lookups cut the asked name just as definitions do, so all 18 characters still reach
  // VERYLONGFIELDNA. Without that cut, a caller using the full name would not find the field it
  // had defined.
  t.PutInt32("VeryLongFieldName1", 5);
  EXPECT_EQ(t.GetInt32("verylongfieldname1"), 5);
  // GetString turns a numeric field into text, so the stored 5 reads as "5".
  EXPECT_EQ(t.GetString("VeryLongFieldName1"), "5");
  t.SelFlds("VeryLongFieldName1");
  EXPECT_EQ(t.FieldsList(""), "VERYLONGFIELDNA");
  t.DelFld("VeryLongFieldName1");
  EXPECT_EQ(t.nFields(), 0);
}
}  // namespace

