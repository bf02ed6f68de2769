// Text, XML and HTML renderings of a table: separator-delimited text files (written and
// read back, with comment, name, definition and mask lines), an XML data packet, and a
// template engine with value tags, conditional blocks and loops.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "dataobj.h"
#include "dataobj_internal.h"
#include "inifile.h"
#include "kvutils.h"

namespace dobj {

using namespace detail;

namespace {

constexpr char kPara = '\xA7';             // the section sign of cp1251
constexpr int kMaxXmlDepth = 64;
constexpr int kMaxTemplateDepth = 64;
constexpr long kTemplateStepLimit = 1000000;  // value tags and loop turns of one page
constexpr size_t kMaxPageMB = 64;              // text of one page

// A value of a data line. CR LF becomes the pair of section signs; a separator, a lone
// CR or LF, a section sign and blanks at either end become a section sign and two hex
// digits, so nothing in a value can split or shorten the line. Numbers and dates are
// written the same way: a date with a time holds a blank, points and colons, a negative
// number a minus, and any of them may be the separator.
std::string EncodeValue(const std::string& v, char sep) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(v.size());
  size_t first = v.find_first_not_of(' ');
  size_t last = v.find_last_not_of(' ');
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\r' && i + 1 < v.size() && v[i + 1] == '\n') {
      r += kPara;
      r += kPara;
      ++i;
      continue;
    }
    bool edgeBlank = c == ' ' && (first == std::string::npos || i < first || i > last);
    if (c == sep || c == '\r' || c == '\n' || c == kPara || edgeBlank || c == '\0') {
      unsigned char u = static_cast<unsigned char>(c);
      r += kPara;
      r += hex[u >> 4];
      r += hex[u & 15];
    } else {
      r += c;
    }
  }
  return r;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeValue(const std::string& v) {
  if (v.find(kPara) == std::string::npos) return v;
  std::string r;
  r.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != kPara) {
      r += v[i];
    } else if (i + 1 < v.size() && v[i + 1] == kPara) {
      r += "\r\n";
      ++i;
    } else if (i + 2 < v.size() && HexDigit(v[i + 1]) >= 0 && HexDigit(v[i + 2]) >= 0) {
      r += char(HexDigit(v[i + 1]) * 16 + HexDigit(v[i + 2]));
      i += 2;
    } else {
      r += v[i];
    }
  }
  return r;
}

std::string XmlEscape(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      default: r += c;
    }
  }
  return r;
}

bool Truthy(const std::string& v) { return !v.empty() && v != "-"; }

struct KeepCur {
  explicit KeepCur(TDataObj& t) : t_(t), c_(t.CurRec) {}
  ~KeepCur() { t_.CurRec = c_; }
  TDataObj& t_;
  int32_t c_;
};

}  // namespace

// ------------------------------------------------------------------ text files

std::string TDataObj::RecToText(char sep) {
  if (sep == '\0') sep = ' ';
  std::string line;
  if (Cur() < 0) return line;
  for (const TFldDef& d : defs_) {
    std::string v = GetString(d.GetName());
    line += EncodeValue(v, sep);
    line += sep;
  }
  return line;
}

void TDataObj::AllToText(const std::string& file, char sep, const std::string& header) {
  if (file.empty()) return;
  if (sep == '\0') sep = ' ';
  std::string path = file.find_first_of("/\\") == std::string::npos ? WorkDir + file : file;
  std::string out;
  if (!header.empty()) {
    if (header.rfind(".flds#", 0) == 0) out += header;
    else out += "\"\"" + header;
    out += "\r\n";
  }
  if (!TblName.empty()) out += ".name" + std::string(1, sep) + TblName + "\r\n";
  {
    KeepCur keep(*this);
    for (bool ok = First(); ok; ok = Next()) out += RecToText(sep) + "\r\n";
  }
  if (!orv::AtomicWriteFile(NativePath(path), out))
    WrErrLog("TDataObj.Нельзя создать файл " + path);
}

