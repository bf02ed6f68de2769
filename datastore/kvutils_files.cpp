// Paths, moving and deleting files, file lists from masks, file times, ini files,
// the error box and the request-and-answer exchange with a web server.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "clock.h"
#include "dialogs.h"
#include "inifile.h"
#include "kvutils.h"
#include "kvutils_internal.h"
#include "random.h"
#include "text.h"

namespace kv {

using detail::NativePath;

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

size_t LastSep(const std::string& s) { return s.find_last_of("\\/"); }

// ---------------------------------------------------------------- local time

// Local time of a file time, through the DOS form (2-second steps, 1980..2107).
TDateTime FromUnix(time_t t) {
  // A result of 0 stands for "no usable time" in this file, whether the conversion fails or the
  // year is out of range.
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return 0;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  TDateTime d = 0, tt = 0;
  if (!TryEncodeDate(year, tm.tm_mon + 1, tm.tm_mday, d)) return 0;
  // Clearing the lowest bit rounds down to an even second, so 37 becomes 36. ToUnix does the same,
  // which keeps times comparable both ways.
  if (!TryEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec & ~1, 0, tt)) return 0;
  return d + tt;
}

// A local date-time back to a file time, through the DOS form; false when the DOS
// form can't hold it.
bool ToUnix(TDateTime dt, time_t& out) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  if (y < 1980 || y > 2107) return false;
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s & ~1;
  // Lets mktime work out whether summer time applies on that date; a fixed 0 would shift summer
  // times by an hour.
  tm.tm_isdst = -1;
  out = mktime(&tm);
  // Here -1 can only be a failure, since the second before 1970 lies outside the years let through
  // above.
  return out != static_cast<time_t>(-1);
}

// ---------------------------------------------------------------- searching

struct Entry {
  std::string name;
  // Stays 0 for folders, so sums over a list count file contents alone.
  int64_t size = 0;
  bool dir = false;
  // Local time from FromUnix, 0 when the file's time doesn't fit that form.
  TDateTime written = 0;
};

std::string Upper(const std::string& s) { return orv::UpperCase1251(s); }

// The folder as it is on disk: every component that does not exist as written is
// looked up case-insensitively, as names are on the system these lists come from.
std::string ResolveFolder(const std::string& folder) {
  std::string p = NativePath(folder);
  if (p.empty()) return p;
  struct stat st;
  // A path that exists as written is returned unchanged, so the directory scans below cost nothing
  // in the usual case.
  if (::stat(p.c_str(), &st) == 0) return p;
  std::string out = p[0] == '/' ? "/" : "";
  size_t i = p[0] == '/' ? 1 : 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    const std::string comp = p.substr(i, j - i);
    if (!comp.empty()) {
      std::string cand = out + comp;
      // lstat also accepts a link whose target is gone, so such a component is kept as written.
      if (::lstat(cand.c_str(), &st) != 0) {
        const std::string dirPath = out.empty() ? "." : out;
        if (DIR* d = ::opendir(dirPath.c_str())) {
          const std::string want = Upper(comp);
          while (dirent* e = ::readdir(d)) {
            // The first entry that fits wins, in the order the directory gives them, when names
            // differ only in case.
            if (Upper(e->d_name) == want) {
              cand = out + e->d_name;
              break;
            }
          }
          ::closedir(d);
        }
      }
      // A component that wasn't found is kept as written, and the caller's own open then fails.
      // With "data" and "IN" on disk, "Data/in" becomes "data/" and then "data/IN".
      out = cand;
      if (j < p.size()) out += "/";
    } else if (j < p.size() && !out.empty() && out.back() != '/') {
      out += "/";
    }
    i = j + 1;
  }
  return out;
}

