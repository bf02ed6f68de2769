// The block file format of a table tree, the byte cipher and the file wrappers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dataobj.h"
#include "dataobj_internal.h"
#include "kvutils.h"
#include "clock.h"
#include "random.h"
#include "savefile.h"

namespace dobj {

using namespace detail;

namespace {
// Applies to both writing and reading, which call themselves for each nested level. The top table
// is depth 0, so 64 levels below it are allowed.
constexpr int kMaxDepth = 64;          // nesting of tables in one file
constexpr int kMaxFields = 4096;
constexpr int32_t kMaxEmptyRecs = 65535;  // records of a table whose records have no bytes

// Values are put out byte by byte, low byte first, so the file does not depend on the byte order
// of the machine.
void PutLE16(std::string& b, uint16_t v) {
  b.push_back(char(v & 0xFF));
  b.push_back(char(v >> 8));
}
void PutLE32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}
uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A definition takes 24 bytes: the name at 0, then type, attributes, offset and size at 16, 18, 20
// and 22. DefFromBytes reads the same positions, and the figure 24 is used again in SaveBlock and
// LoadBlock, so they must change together.
void DefToBytes(const TFldDef& d, std::string& b) {
  b.append(reinterpret_cast<const char*>(d.Name), 16);
  PutLE16(b, uint16_t(d.FldType));
  PutLE16(b, d.Attr);
  PutLE16(b, d.Offset);
  PutLE16(b, uint16_t(d.Size));
}

TFldDef DefFromBytes(const uint8_t* p) {
  TFldDef d{};
  std::memcpy(d.Name, p, 16);
  d.FldType = int16_t(GetLE16(p + 16));
  d.Attr = GetLE16(p + 18);
  d.Offset = GetLE16(p + 20);
  d.Size = int16_t(GetLE16(p + 22));
  return d;
}

// Ends the load by an error and does not return; the checks in LoadBlock rely on this and go on
// without an else.
[[noreturn]] void Damaged(TDataStream& s) {
  if (s.Handle > 0) FileDamaged(s.Handle);
  WrErrLog("Файл  поврежден.");
}

}  // namespace

// ------------------------------------------------------------------ stream

void TDataStream::Write(const void* p, int64_t n) {
  if (n <= 0) return;
  if (Handle > 0) {
    FileWr(Handle, p, n);
  } else if (Mem) {
    if (MemPos + size_t(n) > Mem->size()) Mem->resize(MemPos + size_t(n));
    std::memcpy(Mem->data() + MemPos, p, size_t(n));
    MemPos += size_t(n);
  } else {
    WrErrLog("TDataObj.Нет потока для записи");
  }
}

// Delivers all n bytes or raises an error; a memory stream is checked before anything is copied.
// Count adds up what was read and is the source of LoadedSize.
void TDataStream::Read(void* p, int64_t n) {
  if (n <= 0) return;
  if (Handle > 0) {
    FileRd(Handle, p, n);
  } else if (Mem) {
    if (MemPos + size_t(n) > Mem->size()) WrErrLog("Файл  поврежден.");
    std::memcpy(p, Mem->data() + MemPos, size_t(n));
    MemPos += size_t(n);
  } else {
    WrErrLog("Файл  поврежден.");
  }
  Count += n;
}

// Lets the loader compare a length from the file with what is really there before it allocates. If
// the position or size cannot be found the answer is 0, so the length checks fail.
int64_t TDataStream::Remaining() const {
  if (Handle > 0) {
    struct stat st;
    off_t cur = ::lseek(Handle, 0, SEEK_CUR);
    if (fstat(Handle, &st) != 0 || cur < 0) return 0;
    return int64_t(st.st_size) - int64_t(cur);
  }
  if (Mem) return int64_t(Mem->size()) - int64_t(MemPos);
  return 0;
}

// Takes back bytes just read, in Count as well, so that LoadedSize stays right.
void TDataStream::StepBack(int64_t n) {
  if (Handle > 0) {
    ::lseek(Handle, -n, SEEK_CUR);
  } else if (Mem) {
    MemPos = MemPos >= size_t(n) ? MemPos - size_t(n) : 0;
  }
  Count -= n;
}

// ------------------------------------------------------------------ cipher

uint8_t TEasyCrypt::CrByte(uint8_t b, bool encipher) {
  uint8_t out = uint8_t(b ^ (S & 0xFF));
  uint8_t c = encipher ? out : b;
  S = (2u * S + c) ^ 0x14554137u;
  return out;
}

