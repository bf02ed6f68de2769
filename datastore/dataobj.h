// The table store: TDataObj, a named table of fixed-size records with typed fields,
// nested tables, BLOB files, keys, search, sort and filter, the block file format
// (plain or enciphered), text/XML/HTML renderings, the error log and EIUS.
//
// Records are raw bytes. A text-of-any-length (vStr) or nested-table (OBJ) field holds a
// 4-byte handle into one process-wide registry (see dataobj_slots.h), never a pointer,
// so records can be moved, swapped and sorted as bytes. Every slot owns its value: a
// record that is freed frees its texts and nested tables; a copied record gets copies
// (AddDupRec, InsDupRec, CopyAllNested) or empty nested-table slots (CopyRec, CopyFld).
// PutObj hands a table to the field (a table held by another field moves); GetObj lends
// it while the field holds it; RecObjOff hands the tables back to the caller. A table
// deleted by its caller leaves an empty field behind, never a dangling one. A borrower
// (BorrowAll) shares the lender's records and frees nothing.
//
// Texts are cp1251 bytes. Folder texts may use "\" or "/"; "\" becomes "/" when the file
// system is called. Every failure ends in WrErrLog: a line in "ERROR.LOG" and EIUS.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dobj {

class TDataObj;

// ---------------------------------------------------------------- exception
class EIUS : public std::exception {
 public:
  explicit EIUS(std::string msg) : msg_(std::move(msg)) {}
  const char* what() const noexcept override { return msg_.c_str(); }
  const std::string& Message() const { return msg_; }

 private:
  std::string msg_;
};

// ---------------------------------------------------------------- field definitions
// Type codes.
constexpr int16_t ftNone = 0;     // a definition without type (size 0)
constexpr int16_t ftChar = 1;     // NUL-terminated text of Size - 1 characters
constexpr int16_t ftBlob = 3;     // BLOB file name: length byte + 12 characters
constexpr int16_t ftInt16 = 5;
constexpr int16_t ftInt32 = 6;
constexpr int16_t ftFloat = 7;    // double
constexpr int16_t ftDate = 11;    // double, days since 30.12.1899
constexpr int16_t ftInt64 = 18;
constexpr int16_t ftObj = -1;     // handle of an owned nested table
constexpr int16_t ftVStr = -2;    // handle of an owned text of any length
constexpr int16_t ftExt = -3;     // as BLOB

// Attribute bits.
constexpr uint16_t faWritable = 0x0001;
constexpr uint16_t faLoaded = 0x0010;    // cleared on every field when a block is loaded
constexpr uint16_t faCollate = 0x8000;   // compare texts by collation key

// Flags word bits.
constexpr uint16_t flBlobsAppended = 0x0001;
constexpr uint16_t flIndexMask = 0x0030;  // number of key fields - 1
constexpr uint16_t flSequentialId = 0x0800;

constexpr int kMaxFieldName = 15;
constexpr int kMaxTableName = 13;
constexpr int kMaxRecSize = 32767;

// 24 bytes, stored byte for byte in table files (little-endian).
#pragma pack(push, 1)
struct TFldDef {
  uint8_t Name[16];   // length byte + up to 15 characters, upper case
  int16_t FldType;
  uint16_t Attr;
  uint16_t Offset;
  int16_t Size;

  std::string GetName() const;
  void SetName(const std::string& s);  // cut to 15 characters
};
#pragma pack(pop)
static_assert(sizeof(TFldDef) == 24);
static_assert(offsetof(TFldDef, FldType) == 16 && offsetof(TFldDef, Attr) == 18 &&
              offsetof(TFldDef, Offset) == 20 && offsetof(TFldDef, Size) == 22);

// ---------------------------------------------------------------- events
enum TTrigAction { trInsert, trUpdate, trDelete, trPost, trGet };
using TonFilter = std::function<bool(TDataObj& block)>;
using TonSort = std::function<int(const std::string& s1, const std::string& s2)>;
using TonProgress = std::function<bool(int id1, int id2)>;
using TonDistinct = std::function<bool(int idxDel, TDataObj& d)>;
using TonTrigger = std::function<bool(TDataObj& d, TTrigAction action, int iPutFld)>;
using TErrProc = std::function<void(const std::string& err)>;
using TShowBlock = void (*)(TDataObj& block);
using TonMsgDlg = std::function<std::string(const std::string& msgPar, const std::string& msgTxt)>;