// The entries of pattern (a folder part and a name mask) that the attribute set finds.
std::vector<Entry> FindEntries(const std::string& pattern, int attributes) {
  std::vector<Entry> out;
  // Only the last part is a mask; wildcards in the folder part are taken as plain characters.
  const size_t sep = LastSep(pattern);
  const std::string folder = sep == std::string::npos ? std::string() : pattern.substr(0, sep + 1);
  const std::string mask = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  // A pattern that ends in a separator has no mask and finds nothing.
  if (mask.empty()) return out;
  std::string dirPath = folder.empty() ? std::string(".") : ResolveFolder(folder);
  if (dirPath.empty()) dirPath = "/";
  DIR* d = ::opendir(dirPath.c_str());
  if (!d) return out;
  // Names with a leading dot are left out for faPlainFiles alone; any other attribute set lets
  // them in.
  const bool withHidden = attributes != faPlainFiles;
  const bool withDirs = (attributes & 16) != 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!withHidden && name[0] == '.') continue;  // hidden here: a leading dot
    if (!MatchesMask(name, mask)) continue;
    std::string full = dirPath;
    if (full.back() != '/') full += '/';
    full += name;
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder and a link to a file as that
    // file.
    if (::stat(full.c_str(), &st) != 0) continue;  // a dangling link
    Entry en;
    en.name = name;
    en.dir = S_ISDIR(st.st_mode);
    // Folders need their attribute bit, but regular files come through whatever the attributes
    // are; AddSubfolders relies on sorting them out afterwards. Pipes, sockets and devices are
    // dropped.
    if (en.dir ? !withDirs : !S_ISREG(st.st_mode)) continue;
    en.size = en.dir ? 0 : st.st_size;
    en.written = FromUnix(st.st_mtime);
    out.push_back(std::move(en));
  }
  ::closedir(d);
  return out;
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  for (const auto& x : list)
    if (x == s) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- masks

bool MatchesMask(const std::string& name, const std::string& mask) {
  // "*.*" means every name, with or without a dot.
  if (mask == "*.*" || mask == "*") return true;
  if (detail::WildMatch(name, mask, '*', '?', true)) return true;
  // "name.*" also matches the name without any extension.
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return detail::WildMatch(name + ".", mask, '*', '?', true);
  return false;
}

// ---------------------------------------------------------------- paths and single files

std::string TrimPath(const std::string& base, const std::string& path) {
  std::string r;
  // A path with a colon already names its drive, so the base is ignored.
  if (path.find(':') != std::string::npos) {
    r = path;
  } else {
    // Slashes are used only if the base has them and no backslash: "/srv" and "x" give "/srv/x/",
    // while "C:\a" and "\b" give "C:\a\b\".
    const bool slash = base.find('/') != std::string::npos && base.find('\\') == std::string::npos;
    const char sep = slash ? '/' : '\\';
    std::string b = base;
    if (b.empty() || !IsSep(b.back())) b += sep;
    std::string p = path;
    if (!p.empty() && IsSep(p[0])) p.erase(0, 1);
    r = b + p;
  }
  // The result ends in a separator in every case, so a file name or mask can be appended directly,
  // as MoveFiles and DelFiles expect of their folders.
  if (r.empty() || !IsSep(r.back())) {
    const bool slash = r.find('/') != std::string::npos && r.find('\\') == std::string::npos;
    r += slash ? '/' : '\\';
  }
  return r;
}

// The extension comes without its dot, in upper case and cut to 200 bytes; a name without a dot
// gives an empty text.
std::string GetFileExt(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  return RusUpperCase(name.substr(dot + 1, 200));
}