// The key is enciphered from state 0 and the output thrown away; what counts is the state it
// leaves.
void TEasyCrypt::InitKey(const std::string& key) {
  S = 0;
  for (char k : key) CrByte(uint8_t(k), true);
}

// Enciphers four random bytes twice over as the check value. The state runs on through them, so
// the data that follows depends on them as well as on the key.
void TEasyCrypt::InitWr(const std::string& key, uint8_t check[8]) {
  InitKey(key);
  uint32_t r = uint32_t(orv::Random(0xFFFFFFFFu)) ^ (uint32_t(orv::Random(0x10000)) << 16);
  for (int i = 0; i < 8; ++i) check[i] = CrByte(uint8_t((r >> (8 * (i % 4))) & 0xFF), true);
}

// With the right key the two deciphered halves are equal. The state then stands where InitWr left
// it, ready for the first data byte.
bool TEasyCrypt::InitRd(const std::string& key, const uint8_t check[8]) {
  InitKey(key);
  uint8_t p[8];
  for (int i = 0; i < 8; ++i) p[i] = CrByte(check[i], false);
  return std::memcmp(p, p + 4, 4) == 0;
}

// Repeats the step of CrByte with the state in a local variable; the two must stay alike, since
// InitWr and InitRd use CrByte and the data continues here. The state is stored back, so data may
// be cut into calls of any length with the same result.
void TEasyCrypt::CrBuf(void* buf, int64_t n, bool encipher) {
  uint8_t* b = static_cast<uint8_t*>(buf);
  uint32_t s = S;
  if (encipher) {
    for (int64_t i = 0; i < n; ++i) {
      uint8_t out = uint8_t(b[i] ^ (s & 0xFF));
      s = (2u * s + out) ^ 0x14554137u;
      b[i] = out;
    }
  } else {
    for (int64_t i = 0; i < n; ++i) {
      // The enciphered byte is saved before it is overwritten, because the state needs it.
      uint8_t in = b[i];
      b[i] = uint8_t(in ^ (s & 0xFF));
      s = (2u * s + in) ^ 0x14554137u;
    }
  }
  S = s;
}

// Enciphers a copy, so the caller's buffer stays readable.
void TEasyCrypt::WrCrData(TDataStream& s, const void* buf, int64_t n) {
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + n);
  CrBuf(copy.data(), n, true);
  s.Write(copy.data(), n);
}

// Deciphers in place. Reads must follow the order of the writes, since each byte depends on the
// state left by those before it.
void TEasyCrypt::RdCrData(TDataStream& s, void* buf, int64_t n) {
  s.Read(buf, n);
  CrBuf(buf, n, false);
}

// ------------------------------------------------------------------ one block

