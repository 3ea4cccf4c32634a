#include "platform/stagingfolder.h"

#include <QByteArray>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The staging folders this process is filling, each held (HoldTemporary) so
// that the clean-up of another operation leaves it alone.
std::map<QString, int>& Held() {
  static std::map<QString, int> held;
  return held;
}

void Release(const QString& path) {
  auto& held = Held();
  const auto it = held.find(path);
  if (it == held.end()) return;
  ::close(it->second);
  held.erase(it);
}

// A staging folder that got its real name (or went away) needs no hold.
void ReleaseFinished() {
  auto& held = Held();
  for (auto it = held.begin(); it != held.end();) {
    struct stat st;
    if (::lstat(EncodePath(it->first).constData(), &st) == 0) {
      ++it;
      continue;
    }
    ::close(it->second);
    it = held.erase(it);
  }
}

}  // namespace

QString CreateStagingFolder(const QString& parent) {
  ReleaseFinished();
  // What a killed run left here is no widget.
  RemoveLeftovers(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = parent + u'/' + NewPathTemporaryName(false);
    // mkdir, not mkdtemp: the finished folder keeps the usual permissions.
    if (::mkdir(EncodePath(path).constData(), 0777) == 0) {
      const int hold = HoldTemporary(path);
      if (hold >= 0) Held()[path] = hold;
      return path;
    }
    if (errno != EEXIST) return QString();
  }
  return QString();
}

bool RemoveFolderTree(const QString& path) {
  Release(path);
  // remove_all removes links inside as links and the tree by its bytes.
  std::error_code ec;
  fs::remove_all(ToPath(path), ec);
  struct stat st;
  return ::lstat(EncodePath(path).constData(), &st) != 0 && errno == ENOENT;
}

}  // namespace platform