enum TCopyPar { cpMove, cpOverWrite, cpNotSave, cpCascade, cpNoModif };
using TCopyPars = uint8_t;  // bit n = option n
constexpr TCopyPars CopyPar(TCopyPar p) { return TCopyPars(1u << p); }
inline bool HasPar(TCopyPars s, TCopyPar p) { return (s >> p) & 1u; }

// ---------------------------------------------------------------- unit globals
extern std::string WorkDir;   // base folder of BLOB files and of bare names
extern std::string SysDir;    // folder of "ERROR.LOG", "MUSOR" and default table files
extern int32_t LogLevel;      // WrLog writes when LogLevel >= the line's level
extern int32_t LogSize;       // ERROR.LOG limit in KB; <= 0: errors raised, not logged
extern TErrProc ErrProc;      // called with each error before it is logged
extern std::string RenBLOB;   // while non-empty, loaded BLOB names are renamed
extern TShowBlock onShowBlock;
extern TonMsgDlg onMsgDlg;
extern bool DebugMode, bDebugNew;

// Unit start-up (runs once, also at load time): SysDir := the program folder.
void DataObjStartup();
// Unit shut-down: clears SysDir and WorkDir.
void DataObjShutdown();

// ---------------------------------------------------------------- file layer and log
// Writes an error line to ERROR.LOG and throws EIUS(msg).
[[noreturn]] void WrErrLog(const std::string& msg);
// Writes an information line when LogLevel >= level.
void WrLog(const std::string& msg, int level);
// Path of the log: SysDir + "ERROR.LOG".
std::string ErrorLogPath();

// Checked files (POSIX handles). The last file opened or created is remembered.
constexpr int fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2;
int FlOpen(const std::string& name, int mode);
int FlCreate(const std::string& name);
void FileWr(int handle, const void* buf, int64_t n);
void FileRd(int handle, void* buf, int64_t n);
void FlClose(int handle);  // forgets the remembered handle when it is this one
// Remembers a file opened elsewhere, so damage and write messages name it.
void RememberFile(const std::string& name, int handle);
// A damaged file read through handle: the remembered file is closed and moved into
// SysDir + "MUSOR/", and the damage is reported (always throws).
[[noreturn]] void FileDamaged(int handle);
// Moves a file that can't be used into SysDir + "MUSOR/" under its own name, or the
// first free "name(1).ext", ...; nothing there is replaced. The new path, or empty
// when the file stayed where it was.
std::string MoveIntoMusor(const std::string& path);
// Closes handle when it is still open.
void FlCloseIfOpen(int handle);
int FileCopy(const std::string& src, const std::string& dst);
bool FileCopyUniq(const std::string& src, const std::string& dir, const std::string& name,
                  std::string& newName);
bool FileDelete(const std::string& name);
// Reports "Переполнение диска!!!???###" when the disk of SysDir can't take size bytes.
void CheckFreeSpace(int64_t size);
// "\" to "/".
std::string NativePath(const std::string& s);
bool IsAbsolutePath(const std::string& s);
// A bare BLOB file name (no folder part, no ".."), or reports the name.
bool SafeBlobName(const std::string& name);
// BLOB file name: up to 8 upper-case characters of name's base, "." and three hex digits,
// the first number not yet used in WorkDir.
std::string newBlobFile(const std::string& name);

// ---------------------------------------------------------------- block stream
// A file handle (used when > 0) or an in-memory byte stream, with a running count.
class TDataStream {
 public:
  explicit TDataStream(int handle) : Handle(handle) {}
  explicit TDataStream(std::string* mem) : Mem(mem) {}
  void Write(const void* p, int64_t n);
  void Read(void* p, int64_t n);
  // Bytes that can still be read (the file's remaining length).
  int64_t Remaining() const;
  void StepBack(int64_t n);  // files and memory alike
  int Handle = 0;
  std::string* Mem = nullptr;
  size_t MemPos = 0;
  int64_t Count = 0;  // bytes read
};

