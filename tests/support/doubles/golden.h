#pragma once
// Golden files: the bytes a test expects, kept under tests/data/ (the
// folder that PELLORA_TEST_DATA names).
//
//   QVERIFY(CompareWithGolden("wizard/Info.plist", bytes));
//
// On a difference the first differing line is printed and false returned.
// With PELLORA_REFRESH_GOLDEN=1 in the environment the file is written from
// bytes instead (and true returned): run the test once that way after a
// change on purpose, then read the diff before committing it.
#include <QByteArray>
#include <QString>

// The path of a file under tests/data/.
QString GoldenPath(const QString& name);
bool CompareWithGolden(const QString& name, const QByteArray& bytes);