void TDataObj::AddFromStr(const std::string& text, const std::string& sepText) {
  char sep = sepText.empty() ? ' ' : sepText[0];
  char maskSep = 0;
  std::vector<std::string> mask;
  int32_t first = nRecs_;
  int32_t used = nRecs_;
  std::string nameTag = ".name" + std::string(1, sep);
  std::string fldsTag = ".flds" + std::string(1, sep);
  std::string maskTag = ".mask" + std::string(1, sep);
  size_t pos = 0;
  try {
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      size_t end = nl == std::string::npos ? text.size() : nl;
      std::string line = text.substr(pos, end - pos);
      pos = nl == std::string::npos ? text.size() : nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.rfind("\"\"", 0) == 0) continue;
      if (line.rfind(nameTag, 0) == 0) {
        TblName = line.substr(nameTag.size(), size_t(kMaxTableName));
        continue;
      }
      if (line.rfind(fldsTag, 0) == 0) {
        SetNRecs(used);
        CreateFlds(line.substr(fldsTag.size()));
        first = used = 0;
        continue;
      }
      if (line.rfind(maskTag, 0) == 0 && line.size() > maskTag.size()) {
        maskSep = line[maskTag.size()];
        mask.clear();
        std::string m = line.substr(maskTag.size() + 1);
        size_t s = 0;
        for (;;) {
          size_t c = m.find(maskSep, s);
          mask.push_back(m.substr(s, c == std::string::npos ? std::string::npos : c - s));
          if (c == std::string::npos) break;
          s = c + 1;
        }
        continue;
      }
      if (defs_.empty()) WrErrLog("TDataObj.Нет описания полей для чтения текста в " + TblName);
      // A new record; the table grows by a tenth at a time.
      if (used >= nRecs_) SetNRecs(std::max<int32_t>(used + 1, int32_t(int64_t(nRecs_) * 11 / 10 + 1)));
      CurRec = used++;
      std::vector<std::string> values;
      if (mask.empty()) {
        size_t s = 0;
        for (;;) {
          size_t c = line.find(sep, s);
          values.push_back(Trim(line.substr(s, c == std::string::npos ? std::string::npos : c - s)));
          if (c == std::string::npos) break;
          s = c + 1;
        }
      } else {
        int p = 1;
        for (size_t i = 0; i < defs_.size() && 2 * i < mask.size(); ++i) {
          std::string before = mask[2 * i];
          std::string after = 2 * i + 1 < mask.size() ? mask[2 * i + 1] : std::string();
          if (p > int(line.size())) break;
          values.push_back(Trim(kv::SelFragm(line, before, after, p)));
        }
      }
      for (size_t i = 0; i < defs_.size() && i < values.size(); ++i) {
        const TFldDef& d = defs_[i];
        if (d.FldType == ftObj || d.FldType == ftNone) continue;
        PutString(d.GetName(), DecodeValue(values[i]));
      }
    }
  } catch (...) {
    SetNRecs(std::max(used, first));
    throw;
  }
  SetNRecs(used);
  // Records read without an identifier get one.
  int idf = FldIdx("REC_ID");
  if (idf >= 0 && defs_[size_t(idf)].FldType == ftInt32) {
    for (int32_t r = first; r < nRecs_; ++r) {
      CurRec = r;
      if (GetInt32("REC_ID") != 0) continue;
      AfterNewRec();
    }
  }
  CurRec = nRecs_ > 0 ? nRecs_ - 1 : -1;
}

void TDataObj::AddFromText(const std::string& file, const std::string& sep) {
  std::string path = file.find_first_of("/\\") == std::string::npos ? WorkDir + file : file;
  std::string bytes;
  if (!orv::ReadWholeFile(NativePath(path), bytes)) WrErrLog("TDataObj.Нельзя открыть файл " + path);
  AddFromStr(bytes, sep);
}

// ------------------------------------------------------------------ XML

