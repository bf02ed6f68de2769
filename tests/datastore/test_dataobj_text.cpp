// Text files, the XML packet and templates.
#include "test_dataobj_util.h"

using namespace dobj;

namespace {
// Checks how tables are written as delimited text, as an XML packet and as pages built from
// templates, and how the text is read back. The round trips write one table with AllToText, load
// the file into a second one with AddFromText and compare the two. Plain file names land in the
// temporary folder, since the fixture points the store's folders there. Templates start from the
// current record and may move it, so CurRec is set before a page is made.
class DataObjText : public TableDir {};

// Renders the name, the typed field list and each record as bracketed texts, so two tables can be
// compared as strings. A difference that GetStrByIdx doesn't show stays unnoticed, which is why
// durations are compared as numbers in a test of their own.
std::string All(TDataObj& t) {
  std::string s = t.TblName + "|" + t.FieldsList("*") + "\n";
  for (int32_t r = 0; r < t.nRecs(); ++r) {
    for (const auto& d : t.FldDefs()) s += "[" + t.GetStrByIdx(d.GetName(), r) + "]";
    s += "\n";
  }
  return s;
}

// Fills eight records with values that are hard to carry in a text file: numbers beyond 32 bits,
// negative ones, edge blanks, a separator, several kinds of line end, the section sign that
// encodes line ends, and an empty text. S takes the texts in reverse, so C and S differ in each
// record. The first record has date 0, which reads as an empty text.
void Signals(TDataObj& t) {
  t.CreateFlds("F int64,stat int16,U float,C char(20),S vStr,D date");
  const char* texts[] = {"plain", "two words", " edge blanks ", "a#b", "line1\r\nline2",
                         "lone\rcr\nlf", "\xA7 sign \xA7\xA7", ""};
  for (int i = 0; i < 8; ++i) {
    t.AddNewRec();
    t.PutInt64("F", 1000000000000LL + i);
    t.PutInt16("stat", int16_t(i - 3));
    t.PutFloat("U", i * 0.125);
    t.PutString("C", texts[i]);
    t.PutString("S", texts[7 - i]);
    t.PutDateTime("D", i ? 40000 + i : 0);
  }
}

TEST_F(DataObjText, TextRoundTrip) {
  for (char sep : {'#', ' ', ';'}) {
    TDataObj t("SIG");
    Signals(t);
    // Only the file separated by # names its own fields, in a .flds line. For the other separators
    // the reading table must have its fields before the file is loaded.
    std::string header = sep == '#' ? ".flds#" + t.FieldsList("*") : "exported";
    t.AllToText("sig.txt", sep, header);
    TDataObj u;
    if (sep != '#') u.CreateFlds(t.FieldsList("*"));
    u.AddFromText("sig.txt", std::string(1, sep));
    EXPECT_EQ(All(u), All(t)) << sep;
  }
  // This is the file of the last pass, the one with the semicolon. Its header is no command, so it
  // was written as a comment line that starts with two quotes.
  std::string file = Read(dir_ + "sig.txt");
  EXPECT_EQ(file.rfind("\"\"exported\r\n.name;SIG\r\n", 0), 0u);
  EXPECT_NE(file.find("line1\xA7\xA7line2"), std::string::npos);  // CR LF as two section signs
}

TEST_F(DataObjText, NumbersAndDatesHoldingTheSeparator) {
  // A date with a time holds a blank, points and colons; a negative number a minus. With
  // any of them as the separator the text still reads back as the same table.
  for (char sep : {' ', '.', ':', '-'}) {
    TDataObj t("D");
    t.CreateFlds("D date,U float,N int32,C char(8)");
    for (int i = 0; i < 3; ++i) {
      t.AddNewRec();
      // The eighths of a day give 12:00, 15:00 and 18:00, whole minutes that the text can hold
      // without loss.
      t.PutDateTime("D", 45000.5 + i + i / 8.0);
      t.PutFloat("U", -2.25 * i);
      t.PutInt32("N", -i);
      t.PutString("C", "x");
    }
    t.AllToText("d.txt", sep, "");
    TDataObj u;
    u.CreateFlds(t.FieldsList("*"));
    u.AddFromText("d.txt", std::string(1, sep));
    EXPECT_EQ(All(u), All(t)) << "separator " << sep;
  }
}

TEST_F(DataObjText, DurationsReadBackAsWritten) {
  // Date values below 10000 are written as "hh:mm" or "d - hh:mm" (whole minutes).
  const double values[] = {0.25, 3.75, 3.0, -1.25, 12 + 61 / 1440.0, 45000.5, 45001};
  for (char sep : {'#', ' ', '-', ':', ';'}) {
    TDataObj t("D");
    t.CreateFlds("D date,N int32");
    for (double v : values) {
      t.AddNewRec();
      t.PutDateTime("D", v);
      t.PutInt32("N", 1);
    }
    t.AllToText("d.txt", sep, "");
    TDataObj u;
    u.CreateFlds(t.FieldsList("*"));
    u.AddFromText("d.txt", std::string(1, sep));
    ASSERT_EQ(u.nRecs(), int32_t(std::size(values))) << sep;
    for (int32_t r = 0; r < u.nRecs(); ++r) {
      u.CurRec = r;
      // Fractions such as 61 / 1440 are not exact in binary, hence a tolerance. A minute is about
      // 0.0007 of a day, so a wrong minute can't slip through.
      EXPECT_NEAR(u.GetDateTime("D"), values[r], 1e-9) << "separator " << sep << " " << values[r];
    }
  }
  // Blanks around a date are no part of it.
  TDataObj t("D");
  t.CreateFlds("D date");
  t.AddNewRec();
  for (const char* text : {" 01.02.2027 ", " 06:00 ", "\t3 - 18:00 "}) {
    t.PutString("D", text);
    const double blank = t.GetDateTime("D");
    std::string bare = text;
    bare.erase(0, bare.find_first_not_of(" \t"));
    bare.erase(bare.find_last_not_of(" \t") + 1);
    t.PutString("D", bare);
    EXPECT_EQ(blank, t.GetDateTime("D")) << text;
    // Two texts that both failed to parse would give 0 and compare equal, so the value itself must
    // be checked as well.
    EXPECT_NE(blank, 0) << text;
  }
}

TEST_F(DataObjText, ReadingLinesAndMasks) {
  TDataObj t("T");
  t.CreateFlds("A int32,B char(10),C float");
  // The comment line and the blank line add no record, and .name changes the table name. The line
  // with only 7 is accepted, and its missing values stay empty or 0.
  t.AddFromStr("\"\"a comment\r\n.name T2\r\n1 x 2.5\r\n7\r\n\r\n", "");
  EXPECT_EQ(t.TblName, "T2");
  ASSERT_EQ(t.nRecs(), 2);
  EXPECT_EQ(All(t), "T2|A int32,B char(10),C float\n[1][x][2.5]\n[7][][0]\n");
  TDataObj m("M");
  m.CreateFlds("NAME char(20),AGE int32");
  // The mask describes the text around the values, so a line such as name=Ivan;age=42; is split
  // into Ivan and 42 although it doesn't contain the separator passed in.
  m.AddFromStr(".mask|@name=@;@age=@;\nname=Ivan;age=42;\nname=Olga;age=37;\n", "|");
  EXPECT_EQ(All(m), "M|NAME char(20),AGE int32\n[Ivan][42]\n[Olga][37]\n");
  TDataObj r("R");
  r.CreateFlds("REC_ID int32,V char(5)");
  // A REC_ID of 0 is replaced by a fresh identifier, while 5 is kept.
  r.AddFromStr("0;a\n5;b\n", ";");
  EXPECT_NE(r.GetStrByIdx("REC_ID", 0), "0");
  EXPECT_EQ(r.GetStrByIdx("REC_ID", 1), "5");
  TDataObj none("N");
  // The table has no fields, so the values have no place to go and the load must raise.
  EXPECT_FALSE(Raises([&] { none.AddFromStr("1 2 3\n", " "); }).empty());
}

TEST_F(DataObjText, TextFileErrors) {
  TDataObj t("T");
  Signals(t);
  EXPECT_EQ(Raises([&] { t.AllToText(dir_ + "no/such/x.txt", '#', ""); }),
            "TDataObj.Нельзя создать файл " + dir_ + "no/such/x.txt");
  t.AllToText("", '#', "");  // nothing for an empty name
  EXPECT_FALSE(Raises([&] { t.AddFromText("missing.txt", "#"); }).empty());
  // The filter leaves one record, the one with index 4. CurRec is put elsewhere to show that
  // writing the file brings it back.
  t.FilterText = "stat=#1";
  t.CurRec = 3;
  t.AllToText("one.txt", '#', "");
  EXPECT_EQ(t.CurRec, 3);
  // The # inside a#b is written as a section sign and its hex code 23, so it can't be taken for a
  // separator. The literal is split after \xA7 because the hex escape would otherwise swallow the
  // digits that follow.
  EXPECT_EQ(Read(dir_ + "one.txt"), ".name#T\r\n1000000000004#1#0.5#line1\xA7\xA7line2#a\xA7" "23b#" +
                                        t.GetStrByIdx("D", 4) + "#\r\n");
}

TEST_F(DataObjText, XmlPacket) {
  TDataObj t("SIG");
  t.CreateFlds("F int32,T char(20),M obj");
  EXPECT_EQ(t.AllToXML(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?> "
            "<DATAPACKET Version=\"2.0\"><SIG><METADATA><FIELDS>F,T,M</FIELDS>"
            "<PARAMS PRIMARY_KEY=\"1\"/></METADATA>\r\n</SIG></DATAPACKET>");
  t.AddNewRec();
  t.PutInt32("F", 0);
  t.PutString("T", "a<b & \"c\"");
  t.AddNewRec();
  t.PutInt32("F", 5);
  TDataObj* m = t.AddObj("M", "K int16");
  // A table without a name is wrapped in ROWDATA, where a named one uses its name as the tag.
  m->TblName = "";
  m->AddNewRec();
  m->PutInt16("K", 3);
  std::string x = t.AllToXML();
  EXPECT_NE(x.find("<ROW><T>a&lt;b &amp; &quot;c&quot;</T></ROW>\r\n"), std::string::npos);
  // The second record has no text in T, so that element is left out too.
  EXPECT_NE(x.find("<ROW><F>5</F><ROWDATA><METADATA><FIELDS>K</FIELDS><PARAMS PRIMARY_KEY=\"1\"/>"
                   "</METADATA>\r\n<ROW><K>3</K></ROW>\r\n</ROWDATA></ROW>"),
            std::string::npos);
  EXPECT_EQ(x.find("<F>0</F>"), std::string::npos);  // a zero is left out
}

TEST_F(DataObjText, Templates) {
  TDataObj t("T");
  t.CreateFlds("N int32,NAME char(10),FLAG char(2),SUB obj");
  for (int i = 0; i < 3; ++i) {
    t.AddNewRec();
    t.PutInt32("N", 42 + i);
    t.PutString("NAME", std::string(1, char('a' + i)));
    // A FLAG of "-" counts as false in a condition, as the case with the result +-+ shows.
    t.PutString("FLAG", i == 1 ? "-" : "y");
  }
  t.CurRec = 0;
  TDataObj* sub = t.AddObj("SUB", "V int32");
  for (int i = 0; i < 2; ++i) {
    sub->AddNewRec();
    sub->PutInt32("V", 7 * (i + 1));
  }
  // A tag <:%X> inserts a value, <%X> with <?%X> chooses between two parts, and <%|X> repeats its
  // body while X holds. SUB.V first gives 14 because the nested table stands on its last record
  // after the fill; SUB._begin then takes it to the first, which gives 7,14. _t5 pads 42 to a
  // width of 5.
  struct Case {
    const char* tmpl;
    const char* out;
  } cases[] = {
      {"<b><:%N></b>", "<b>42</b>"},
      {"[<:%_t5(N)>]", "[   42]"},
      {"[<:%_t4(SUB.V)>]", "[  14]"},  // a padded value of a nested table
      {"[<:%^NAME>]", "[a]"},
      {"<%FLAG>yes<?%FLAG>no</%FLAG>", "yes"},
      {"<%MISSING>yes<?%MISSING>no</%MISSING>", "no"},
      {"<%_begin><%|_next><:%_row>=<:%NAME>;</%|_next>", "1=a;2=b;3=c;"},
      {"<%_begin><%|_next><%FLAG>+<?%FLAG>-</%FLAG></%|_next>", "+-+"},
      {"<%_begin><%|_next><%N><%N>x</%N></%N></%|_next>", "xxx"},
      {"<:%SUB.V>|<%SUB._begin><%|SUB._next><:%SUB.V>,</%|SUB._next>", "14|7,14,"},
      {"a < b <x> <:%N", "a < b <x> <:%N"},
      {"<%_begin><%|_next>a<b </%|_next><p>end</p>", "a<b a<b a<b <p>end</p>"},
      // A block whose end tag lies past the else tag of its enclosing block is an opening
      // tag alone in the part that is rendered.
      {"<%FLAG><%N>in<?%FLAG>out</%N></%FLAG>", "in"},
      {"<%MISSING><%N>in<?%MISSING>out</%N></%MISSING>", "out</%N>"},
  };
  for (const auto& c : cases) {
    t.CurRec = 0;
    EXPECT_EQ(t.MakeHTMLPage(c.tmpl), c.out) << c.tmpl;
  }
  // A loop whose condition never turns false is stopped and reported.
  t.CurRec = 0;
  // The name _row gives CurRec + 1, which is 1 here, and nothing in the body moves the record.
  EXPECT_FALSE(Raises([&] { t.MakeHTMLPage("<%|_row>x</%|_row>"); }).empty());
  // Such a loop with a large body is stopped by the size of the page long before the
  // step limit, so it can't exhaust the memory either.
  const std::string body(1 << 20, 'x');
  t.CurRec = 0;
  EXPECT_EQ(Raises([&] { t.MakeHTMLPage("<%|_row>" + body + "</%|_row>"); }),
            "TDataObj.Шаблон превысил предел в 64 МБ текста");
  std::string deep;
  // The brackets are balanced, so it is the depth of 5000 calls that must be refused, before the
  // recursion can use up the stack.
  for (int i = 0; i < 5000; ++i) deep += "_t1(";
  EXPECT_FALSE(Raises([&] { t.GetValue(deep + "N" + std::string(5000, ')')); }).empty());
  EXPECT_EQ(t.GetValue(""), "");
  EXPECT_EQ(t.GetValue("_row"), std::to_string(t.CurRec + 1));
}
}  // namespace
