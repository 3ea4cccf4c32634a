#pragma once
// Checks shared by the wizard tests: property lists read back by Python's
// plistlib and checked by xmllint, and golden files compared byte for byte.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace wizardchecks {

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Debian's own interpreter when it is there: a version manager's shim in
// front of it on the PATH costs seconds per start.
inline QString Python() {
  return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                            : QStringLiteral("python3");
}

// The dictionaries that plistlib reads from the files, in their order;
// *error says why not.
inline QVariantList ReadPlists(const QStringList& paths, QString* error) {
  QProcess python;
  python.start(Python(), QStringList{QStringLiteral("-c"),
                                     QStringLiteral("import json, plistlib, sys\n"
                                                    "out = []\n"
                                                    "for path in sys.argv[1:]:\n"
                                                    "    with open(path, 'rb') as f: out.append(plistlib.load(f))\n"
                                                    "sys.stdout.write(json.dumps(out))")} +
                                     paths);
  if (!python.waitForFinished(120000) || python.exitCode() != 0) {
    *error = QString::fromUtf8(python.readAllStandardError());
    if (error->isEmpty()) *error = QStringLiteral("python3 did not run");
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).toVariant().toList();
}

inline QVariantMap ReadPlist(const QString& path, QString* error) {
  const QVariantList all = ReadPlists({path}, error);
  return all.isEmpty() ? QVariantMap() : all.first().toMap();
}

// xmllint's verdict on well-formedness, without fetching the DTD.
inline bool XmlWellFormed(const QString& path, QString* error) {
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--nonet"), QStringLiteral("--noout"), path});
  const bool ok = lint.waitForFinished(120000) && lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
  if (!ok) *error = QString::fromUtf8(lint.readAllStandardError());
  return ok;
}

// Empty when the file holds exactly the golden file's bytes; otherwise where
// they first differ, with a little of each side.
inline QString GoldenDifference(const QString& actualPath, const QString& goldenName) {
  const QString golden = qEnvironmentVariable("PELLORA_TEST_DATA") + QStringLiteral("/wizard/") + goldenName;
  const QByteArray want = ReadBytes(golden), got = ReadBytes(actualPath);
  if (want == got) return QString();
  qsizetype at = 0;
  while (at < want.size() && at < got.size() && want.at(at) == got.at(at)) ++at;
  return QStringLiteral("%1 differs from %2 at byte %3: expected \"%4\", got \"%5\"")
      .arg(actualPath, golden)
      .arg(at)
      .arg(QString::fromUtf8(want.mid(at, 40).toPercentEncoding(" <>/=\"")),
           QString::fromUtf8(got.mid(at, 40).toPercentEncoding(" <>/=\"")));
}

}  // namespace wizardchecks
