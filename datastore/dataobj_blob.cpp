// BLOB files of a table tree: iteration, lists, deletion, copies, packing behind a
// table file, and texts kept in files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "dataobj.h"
#include "dataobj_internal.h"
#include "inifile.h"
#include "kvutils.h"

namespace dobj {

using namespace detail;

namespace {

// A regular file opened for reading, or -1; a named pipe in its place never blocks.
int OpenToRead(const std::string& path) {
  // O_NONBLOCK lets the open of a pipe return at once, and O_CLOEXEC keeps the descriptor out of
  // programs started later.
  int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  // The type is read from the open descriptor, not from the path, so the answer concerns the very
  // file that will be read.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// Bytes moved per read when BLOB files are packed or unpacked; a file of 70000 bytes goes in two
// steps, 65500 and 4500.
constexpr int kBlobChunk = 65500;
// Nested tables are visited down to 64 levels below the starting table, both by ForEachBlob and by
// NextBlob; deeper ones are skipped without an error.
constexpr int kMaxDepth = 64;

// The result can be joined directly with a file name. An empty path stays empty, so the joined
// name is then relative to the current directory.
std::string Dir(const std::string& d) {
  std::string r = NativePath(d);
  if (!r.empty() && r.back() != '/') r += '/';
  return r;
}

// Every BLOB (and EXT) field of the tree: fn(table, record, field index).
void ForEachBlob(TDataObj& t, bool nested, const std::function<void(TDataObj&, int32_t, int)>& fn,
                 int depth = 0) {
  if (depth > kMaxDepth) return;
  for (int32_t r = 0; r < t.nRecs(); ++r)
    for (int i = 0; i < t.nFields(); ++i) {
      // fn gets the table itself and may shorten it, so the record number is tested again before
      // each field.
      if (r >= t.nRecs()) return;
      const TFldDef d = t.FldDefs()[size_t(i)];
      // A field that reaches past the record is skipped: offset 10 with size 13 needs a record of
      // at least 23 bytes.
      if (d.Offset + d.Size > t.RecSize()) continue;
      if (IsBlob(d.FldType)) {
        fn(t, r, i);
      } else if (nested && d.FldType == ftObj) {
        // The record holds only a 4-byte slot handle; a handle without a table is passed over.
        if (TDataObj* o = slots::GetObj(LoadU32(t.RecPtr(r) + d.Offset)))
          ForEachBlob(*o, true, fn, depth + 1);
      }
    }
}

std::string BlobAt(TDataObj& t, int32_t r, int i) {
  return BlobText(t.RecPtr(r) + t.FldDefs()[size_t(i)].Offset);
}

void SetBlobAt(TDataObj& t, int32_t r, int i, const std::string& name) {
  // The field image is a length byte followed by up to 12 name bytes, with zeros after a shorter
  // name. "A1.dat" gives 6 and then its six characters; a longer name is cut to 12.
  uint8_t b[13] = {};
  b[0] = uint8_t(std::min<size_t>(name.size(), 12));
  std::memcpy(b + 1, name.data(), b[0]);
  t.StoreField(r, i, b);
}
}  // namespace

// ------------------------------------------------------------------ iteration

bool TDataObj::FirstBlob(TFindBlob& it) {
  it = TFindBlob();
  it.Table = this;
  it.Rec = 0;
  // NextBlob steps to the next field before it looks at one, so -1 makes field 0 of record 0 the
  // first candidate.
  it.Fld = -1;
  return NextBlob(it);
}

// Walks the tree depth first without recursion, so that the caller can stop at each BLOB field and
// go on later. The way back out of a nested table is kept in the chain of Outer states inside the
// iterator.
bool TDataObj::NextBlob(TFindBlob& it) {
  for (int guard = 0; guard < (1 << 30); ++guard) {
    TDataObj* t = it.Table;
    if (!t) return false;
    ++it.Fld;
    // After the last field Fld becomes -1 and Rec moves on; the test for a negative Fld then
    // starts another round, which begins at field 0. Going through the loop again also checks the
    // new Rec against the record count.
    if (it.Fld >= t->nFields()) {
      it.Fld = -1;
      ++it.Rec;
    }
    if (it.Rec >= t->nRecs()) {
      if (!it.Outer) return false;
      // The outer state is copied to a local first, because assigning to the iterator can release
      // the object that Outer points to.
      TFindBlob outer = *it.Outer;
      it = outer;
      continue;
    }
    if (it.Fld < 0) continue;
    const TFldDef d = t->FldDefs()[size_t(it.Fld)];
    if (d.Offset + d.Size > t->RecSize()) continue;
    if (IsBlob(d.FldType)) {
      it.FldName = d.GetName();
      // The table that holds the field is moved to the record found, so the caller can read it by
      // FldName. The walk therefore changes CurRec of the tables it passes through.
      t->CurRec = it.Rec;
      return true;
    }
    if (d.FldType == ftObj) {
      TDataObj* o = slots::GetObj(LoadU32(t->RecPtr(it.Rec) + d.Offset));
      if (o && o->nRecs() > 0) {
        int depth = 0;
        for (auto p = it.Outer; p; p = p->Outer) ++depth;
        if (depth >= kMaxDepth) continue;
        // The saved state still points at the nested table's field, so after the return the walk
        // continues with the field behind it.
        auto outer = std::make_shared<TFindBlob>(it);
        it = TFindBlob();
        it.Table = o;
        it.Rec = 0;
        it.Fld = -1;
        it.Outer = outer;
      }
    }
  }
  return false;
}

// ------------------------------------------------------------------ lists and deletion

void TDataObj::BlobsToList(std::vector<std::string>& list) {
  // Covers nested tables too. A name used by several fields is listed once for each of them.
  ForEachBlob(*this, true, [&](TDataObj& t, int32_t r, int i) {
    std::string b = BlobAt(t, r, i);
    if (!b.empty()) list.push_back(b);
  });
}

void TDataObj::FilesToList(std::vector<std::string>& list) {
  // Looks only at this table's own records; BLOBs of nested tables are left out.
  ForEachBlob(*this, false, [&](TDataObj& t, int32_t r, int i) {
    std::string b = BlobAt(t, r, i);
    if (!b.empty()) list.push_back(b);
  });
}

// Every name is checked before the first file goes, so a bad name refuses the whole
// deletion rather than stopping it half way.
void TDataObj::DelAllBlobs() {
  std::vector<std::string> l;
  BlobsToList(l);
  for (const auto& b : l) SafeBlobName(b);
  for (const auto& b : l) FileDelete(b);
}

// Like DelAllBlobs, but files of nested tables stay. The records are not changed, so their fields
// still carry the names.
void TDataObj::DelBlobs() {
  std::vector<std::string> l;
  FilesToList(l);
  for (const auto& b : l) SafeBlobName(b);
  for (const auto& b : l) FileDelete(b);
}

// Makes the name check a separate step, so that DelRecBlobs and UpdateAll can run it before they
// delete or change anything. A record number out of range is ignored.
void TDataObj::CheckRecBlobNames(int32_t r) const {
  if (r < 0 || r >= nRecs_) return;
  for (const TFldDef& d : defs_) {
    if (!IsBlob(d.FldType) || d.Offset + d.Size > recSize_) continue;
    std::string b = BlobText(RecPtr(r) + d.Offset);
    if (!b.empty()) SafeBlobName(b);
  }
}

void TDataObj::DelRecBlobs() {
  int32_t c = Cur();
  if (c < 0) return;
  CheckRecBlobNames(c);
  for (const TFldDef& d : defs_) {
    if (!IsBlob(d.FldType) || d.Offset + d.Size > recSize_) continue;
    std::string b = BlobText(RecPtr(c) + d.Offset);
    if (!b.empty()) FileDelete(b);
  }
  // The record goes last, since its bytes hold the names of the files to delete.
  DelCurRec();
}

int64_t TDataObj::TotalRecSize(int32_t rec) {
  auto size = [&](const std::string& b) -> int64_t {
    // A name with a path separator or ".." counts as 0 bytes, so the sum takes in only files
    // directly in WorkDir.
    if (b.empty() || b.find_first_of("/\\") != std::string::npos || b.find("..") != std::string::npos)
      return 0;
    return kv::FileSize(Dir(WorkDir) + b);
  };
  int64_t total = 0;
  // A number at or past the record count asks for the whole tree; with 5 records, 5 does so and 4
  // means the last record.
  if (rec >= nRecs_) {
    ForEachBlob(*this, true, [&](TDataObj& t, int32_t r, int i) { total += size(BlobAt(t, r, i)); });
    return total;
  }
  // Zero and negative numbers mean the current record, so 0 is not a way to ask for the first one.
  int32_t r = rec <= 0 ? Cur() : rec;
  if (r < 0) return 0;
  for (int i = 0; i < nFields(); ++i) {
    const TFldDef d = defs_[size_t(i)];
    if (d.Offset + d.Size > recSize_) continue;
    if (IsBlob(d.FldType)) {
      total += size(BlobAt(*this, r, i));
    } else if (d.FldType == ftObj) {
      if (TDataObj* o = slots::GetObj(LoadU32(RecPtr(r) + d.Offset)))
        ForEachBlob(*o, true, [&](TDataObj& t, int32_t rr, int ii) { total += size(BlobAt(t, rr, ii)); });
    }
  }
  return total;
}

void TDataObj::DupBlobs() {
  ForEachBlob(*this, true, [&](TDataObj& t, int32_t r, int i) {
    std::string b = BlobAt(t, r, i);
    if (b.empty() || !SafeBlobName(b)) return;
    // The field gets its new name only after the file is copied. Files of nested tables are also
    // looked up in the WorkDir of the table the call was made on.
    std::string nn = newBlobFile(b);
    FileCopy(Dir(WorkDir) + b, Dir(WorkDir) + nn);
    SetBlobAt(t, r, i, nn);
  });
}

void TDataObj::CopyMoveBlobs(const std::string& srcDir, const std::string& baseName,
                             TCopyPars pars) {
  ForEachBlob(*this, true, [&](TDataObj& t, int32_t r, int i) {
    std::string b = BlobAt(t, r, i);
    if (b.empty() || !SafeBlobName(b)) return;
    std::string nn = newBlobFile(baseName);
    std::string from = Dir(srcDir) + b, to = Dir(WorkDir) + nn;
    // A rename cannot cross file systems; when it fails, the file is copied and the source is
    // removed afterwards.
    if (HasPar(pars, cpMove) && std::rename(from.c_str(), to.c_str()) == 0) {
    } else {
      FileCopy(from, to);
      if (HasPar(pars, cpMove)) ::unlink(from.c_str());
    }
    SetBlobAt(t, r, i, nn);
  });
}

// ------------------------------------------------------------------ packing

void TDataObj::AttachBLOBs(const std::string& dir, const std::string& name, std::string& newName,
                           bool deleteAfter) {
  std::vector<std::string> blobs;
  uint16_t keepFlags = Flags;
  newName = WriteUniqueFile(Dir(dir), name, true, [&](int fd) {
    int in = -1;  // the BLOB file being copied
    try {
      // The flag tells a reader that BLOB contents follow the table. It is set only while the
      // table is written, and the table in memory gets its old flags back on success and on error.
      Flags = uint16_t(Flags | flBlobsAppended);
      TDataStream s(fd);
      AllToStream(s, &blobs);
      Flags = keepFlags;
      std::vector<char> buf(kBlobChunk);
      for (const auto& b : blobs) {
        in = -1;
        if (b.find_first_of("/\\") == std::string::npos && b.find("..") == std::string::npos)
          in = OpenToRead(Dir(WorkDir) + b);
        struct stat st;
        // A BLOB that cannot be opened is written with length 0, so the number of entries still
        // matches the list of names that DetachBLOBs walks.
        uint32_t size = (in >= 0 && fstat(in, &st) == 0) ? uint32_t(st.st_size) : 0;
        // The length goes low byte first: 70000 is written as 112, 17, 1, 0.
        uint8_t sb[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                         uint8_t(size >> 24)};
        FileWr(fd, sb, 4);
        uint32_t left = size;
        while (left > 0) {
          ssize_t r = ::read(in, buf.data(), std::min<uint32_t>(left, kBlobChunk));
          // The length is already in the packed file, so a source that ends early cannot be
          // completed.
          if (r <= 0) WrErrLog("Файл  поврежден.");
          FileWr(fd, buf.data(), r);
          left -= uint32_t(r);
        }
        if (in >= 0) ::close(in);
        in = -1;
      }
    } catch (...) {
      if (in >= 0) ::close(in);
      Flags = keepFlags;
      throw;
    }
  });
  // The sources are deleted only after the packed file has been written.
  if (deleteAfter) {
    for (const auto& b : blobs)
      if (SafeBlobName(b)) FileDelete(b);
    FileDelete(name);
  }
}

void TDataObj::DetachBLOBs(const std::string& dir, const std::string& name, std::string& newName,
                           TCopyPars pars) {
  ClearAll();
  std::string d = Dir(dir);
  std::string packed = IsAbsolutePath(name) ? NativePath(name) : Dir(WorkDir) + name;
  std::string target;
  if (HasPar(pars, cpOverWrite)) {
    size_t slash = packed.rfind('/');
    target = slash == std::string::npos ? packed : packed.substr(slash + 1);
  } else {
    target = name;
    int fd = kv::newFlCreate(d, target);  // the name the unpacked table will carry
    if (fd < 0) WrErrLog("TDataObj.Нельзя создать файл " + d + name);
    ::close(fd);
    ::unlink((d + target).c_str());
  }
  // The base is the name up to its first dot, at most 15 characters: "orders.tab" gives "orders".
  // It stays in RenBLOB only while the table is loaded.
  std::string base = target.substr(0, target.find('.'));
  if (base.size() > 15) base.resize(15);
  int fd = FlOpen(packed, fmOpenRead);
  std::vector<std::string> blobs;
  std::string keepRen = RenBLOB;
  try {
    RenBLOB = base;
    TDataStream s(fd);
    AllFromStream(s, &blobs);
    RenBLOB = keepRen;
    // Contents follow the table only if this flag was stored. It is cleared because the BLOBs
    // become separate files again, and the table saved below must not announce contents that are
    // not there.
    if (Flags & flBlobsAppended) {
      Flags = uint16_t(Flags & ~flBlobsAppended);
      for (const auto& b : blobs) {
        SafeBlobName(b);
        uint8_t sb[4];
        s.Read(sb, 4);
        uint32_t size = uint32_t(sb[0]) | (uint32_t(sb[1]) << 8) | (uint32_t(sb[2]) << 16) |
                        (uint32_t(sb[3]) << 24);
        // The length is compared with what is left in the file before memory is reserved, so a
        // damaged length cannot ask for up to 4 GB.
        if (int64_t(size) > s.Remaining()) FileDamaged(fd);
        std::string bytes;
        bytes.reserve(size);
        std::vector<char> buf(kBlobChunk);
        uint32_t left = size;
        while (left > 0) {
          uint32_t n = std::min<uint32_t>(left, kBlobChunk);
          s.Read(buf.data(), n);
          bytes.append(buf.data(), n);
          left -= n;
        }
        if (!orv::AtomicWriteFile(d + b, bytes))
          WrErrLog("Ошибка при записи файла " + d + b);
      }
    }
  } catch (...) {
    RenBLOB = keepRen;
    FlCloseIfOpen(fd);
    // A failed load leaves an empty table, not a partly filled one.
    ClearAll();
    throw;
  }
  FlClose(fd);
  if (HasPar(pars, cpMove)) ::unlink(packed.c_str());
  newName = target;
  if (!HasPar(pars, cpNotSave)) {
    // WorkDir points to the target directory only during the save and is put back on both paths.
    std::string keepWork = WorkDir;
    WorkDir = dir;
    try {
      AllToNewFile(d + target);
    } catch (...) {
      WorkDir = keepWork;
      throw;
    }
    WorkDir = keepWork;
  }
}

// ------------------------------------------------------------------ texts in files

void TDataObj::VarStrToFile(const std::string& field, const std::string& name,
                            std::string& newName) {
  std::string v = GetVarStr(field);
  // An empty text creates no file, and the empty newName tells the caller so.
  if (v.empty()) {
    newName.clear();
    return;
  }
  // A name with something before its first dot, such as "note.txt", is written as given. An empty
  // name or one like ".txt" has no base, so WriteUniqueFile picks the name.
  std::string base = name.substr(0, name.find('.'));
  if (!base.empty()) {
    std::string p = FullPath(name);
    if (!orv::AtomicWriteFile(NativePath(p), v)) WrErrLog("Ошибка при записи файла " + p);
    newName = name;
    return;
  }
  newName = WriteUniqueFile(Dir(WorkDir), name, false,
                            [&](int fd) { FileWr(fd, v.data(), int64_t(v.size())); });
}

void TDataObj::FileToVarStr(const std::string& field, const std::string& name) {
  std::string p = FullPath(name);
  std::string bytes;
  if (!orv::ReadWholeFile(NativePath(p), bytes)) WrErrLog("TDataObj.Нельзя открыть файл " + p);
  // The field is changed only after the whole file has been read.
  PutVarStr(field, bytes);
}

}  // namespace dobj