namespace {
void TableXml(TDataObj& t, std::string& out, int depth) {
  if (depth > kMaxXmlDepth) WrErrLog("TDataObj.Слишком глубокая вложенность таблиц в " + t.TblName);
  std::string name = t.TblName.empty() ? std::string("ROWDATA") : XmlEscape(t.TblName);
  out += "<" + name + "><METADATA><FIELDS>" + XmlEscape(t.FieldsList("")) +
         "</FIELDS><PARAMS PRIMARY_KEY=\"1\"/></METADATA>\r\n";
  KeepCur keep(t);
  for (bool ok = t.First(); ok; ok = t.Next()) {
    out += "<ROW>";
    for (const TFldDef& d : t.FldDefs()) {
      std::string fn = d.GetName();
      if (d.FldType == ftObj) {
        TDataObj* o = t.GetObj(fn);
        if (o && o->nRecs() > 0) TableXml(*o, out, depth + 1);
        continue;
      }
      std::string v = t.GetString(fn);
      if (v.empty() || v == "0") continue;
      std::string en = XmlEscape(fn);
      out += "<" + en + ">" + XmlEscape(v) + "</" + en + ">";
    }
    out += "</ROW>\r\n";
  }
  out += "</" + name + ">";
}
}  // namespace

std::string TDataObj::AllToXML() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?> "
      "<DATAPACKET Version=\"2.0\">";
  TableXml(*this, out, 0);
  out += "</DATAPACKET>";
  return out;
}

// ------------------------------------------------------------------ templates

std::string TDataObj::GetValue(const std::string& pathIn) {
  static thread_local int depth = 0;
  if (depth >= kMaxTemplateDepth) WrErrLog("TDataObj.Слишком глубокий путь значения " + pathIn);
  struct Guard {
    Guard() { ++depth; }
    ~Guard() { --depth; }
  } guard;
  std::string path = pathIn;
  if (!path.empty() && path[0] == '.') path.erase(0, 1);
  if (path.empty()) return std::string();
  // _tN(path): the value padded in front to N characters; its path may lead into a
  // nested table, so this comes before the dotted paths.
  if (path.size() > 2 && path[0] == '_' && (path[1] == 't' || path[1] == 'T') && path[2] >= '0' &&
      path[2] <= '9') {
    size_t open = path.find('(');
    size_t close = path.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      std::string num = path.substr(2, open - 2);
      int width = std::min(kv::StrToLong(num), 4096);
      std::string v = GetValue(path.substr(open + 1, close - open - 1));
      if (int(v.size()) < width) v.insert(0, size_t(width) - v.size(), ' ');
      return v;
    }
  }
  if (size_t dot = path.find('.'); dot != std::string::npos) {
    int i = FldIdx(path.substr(0, dot));
    if (i >= 0 && defs_[size_t(i)].FldType == ftObj) {
      TDataObj* o = GetObj(path.substr(0, dot));
      return o ? o->GetValue(path.substr(dot + 1)) : std::string();
    }
    return GetString(path);
  }
  std::string low = kv::RusLowerCase(path);
  if (low == "_begin") {
    CurRec = -1;
    return nRecs_ > 0 ? " " : "";
  }
  if (low == "_next") return Next() ? " " : "";
  if (low == "_row") return IntText(int64_t(CurRec) + 1);
  return GetString(path);
}

namespace {
struct Renderer {
  TDataObj& t;
  const std::string& s;
  long steps = 0;

  // Every tag and loop turn is a step; the page text is checked at each step as well,
  // so a loop with a large body stops before it exhausts the memory.
  void Step(const std::string& out) {
    if (++steps > kTemplateStepLimit)
      WrErrLog("TDataObj.Шаблон превысил предел в " + IntText(kTemplateStepLimit) + " шагов");
    if (out.size() > kMaxPageMB << 20)
      WrErrLog("TDataObj.Шаблон превысил предел в " + IntText(int64_t(kMaxPageMB)) + " МБ текста");
  }

  // Where a block tag's parts lie, found once per tag: the end tag that closes it
  // (nested blocks of the same name skipped) and its else tag; npos when missing.
  struct Block {
    size_t end = std::string::npos;
    size_t els = std::string::npos;
  };
  std::unordered_map<size_t, Block> blocks;

