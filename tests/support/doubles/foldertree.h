#pragma once
// What the copy tests compare: a folder's whole tree as text, and an
// observer that stops a copy at a given entry.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "platform/foldercopy.h"

// Every entry below root, hidden ones included, with the start of each
// file's content ("/" after folders, "-> target" for links), sorted, so that
// a change anywhere shows as a difference.
inline QStringList FolderTree(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString rel = path.mid(root.size());
    if (info.isSymLink()) {
      out << rel + " -> " + info.symLinkTarget();
    } else if (info.isDir()) {
      out << rel + "/";
    } else {
      QFile f(path);
      out << rel + " = " + QString::fromLatin1(f.open(QIODevice::ReadOnly) ? f.read(32) : QByteArray("<missing>"));
    }
  }
  out.sort();
  return out;
}

// Asks a controlled copy to stop when it comes to its entry number at.
struct CancelAt : platform::CopyObserver {
  explicit CancelAt(int n) : at(n) {}
  void AtEntry(platform::CopyControl& control) override {
    if (++seen == at) control.cancel = true;
  }
  int at, seen = 0;
};

// Does to path, when a controlled copy comes to its entry number at, what a
// second Pellora's Load or Save does there: puts another folder (with) in
// its place, or takes it away (with empty; it goes to path + ".gone").
struct ReplaceAt : platform::CopyObserver {
  ReplaceAt(int n, const QString& p, const QString& w) : at(n), path(p), with(w) {}
  void AtEntry(platform::CopyControl&) override {
    if (++seen != at) return;
    done = QFile::rename(path, path + QStringLiteral(".gone")) && (with.isEmpty() || QFile::rename(with, path));
  }
  int at, seen = 0;
  QString path, with;
  bool done = false;
};
