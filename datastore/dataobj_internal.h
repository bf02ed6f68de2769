// Small helpers shared by the table store's source files.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dataobj.h"
#include "dataobj_slots.h"

namespace dobj::detail {

// Upper case of one byte as the field names use it.
unsigned char UpName(unsigned char c);
bool SameName(const std::string& a, const uint8_t* pascal);
std::string UpperName(const std::string& s);  // upper case, trimmed of blanks
std::string Trim(const std::string& s);
std::string IntText(int64_t v);
// Size in the record of a type code; -1 for an unknown code. Char uses size.
int SizeOfType(int16_t type, int size);
bool IsSlot(int16_t type);  // vStr or OBJ
bool IsBlob(int16_t type);  // BLOB or EXT

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Text of a char field (up to its NUL, at most Size - 1 bytes).
std::string CharText(const uint8_t* p, int size);
// Name held by a BLOB field (length byte + up to 12 characters).
std::string BlobText(const uint8_t* p);
// The nested tables held by record rec of t get parent `to`.
void SetNestedParent(TDataObj& t, int32_t rec, TDataObj* to);
// True when x is a nested table somewhere in t's tree.
bool HoldsTable(const TDataObj& t, const TDataObj* x);
// When x is a nested table somewhere in t's tree, x leaves its field (which then reads
// as empty) and is returned: emptying t can't free it then. Otherwise null.
TDataObj* TakeOutOfTree(TDataObj& t, TDataObj* x);
// Creates a file of a new unique name made from `name` in folder d (which ends in a
// separator), writes it through write(fd), flushes it to the disk when sync is set and
// closes it. A file whose writing fails is removed again and the error passed on.
// Returns the name the file got.
std::string WriteUniqueFile(const std::string& d, const std::string& name, bool sync,
                            const std::function<void(int)>& write);
// Comma list split, each entry trimmed (empty entries dropped).
void SplitList(const std::string& list, std::vector<std::string>& out);

}  // namespace dobj::detail
