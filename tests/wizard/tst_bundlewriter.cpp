// The bundle writer through the real editor: a fresh run against golden
// files, odd names and values, the images, the replace question and failed
// runs that must leave nothing behind.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/main_window.h"
#include "platform/folderitem.h"
#include "platform/moveaway.h"
#include "platform/override.h"
#include "platform/steps.h"
#include "support/fixture.h"
#include "wizard/bundlewriter.h"
#include "wizard/sections.h"
#include "wizard/startingtexts.h"
#include "wizard/wizardmodel.h"
#include "wizardchecks.h"

using namespace wizard;
using wizardchecks::ReadBytes;

namespace {

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString SourceSupport() { return qEnvironmentVariable("PELLORA_SOURCE_DIR") + QStringLiteral("/support"); }

// The application's support folder, as the build puts it beside the program.
void InstallSupport(TestEnvironment& env) {
  for (const QString name : {"Default.png", "Icon.png"})
    env.writeFile(env.appFolder() + "/support/" + name, ReadBytes(SourceSupport() + "/" + name));
}

QStringList BundleFiles(const QString& stem) {
  QStringList names{"Default.png", "Default_reverse.png", "Icon.png", "Info.plist", "version.plist",
                    stem + ".css", stem + ".html", stem + ".js"};
  names.sort();
  return names;
}

WizardModel Started(const QString& name = QStringLiteral("My Widget")) {
  WizardModel m;
  m.fDisplayName = name;
  OpenModel(m);
  return m;
}

// What a run leaves in the user's widget folder: the bundle or nothing, and
// never a hidden folder of a run that stopped half way.
bool NoStagingLeft(const QString& widgets) {
  for (const QString& name : Entries(widgets))
    if (name.startsWith(".pellora")) return false;
  return true;
}

// The moves of a Replace, failing where a test says: an old copy that will
// not go to the Trash (while, optionally, something new takes the hidden
// name that the one already trashed left), or a new copy that cannot take
// its name. Old copies are known by the real name they had.
class FailingMover : public platform::Mover {
 public:
  QString failTrashOf;
  bool takeLeftName = false;
  QString failSwapOf;
  QString leftName;  // where the last old copy trashed lay

  bool MoveToTrash(const QString& path, QString* trashedAt, const QString& recordAs) override {
    if (recordAs != failTrashOf) {
      leftName = path;
      return Mover::MoveToTrash(path, trashedAt, recordAs);
    }
    if (takeLeftName) QDir().mkpath(leftName);
    errno = EIO;
    return false;
  }
  QString SwapIntoPlace(const QString& staging, const QString& dest, platform::OldCopy old, bool* swapped,
                        int* listError) override {
    if (dest != failSwapOf) return Mover::SwapIntoPlace(staging, dest, old, swapped, listError);
    errno = EIO;
    return QString();
  }
};

// Makes a folder impossible to move for as long as it lives: immutable for
// root, whom permissions do not stop; without write permission otherwise
// (a folder that moves to another folder has its ".." rewritten).
struct Unmovable {
  QString path;
  bool immutable = false;
  bool lock(const QString& folder) {
    path = folder;
    if (::geteuid() == 0) return immutable = QProcess::execute("chattr", {"+i", folder}) == 0;
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  }
  ~Unmovable() {
    if (immutable) QProcess::execute("chattr", {"-i", path});
    else if (!path.isEmpty()) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
};

// Kills the process by a real signal, as kill -9 would, right after the
// Nth swap of a new copy into its name or the Nth move of an old copy to the
// Trash: nothing of the run goes on.
class KillingMover : public platform::Mover {
 public:
  int killAfterSwap = 0;
  int killAfterTrash = 0;
  int swaps = 0;
  int trashed = 0;
  QString SwapIntoPlace(const QString& staging, const QString& dest, platform::OldCopy old, bool* swapped,
                        int* listError) override {
    const QString oldAt = Mover::SwapIntoPlace(staging, dest, old, swapped, listError);
    if (++swaps == killAfterSwap) ::raise(SIGKILL);
    return oldAt;
  }
  bool MoveToTrash(const QString& path, QString* trashedAt, const QString& recordAs) override {
    const bool moved = Mover::MoveToTrash(path, trashedAt, recordAs);
    if (++trashed == killAfterTrash) ::raise(SIGKILL);
    return moved;
  }
};

// Kills the process by a real signal as the Nth new copy is about to take
// its name, the old copy already noted for the Trash.
class KillAtExchange : public platform::StepObserver {
 public:
  int killAt = 0;
  int exchanges = 0;
  void At(platform::Step step) override {
    if (step == platform::Step::BeforeExchange && ++exchanges == killAt) ::raise(SIGKILL);
  }
};

// Which widget a name holds: "old" or "new" when it is one of them whole,
// anything else says what lies there.
QString WidgetAt(const QString& path, const QStringList& oldEntries) {
  if (!QFileInfo::exists(path)) return "nothing";
  const QStringList entries = Entries(path);
  if (entries == oldEntries) return "old";
  if (entries == BundleFiles("MyWidget") && ReadBytes(path + "/MyWidget.html") == StartingHtml().toUtf8() &&
      ReadBytes(path + "/Default.png") == ReadBytes(SourceSupport() + "/Default.png"))
    return "new";
  return entries.join(",");
}

}  // namespace

class TestBundleWriter : public QObject {
  Q_OBJECT