void TDataObj::SaveBlock(TDataStream& s) {
  bool enc = !CryptKey.empty();
  std::string h;
  // 26 is the fixed part: marker 2, name 14, flags 2, field count 2, record size 2 and record
  // count 4.
  h.reserve(26 + 24 * defs_.size());
  PutLE16(h, enc ? 0x82 : 0x81);
  std::string nm = TblName.substr(0, kMaxTableName);
  h.push_back(char(nm.size()));
  h.append(nm);
  h.append(size_t(kMaxTableName) - nm.size(), '\0');
  PutLE16(h, Flags);
  PutLE16(h, uint16_t(defs_.size()));
  for (const TFldDef& d : defs_) DefToBytes(d, h);
  PutLE16(h, uint16_t(recSize_));
  PutLE32(h, uint32_t(nRecs_));
  s.Write(h.data(), int64_t(h.size()));

  TEasyCrypt cr;
  if (enc) {
    uint8_t check[8];
    cr.InitWr(CryptKey, check);
    s.Write(check, 8);
  }
  // Slots are written as "present" (the live handle) or 0; a slot counts as present only
  // when it holds a value of its own kind (a text in a vStr field, a table in an OBJ
  // field), exactly as the trailer and the nested blocks below write them.
  std::vector<int> slotFlds;
  for (size_t i = 0; i < defs_.size(); ++i)
    if (IsSlot(defs_[i].FldType) && defs_[i].Offset + 4 <= recSize_) slotFlds.push_back(int(i));
  int64_t bytes = int64_t(nRecs_) * recSize_;
  // About 1 MiB, but a whole number of records, so that slot offsets can be counted from the start
  // of each chunk. Records of 100 bytes give 10485 records, or 1048500 bytes. The maximum with 1
  // avoids division by zero when records have no bytes.
  const int64_t chunk = std::max<int64_t>(recSize_, 1) * std::max<int64_t>(1, (1 << 20) / std::max<int64_t>(recSize_, 1));
  if (slotFlds.empty() && !enc) {
    s.Write(RecBuf(), bytes);
  } else {
    std::vector<uint8_t> tmp;
    for (int64_t off = 0; off < bytes; off += chunk) {
      int64_t n = std::min(chunk, bytes - off);
      // Slots are cleared and bytes enciphered in this copy; the live records must keep their
      // handles.
      tmp.assign(RecBuf() + off, RecBuf() + off + n);
      for (int64_t r = 0; r < n / std::max<int64_t>(recSize_, 1); ++r)
        for (int fi : slotFlds) {
          uint8_t* p = tmp.data() + r * recSize_ + defs_[size_t(fi)].Offset;
          uint32_t h = LoadU32(p);
          bool present = defs_[size_t(fi)].FldType == ftVStr ? slots::IsStr(h)
                                                             : slots::GetObj(h) != nullptr;
          if (!present) StoreU32(p, 0);
        }
      if (enc) cr.CrBuf(tmp.data(), n, true);
      s.Write(tmp.data(), n);
    }
  }
  // Counts definitions, records and a fixed 22, not the texts or check bytes, so it is not the
  // length in the file. Two fields and ten records of 100 bytes give 48 + 1000 + 22 = 1070.
  // LoadBlock uses the same formula.
  BlockSize = int32_t(24 * int64_t(defs_.size()) + bytes + 22);
  // Trailer: the texts, record by record, in field order.
  bool anyStr = false;
  for (int fi : slotFlds)
    if (defs_[size_t(fi)].FldType == ftVStr) anyStr = true;
  if (!anyStr) return;
  std::string t;
  for (int32_t r = 0; r < nRecs_; ++r)
    for (int fi : slotFlds) {
      if (defs_[size_t(fi)].FldType != ftVStr) continue;
      std::string v;
      if (!slots::GetStr(LoadU32(RecPtr(r) + defs_[size_t(fi)].Offset), v)) continue;
      size_t start = t.size();
      // The length includes the closing zero: "AB" is written as 3, 0, 0, 0, A, B, 0.
      PutLE32(t, uint32_t(v.size() + 1));
      t.append(v);
      t.push_back('\0');
      // Enciphers just the entry added now; earlier entries still waiting in t are already
      // enciphered.
      if (enc) cr.CrBuf(t.data() + start, int64_t(t.size() - start), true);
      if (t.size() > (1u << 20)) {
        s.Write(t.data(), int64_t(t.size()));
        t.clear();
      }
    }
  s.Write(t.data(), int64_t(t.size()));
}