// ---------------------------------------------------------------- cipher
class TEasyCrypt {
 public:
  uint8_t CrByte(uint8_t b, bool encipher);
  void InitKey(const std::string& key);
  // InitKey, then the 8-byte check block r,r enciphered into check.
  void InitWr(const std::string& key, uint8_t check[8]);
  // InitKey, then the check block deciphered: true when the key is right.
  bool InitRd(const std::string& key, const uint8_t check[8]);
  void CrBuf(void* buf, int64_t n, bool encipher);
  void WrCrData(TDataStream& s, const void* buf, int64_t n);
  void RdCrData(TDataStream& s, void* buf, int64_t n);
  uint32_t S = 0;
};

// BLOB iterator over a table tree.
struct TFindBlob {
  TDataObj* Table = nullptr;
  std::string FldName;
  int Rec = 0;
  int Fld = -1;
  std::shared_ptr<TFindBlob> Outer;
};

// ---------------------------------------------------------------- the table
class TDataObj {
 public:
  explicit TDataObj(const std::string& tblName = "");
  virtual ~TDataObj();
  TDataObj(const TDataObj&) = delete;
  TDataObj& operator=(const TDataObj&) = delete;

  // ------------------------------------------------ state
  int32_t BlockSize = 0;
  std::string FilterText;
  bool CopyMode = false;
  int32_t FastDelTo = 0, FastDelFrom = 0;
  int KeptHandle = 0;
  std::string KeptPath;  // the file the kept handle belongs to
  int32_t CurRec = -1;
  std::string TblName;
  uint16_t Flags = 0;
  int32_t LoadedSize = 0;
  bool ReportErrors = true;
  TonFilter OnFilter;
  TonSort OnSort;
  TonProgress OnProgress;
  TonDistinct OnDistinct;
  TonTrigger OnTrigger;
  std::string OrderFlds;
  std::string CryptKey;
  TDataObj* Parent = nullptr;  // not owned
  int32_t FloatDigits = -1;
  bool Found = false;
  std::string FileName;  // file last loaded, spelled as on disk (15 characters at most)
  std::string MirrorFile;
  int32_t FindLimit = 0;

  int32_t nRecs() const { return nRecs_; }
  int16_t nFields() const { return int16_t(defs_.size()); }
  int16_t RecSize() const { return recSize_; }
  int32_t ShareMode() const { return shareMode_; }
  uint8_t* RecBuf() const { return buf_.get(); }
  const std::vector<TFldDef>& FldDefs() const { return defs_; }
  TDataObj* ExtentDefs() const { return extentDefs_.get(); }
  TDataObj* MakeExtentDefs();  // creates the TBLNAME, ADDFLDS, PARTBL table when missing
  // The current record index when it is inside the table, else -1.
  int32_t Cur() const { return (CurRec >= 0 && CurRec < nRecs_) ? CurRec : -1; }
  uint8_t* RecPtr(int32_t i) const { return buf_.get() + size_t(i) * size_t(recSize_); }

  // ------------------------------------------------ definitions
  void ClearAll();
  void CreateFlds(const std::string& text);
  void AddFlds(const std::string& text);
  void AddFld(const std::string& name, int16_t type, int size);
  void InsertFld(const std::string& after, const std::string& name, int size, int16_t type);
  TDataObj* AddObj(const std::string& name, const std::string& defs);
  void AddVarStr(const std::string& name, const std::string& value);
  void DelFld(const std::string& name);
  void DelFld(int index);
  void DelFlds(const std::string& list);
  void SelFlds(const std::string& list);
  void RenameFld(const std::string& oldName, const std::string& newName);
  TFldDef* FindFld(const std::string& name);
  TFldDef* FldPtr(const std::string& name);
  int FldIdx(const std::string& name) const;
  bool CheckFld(const TFldDef* def, const std::string& name, int16_t type);
  std::string FieldsList(const std::string& mode) const;
  std::string GetFldNames() const { return FieldsList("*"); }
  std::string KeyFlds() const;
  int GetnIndex() const { return ((Flags & flIndexMask) >> 4) + 1; }
  void SetnIndex(int n);
  void SetFldAttr(const std::string& name, uint16_t bits, bool on);
  bool ReadOnly(const std::string& name);
  void SetBit(const std::string& name, int32_t mask, bool on);
  bool TestBit(const std::string& name, int32_t mask);
  virtual void BorrowAll(TDataObj& src);
  // Takes src's records and definitions, then deletes src (it must come from new).
  void MoveAll(TDataObj* src);
  void ShowBl();