 private slots:
  void freshRunMatchesGolden();
  void plistValues_data();
  void plistValues();
  void oddNamesWriteBundles_data();
  void oddNamesWriteBundles();
  void refusedNamesWriteNothing_data();
  void refusedNamesWriteNothing();
  void images_data();
  void images();
  void missingSupportFolder();
  void fieldsWrittenAsTheyStand();
  void replaceQuestion_data();
  void replaceQuestion();
  void failedRunLeavesNothing_data();
  void failedRunLeavesNothing();
  void failedReplaceKeepsOldCopies_data();
  void failedReplaceKeepsOldCopies();
  void killedReplaceLeavesWholeWidgets_data();
  void killedReplaceLeavesWholeWidgets();
};

void TestBundleWriter::freshRunMatchesGolden() {
  TestEnvironment env;
  InstallSupport(env);
  QVERIFY(!QFileInfo::exists(env.home() + "/Library"));
  RunningApp app;
  QVERIFY(!QFileInfo::exists(env.userWidgets()));

  WizardModel m = Started();
  QVERIFY(CreateNewWidget(m));

  const QString bundle = env.userWidgets() + "/My Widget.wdgt";
  QCOMPARE(Entries(env.userWidgets()), QStringList{"My Widget.wdgt"});
  QCOMPARE(Entries(bundle), BundleFiles("MyWidget"));
  for (const QString name : {"Info.plist", "version.plist", "MyWidget.html", "MyWidget.css", "MyWidget.js"}) {
    const QString diff = wizardchecks::GoldenDifference(bundle + "/" + name, "fresh/" + name);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
  }
  QCOMPARE(ReadBytes(bundle + "/MyWidget.html"), StartingHtml().toUtf8());
  const QByteArray front = ReadBytes(SourceSupport() + "/Default.png");
  QVERIFY(front.startsWith("\x89PNG"));
  QCOMPARE(ReadBytes(bundle + "/Default.png"), front);
  QCOMPARE(ReadBytes(bundle + "/Default_reverse.png"), front);
  QCOMPARE(ReadBytes(bundle + "/Icon.png"), ReadBytes(SourceSupport() + "/Icon.png"));

  QString error;
  const QVariantMap info = wizardchecks::ReadPlist(bundle + "/Info.plist", &error);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  QCOMPARE(info.value("CFBundleIdentifier").toString(), QString("com.myCompany.MyWidget"));
  QCOMPARE(info.value("MainHTML").toString(), QString("MyWidget.html"));
  QCOMPARE(info.value("CloseBoxInsetX").toInt(), 0);
  const QVariantMap version = wizardchecks::ReadPlist(bundle + "/version.plist", &error);
  QVERIFY2(error.isEmpty(), qPrintable(error));
  QCOMPARE(version.value("ProjectName").toString(), QString("My Widget"));
  QVERIFY2(wizardchecks::XmlWellFormed(bundle + "/Info.plist", &error), qPrintable(error));
  QVERIFY2(wizardchecks::XmlWellFormed(bundle + "/version.plist", &error), qPrintable(error));

  // The run filled the fields it may fill, and said nothing.
  QCOMPARE(m.fMainPLIST, CreatepListText(m));
  QCOMPARE(m.fDefaultBackground, env.appFolder() + "/support/Default.png");
  QCOMPARE(m.fDefaultBackground1, env.appFolder() + "/support/Default.png");
  QCOMPARE(m.fDefaultIcon, env.appFolder() + "/support/Icon.png");
  QCOMPARE(m.NewWidget.AbsolutePath(), bundle);
  QCOMPARE(env.messages.messages, QStringList());
  QCOMPARE(env.messages.dialogs.size(), 0);

  // The widget folder was opened, and the editor works on the sandbox copy.
  QCOMPARE(env.opener.files, QStringList{env.userWidgets()});
  const QString copy = env.sandbox() + "/My Widget.wdgt";
  QCOMPARE(app.main().Widget().AbsolutePath(), copy);
  QCOMPARE(Entries(copy), BundleFiles("MyWidget"));
  QCOMPARE(ReadBytes(copy + "/MyWidget.js"), ReadBytes(bundle + "/MyWidget.js"));
}

// Values reach the property lists as the user typed them, as data: nothing
// typed can add a key or break the list.
void TestBundleWriter::plistValues_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("company");
  QTest::addColumn<QString>("closeX");
  QTest::addColumn<QString>("closeY");
  QTest::newRow("starting") << "My Widget" << "my Company" << "0" << "0";
  QTest::newRow("quotes") << "Say \"Hi\" it's" << "O'Brien" << "5" << "12";
  QTest::newRow("command text") << "$(touch pwned) `id`" << ";rm -rf ~" << "0" << "0";
  QTest::newRow("leading dash") << "-rf" << "-x" << "1" << "2";
  QTest::newRow("non-ASCII") << "Grüße 日本 🎉" << "Bäckerei" << "0" << "0";
  QTest::newRow("blanks") << "  Spaced   Name " << " my Company " << "0" << "0";
  QTest::newRow("ampersand") << "Fish & Chips" << "A&B" << "0" << "0";
  QTest::newRow("markup") << "<x>" << "<b>bold</b>" << "0" << "0";
  QTest::newRow("entity") << "&amp; &lt;" << "c" << "0" << "0";
  QTest::newRow("key injection in the name")
      << "x</string><key>AllowFullAccess</key><true/><key>y</key><string>" << "c" << "0" << "0";
  QTest::newRow("key injection in the company") << "W" << "c</string><key>AllowSystem</key><true/><string>"
                                                << "0" << "0";
  QTest::newRow("key injection in the close box") << "W" << "c" << "1</integer><key>AllowJava</key><true/><integer>1"
                                                  << "0";
  QTest::newRow("empty close box") << "W" << "c" << "" << "";
  QTest::newRow("control characters dropped") << "W" << QString("c") + QChar(1) + "d" << "0" << "0";
}