// Reads one block and checks the header before filling the table. For each OBJ slot, record by
// record in field order, objPresent receives 1 if a nested table follows; with null these marks
// are dropped. An error can leave the table partly filled, so the callers clear it.
void TDataObj::LoadBlock(TDataStream& s, std::vector<uint8_t>* objPresent) {
  ClearAll();
  uint8_t mk[2];
  s.Read(mk, 2);
  bool enc = false;
  bool shortCount = false;
  bool low16 = false;
  // Without a marker the first byte is already the length of the table name, so both bytes are
  // given back. Blocks of this kind and those marked 0x20 have a 16-bit record count; 0x80 has a
  // 32-bit one of which the low half is used. Other markers are read with the full 32-bit count,
  // and 0x82 adds the cipher.
  if (mk[0] < 0x20) {
    s.StepBack(2);
    shortCount = true;
  } else if (mk[0] == 0x20) {
    shortCount = true;
  } else if (mk[0] == 0x80) {
    low16 = true;
  } else if (mk[0] == 0x82) {
    enc = true;
  }
  uint8_t hdr[18];
  s.Read(hdr, 18);  // name (14), flags, field count
  if (hdr[0] > kMaxTableName) Damaged(s);
  std::string name(reinterpret_cast<const char*>(hdr + 1), hdr[0]);
  uint16_t flags = GetLE16(hdr + 14);
  int16_t nf = int16_t(GetLE16(hdr + 16));
  // The definitions and the tail after them must fit in what is left before memory is taken for
  // them: two fields need 48 + 6 bytes.
  if (nf < 0 || nf > kMaxFields || int64_t(nf) * 24 + (shortCount ? 4 : 6) > s.Remaining())
    Damaged(s);
  std::string db(static_cast<size_t>(nf) * 24, '\0');
  s.Read(db.data(), int64_t(db.size()));
  uint8_t tail[6];
  s.Read(tail, shortCount ? 4 : 6);
  int16_t rs = int16_t(GetLE16(tail));
  int64_t nr = shortCount ? int64_t(GetLE16(tail + 2))
                          : (low16 ? int64_t(GetLE16(tail + 2)) : int64_t(int32_t(GetLE32(tail + 2))));
  if (rs < 0 || nr < 0) Damaged(s);
  std::vector<TFldDef> defs(static_cast<size_t>(nf));
  for (int i = 0; i < nf; ++i) {
    TFldDef d = DefFromBytes(reinterpret_cast<const uint8_t*>(db.data()) + 24 * i);
    // Each field must lie inside the record, or later access would run past it: offset 8 with size
    // 4 does not fit a record of 10 bytes.
    if (d.Name[0] > kMaxFieldName || d.Size < 0 || int(d.Offset) + int(d.Size) > rs) Damaged(s);
    // Types with a fixed size must have exactly that size, and char needs at least one byte. For
    // an unknown type want is -1, and the size in the file is taken as it is.
    int want = SizeOfType(d.FldType, d.Size);
    if (d.FldType == ftChar ? d.Size < 1 : (want >= 0 && want != d.Size)) Damaged(s);
    d.Attr = uint16_t(d.Attr & ~faLoaded);
    defs[size_t(i)] = d;
  }
  // A text or nested-table slot owns its 4 bytes: no other field may share them, or a
  // store into that field would overwrite the handle and lose what it owns.
  for (size_t i = 0; i < defs.size(); ++i) {
    if (!IsSlot(defs[i].FldType)) continue;
    int a = defs[i].Offset, ae = a + defs[i].Size;
    for (size_t j = 0; j < defs.size(); ++j) {
      if (j == i || defs[j].Size <= 0) continue;
      int b = defs[j].Offset, be = b + defs[j].Size;
      if (a < be && b < ae) Damaged(s);
    }
  }
  int64_t left = s.Remaining() - (enc ? 8 : 0);
  // The record count must be covered by the bytes that are left, reckoned in 64 bits, so GrowTo is
  // not asked for more than the stream holds. Records without bytes take no room in the file, so
  // their number has its own limit.
  if (rs > 0 ? nr * rs > left : nr > kMaxEmptyRecs) Damaged(s);

  TblName = name;
  Flags = flags;
  defs_ = std::move(defs);
  recSize_ = rs;
  TEasyCrypt cr;
  bool keyOk = true;
  if (enc) {
    uint8_t check[8];
    s.Read(check, 8);
    keyOk = cr.InitRd(CryptKey, check);
  }
  if (!keyOk) {
    SetNRecs(0);
    WrErrLog("Ошибка расшифровки данных.");
  }
  if (nr > 0) {
    GrowTo(int32_t(nr));
    int64_t bytes = nr * rs;
    if (bytes > 0) {
      if (enc) cr.RdCrData(s, RecBuf(), bytes);
      else s.Read(RecBuf(), bytes);
    }
    // The count is raised after the read has succeeded. Until then the buffer may hold handle
    // values from the file, and clearing the table after an error must not take them for live
    // slots.
    nRecs_ = int32_t(nr);
  }
  // The handles written in the file mean "present" only: they are cleared at once, so
  // nothing stale stays in a slot, then the texts are read back.
  std::vector<int> strFlds;
  for (size_t i = 0; i < defs_.size(); ++i) {
    if (!IsSlot(defs_[i].FldType)) continue;
    if (defs_[i].FldType == ftVStr) strFlds.push_back(int(i));
  }
  std::vector<uint8_t> strPresent;
  for (int32_t r = 0; r < nRecs_; ++r)
    for (size_t i = 0; i < defs_.size(); ++i) {
      if (!IsSlot(defs_[i].FldType)) continue;
      uint8_t* p = RecPtr(r) + defs_[i].Offset;
      bool present = LoadU32(p) != 0;
      StoreU32(p, 0);
      if (defs_[i].FldType == ftObj) {
        if (objPresent) objPresent->push_back(present ? 1 : 0);
      } else {
        strPresent.push_back(present ? 1 : 0);
      }
    }
  CurRec = nRecs_ > 0 ? 0 : -1;
  BlockSize = int32_t(24 * int64_t(defs_.size()) + int64_t(recSize_) * nRecs_ + 22);
  // k runs through strPresent in the order it was filled, by record and then by field, so each
  // mark meets its own slot.
  size_t k = 0;
  for (int32_t r = 0; r < nRecs_ && !strFlds.empty(); ++r)
    for (int fi : strFlds) {
      if (!strPresent[k++]) continue;
      uint8_t lb[4];
      if (enc) cr.RdCrData(s, lb, 4);
      else s.Read(lb, 4);
      uint32_t len = GetLE32(lb);
      // The length includes the closing zero, so 0 cannot occur, and it is compared with the rest
      // of the stream before the string is allocated.
      if (len == 0 || int64_t(len) > s.Remaining()) Damaged(s);
      std::string v(len, '\0');
      if (enc) cr.RdCrData(s, v.data(), len);
      else s.Read(v.data(), len);
      v.resize(len - 1);
      // An empty text gets no handle: its slot stays 0, and a later save writes no entry for it.
      if (!v.empty()) StoreU32(RecPtr(r) + defs_[size_t(fi)].Offset, slots::NewStr(std::move(v)));
    }
  LoadedSize = int32_t(s.Count);
}