  // The end tag that closes the block opened before from; npos when there is none. The
  // search for opening tags stops at the next end tag, so each byte is looked at a
  // bounded number of times.
  size_t MatchingEnd(const std::string& name, size_t from) const {
    const std::string open = "<%" + name + ">", close = "</%" + name + ">";
    const std::string_view sv(s);
    int depth = 0;
    size_t p = from;
    size_t c = sv.find(close, p);
    while (c != std::string::npos) {
      size_t o = sv.substr(0, c).find(open, p);
      if (o != std::string::npos) {
        ++depth;
        p = o + open.size();
        if (p > c) c = sv.find(close, p);
        continue;
      }
      if (depth == 0) return c;
      --depth;
      p = c + close.size();
      c = sv.find(close, p);
    }
    return std::string::npos;
  }

  const Block& BlockAt(size_t lt, const std::string& name, size_t bodyB) {
    auto it = blocks.find(lt);
    if (it != blocks.end()) return it->second;
    Block bl;
    bl.end = MatchingEnd(name, bodyB);
    if (bl.end != std::string::npos) {
      size_t els = std::string_view(s).substr(0, bl.end).find("<?%" + name + ">", bodyB);
      bl.els = els;
    }
    return blocks.emplace(lt, bl).first->second;
  }

  void Render(size_t b, size_t e, std::string& out, int depth) {
    if (depth > kMaxTemplateDepth) WrErrLog("TDataObj.Слишком глубокая вложенность блоков шаблона");
    size_t p = b;
    while (p < e) {
      size_t lt = s.find('<', p);
      if (lt == std::string::npos || lt >= e) {
        out.append(s, p, e - p);
        return;
      }
      out.append(s, p, lt - p);
      bool valueTag = s.compare(lt, 3, "<:%") == 0;
      if (!valueTag && s.compare(lt, 2, "<%") != 0) {  // plain text
        out += '<';
        p = lt + 1;
        continue;
      }
      size_t gt = s.find('>', lt);
      if (gt == std::string::npos || gt >= e) {
        out.append(s, lt, e - lt);
        return;
      }
      if (valueTag) {
        Step(out);
        std::string path = s.substr(lt + 3, gt - lt - 3);
        if (!path.empty() && path[0] == '^') path.erase(0, 1);
        out += t.GetValue(path);
        p = gt + 1;
        continue;
      }
      {  // a block tag
        std::string name = s.substr(lt + 2, gt - lt - 2);
        size_t bodyB = gt + 1;
        const Block bl = BlockAt(lt, name, bodyB);
        // A block counts only when its end tag lies inside the text being rendered.
        size_t end = (bl.end != std::string::npos && bl.end + name.size() + 4 <= e) ? bl.end
                                                                                   : std::string::npos;
        std::string key = kv::RusLowerCase(name);
        Step(out);
        if (end == std::string::npos) {  // an opening tag alone: evaluated for its effect
          t.GetValue(key);
          p = bodyB;
          continue;
        }
        size_t after = end + name.size() + 4;
        if (!key.empty() && key[0] == '|') {
          std::string cond = key.substr(1);
          while (Truthy(t.GetValue(cond))) {
            Step(out);
            Render(bodyB, end, out, depth + 1);
          }
        } else {
          const std::string elseTag = "<?%" + name + ">";
          const size_t els = bl.els;
          if (Truthy(t.GetValue(key))) Render(bodyB, els == std::string::npos ? end : els, out, depth + 1);
          else if (els != std::string::npos) Render(els + elseTag.size(), end, out, depth + 1);
        }
        p = after;
        continue;
      }
    }
  }
};
}  // namespace

std::string TDataObj::MakeHTMLPage(const std::string& tmpl) {
  Renderer r{*this, tmpl, 0, {}};
  std::string out;
  r.Render(0, tmpl.size(), out, 0);
  return out;
}

}  // namespace dobj