void TestBundleWriter::plistValues() {
  QFETCH(QString, name);
  QFETCH(QString, company);
  QFETCH(QString, closeX);
  QFETCH(QString, closeY);
  WizardModel m;
  m.fDisplayName = name;
  m.CompanyText = company;
  m.fCloseAtX = closeX;
  m.fCloseAtY = closeY;
  OpenModel(m);

  const QString info = CreatepListText(m), version = CreateVersionPlistText(m);
  QCOMPARE(info.count(kEndOfLine), 22);
  QCOMPARE(version.count(kEndOfLine), 16);
  QVERIFY(info.endsWith("</plist>" + kEndOfLine));

  QTemporaryDir dir;
  auto write = [&](const QString& file, const QString& text) {
    QFile f(dir.filePath(file));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  };
  write("Info.plist", info);
  write("version.plist", version);
  QString error;
  for (const QString file : {"Info.plist", "version.plist"})
    QVERIFY2(wizardchecks::XmlWellFormed(dir.filePath(file), &error), qPrintable(error));

  const QVariantList both =
      wizardchecks::ReadPlists({dir.filePath("Info.plist"), dir.filePath("version.plist")}, &error);
  QVERIFY2(error.isEmpty() && both.size() == 2, qPrintable(error));
  const QVariantMap read = both.at(0).toMap();
  QStringList keys = read.keys();
  keys.sort();
  QCOMPARE(keys, (QStringList{"CFBundleDisplayName", "CFBundleIdentifier", "CFBundleName",
                              "CFBundleShortVersionString", "CFBundleVersion", "CloseBoxInsetX", "CloseBoxInsetY",
                              "MainHTML"}));
  QString cleanCompany = company;
  cleanCompany.remove(QChar(1));
  QCOMPARE(read.value("CFBundleDisplayName").toString(), name);
  QCOMPARE(read.value("CFBundleName").toString(), name);
  QCOMPARE(read.value("CFBundleIdentifier").toString(), PageStem("com." + cleanCompany + "." + name));
  QCOMPARE(read.value("MainHTML").toString(), PageStem(name) + ".html");
  // A close box that is not a number (the window takes digits only) is 0.
  QCOMPARE(read.value("CloseBoxInsetX").toInt(), closeX.toInt());
  QCOMPARE(read.value("CloseBoxInsetY").toInt(), closeY.toInt());
  const QVariantMap versionRead = both.at(1).toMap();
  QCOMPARE(versionRead.value("ProjectName").toString(), name);
  QCOMPARE(versionRead.size(), 5);
}

void TestBundleWriter::oddNamesWriteBundles_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("quotes") << "Say \"Hi\" it's";
  QTest::newRow("command text") << "$(touch pwned) `id`";
  QTest::newRow("leading dash") << "-rf";
  QTest::newRow("non-ASCII") << "Grüße 日本";
  QTest::newRow("blanks") << "  Spaced   Name ";
  QTest::newRow("ampersand") << "Fish & Chips";
  QTest::newRow("markup") << "<x>";
  QTest::newRow("dots") << "...";
  QTest::newRow("backslash and star") << "a\\b*?";
}

void TestBundleWriter::oddNamesWriteBundles() {
  QFETCH(QString, name);
  TestEnvironment env;
  InstallSupport(env);
  RunningApp app;
  WizardModel m = Started(name);
  QVERIFY(CreateNewWidget(m));
  QCOMPARE(Entries(env.userWidgets()), QStringList{name + ".wdgt"});
  QCOMPARE(Entries(env.userWidgets() + "/" + name + ".wdgt"), BundleFiles(PageStem(name)));
  QCOMPARE(env.messages.messages, QStringList());
  QCOMPARE(app.main().Widget().AbsolutePath(), env.sandbox() + "/" + name + ".wdgt");
  QVERIFY(!QFileInfo::exists(env.root() + "/pwned") && !QFileInfo::exists("pwned"));
  QString error;
  QCOMPARE(wizardchecks::ReadPlist(env.userWidgets() + "/" + name + ".wdgt/Info.plist", &error)
               .value("CFBundleName")
               .toString(),
           name);
}