// Writes this table alone. Nested tables are not included; for them use AllToStream.
void TDataObj::SaveData(TDataStream& s) { SaveBlock(s); }

// Counterpart of SaveData: OBJ slots come back empty, and a failed load leaves an empty table.
void TDataObj::LoadData(TDataStream& s) {
  try {
    LoadBlock(s, nullptr);
  } catch (...) {
    ClearAll();
    throw;
  }
}

// ------------------------------------------------------------------ trees

void TDataObj::TreeToStream(TDataStream& s, std::vector<std::string>* blobList, int depth) {
  if (depth > kMaxDepth) WrErrLog("TDataObj.Слишком глубокая вложенность таблиц в " + TblName);
  SaveBlock(s);
  int32_t total = BlockSize;
  for (int32_t r = 0; r < nRecs_; ++r)
    for (const TFldDef& d : defs_) {
      if (d.Offset + d.Size > recSize_) continue;
      const uint8_t* p = RecPtr(r) + d.Offset;
      if (IsBlob(d.FldType)) {
        std::string b = BlobText(p);
        if (blobList && !b.empty()) blobList->push_back(b);
      } else if (d.FldType == ftObj) {
        TDataObj* o = slots::GetObj(LoadU32(p));
        if (!o) continue;
        // The whole tree is read back with one key, so each nested table takes over the key of the
        // table above it.
        o->CryptKey = CryptKey;
        o->TreeToStream(s, blobList, depth + 1);
        total += o->BlockSize;
      }
    }
  // From here on BlockSize covers the nested tables too.
  BlockSize = total;
}

void TDataObj::AllToStream(TDataStream& s, std::vector<std::string>* blobList) {
  TreeToStream(s, blobList, 0);
}

