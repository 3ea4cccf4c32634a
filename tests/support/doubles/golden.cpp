/*
 * Checks the bytes a test made against a stored expected file, or rewrites that file when
 * PELLORA_REFRESH_GOLDEN is 1. All diagnostics go to standard error, and a mismatch reports the
 * first differing line.
 */
#include "support/doubles/golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cstdio>

#include "platform/filewriter.h"

QString GoldenPath(const QString& name) {
  const QString root = qEnvironmentVariable("PELLORA_TEST_DATA");
  // An unset or empty PELLORA_TEST_DATA falls back to the relative tests/data, so the path then
  // depends on the working directory.
  return QDir(root.isEmpty() ? QStringLiteral("tests/data") : root).filePath(name);
}

namespace {

void Say(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

}  // namespace

bool CompareWithGolden(const QString& name, const QByteArray& bytes) {
  const QString path = GoldenPath(name);
  if (qEnvironmentVariable("PELLORA_REFRESH_GOLDEN") == QLatin1String("1")) {
    // Missing parent folders are created first, so a refresh can add a golden file in a new
    // subfolder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!platform::WriteFileWhole(path, bytes)) {
      Say(QStringLiteral("golden file %1 could not be written").arg(path));
      return false;
    }
    Say(QStringLiteral("golden file %1 refreshed").arg(path));
    return true;
  }
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) {
    Say(QStringLiteral("golden file %1 is missing (PELLORA_REFRESH_GOLDEN=1 writes it)").arg(path));
    return false;
  }
  const QByteArray expected = in.readAll();
  if (expected == bytes) return true;
  const QList<QByteArray> want = expected.split('\n');
  const QList<QByteArray> got = bytes.split('\n');
  qsizetype line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  Say(QStringLiteral("%1 differs from its golden file at line %2 (%3 bytes expected, %4 made)")
          .arg(name)
          .arg(line + 1)
          .arg(expected.size())
          .arg(bytes.size()));
  // When one side has run out of lines, value() gives "<end>". For example, made "a" against
  // expected "a\nb" shows "b" as expected and "<end>" as made.
  Say(QStringLiteral("  expected: ") + QString::fromUtf8(want.value(line, "<end>")));
  Say(QStringLiteral("  made:     ") + QString::fromUtf8(got.value(line, "<end>")));
  return false;
}