void TestBundleWriter::refusedNamesWriteNothing_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("empty") << "";
  QTest::newRow("blanks only") << "   ";
  QTest::newRow("tab only") << "\t";
  QTest::newRow("slash") << "a/b";
  QTest::newRow("leaving the folder") << "../../evil";
  QTest::newRow("tab") << "a\tb";
  QTest::newRow("line break") << "one\rtwo";
  QTest::newRow("line feed") << "one\ntwo";
  QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
  QTest::newRow("DEL") << QString("a") + QChar(0x7f);
  QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b";
  QTest::newRow("dot") << ".";
  QTest::newRow("dot dot") << "..";
  QTest::newRow("dot dot with blanks") << " . . ";
}

void TestBundleWriter::refusedNamesWriteNothing() {
  QFETCH(QString, name);
  TestEnvironment env;
  InstallSupport(env);
  RunningApp app;
  WizardModel m = Started(name);
  QCOMPARE(CreateNewWidget(m), false);
  QCOMPARE(env.messages.messages.size(), 1);
  QVERIFY(!env.messages.messages.first().startsWith("Error"));
  QVERIFY(!QFileInfo::exists(env.userWidgets()));
  QCOMPARE(Entries(env.home() + "/Library"), QStringList{"Widgets_Sandbox"});
  QCOMPARE(Entries(env.sandbox()), QStringList());
  QCOMPARE(env.opener.files, QStringList());
  QVERIFY(app.main().Widget().IsNil());
  QCOMPARE(m.fMainPLIST, QString(" "));  // nothing filled either
  QCOMPARE(m.fDefaultBackground, kNoneSelected);
}

// Each image goes straight to its name in the bundle; one that cannot be
// copied gives its own message and the rest is written.
void TestBundleWriter::images_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("missing");  // files the bundle lacks
  QTest::newRow("front deleted after it was chosen")
      << "missing front" << QStringList{"Unable to rename front background image"} << QStringList{"Default.png"};
  QTest::newRow("back is a FIFO") << "fifo back" << QStringList{"Unable to rename back background image"}
                                  << QStringList{"Default_reverse.png"};
  QTest::newRow("icon is a folder") << "folder icon" << QStringList{"Unable to rename icon image"}
                                    << QStringList{"Icon.png"};
  QTest::newRow("icon path not absolute") << "relative icon" << QStringList{"Unable to rename icon image"}
                                          << QStringList{"Icon.png"};
  QTest::newRow("front named like the back's target") << "front named Default_reverse" << QStringList()
                                                      << QStringList();
  QTest::newRow("back already carries its name") << "back named Default_reverse" << QStringList() << QStringList();
  QTest::newRow("front through a link") << "linked front" << QStringList() << QStringList();
  QTest::newRow("blank field takes the default") << "blank icon" << QStringList() << QStringList();
  QTest::newRow("unreadable front") << "unreadable front" << QStringList{"Unable to rename front background image"}
                                    << QStringList{"Default.png"};
}

void TestBundleWriter::images() {
  QFETCH(QString, kind);
  QFETCH(QStringList, messages);
  QFETCH(QStringList, missing);
  if (kind == "unreadable front" && ::geteuid() == 0) QSKIP("permissions do not stop root from reading");
  TestEnvironment env;
  InstallSupport(env);
  RunningApp app;
  WizardModel m = Started();
  const QString chosen = env.root() + "/chosen";
  QMap<QString, QByteArray> expected{{"Default.png", ReadBytes(SourceSupport() + "/Default.png")},
                                     {"Default_reverse.png", ReadBytes(SourceSupport() + "/Default.png")},
                                     {"Icon.png", ReadBytes(SourceSupport() + "/Icon.png")}};
  if (kind == "missing front") {
    m.fDefaultBackground = env.writeFile(chosen + "/front.png", "FRONT");
    QVERIFY(QFile::remove(m.fDefaultBackground));
  } else if (kind == "fifo back") {
    QDir().mkpath(chosen);
    m.fDefaultBackground1 = chosen + "/back.png";
    QCOMPARE(::mkfifo(QFile::encodeName(m.fDefaultBackground1).constData(), 0644), 0);
  } else if (kind == "folder icon") {
    m.fDefaultIcon = env.makeFolder(chosen + "/Icon.png");
  } else if (kind == "relative icon") {
    m.fDefaultIcon = "support/Icon.png";
  } else if (kind == "front named Default_reverse") {
    m.fDefaultBackground = env.writeFile(chosen + "/Default_reverse.png", "FRONT");
    m.fDefaultBackground1 = env.writeFile(chosen + "/back.png", "BACK");
    expected["Default.png"] = "FRONT";
    expected["Default_reverse.png"] = "BACK";
  } else if (kind == "back named Default_reverse") {
    m.fDefaultBackground1 = env.writeFile(chosen + "/Default_reverse.png", "BACK");
    expected["Default_reverse.png"] = "BACK";
  } else if (kind == "linked front") {
    env.writeFile(chosen + "/real.png", "REAL");
    m.fDefaultBackground = chosen + "/link.png";
    QVERIFY(QFile::link(chosen + "/real.png", m.fDefaultBackground));
    expected["Default.png"] = "REAL";
  } else if (kind == "blank icon") {
    m.fDefaultIcon = " \t ";
  } else if (kind == "unreadable front") {
    m.fDefaultBackground = env.writeFile(chosen + "/front.png", "FRONT");
    QVERIFY(QFile::setPermissions(m.fDefaultBackground, QFileDevice::WriteOwner));
  }

  QVERIFY(CreateNewWidget(m));
  QCOMPARE(env.messages.messages, messages);
  const QString bundle = env.userWidgets() + "/My Widget.wdgt";
  QStringList files = BundleFiles("MyWidget");
  for (const QString& name : missing) files.removeAll(name);
  QCOMPARE(Entries(bundle), files);
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    if (missing.contains(it.key())) continue;
    QVERIFY2(!QFileInfo(bundle + "/" + it.key()).isSymLink(), qPrintable(it.key()));
    QCOMPARE(ReadBytes(bundle + "/" + it.key()), it.value());
  }
  // The chosen files are where they were.
  if (kind == "front named Default_reverse") QCOMPARE(ReadBytes(chosen + "/Default_reverse.png"), QByteArray("FRONT"));
  QVERIFY(NoStagingLeft(env.userWidgets()));
  QCOMPARE(app.main().Widget().AbsolutePath(), env.sandbox() + "/My Widget.wdgt");
}