// Reads a block and then the nested tables marked in it. The list renamed is shared by all levels,
// so that names given in one table are known in the others.
void TDataObj::TreeFromStream(TDataStream& s, std::vector<std::string>* blobList, int depth,
                              std::vector<std::string>& renamed) {
  if (depth > kMaxDepth) Damaged(s);
  int64_t start = s.Count;
  std::vector<uint8_t> objPresent;
  LoadBlock(s, &objPresent);
  int32_t total = BlockSize;
  size_t k = 0;
  for (int32_t r = 0; r < nRecs_; ++r)
    for (int i = 0; i < int(defs_.size()); ++i) {
      const TFldDef d = defs_[size_t(i)];
      uint8_t* p = RecPtr(r) + d.Offset;
      if (IsBlob(d.FldType)) {
        std::string b = BlobText(p);
        if (b.empty()) continue;
        // The new name keeps the old extension. If it is already taken, three hex digits replace
        // the extension, counting up: with RenBLOB "JOB", a second JOB.DAT becomes JOB.000, the
        // next JOB.001.
        if (!RenBLOB.empty()) {
          size_t dot = b.rfind('.');
          std::string ext = dot == std::string::npos ? std::string() : b.substr(dot + 1);
          b = RenBLOB + "." + ext;
          // Two BLOBs of one tree never end up under one name.
          static const char hex[] = "0123456789ABCDEF";
          for (int n = 0; n < 0x1000 && std::find(renamed.begin(), renamed.end(), b) != renamed.end();
               ++n)
            b = RenBLOB + "." + hex[(n >> 8) & 15] + hex[(n >> 4) & 15] + hex[n & 15];
          renamed.push_back(b);
          uint8_t nb[13] = {};
          nb[0] = uint8_t(std::min<size_t>(b.size(), 12));
          std::memcpy(nb + 1, b.data(), nb[0]);
          std::memcpy(p, nb, 13);
          // Read back from the record, so that blobList gets the name as stored, cut to 12
          // characters.
          b = BlobText(p);
        }
        if (blobList) blobList->push_back(b);
      } else if (d.FldType == ftObj) {
        // k moves on for empty slots too, since LoadBlock left one mark for every OBJ slot.
        if (!objPresent[k++]) continue;
        // The child is held by t his pointer until it is read completely, so an error further down
        // frees it.
        auto child = std::make_unique<TDataObj>();
        child->CryptKey = CryptKey;
        child->TreeFromStream(s, blobList, depth + 1, renamed);
        child->Parent = this;
        total += child->BlockSize;
        TDataObj* raw = child.release();
        StoreU32(RecPtr(r) + d.Offset, slots::NewObj(raw));
        raw->Parent = this;
      }
    }
  BlockSize = total;
  LoadedSize = int32_t(s.Count - start);
  // LoadBlock chose the first record; after a tree load no record is current, and the caller has
  // to position the table first.
  CurRec = -1;
}

// Count starts at 0, so LoadedSize covers this tree alone. After an error the table is empty, but
// blobList may already hold names found before it.
void TDataObj::AllFromStream(TDataStream& s, std::vector<std::string>* blobList) {
  LoadedSize = 0;
  s.Count = 0;
  try {
    std::vector<std::string> renamed;
    TreeFromStream(s, blobList, 0, renamed);
  } catch (...) {
    ClearAll();
    throw;
  }
}

// ------------------------------------------------------------------ files

std::string TDataObj::FullPath(const std::string& name) const {
  if (name.empty()) return SysDir + FileName;
  if (!IsAbsolutePath(name)) return SysDir + name;
  return name;
}

// The tree goes to a temporary file, and Commit puts it in the target's place. An error while
// writing leaves this function before Commit is reached.
void TDataObj::WriteFileAtomic(const std::string& target, std::vector<std::string>* blobList) {
  orv::TSaveFile out(NativePath(target));
  if (out.Fault() == orv::TSaveFile::TFault::ReadOnly) WrErrLog("Файл " + target + " только для чтения.");
  if (out.Fd() < 0) WrErrLog("TDataObj.Нельзя создать файл " + target);
  // Write messages name the target; the handle goes with the temporary file.
  RememberFile(target, out.Fd());
  try {
    TDataStream s(out.Fd());
    TreeToStream(s, blobList, 0);
  } catch (...) {
    // The descriptor is about to go with the temporary file, and the system may give its number to
    // another file, so the name must not stay tied to it.
    RememberFile(target, -1);
    throw;
  }
  RememberFile(target, -1);
  if (!out.Commit())
    WrErrLog(out.Fault() == orv::TSaveFile::TFault::Flush ? "Ошибка при записи файла " + target
                                                          : "TDataObj.Нельзя создать файл " + target);
}

// A file kept open by AllFromNewFile takes precedence over the path argument, so the table returns
// to where it came from. The handle is closed after the write, so a failed save keeps it. The
// mirror copy is made from the finished file.
void TDataObj::AllToNewFile(const std::string& path, std::vector<std::string>* blobList) {
  std::string target = (KeptHandle > 0 && !KeptPath.empty()) ? KeptPath : FullPath(path);
  WriteFileAtomic(target, blobList);
  if (KeptHandle > 0) FlClose(KeptHandle);
  KeptHandle = 0;
  KeptPath.clear();
  if (!MirrorFile.empty()) FileCopy(target, MirrorFile);
}

void TDataObj::CloseStream() {
  if (KeptHandle > 0) FlClose(KeptHandle);
  KeptHandle = 0;
  KeptPath.clear();
}

void TDataObj::AllToSysDir(const std::string& name) { AllToNewFile(FullPath(name)); }

