// The utility unit's text readers over arbitrary bytes: the input is a text, a zero
// byte and a second text (pattern, script, delimiters).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvutils.h"

namespace {
std::string Cut(const std::string& s, size_t from, size_t n = std::string::npos) {
  return from < s.size() ? s.substr(from, n) : std::string();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t z = all.find('\0');
  const std::string s = all.substr(0, z);
  const std::string p = z == std::string::npos ? std::string() : all.substr(z + 1);

  // Numbers and dates.
  (void)kv::StrTo_DT(s);
  const double f = kv::StrToFlt(s);
  (void)kv::FltToStr(f, static_cast<int>(size % 5));
  (void)kv::StrToFix(s, static_cast<int>(size % 4));
  std::string t = s;
  while (!t.empty() && kv::GetNumber(t) != 0) {
  }
  (void)kv::StrToIPAd(s);
  (void)kv::ChkBarCod(s);
  (void)kv::HexToInt(s, 20);
  std::string w = s;
  for (int i = 0; i < 8 && !w.empty(); ++i) (void)kv::WideCodeToCode(w);

  // Cutting and searching.
  int pos = 1;
  for (int i = 0; i < 1000 && pos <= static_cast<int>(s.size()); ++i) (void)kv::GetStrSection(s, pos);
  pos = 1;
  (void)kv::SelBrackets(s, Cut(p, 0, 2), pos);
  pos = 1;
  while (pos <= static_cast<int>(s.size())) (void)kv::SelStr(s, pos);
  (void)kv::SelFragm(s, Cut(p, 0, 2), Cut(p, 2, 2));
  (void)kv::PosFrom(p, s, static_cast<int>(size % 7), static_cast<int>(size % 11));
  (void)kv::GetSubFld(s, p);
  std::string fl = s;
  kv::SetSubFld(fl, Cut(p, 0, 4), Cut(p, 4));
  std::string fr = s;
  (void)kv::DelFragm(fr, Cut(p, 0, 2), Cut(p, 2, 2));
  (void)kv::ReplaceSubStr(s, Cut(p, 0, 3), Cut(p, 3, 3));
  int a = 0, b = 0;
  (void)kv::SelRusPart(s, 1, static_cast<int>(s.size()) + 1, a, b);

  // Patterns.
  (void)kv::StrLike(s, p);
  (void)kv::StrLikeSQL(s, p);
  (void)kv::StrFilter(s, p);
  (void)kv::MatchesMask(s, p);
  (void)kv::SuperTrim(s, p, p);

  // Mail and HTML.
  (void)kv::CheckEmail(s);
  (void)kv::MakeHREF(s);
  (void)kv::GetEmailFld(p, s);
  (void)kv::HTMLtoText(s);

  // 7-bit packing: unpacking what was packed gives the bytes back.
  const std::string packed = kv::BinToStr(s.data(), static_cast<int>(s.size()));
  std::vector<unsigned char> out(s.size() + 1);
  const int n = kv::StrToBin(packed, out.data(), static_cast<int>(out.size()));
  if (n != static_cast<int>(s.size()) || std::string(out.begin(), out.begin() + n) != s) std::abort();
  std::vector<unsigned char> small(8);
  (void)kv::StrToBin(s, small.data(), static_cast<int>(small.size()));

  // The editing script ends on every input.
  if (s.size() <= 256 && p.size() <= 64) {
    std::string text = s;
    (void)kv::TextProc(text, p);
  }
  return 0;
}