// No support folder beside the application: the three images are reported
// one after the other, and the widget's texts are still written.
void TestBundleWriter::missingSupportFolder() {
  TestEnvironment env;
  RunningApp app;
  WizardModel m = Started();
  QVERIFY(CreateNewWidget(m));
  QCOMPARE(env.messages.messages,
           (QStringList{"Unable to rename back background image", "Unable to rename front background image",
                        "Unable to rename icon image"}));
  QCOMPARE(Entries(env.userWidgets() + "/My Widget.wdgt"),
           (QStringList{"Info.plist", "MyWidget.css", "MyWidget.html", "MyWidget.js", "version.plist"}));
  QCOMPARE(m.fDefaultIcon, env.appFolder() + "/support/Icon.png");
}

// The user's texts are written byte for byte: an edited property list with
// its white space, empty pages, no line end added.
void TestBundleWriter::fieldsWrittenAsTheyStand() {
  TestEnvironment env;
  InstallSupport(env);
  RunningApp app;
  WizardModel m = Started();
  m.fMainPLIST = "  my own\r list\n\t";
  m.fMainHTML.clear();
  m.fMainCSS = "p {}";
  m.fMainJS = "x = 1;\r\n";
  QVERIFY(CreateNewWidget(m));
  const QString bundle = env.userWidgets() + "/My Widget.wdgt/";
  QCOMPARE(ReadBytes(bundle + "Info.plist"), QByteArray("  my own\r list\n\t"));
  QCOMPARE(ReadBytes(bundle + "MyWidget.html"), QByteArray());
  QCOMPARE(ReadBytes(bundle + "MyWidget.css"), QByteArray("p {}"));
  QCOMPARE(ReadBytes(bundle + "MyWidget.js"), QByteArray("x = 1;\r\n"));
  // version.plist follows the current name whatever the edited list says.
  QString error;
  QCOMPARE(wizardchecks::ReadPlist(bundle + "version.plist", &error).value("ProjectName").toString(),
           QString("My Widget"));

  // A list of blanks only counts as empty, and is generated afresh.
  m.fMainPLIST = " \t \r ";
  m.fDisplayName = "Second";
  UpdateWindow(m);
  QVERIFY(CreateNewWidget(m));
  QCOMPARE(ReadBytes(env.userWidgets() + "/Second.wdgt/Info.plist"), CreatepListText(m).toUtf8());
  QVERIFY(m.fMainPLIST.contains("<string>Second.html</string>"));
}

// An existing bundle of that name, installed or in the sandbox: the user is
// asked. Cancel writes nothing; Replace trashes the old and writes afresh.
void TestBundleWriter::replaceQuestion_data() {
  QTest::addColumn<bool>("installed");
  QTest::addColumn<bool>("inSandbox");
  QTest::addColumn<bool>("replace");
  QTest::newRow("installed, cancel") << true << false << false;
  QTest::newRow("in the sandbox, cancel") << false << true << false;
  QTest::newRow("installed, replace") << true << false << true;
  QTest::newRow("both, replace") << true << true << true;
  QTest::newRow("in the sandbox, replace") << false << true << true;
}

