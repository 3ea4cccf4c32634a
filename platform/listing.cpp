#include "platform/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform {

namespace {

// An entry's name, and where its bytes (and for a name of ASCII only, the
// same in lower case) lie in the listing's one buffer of names.
struct Named {
  QString name;
  size_t bytes = 0;
  size_t folded = 0;
  size_t length = 0;
  bool ascii = false;
};

// For names of ASCII only, their letters in lower case order them exactly as
// NameLess does, with one byte compare a pair; ASCII encodes to itself, so
// the bytes break ties as the UTF-8 does.
class NameOrder {
 public:
  explicit NameOrder(const std::string& pool) : pool_(pool) {}
  bool operator()(const Named& a, const Named& b) const {
    if (!a.ascii || !b.ascii) return NameLess(a.name, b.name);
    const int c = View(a.folded, a.length).compare(View(b.folded, b.length));
    if (c != 0) return c < 0;
    return View(a.bytes, a.length) < View(b.bytes, b.length);
  }

 private:
  std::string_view View(size_t at, size_t length) const { return std::string_view(pool_).substr(at, length); }
  const std::string& pool_;
};

// Adds the name's bytes to pool, NUL-ended for the stat, and its sort key.
Named NameOf(const char* bytes, std::string& pool) {
  Named out;
  out.length = std::strlen(bytes);
  out.bytes = pool.size();
  pool.append(bytes, out.length + 1);
  out.ascii = std::all_of(bytes, bytes + out.length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (out.ascii) {
    out.name = QString::fromLatin1(bytes, qsizetype(out.length));
    out.folded = pool.size();
    for (size_t i = 0; i < out.length; ++i) {
      const char c = bytes[i];
      pool.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
    }
  } else {
    out.name = DecodePath(QByteArray(bytes, qsizetype(out.length)));
  }
  return out;
}

// "YYYY-MM-DD HH:MM:SS"; digits put in place, as a formatted print per entry
// costs about as much as the rest of the entry's text.
QString DateText(const struct tm& t) {
  char16_t text[19];
  auto put = [&text](int at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char16_t(u'0' + value % 10);
  };
  const int year = t.tm_year + 1900;
  if (year < 0 || year > 9999) {
    char wide[48];
    std::snprintf(wide, sizeof wide, "%04d-%02d-%02d %02d:%02d:%02d", year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return QString::fromLatin1(wide);
  }
  put(0, year, 4);
  text[4] = u'-';
  put(5, t.tm_mon + 1, 2);
  text[7] = u'-';
  put(8, t.tm_mday, 2);
  text[10] = u' ';
  put(11, t.tm_hour, 2);
  text[13] = u':';
  put(14, t.tm_min, 2);
  text[16] = u':';
  put(17, t.tm_sec, 2);
  return QString(reinterpret_cast<const QChar*>(text), 19);
}

struct Stamp {
  time_t mtime = 0;
  bool known = false;
};

// Below this many entries a thread, starting one costs more than it saves.
constexpr size_t kEntriesAWorker = 1024;

size_t StatWorkers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int allowed = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  // A few: their lookups all go through the one folder, and a listing should
  // not take the whole machine.
  return size_t(std::clamp(allowed, 1, 4));
}

}  // namespace

std::vector<FolderEntry> ListFolderEntries(const QString& folder) {
  const QByteArray encoded = EncodePath(folder);
  const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw RuntimeError("cannot list folder: " + folder.toStdString());
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    throw RuntimeError("cannot list folder: " + folder.toStdString());
  }
  // The names first, each with its bytes for the stat; sorted once their
  // sort keys are made, so that a pair costs a byte compare, not a fold.
  std::string pool;
  std::vector<Named> names;
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    const size_t used = pool.size();
    Named named = NameOf(n, pool);
    // Left-overs of a copy, a save or a move that was killed are no widgets.
    if (IsTemporaryName(named.name)) {
      pool.resize(used);
      continue;
    }
    names.push_back(std::move(named));
  }
  std::sort(names.begin(), names.end(), NameOrder(pool));

  // The stats are most of the work and each waits on the kernel alone: a
  // large folder is split among the processors this process may run on.
  std::vector<Stamp> stamps(names.size());
  const auto statRange = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const char* n = pool.c_str() + names[k].bytes;
      struct stat st;
      // Relative to the open folder: one path lookup per entry, not one per level.
      stamps[k].known = ::fstatat(fd, n, &st, 0) == 0 || ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (stamps[k].known) stamps[k].mtime = st.st_mtime;
    }
  };
  const size_t workers = std::min(StatWorkers(), names.size() / kEntriesAWorker);
  if (workers <= 1) {
    statRange(0, names.size());
  } else {
    const size_t share = (names.size() + workers - 1) / workers;
    std::vector<std::thread> threads;
    size_t from = share;  // this thread takes the first share
    for (; from < names.size(); from += share) {
      try {
        threads.emplace_back(statRange, from, std::min(names.size(), from + share));
      } catch (const std::system_error&) {
        break;  // no thread to be had: this one does the rest
      }
    }
    statRange(0, share);
    if (from < names.size()) statRange(from, names.size());
    for (std::thread& t : threads) t.join();
  }

  QString prefix = folder;
  if (!prefix.endsWith(u'/')) prefix += u'/';
  std::vector<FolderEntry> out;
  out.reserve(names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    FolderEntry entry;
    entry.name = std::move(names[k].name);
    entry.path = prefix + entry.name;
    struct tm local;
    if (stamps[k].known && ::localtime_r(&stamps[k].mtime, &local)) entry.modified = DateText(local);
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

}  // namespace platform