// True only says that no one held a lock at this moment, since the lock is gone on return. A file
// still open from newFileCreate gives false where that lock was obtained, and so does a name that
// can't be opened.
bool FileExclusive(const std::string& name) {
  // O_NONBLOCK: a pipe behind the name must not hold the caller.
  int fd = ::open(NativePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // releases the lock
  return ok;
}

// The handle stays open and belongs to the caller. After a false result part of the line may be in
// the file.
bool StrToFile(int handle, const std::string& s) {
  const std::string line = s + "\r\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t w = ::write(handle, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool FileFromStr(const std::string& name, const std::string& s, TDateTime date) {
  // Empty text is refused before anything is touched, so an existing file keeps its content.
  if (s.empty()) return false;
  const std::string path = NativePath(name);
  if (!orv::AtomicWriteFile(path, s)) return false;
  // The date is set after the write, which would otherwise replace it with the current time. It is
  // an extra: a date that can't be converted or set doesn't change the result.
  if (date != 0) {
    time_t t;
    if (ToUnix(date, t)) {
      struct timespec ts[2];
      ts[0].tv_sec = 0;
      // Leaves the access time as it is; only the time of writing is set.
      ts[0].tv_nsec = UTIME_OMIT;
      ts[1].tv_sec = t;
      ts[1].tv_nsec = 0;
      ::utimensat(AT_FDCWD, path.c_str(), ts, 0);
    }
  }
  return true;
}

// ---------------------------------------------------------------- moving and deleting

void MoveFiles(const std::string& fromFolder, const std::string& toFolder,
               const std::string& mask) {
  // The list is complete before the first rename, so moving files can't disturb the directory
  // scan. Both folders must end in a separator, as names are simply appended. A file that can't be
  // moved, for instance to another file system, stays where it is and the loop goes on.
  for (const Entry& e : FindEntries(fromFolder + mask, faPlainFiles)) {
    const std::string to = NativePath(toFolder + e.name);
    std::string src = ResolveFolder(fromFolder);
    if (!src.empty() && src.back() != '/') src += '/';
    src += e.name;
    // rename() replaces an existing target in one step. Deleting the target first
    // would lose it when the move then fails, and would delete the file itself when
    // both names lead to it (one folder given twice).
    ::rename(src.c_str(), to.c_str());
  }
}

void DelFiles(const std::string& folder, const std::string& mask, TDateTime date) {
  TDateTime limit = date;
  // Small values are an age: 7 turns into the moment seven days ago, and files written up to then
  // are deleted. From 30000 on the value is taken as a date itself, and 0 deletes whatever the
  // mask finds.
  if (date > 0 && date < 30000) limit = orv::Now() - date;  // an age in days
  std::string dir = ResolveFolder(folder);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  for (const Entry& e : FindEntries(folder + mask, faPlainFiles)) {
    // A file whose time could not be converted has written 0, counts as older than any positive
    // limit and is deleted.
    if (date != 0 && e.written > limit) continue;
    ::unlink((dir + e.name).c_str());
  }
}

// Not recursive: only plain files are removed, so a subfolder or a name with a leading dot that is
// left makes rmdir fail and the result false. The other files are gone by then. An empty folder
// text counts as done, with nothing touched.
bool DirDelete(const std::string& folder) {
  if (folder.empty()) return true;
  std::string f = folder;
  if (!IsSep(f.back())) f += '\\';
  DelFiles(f, "*.*");
  std::string p = ResolveFolder(f);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ::rmdir(p.c_str()) == 0;
}

// ---------------------------------------------------------------- file lists

std::string FileListToString(const std::string& mask, int& count, int64_t& size) {
  std::string out;
  for (const Entry& e : FindEntries(mask, faAllFiles)) {
    out += e.name + "\r";
    // Count and size are added to and not reset, so a caller can total several masks; set them to
    // 0 before the first call.
    ++count;
    size += e.size;
  }
  return out;
}

std::string FileListToString(const std::string& mask) {
  int count = 0;
  int64_t size = 0;
  return FileListToString(mask, count, size);
}

void FilesToList(const std::string& folder, const std::string& mask, int attributes,
                 std::vector<std::string>& list, TDateTime date) {
  std::string m = mask;
  // "A*|B*" is taken apart here: each mask before a bar gets its own call, and the last one is
  // handled below.
  while (m.find('|') != std::string::npos) {
    const std::string part = GetPartH(m, '|');
    FilesToList(folder, part, attributes, list, date);
  }
  const std::vector<Entry> found = FindEntries(folder + m, attributes);
  if (found.empty()) return;
  const size_t sep = LastSep(m);
  const std::string prefix = sep == std::string::npos ? std::string() : m.substr(0, sep + 1);
  for (const Entry& e : found) {
    // The text keeps the folder part of the mask but not the folder argument: folder "C:\d\" and
    // mask "sub\*.txt" give "SUB\A.TXT".
    std::string text = RusUpperCase(prefix + e.name);
    // The closing backslash marks a folder; AddSubfolders and Walk tell folders from files by it.
    if (e.dir) text += '\\';
    // A file that several masks find is listed once. The comparison works because both texts are
    // in upper case, and it scans the whole list for each entry.
    if (Contains(list, text)) continue;
    if (date == 0 || e.written > date) list.push_back(text);
  }
}

namespace {

struct WalkContext {
  // Folders already listed for the same names: a link that leads back is walked once.
  std::set<std::tuple<dev_t, ino_t, std::string>> seen;
  // The current nesting, raised on entry to Walk and lowered on its way out; it is not a total of
  // folders.
  int depth = 0;
};

// A second bound beside seen, which can't record a folder that stat fails on.
constexpr int kMaxWalkDepth = 256;

void AddSubfolders(const std::string& folder, const std::string& path,
                   std::vector<std::string>& work, TDateTime date) {
  // Entries before this mark are the caller's and are kept untouched; only those added by
  // FilesToList are filtered. As it gets the whole list, folders already in it are not added
  // twice.
  const size_t before = work.size();
  FilesToList(folder + path, "*.*", faFolders, work, date);
  std::vector<std::string> kept(work.begin(), work.begin() + static_cast<long>(before));
  for (size_t i = before; i < work.size(); ++i) {
    const std::string& e = work[i];
    // Drops files, which FindEntries returns along with folders, and folders with a leading dot.
    if (e.empty() || e[0] == '.' || e.back() != '\\') continue;
    kept.push_back(e);
  }
  work.swap(kept);
}

void Walk(const std::string& folder, const std::string& path, const std::string& names,
          std::vector<std::string>& list, TDateTime date, WalkContext& ctx) {
  if (ctx.depth >= kMaxWalkDepth) return;
  struct stat st;
  const std::string here = ResolveFolder(folder + path);
  // Device and inode identify the folder whatever path led here, and the names are part of the
  // key, so the same folder can still be walked for another mask. If stat fails, the walk goes on
  // unrecorded.
  if (::stat(here.empty() ? "." : here.c_str(), &st) == 0 &&
      !ctx.seen.insert({st.st_dev, st.st_ino, names}).second)
    return;
  ++ctx.depth;
  std::vector<std::string> work;
  bool fromFile = false;
  // Without names, the folder's own filelist.txt says what belongs to it. If that can't be read,
  // "*.*" is used for this folder.
  if (names.empty()) {
    bool ok = false;
    // JoinPath: an empty folder text is the current folder, not the root.
    const std::string text =
        FileToStr(detail::JoinPath(ResolveFolder(folder + path), "filelist.txt"), &ok);
    // An empty filelist.txt also counts as read, so nothing is listed for the folder.
    if (ok) {
      fromFile = true;
      size_t i = 0;
      while (i < text.size()) {
        size_t e = text.find('\n', i);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(i, e - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        work.push_back(line);
        i = e + 1;
      }
    }
  }
  if (!fromFile) {
    work.push_back(names.empty() ? std::string("*.*") : names);
    // Names with a wildcard go down the tree: for "*.txt" and a subfolder SUB, work holds "*.txt"
    // and "SUB\". The first lists files here, the second leads to a walk of SUB with "*.txt".
    if (names.find_first_of("*?") != std::string::npos) AddSubfolders(folder, path, work, date);
  }
  std::string cur = names;
  // AddSubfolders may add to work and swap its storage during this loop. That is why it counts by
  // index, tests the size each time and copies the entry; an iterator or a reference would be left
  // dangling.
  for (size_t i = 0; i < work.size(); ++i) {
    const std::string entry = work[i];
    const size_t sep = LastSep(entry);
    if (sep != std::string::npos) {
      std::string rest = entry.substr(sep + 1);
      // A bare folder such as "SUB\" inherits the names in force, while "SUB\*.doc" brings its
      // own.
      if (rest.empty()) rest = cur;
      Walk(folder, path + entry.substr(0, sep + 1), rest, list, date, ctx);
      continue;
    }
    std::string alts = entry;
    // The test comes last, so that an empty entry, such as a blank line of filelist.txt, still
    // reaches the first branch.
    do {
      const std::string alt = GetPartH(alts, '|');
      if (alt.empty()) {
        // An empty alternative asks for the subfolders too. The bar is put back in front, so
        // "|*.txt" reaches them in the same form and goes on down from there.
        cur = "|" + alts;
        AddSubfolders(folder, path, work, date);
      } else if (alt.find_first_of("*?") != std::string::npos) {
        FilesToList(folder, path + alt, faAllFiles, list, date);
      } else {
        // A plain name is taken as written: no test that it exists, no upper case, no date limit
        // and no search for duplicates.
        list.push_back(path + alt);
      }
    } while (!alts.empty());
  }
  --ctx.depth;
}

}  // namespace

void MakeFileList(const std::string& folder, const std::string& path, const std::string& names,
                  std::vector<std::string>& list, TDateTime date) {
  // Each call starts with a fresh context, so a folder is skipped only if this same call has
  // listed it. Results are added to whatever list already holds.
  WalkContext ctx;
  Walk(folder, path, names, list, date, ctx);
}

// ---------------------------------------------------------------- file times

bool GetFileTimes(int handle, TFileTimes& times) {
  times = TFileTimes{};
  struct stat st;
  if (::fstat(handle, &st) != 0) return false;
  time_t created = st.st_ctime;
  struct statx sx;
  // The empty path with AT_EMPTY_PATH asks about the open handle itself. The mask must be tested,
  // since statx can succeed on a file system that keeps no creation time.
  if (::statx(handle, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    created = static_cast<time_t>(sx.stx_btime.tv_sec);
  times.Created = FromUnix(created);
  times.Written = FromUnix(st.st_mtime);
  times.Accessed = FromUnix(st.st_atime);
  return true;
}

// False doesn't mean that nothing changed: a time that can't be converted is skipped, and the
// others are still set.
bool SetFileTimes(const std::string& name, TDateTime created, TDateTime written,
                  TDateTime accessed) {
  int fd = ::open(NativePath(name).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  struct timespec ts[2];
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_nsec = UTIME_OMIT;
  ts[0].tv_sec = ts[1].tv_sec = 0;
  // A time of 0 or less leaves that time as it is.
  auto take = [&ok](TDateTime when, struct timespec& to) {
    if (when <= 0) return;
    time_t t;
    if (ToUnix(when, t)) {
      to.tv_sec = t;
      to.tv_nsec = 0;
    } else {
      ok = false;
    }
  };
  // futimens expects the access time first and the time of writing second.
  take(accessed, ts[0]);
  take(written, ts[1]);
  if (::futimens(fd, ts) != 0) ok = false;
  // The file system keeps the creation time itself: it can't be set here.
  if (created > 0) ok = false;
  ::close(fd);
  return ok;
}

// ---------------------------------------------------------------- ini files, messages

std::string ReadIniFile(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& def) {
  orv::TIniFile ini(NativePath(file));
  std::string v = ini.ReadString(section, key, def);
  // Cuts long values to 2047 bytes, the default included.
  if (v.size() > 2047) v.resize(2047);
  return v;
}

bool WriteIniFile(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value) {
  orv::TIniFile ini(NativePath(file));
  return ini.WriteString(section, key, value);
}

void SysMsgBox(const std::string& s) { orv::dlg::MessageBox(s, "Ошибка", orv::dlg::MB_OK); }

// Hands the flag back unchanged, so that a caller can report and branch in one condition.
bool CheckErr(bool failed, const std::string& s) {
  if (failed) SysMsgBox(s);
  return failed;
}

// ---------------------------------------------------------------- web-server exchange

std::string CmdToWWWserv(const std::string& command, const std::string& folder) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string content = folder + "\r\n" + command;
  // Bounded: a folder full of requests must not hang the caller.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint32_t r = orv::Random(0x0FFFFFFFu);
    std::string digits(7, '0');
    // Seven digits of four bits each, highest first: 0x0ABCDEF gives the request Q0ABCDEF.txt and
    // the answer A0ABCDEF.txt. The shared digits tie the two together.
    for (int i = 0; i < 7; ++i) digits[static_cast<size_t>(i)] = kHex[(r >> (24 - 4 * i)) & 15];
    const std::string visible = NativePath(detail::JoinPath(folder, "Q" + digits + ".txt"));
    // The request is written under a hidden name and shows up whole, by a rename.
    const std::string hidden = NativePath(detail::JoinPath(folder, ".Q" + digits + ".txt"));
    int fd = ::open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
      ssize_t w = ::write(fd, content.data() + done, content.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(w);
    }
    // A write error may surface only here, so a failed close also discards the request.
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      ::unlink(hidden.c_str());
      return std::string();
    }
    // A plain rename would replace a request that already has this number. With RENAME_NOREPLACE
    // the clash is reported instead, and the loop draws a new number.
    if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, visible.c_str(), RENAME_NOREPLACE) != 0) {
      // Saved first, because unlink may change errno.
      const int err = errno;
      ::unlink(hidden.c_str());
      if (err == EEXIST) continue;
      return std::string();
    }
    return "A" + digits + ".txt";
  }
  return std::string();
}

// Three results are possible: empty when no request could be placed, "TimeOut.txt" when no answer
// came, and otherwise the answer's file name without the folder. Its content is left for the
// caller to read.
std::string DoWWWCommand(const std::string& command, const std::string& folder, int tries) {
  const std::string answer = CmdToWWWserv(command, folder);
  if (answer.empty()) return std::string();  // no request, so no answer to wait for
  if (tries < 1) tries = 1;
  const std::string path = NativePath(detail::JoinPath(folder, answer));
  for (;;) {
    orv::Sleep(100);
    // The last wait is not followed by a look: tries 3 means three waits of 100 with two looks
    // between them, and tries 1 waits once and gives up.
    if (tries <= 1) return "TimeOut.txt";
    // Opening serves only as a test that the answer is there and readable.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    --tries;
    if (fd >= 0) {
      ::close(fd);
      return answer;
    }
  }
}

}  // namespace kv