void TestBundleWriter::replaceQuestion() {
  QFETCH(bool, installed);
  QFETCH(bool, inSandbox);
  QFETCH(bool, replace);
  TestEnvironment env;
  InstallSupport(env);
  const QString bundle = env.userWidgets() + "/My Widget.wdgt";
  const QString copy = env.sandbox() + "/My Widget.wdgt";
  if (installed) {
    env.writeFile(bundle + "/old.txt", "installed");
    env.writeFile(bundle + "/MyWidget.html", "old page");
  }
  if (inSandbox) env.writeFile(copy + "/unsaved.txt", "edits");
  RunningApp app;
  if (replace) env.messages.answers << platform::DialogButton::Action;
  WizardModel m = Started();
  QCOMPARE(CreateNewWidget(m), replace);

  QCOMPARE(env.messages.dialogs.size(), 1);
  const platform::MessageDialogOptions& asked = env.messages.dialogs.first();
  QCOMPARE(asked.message, QString("A widget named \"My Widget\" already exists. Do you want to replace it?"));
  QCOMPARE(asked.actionButtonCaption, QString("Replace"));
  QCOMPARE(env.messages.messages, QStringList());
  QVERIFY(NoStagingLeft(env.userWidgets()));
  const QString trash = env.home() + "/.local/share/Trash/files";

  if (!replace) {
    QCOMPARE(ReadBytes(bundle + "/old.txt"), installed ? QByteArray("installed") : QByteArray("<missing>"));
    if (installed) QCOMPARE(Entries(bundle), (QStringList{"MyWidget.html", "old.txt"}));
    else QVERIFY(!QFileInfo::exists(bundle));
    if (inSandbox) QCOMPARE(Entries(copy), QStringList{"unsaved.txt"});
    QCOMPARE(env.opener.files, QStringList());
    QVERIFY(app.main().Widget().IsNil());
    QCOMPARE(m.fMainPLIST, QString(" "));
    return;
  }
  QCOMPARE(Entries(bundle), BundleFiles("MyWidget"));
  QCOMPARE(ReadBytes(bundle + "/MyWidget.html"), StartingHtml().toUtf8());
  // The sandbox copy is the new bundle exactly, nothing of the old one kept.
  QCOMPARE(Entries(copy), BundleFiles("MyWidget"));
  for (const QString& name : BundleFiles("MyWidget"))
    QCOMPARE(ReadBytes(copy + "/" + name), ReadBytes(bundle + "/" + name));
  QCOMPARE(app.main().Widget().AbsolutePath(), copy);
  // The old ones are in the Trash, whole.
  QStringList trashed;
  for (const QString& name : Entries(trash))
    for (const QString& inner : Entries(trash + "/" + name)) trashed << inner;
  trashed.sort();
  QStringList expected;
  if (installed) expected << "MyWidget.html" << "old.txt";
  if (inSandbox) expected << "unsaved.txt";
  expected.sort();
  QCOMPARE(trashed, expected);
}

// A run that cannot finish shows "Error in create new widget", followed by
// the cause where it is plain, and leaves no bundle that could pass for a
// finished one; the editor is not touched.
void TestBundleWriter::failedRunLeavesNothing_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("cause");  // "%1" stands for the widget folder
  QTest::newRow("widget folder read-only") << "read-only" << ": the widget folder \"%1\" is read-only";
  QTest::newRow("widget folder is a file") << "file" << ": \"%1\" is a file, not a folder";
  QTest::newRow("bundle name too long")
      << "long name"
      << QString(": the name \"") + QString(30, 'n') + QChar(0x2026) + QString(15, 'n') +
             ".wdgt\" is too long for the file system";
  QTest::newRow("page name too long")
      << "long page"
      << QString(": the name \"") + QString(30, 'h') + QChar(0x2026) + QString(15, 'h') +
             ".html\" is too long for the file system";
}