  // ------------------------------------------------ records
  void SetNRecs(int32_t n);
  void AppendData(int32_t step);
  void AddNewRec();
  void AddDupRec();
  void InsNewRec();
  void InsDupRec();
  void DelCurRec();
  void DelRecNested();
  void DelRecBlobs();
  // Raises when a BLOB or EXT field of record r names no plain file of WorkDir.
  void CheckRecBlobNames(int32_t r) const;
  void InitFastDel();
  void FastDelRec();
  void StopFastDel();
  void MoveRecTo(int32_t from, int32_t to);
  void XchgRec(TDataObj& other, int32_t index);
  void SetModify(int16_t state);
  std::string RecStatus();
  void SelChanges();
  bool CheckNextFlds(const std::string& list);

  // ------------------------------------------------ values
  // Hubs. value/dest by code: 1 and -2 a std::string; -1 a TDataObj* (PutData: the table,
  // whose ownership passes to the field; GetData: dest is a TDataObj**); others the
  // field's raw bytes (Size bytes). GetData: 0 done, -1 no current record, -3 no field.
  int PutData(const std::string& path, int16_t typeCode, const void* value);
  int GetData(const std::string& path, void* dest, int16_t typeCode);

  void PutInt16(const std::string& name, int16_t v);
  int16_t GetInt16(const std::string& name);
  void PutInt32(const std::string& name, int32_t v);
  int32_t GetInt32(const std::string& name);
  void PutInt64(const std::string& name, int64_t v);
  int64_t GetInt64(const std::string& name);
  void PutFloat(const std::string& name, double v);
  double GetFloat(const std::string& name);
  void PutDateTime(const std::string& name, double v);
  double GetDateTime(const std::string& name);
  // The field takes ownership of obj (a table owned by another field moves here).
  void PutObj(const std::string& name, TDataObj* obj);
  TDataObj* GetObj(const std::string& name);
  std::string GetVarStr(const std::string& path);
  void PutVarStr(const std::string& name, const std::string& text);
  void PutString(const std::string& path, const std::string& text);
  std::string GetString(const std::string& path);
  int32_t GetInteger(const std::string& name);
  void PutInteger(const std::string& name, int32_t v);
  std::string GetFixed(const std::string& name, int digits);
  void PutFixed(const std::string& name, int digits, const std::string& text);
  std::string GetStrByIdx(const std::string& name, int32_t index);
  std::string GetStrOffs(const std::string& name, int32_t offset);
  int GetDataOffs(const std::string& name, int32_t offset, void* dest, int16_t typeCode);
  std::string GetStrings(const std::string& list);
  double Sum(const std::string& name);
  int32_t maxNumber(const std::string& name);
  bool FieldEmpty(const std::string& name);
  bool hasRecs();
  int32_t RecCount();
  void SetFld(const std::string& name, const void* value, int32_t from = 0);
  void SetKeyExt(const std::string& name, const void* value);
  void PutStrByKey(const std::string& field, const std::string& value,
                   const std::string& keyField, const std::string& key);
  std::string GetStrByKey(const std::string& field, const std::string& keyField,
                          const std::string& key);

  // ------------------------------------------------ nested tables and extents
  void ClrRecNested();
  void RecFreeObj();
  // Empties the current record's OBJ fields without freeing: the tables become the
  // caller's (take them with GetObj first).
  void RecObjOff();
  std::string FreeEmptyObj(bool dropFields);
  void ClearRec();
  void MakeRegular(const std::string& name);
  void SetExtent(const std::string& name);
  TDataObj* GetExtent();
  TDataObj* MakeExtent(const std::string& name);
  bool LookUpByIdx(TDataObj& other);

