// Text, number, frequency-text and value-list helpers built into both programs.
// Texts are cp1251 byte strings; positions are 1-based.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "rpudata.h"

namespace orv {

// The shared record the value-list helpers work on (the panel's own record, or the
// one the plug-in received with command 1). Null until set.
void SetHelperRecord(TRPUdata* rec);
TRPUdata* HelperRecord();

// Numbers and rounding.
double Sqr(double x);
int32_t RoundInt(double x);    // half away from zero
int64_t RoundTenth(double x);  // trunc(ceil(10x) * 0.1)
int32_t Clamp(int32_t v, int32_t lo, int32_t hi);
int32_t LevelFromIndex(int32_t i);
bool ClipInterval64(int64_t& lo, int64_t& hi, int64_t minLo, int64_t maxHi);
bool IsNonEmpty(const char* s);

// Frequency and number texts.
std::string FormatInt64Padded(int64_t v);
std::string FormatFreqGrouped(int64_t hz);  // "00.001.000.000"
int64_t StrToInt64NoDots(const std::string& s);
double StrToFloatDef(const std::string& s, double def);
// Plain decimal integer conversions without the C locale.
bool TryStrToInt64(const std::string& s, int64_t& v);
int32_t StrToIntDef(const std::string& s, int32_t def);
std::string IntToStr(int64_t v);

// Tokens and texts.
std::string ScanToken(const std::string& s, const std::string& delims, int& pos);
std::string CutToken(std::string& s, const std::string& delims);
std::string FirstToken(const std::string& s, const std::string& delims);
bool EndsWith(const std::string& s, const std::string& tail);
int TextPosFrom(const std::string& sub, const std::string& s, int from, int to);
std::string TextBetween(const std::string& s, const std::string& a, const std::string& b);
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to);

// Files.
// Whole regular file; "" when it is missing, unreadable, no regular file (a pipe never
// blocks) or larger than maxBytes.
std::string FileToString(const std::string& name, uint64_t maxBytes = uint64_t(256) << 20);
// Names (no folder) of the regular files matching a mask "folder/pattern" with the
// wildcards * and ?, each followed by "\n".
std::string ListFiles(const std::string& mask);
bool WriteLString(std::FILE* f, const std::string& s);
// A length that is negative or larger than the bytes left in the file gives the empty text.
std::string ReadLString(std::FILE* f);

// Value lists of the shared record.
int32_t ValueListGet(TRpuList& list, int32_t& index, bool select);
int32_t ValueListIndexOf(const TRpuList& list, int32_t x);
// Something whose selected item can be set (a combo box).
class ItemIndexSink {
 public:
  virtual ~ItemIndexSink() = default;
  virtual void SetItemIndex(int index) = 0;
};
bool ValueListSelect(ItemIndexSink& combo, const TRpuList& list, int32_t x);
int32_t ValueListFind(const TRpuList& list, int32_t x);
void RecalcReceiverValues(TRpuSettings& block);

// Windows-style mask match of one name (case-insensitive, * and ?).
bool MatchMask(const std::string& name, const std::string& pattern);

}  // namespace orv