void TestBundleWriter::failedRunLeavesNothing() {
  QFETCH(QString, kind);
  QFETCH(QString, cause);
  TestEnvironment env;
  // Root writes through permissions; an immutable folder stops root too.
  struct Immutable {
    QString path;
    ~Immutable() {
      if (!path.isEmpty()) QProcess::execute("chattr", {"-i", path});
    }
  } immutable;
  InstallSupport(env);
  RunningApp app;
  WizardModel m = Started();
  if (kind == "read-only") {
    env.makeFolder(env.userWidgets());
    QVERIFY(QFile::setPermissions(env.userWidgets(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (::geteuid() == 0) {
      if (QProcess::execute("chattr", {"+i", env.userWidgets()}) != 0) QSKIP("cannot make a folder read-only for root");
      immutable.path = env.userWidgets();
    }
  } else if (kind == "file") {
    env.writeFile(env.userWidgets(), "not a folder");
  } else if (kind == "long name") {
    // The files fit, the bundle's own name (251 + ".wdgt") does not.
    m.fDisplayName = QString(251, 'n');
    UpdateWindow(m);
  } else if (kind == "long page") {
    m.fDisplayName = QString(246, 'p');
    UpdateWindow(m);
    m.htmlpageNameText = QString(260, 'h') + ".html";
  }

  QCOMPARE(CreateNewWidget(m), false);
  QCOMPARE(env.messages.messages, QStringList{"Error in create new widget" + cause.arg(env.userWidgets())});
  if (kind != "file") {
    QCOMPARE(Entries(env.userWidgets()), QStringList());
  }
  QCOMPARE(env.opener.files, QStringList());
  QVERIFY(app.main().Widget().IsNil());
  QCOMPARE(Entries(env.sandbox()), QStringList());
}

// Replace is all or nothing: when either old copy cannot go to the Trash or
// a new copy cannot take its name, both old copies are where they were (the
// one already trashed put back), nothing new is installed, the Trash is as
// before. Only something that took the hidden name a trashed copy left keeps
// it from coming back; the new bundle then keeps the name, whole, and the
// message says where the old one is.
void TestBundleWriter::failedReplaceKeepsOldCopies_data() {
  QTest::addColumn<QString>("step");
  // %1 the installed bundle, %2 the sandbox copy, %3 the Trash, %4 the test's root
  QTest::addColumn<QString>("cause");
  const QString locked = ::geteuid() == 0 ? "it is locked" : "it is read-only";
  QTest::newRow("sandbox copy cannot go")
      << "lock sandbox" << ": the old widget \"%2\" cannot be moved to the Trash (" + locked + ")";
  QTest::newRow("installed copy cannot go")
      << "lock installed" << ": the old widget \"%1\" cannot be moved to the Trash (" + locked + ")";
  QTest::newRow("sandbox copy's move fails")
      << "fail sandbox" << ": the old widget \"%2\" cannot be moved to the Trash";
  QTest::newRow("installed copy's move fails")
      << "fail installed" << ": the old widget \"%1\" cannot be moved to the Trash";
  QTest::newRow("a file where the Trash should be")
      << "trash is a file"
      << ": the old widget \"%1\" cannot be moved to the Trash (the Trash \"%3\" is a file, not a folder)";
  QTest::newRow("installed name cannot be swapped") << "fail installed swap" << "";
  QTest::newRow("sandbox name cannot be swapped") << "fail sandbox swap" << "";
  QTest::newRow("hidden name taken before the put-back")
      << "name taken"
      << ": the old widget \"%1\" could not be put back and is in the Trash as \"%3/files/My Widget.wdgt\"";
  QTest::newRow("state folder below a file")
      << "state below a file"
      << ": the state folder \"%4/afile/state/pellora\" cannot be written (a file has the folder's name), so nothing "
         "was replaced";
}

void TestBundleWriter::failedReplaceKeepsOldCopies() {
  QFETCH(QString, step);
  QFETCH(QString, cause);
  TestEnvironment env;
  Unmovable unmovable;
  InstallSupport(env);
  const QString bundle = env.userWidgets() + "/My Widget.wdgt";
  const QString copy = env.sandbox() + "/My Widget.wdgt";
  const QString trash = env.home() + "/.local/share/Trash";
  env.writeFile(bundle + "/old.txt", "installed");
  env.writeFile(bundle + "/MyWidget.html", "old page");
  env.writeFile(copy + "/unsaved.txt", "edits");
  RunningApp app;
  FailingMover mover;
  const platform::Override<platform::Mover> moverInEffect(&mover);
  if (step == "lock sandbox" || step == "lock installed") {
    if (!unmovable.lock(step == "lock sandbox" ? copy : bundle)) QSKIP("cannot make a folder unmovable here");
  } else if (step == "fail sandbox") {
    mover.failTrashOf = copy;
  } else if (step == "fail installed") {
    mover.failTrashOf = bundle;
  } else if (step == "trash is a file") {
    env.writeFile(trash, "not a folder");
  } else if (step == "fail installed swap") {
    mover.failSwapOf = bundle;
  } else if (step == "fail sandbox swap") {
    mover.failSwapOf = copy;
  } else if (step == "name taken") {
    mover.failTrashOf = copy;
    mover.takeLeftName = true;
  } else if (step == "state below a file") {
    qputenv("XDG_STATE_HOME", QFile::encodeName(env.writeFile(env.root() + "/afile", "a file") + "/state"));
  }
  env.messages.answers << platform::DialogButton::Action;
  WizardModel m = Started();

  QCOMPARE(CreateNewWidget(m), false);
  QCOMPARE(Entries(copy), QStringList{"unsaved.txt"});
  QCOMPARE(ReadBytes(copy + "/unsaved.txt"), QByteArray("edits"));
  cause.replace("%1", bundle).replace("%2", copy).replace("%3", trash).replace("%4", env.root());
  QCOMPARE(env.messages.messages, QStringList{"Error in create new widget" + cause});
  QVERIFY(NoStagingLeft(env.sandbox()));
  QCOMPARE(env.opener.files, QStringList());
  QVERIFY(app.main().Widget().IsNil());
  if (step == "name taken") {
    // What took the hidden name stays; the new bundle keeps the name, and
    // the old one waits in the Trash, whole.
    QCOMPARE(Entries(env.userWidgets()), (QStringList{QFileInfo(mover.leftName).fileName(), "My Widget.wdgt"}));
    QCOMPARE(Entries(bundle), BundleFiles("MyWidget"));
    QCOMPARE(Entries(trash + "/files"), QStringList{"My Widget.wdgt"});
    QCOMPARE(Entries(trash + "/files/My Widget.wdgt"), (QStringList{"MyWidget.html", "old.txt"}));
    QCOMPARE(Entries(trash + "/info"), QStringList{"My Widget.wdgt.trashinfo"});
    return;
  }
  QCOMPARE(Entries(env.userWidgets()), QStringList{"My Widget.wdgt"});
  QCOMPARE(Entries(bundle), (QStringList{"MyWidget.html", "old.txt"}));
  QCOMPARE(ReadBytes(bundle + "/MyWidget.html"), QByteArray("old page"));
  QCOMPARE(Entries(trash + "/files"), QStringList());
  QCOMPARE(Entries(trash + "/info"), QStringList());
}

// A Replace killed at any moment leaves a whole widget, old or new, under
// the installed name and under the sandbox name; the next start removes only
// hidden leftovers, and an old copy is either in its place or in the Trash.
void TestBundleWriter::killedReplaceLeavesWholeWidgets_data() {
  QTest::addColumn<int>("killAtExchange");
  QTest::addColumn<int>("killAfterSwap");
  QTest::addColumn<int>("killAfterTrash");
  QTest::addColumn<QString>("installedAfter");
  QTest::addColumn<QString>("sandboxAfter");
  QTest::addColumn<QStringList>("inTheTrash");  // the entries of the trashed copies
  // Killed as a new copy was about to take its name: that copy never stood
  // there, so it goes, and the Trash gets nothing of it.
  QTest::newRow("killed at the installed name's exchange") << 1 << 0 << 0 << "old" << "old" << QStringList{};
  QTest::newRow("killed at the sandbox name's exchange") << 2 << 0 << 0 << "new" << "old"
                                                         << QStringList{"MyWidget.html", "old.txt"};
  // An old copy swapped out but not yet in the Trash goes there at the next
  // start, never deleted.
  QTest::newRow("the installed name swapped") << 0 << 1 << 0 << "new" << "old"
                                               << QStringList{"MyWidget.html", "old.txt"};
  QTest::newRow("both names swapped") << 0 << 2 << 0 << "new" << "new"
                                      << QStringList{"MyWidget.html", "old.txt", "unsaved.txt"};
  QTest::newRow("the old installed copy trashed") << 0 << 0 << 1 << "new" << "new"
                                                  << QStringList{"MyWidget.html", "old.txt", "unsaved.txt"};
  QTest::newRow("both old copies trashed") << 0 << 0 << 2 << "new" << "new"
                                           << QStringList{"MyWidget.html", "old.txt", "unsaved.txt"};
}

void TestBundleWriter::killedReplaceLeavesWholeWidgets() {
  QFETCH(int, killAtExchange);
  QFETCH(int, killAfterSwap);
  QFETCH(int, killAfterTrash);
  QFETCH(QString, installedAfter);
  QFETCH(QString, sandboxAfter);
  QFETCH(QStringList, inTheTrash);
  TestEnvironment env;
  InstallSupport(env);
  const QString bundle = env.userWidgets() + "/My Widget.wdgt";
  const QString copy = env.sandbox() + "/My Widget.wdgt";
  const QString trash = env.home() + "/.local/share/Trash/files";
  env.writeFile(bundle + "/old.txt", "installed");
  env.writeFile(bundle + "/MyWidget.html", "old page");
  env.writeFile(copy + "/unsaved.txt", "edits");

  const pid_t child = ::fork();
  if (child == 0) {
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    RunningApp app;
    KillingMover mover;
    mover.killAfterSwap = killAfterSwap;
    mover.killAfterTrash = killAfterTrash;
    const platform::Override<platform::Mover> moverInEffect(&mover);
    KillAtExchange exchange;
    exchange.killAt = killAtExchange;
    const platform::Override<platform::StepObserver> exchangeInEffect(&exchange);
    env.messages.answers << platform::DialogButton::Action;
    WizardModel m = Started();
    ::_exit(CreateNewWidget(m) ? 0 : 1);
  }
  int status = 0;
  QVERIFY(child > 0 && ::waitpid(child, &status, 0) == child);
  QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the run was not killed where the row says");

  QCOMPARE(WidgetAt(bundle, {"MyWidget.html", "old.txt"}), installedAfter);
  QCOMPARE(WidgetAt(copy, {"unsaved.txt"}), sandboxAfter);
  // The next start clears what the killed run left, and nothing else.
  RunningApp next;
  QCOMPARE(WidgetAt(bundle, {"MyWidget.html", "old.txt"}), installedAfter);
  QCOMPARE(WidgetAt(copy, {"unsaved.txt"}), sandboxAfter);
  QCOMPARE(Entries(env.userWidgets()), QStringList{"My Widget.wdgt"});
  QCOMPARE(Entries(env.sandbox()), QStringList{"My Widget.wdgt"});
  QStringList trashed;
  for (const QString& name : Entries(trash)) {
    // Recorded under the real name it had.
    QVERIFY2(name.startsWith("My Widget"), qPrintable(name));
    for (const QString& inner : Entries(trash + "/" + name)) trashed << inner;
  }
  trashed.sort();
  QCOMPARE(trashed, inTheTrash);
}

QTEST_MAIN(TestBundleWriter)
#include "tst_bundlewriter.moc"