  // ------------------------------------------------ copying
  void CopyFld(TDataObj& src, int srcIndex, int dstIndex, bool add);
  void CopyFld(TDataObj& src, const std::string& name, bool add);
  int CopyRec(TDataObj& src, const std::string& list, bool add = false);
  void CopyDefs(TDataObj& src, const std::string& list);
  void AddDefs(TDataObj& src, const std::string& list);
  void AddData(TDataObj& src, const std::string& list, bool onlyChanged);
  void CopyAll(TDataObj& src, const std::string& list);
  void CopyAllNested(TDataObj& src, const std::string& list, bool onlyChanged);
  void CopyRecNested(TDataObj& src, const std::string& list, bool mode);
  void CopyDefsNested(TDataObj& src, const std::string& list);
  void UpdateAll(TDataObj& src, const std::string& blobDir, TCopyPars pars);

  // ------------------------------------------------ find, filter, sort
  bool Filtered();
  bool First();
  bool Next();
  bool Prev();
  bool Last();
  int FindRec0(const std::string& name, const std::string& value, bool near, int from);
  // Typed searches; value given raw as the field's bytes (FindRec) or typed.
  int FindRec(const std::string& name, const void* value, int from = -1);
  int FindInt(const std::string& name, int32_t v, int from = -1);
  int FindInt64(const std::string& name, int64_t v, int from = -1);
  int FindFloat(const std::string& name, double v, int from = -1);
  int FindStr(const std::string& name, const std::string& v, int from = -1);
  int FindNearest(const std::string& name, const void* value, int from = -1);
  int FindNearStr(const std::string& name, const std::string& v, int from = -1);
  int FindNearInt(const std::string& name, int32_t v, int from = -1);
  int FindNearInt64(const std::string& name, int64_t v, int from = -1);
  int FindAbsRec(const std::string& name, const void* value, int from = -1);
  int FindAbsInt(const std::string& name, int32_t v, int from = -1);
  int FindAbsStr(const std::string& name, const std::string& v, int from = -1);
  int FindAbsNear(const std::string& name, const void* value, int from = -1);
  int FindAbsNearStr(const std::string& name, const std::string& v, int from = -1);
  int FindLikeStr(const std::string& name, const std::string& text);
  int FindLikeAnsi(const std::string& name, const std::string& pattern, int from = 0);
  int FindbyFlds(const std::string& names, const std::vector<std::string>& values,
                 int from = 0);
  // values[i] null = left zero; a char field takes a const char* text, others raw bytes.
  int FindbyKey(const std::vector<const void*>& values);
  bool LookUp(const std::string& field, TDataObj& other, const std::string& otherField);
  void OrderBy(const std::string& list, bool ascending = true);
  void Distinct(const std::string& list);
  void Distinct(const std::string& list, const std::string& sumFields, bool loseOrder);

  // ------------------------------------------------ block files
  void SaveData(TDataStream& s);
  void LoadData(TDataStream& s);
  void AllToStream(TDataStream& s, std::vector<std::string>* blobList = nullptr);
  void AllFromStream(TDataStream& s, std::vector<std::string>* blobList = nullptr);
  std::string FullPath(const std::string& name) const;
  void AllToSysDir(const std::string& name);
  bool AllFromSysDir(const std::string& name);
  bool AllFromFile(const std::string& name);
  void AllToNewFile(const std::string& path, std::vector<std::string>* blobList = nullptr);
  void CloseStream();
  void AllToUniqueFile(const std::string& dir, const std::string& name, std::string& newName);
  void AllToOldFile(const std::string& name, std::vector<std::string>* blobList = nullptr);
  bool AllFromNewFile(const std::string& path, std::vector<std::string>* blobList = nullptr,
                      int wait = -1);
  void BlockFromFile(const std::string& name);