bool TDataObj::AllFromSysDir(const std::string& name) { return AllFromNewFile(FullPath(name)); }

bool TDataObj::AllFromFile(const std::string& name) {
  std::string p = NativePath(FullPath(name));
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return AllFromNewFile(FullPath(name));
}

// An empty dir means WorkDir. The closing slash is needed because the name is simply appended;
// newName receives the name the file was really given.
void TDataObj::AllToUniqueFile(const std::string& dir, const std::string& name,
                               std::string& newName) {
  std::string d = NativePath(dir.empty() ? WorkDir : dir);
  if (!d.empty() && d.back() != '/') d += '/';
  newName = WriteUniqueFile(d, name, true, [&](int fd) {
    TDataStream s(fd);
    TreeToStream(s, nullptr, 0);
  });
}

void TDataObj::AllToOldFile(const std::string& name, std::vector<std::string>* blobList) {
  std::string p = WorkDir + name;
  // Opened and closed at once: the save goes on only if the file can be opened for reading and
  // writing.
  int fd = FlOpen(p, fmOpenReadWrite);  // reports a file that is not there
  FlClose(fd);
  WriteFileAtomic(p, blobList);
}

// Returns false if the file is missing, is not a regular file or cannot be opened; damaged
// contents raise an error instead. A negative wait makes one attempt and closes the file after
// loading. Otherwise the file stays open in KeptHandle, and AllToNewFile will save to KeptPath.
bool TDataObj::AllFromNewFile(const std::string& path, std::vector<std::string>* blobList,
                              int wait) {
  CloseStream();
  std::string p = path;
  if (p.find_first_of("/\\") == std::string::npos) p = WorkDir + p;
  std::string np = NativePath(p);
  struct stat st;
  if (::stat(np.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Attempts are 100 ms apart, ten to each unit of wait and one more: wait = 3 gives 31 attempts
  // in about 3 seconds, and wait = 0 gives one.
  int64_t attempts = wait < 0 ? 1 : int64_t(wait) * 10 + 1;
  int fd = -1;
  for (int64_t i = 0; i < attempts; ++i) {
    fd = ::open(np.c_str(), O_RDWR | O_CLOEXEC);
    // A file that may not be written can still be loaded.
    if (fd < 0) fd = ::open(np.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) break;
    if (i + 1 < attempts) orv::Sleep(100);
  }
  if (fd < 0) return false;
  RememberFile(p, fd);
  try {
    TDataStream s(fd);
    AllFromStream(s, blobList);
  } catch (...) {
    FlCloseIfOpen(fd);
    throw;
  }
  if (wait < 0) {
    FlClose(fd);
  } else {
    KeptHandle = fd;
    KeptPath = np;
  }
  // The name keeps its own spelling: it is the default path of the next save, and on
  // this file system "job1.brn" and "JOB1.BRN" are two files. Compare it ignoring case.
  size_t slash = np.rfind('/');
  FileName = (slash == std::string::npos ? np : np.substr(slash + 1)).substr(0, 15);
  return true;
}

// Reads a single block from WorkDir, without nested tables. The table is cleared first, so it is
// empty even if the file cannot be opened.
void TDataObj::BlockFromFile(const std::string& name) {
  ClearAll();
  int fd = FlOpen(WorkDir + name, fmOpenRead);
  try {
    TDataStream s(fd);
    LoadData(s);
  } catch (...) {
    FlCloseIfOpen(fd);
    throw;
  }
  FlClose(fd);
}

namespace detail {

// Creates a file through kv::newFlCreate, lets the callback fill it, and returns the name, which
// newFlCreate may have changed. If writing or the flush fails, the file is closed and removed
// before the error goes on, so no half-written file is left.
std::string WriteUniqueFile(const std::string& d, const std::string& name, bool sync,
                            const std::function<void(int)>& write) {
  std::string nm = name;
  int fd = kv::newFlCreate(d, nm);
  if (fd < 0) WrErrLog("TDataObj.Нельзя создать файл " + d + name);
  RememberFile(d + nm, fd);
  try {
    write(fd);
    // Flushed while the file is still open, so that a late disk error can still lead to its
    // removal.
    if (sync && ::fsync(fd) != 0) WrErrLog("Ошибка при записи файла " + d + nm);
  } catch (...) {
    FlClose(fd);
    ::unlink((d + nm).c_str());
    throw;
  }
  FlClose(fd);
  return nm;
}

}  // namespace detail

}  // namespace dobj
