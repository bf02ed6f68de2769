/*
 * Converts text between cp1251 bytes and UTF-16 or UTF-8, and maps the case of cp1251 bytes. Bytes
 * below 0x80 equal their code points; the others go through kHigh, which ToByte searches in the
 * opposite direction. Case rules are written for Unicode and turned once into two 256-byte tables,
 * which the case functions and the comparison then share. Characters without a cp1251 byte come
 * out as the caller's replacement.
 */
#include "text.h"

#include <array>

namespace orv {
namespace {

// Indexed by byte - 0x80. 0xFFFD marks the one byte without a character, 0x98.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Returns -1 when no byte stands for u. 0xFFFD is excluded so that a replacement character in the
// input is not turned into byte 0x98.
int ToByte(char32_t u) {
  if (u < 0x80) return int(u);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == u && u != 0xFFFD) return 0x80 + i;
  return -1;
}

char32_t UpperUnicode(char32_t u) {
  if (u >= 'a' && u <= 'z') return u - 32;
  if (u >= 0x0430 && u <= 0x044F) return u - 0x20;
  // This row lies 0x50 from its capitals, not 0x20 like the main alphabet: 0x0451 becomes 0x0401.
  if (u >= 0x0450 && u <= 0x045F) return u - 0x50;
  if (u == 0x0491) return 0x0490;
  return u;
}
char32_t LowerUnicode(char32_t u) {
  if (u >= 'A' && u <= 'Z') return u + 32;
  if (u >= 0x0410 && u <= 0x042F) return u + 0x20;
  if (u >= 0x0400 && u <= 0x040F) return u + 0x50;
  if (u == 0x0490) return 0x0491;
  return u;
}

struct Tables {
  std::array<unsigned char, 256> up{}, lo{};
  Tables() {
    for (int b = 0; b < 256; ++b) {
      char32_t u = b < 0x80 ? char32_t(b) : char32_t(kHigh[b - 0x80]);
      int ub = ToByte(UpperUnicode(u)), lb = ToByte(LowerUnicode(u));
      // A byte whose mapped character has no cp1251 form keeps its value, as 0x98 does, so case
      // mapping never yields a replacement.
      up[b] = static_cast<unsigned char>(ub < 0 ? b : ub);
      lo[b] = static_cast<unsigned char>(lb < 0 ? b : lb);
    }
  }
};
const Tables& T() {
  // Built on the first call, so case mapping also works while other static objects are being
  // initialized.
  static const Tables t;
  return t;
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // Three-byte form: 0x20AC becomes E2 82 AC.
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18));
    out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

}  // namespace

std::u16string Cp1251ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (unsigned char c : s) out += c < 0x80 ? char16_t(c) : kHigh[c - 0x80];
  return out;
}

std::string Utf16ToCp1251(std::u16string_view s, char replacement) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) ++i;  // astral: no cp1251 form
    // Surrogates do not reach ToByte; a pair gives a single replacement because its second half
    // was stepped over above.
    int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : ToByte(c);
    out += b < 0 ? replacement : char(b);
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view s) {
  std::string out;
  // Two bytes per character cover the Cyrillic letters; text with many three-byte characters just
  // makes the string grow.
  out.reserve(s.size() * 2);
  for (unsigned char c : s) AppendUtf8(out, c < 0x80 ? char32_t(c) : char32_t(kHigh[c - 0x80]));
  return out;
}

std::string Utf8ToCp1251(std::string_view s, char replacement) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t u;
    size_t n;
    if (c < 0x80) { u = c; n = 1; }
    else if ((c >> 5) == 6) { u = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { u = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { u = c & 0x07; n = 4; }
    else { out += replacement; ++i; continue; }
    if (i + n > s.size()) { out += replacement; break; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) { ok = false; break; }
      // Each continuation byte adds six bits: D0 90 gives 0x10, then 0x410, which ToByte finds at
      // index 64, byte 0xC0.
      u = (u << 6) | (d & 0x3F);
    }
    // Steps over the lead byte alone, so the byte that broke the sequence is read again as a
    // possible start: D0 41 gives a replacement and then A.
    if (!ok) { out += replacement; ++i; continue; }
    int b = ToByte(u);
    out += b < 0 ? replacement : char(b);
    i += n;
  }
  return out;
}

unsigned char UpCase1251(unsigned char c) { return T().up[c]; }
unsigned char LoCase1251(unsigned char c) { return T().lo[c]; }

std::string UpperCase1251(std::string_view s) {
  std::string r(s);
  for (auto& ch : r) ch = char(UpCase1251(static_cast<unsigned char>(ch)));
  return r;
}
std::string LowerCase1251(std::string_view s) {
  std::string r(s);
  for (auto& ch : r) ch = char(LoCase1251(static_cast<unsigned char>(ch)));
  return r;
}
bool SameText1251(std::string_view a, std::string_view b) {
  // One byte is one character and case mapping keeps the length, so texts of different sizes
  // cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpCase1251(static_cast<unsigned char>(a[i])) != UpCase1251(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace orv