  // ------------------------------------------------ BLOB files
  bool FirstBlob(TFindBlob& it);
  bool NextBlob(TFindBlob& it);
  void BlobsToList(std::vector<std::string>& list);
  void FilesToList(std::vector<std::string>& list);
  void DelAllBlobs();
  void DelBlobs();
  int64_t TotalRecSize(int32_t rec);
  void DupBlobs();
  void CopyMoveBlobs(const std::string& srcDir, const std::string& baseName, TCopyPars pars);
  void AttachBLOBs(const std::string& dir, const std::string& name, std::string& newName,
                   bool deleteAfter);
  void DetachBLOBs(const std::string& dir, const std::string& name, std::string& newName,
                   TCopyPars pars);
  void VarStrToFile(const std::string& field, const std::string& name, std::string& newName);
  void FileToVarStr(const std::string& field, const std::string& name);

  // ------------------------------------------------ text, XML, HTML
  std::string RecToText(char sep);
  std::string RecText() { return RecToText('#'); }
  void AllToText(const std::string& file, char sep, const std::string& header);
  void AddFromStr(const std::string& text, const std::string& sep);
  void AddFromText(const std::string& file, const std::string& sep);
  std::string AllToXML();
  std::string GetValue(const std::string& path);
  std::string MakeHTMLPage(const std::string& tmpl);

  // ------------------------------------------------ helpers shared by the units
  // Reads/stores a field of record rec through the definition (no path, no checks).
  std::string FieldText(int32_t rec, const TFldDef& d);
  void StoreField(int32_t rec, int fldIdx, const void* raw);
  // Frees the texts and nested tables of record rec (not for a borrower).
  void FreeRecSlots(int32_t rec);
  // Deep copy of the whole tree (definitions, flags, records, texts, nested tables).
  TDataObj* CloneTree() const;
  // Compares records a and b by the sort fields (indexes into FldDefs).
  int CompareRecs(const uint8_t* a, const uint8_t* b, const std::vector<int>& flds);

 public:
  // Where a field path leads: a table, a field of it, and for FIELD.KEY of a vStr the key.
  struct TTarget {
    TDataObj* t = nullptr;
    int fld = -1;
    bool keyed = false;
    std::string key;
  };
  bool Resolve(const std::string& path, TTarget& tg, int depth = 0);

 private:
  friend struct SlotAccess;
  void AfterNewRec();        // REC_ID rules and the insert trigger
  void GrowTo(int32_t n);    // buffer holds at least n records (geometric growth)
  void EnsureOwnBuffer();    // a borrower copies the buffer before changing it
  void CopySlotsDeep(int32_t rec);  // record rec's handles replaced by copies
  // Empties the current record's OBJ fields; their tables are freed, or only let go of
  // (left to the caller) when freeTables is false. A borrower's record is left as it is.
  void ClearRecObjFields(bool freeTables);
  void LoadBlock(TDataStream& s, std::vector<uint8_t>* objPresent);
  void SaveBlock(TDataStream& s);
  void TreeFromStream(TDataStream& s, std::vector<std::string>* blobList, int depth,
                      std::vector<std::string>& renamed);
  void TreeToStream(TDataStream& s, std::vector<std::string>* blobList, int depth);
  void WriteFileAtomic(const std::string& target, std::vector<std::string>* blobList);
  void RelayFields(int16_t oldRecSize, const std::vector<TFldDef>& oldDefs);
  bool EvalFilter();
  // FindRec and FindNearest: a text field's value is a text, any other the field's bytes.
  int FindRaw(const std::string& name, const void* value, bool near, int from);
  int FindHub(const std::string& name, const void* raw, const std::string* text, bool near,
              int from);

  std::shared_ptr<uint8_t[]> buf_;
  int64_t capRecs_ = 0;  // records the buffer holds
  int32_t nRecs_ = 0;
  int16_t recSize_ = 0;
  int32_t shareMode_ = 0;
  std::vector<TFldDef> defs_;
  std::unique_ptr<TDataObj> extentDefs_;
  uint32_t ownerHandle_ = 0;  // the registry handle of the slot that owns this table
};

}  // namespace dobj
