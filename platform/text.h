// Code page 1251 <-> Unicode. Every narrow text of the system is cp1251 bytes;
// these are the only conversions to and from Unicode.
#pragma once
#include <string>
#include <string_view>

namespace orv {

std::u16string Cp1251ToUtf16(std::string_view s);
std::string Utf16ToCp1251(std::u16string_view s, char replacement = '?');
std::string Cp1251ToUtf8(std::string_view s);
std::string Utf8ToCp1251(std::string_view s, char replacement = '?');

// Case mapping of single cp1251 bytes (Latin and Cyrillic, Ё/ё included).
unsigned char UpCase1251(unsigned char c);
unsigned char LoCase1251(unsigned char c);
std::string UpperCase1251(std::string_view s);
std::string LowerCase1251(std::string_view s);
bool SameText1251(std::string_view a, std::string_view b);

}  // namespace orv
