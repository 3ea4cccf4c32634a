// The widget manager on its real window: listing the three libraries,
// enabling and disabling by renaming in-process, Save As, Rename and Show,
// the widget host's switch, and how the menu and the toolbar open it.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/main_window.h"
#include "manager/managerwin.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/override.h"
#include "platform/widgethost.h"
#include "kit/windows.h"
#include "app/app.h"
#include "shell/commands.h"
#include "shell/menu.h"
#include "support/fixture.h"
#include "support/doubles/smalldisk.h"
#include "support/mainwindow.h"

using platform::FolderItem;

namespace {

const QString kChange = QStringLiteral("Error in managerwin.ChangeButton");

// Every entry below root with the contents of its files, so that a change
// anywhere shows as a difference.
QStringList Tree(const QString& root, const QString& skip = QString()) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!skip.isEmpty() && (path == skip || path.startsWith(skip + u'/'))) continue;
    const QFileInfo fi(path);
    QString line = QDir(root).relativeFilePath(path);
    if (fi.isSymLink()) line += " -> " + fi.symLinkTarget();
    else if (fi.isFile()) {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      line += " = " + QString::fromUtf8(f.readAll());
    }
    out << line;
  }
  out.sort();
  return out;
}

QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name | QDir::IgnoreCase);
}

}  // namespace

class TestManagerWin : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void opensOnItsLayout();
  void listing_data();
  void listing();
  void changeOfLibraryClearsTheDetails();
  void disableThenEnable_data();
  void disableThenEnable();
  void nameThatIsNotUtf8();
  void takenTargetMovesNothing_data();
  void takenTargetMovesNothing();
  void tickFromCodeFiresNothing();
  void saveAsAndRename_data();
  void saveAsAndRename();
  void saveDialogAndSourceRow();
  void detailsFollowTheListing_data();
  void detailsFollowTheListing();
  void nothingSelectedIsSaid_data();
  void nothingSelectedIsSaid();
  void aClickBesideTheRowsKeepsTheWidget_data();
  void aClickBesideTheRowsKeepsTheWidget();
  void moveOfTheOpenWidget_data();
  void moveOfTheOpenWidget();
  void realSaveDialogKeepsBundlesWhole_data();
  void realSaveDialogKeepsBundlesWhole();
  void realSaveDialogGivesThePathRoom_data();
  void realSaveDialogGivesThePathRoom();
  void readOnlyLibrary_data();
  void readOnlyLibrary();
  void fullLibrary_data();
  void fullLibrary();
  void showOpensTheListedLibrary();
  void hostSwitch();
  void hostSwitchUnwritable();
  void menuAndToolbarOpenTheManager();
  void commandWCloses();

 private:
  ManagerWin& open();
  int rowOf(const QString& name) const;
  QStringList rows() const;
  QString personal() const { return env_->userWidgets(); }
  QString sandbox() const { return env_->sandbox(); }
  QString system() const { return env_->volume(1) + "/Library/Widgets"; }
  void bundle(const QString& folder, const QString& name) const {
    env_->writeFile(folder + u'/' + name + "/Info.plist", name.toUtf8());
  }

  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
  QString oldCwd_;
};

void TestManagerWin::init() {
  env_ = std::make_unique<TestEnvironment>();
  env_->makeFolder(personal());
  env_->makeFolder(system());
  app_ = std::make_unique<RunningApp>();
  // A shell would run a "$(...)" in a name in the current folder.
  oldCwd_ = QDir::currentPath();
  QDir::setCurrent(env_->makeFolder(env_->root() + "/cwd"));
}

void TestManagerWin::cleanup() {
  if (ManagerWin* w = platform::ExistingInstance<ManagerWin>()) w->Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QDir::setCurrent(oldCwd_);
  app_.reset();
  env_.reset();
}

ManagerWin& TestManagerWin::open() {
  Commands().ShowWidgetManager();
  return *platform::ExistingInstance<ManagerWin>();
}

int TestManagerWin::rowOf(const QString& name) const {
  const ManagerWin* w = platform::ExistingInstance<ManagerWin>();
  for (int r = 0; r < w->LibraryBox->ListCount(); ++r)
    if (w->LibraryBox->Cell(r, 0) == name) return r;
  return -1;
}

// "name|state" of every row.
QStringList TestManagerWin::rows() const {
  const ManagerWin* w = platform::ExistingInstance<ManagerWin>();
  QStringList out;
  for (int r = 0; r < w->LibraryBox->ListCount(); ++r)
    out << w->LibraryBox->Cell(r, 0) + u'|' + w->LibraryBox->Cell(r, 2);
  return out;
}

void TestManagerWin::opensOnItsLayout() {
  bundle(personal(), "Clock.wdgt");
  ManagerWin& w = open();
  QVERIFY(w.isVisible());
  QCOMPARE(w.windowTitle(), QStringLiteral("Widget Manager"));
  QCOMPARE(w.size(), QSize(578, 542));
  QCOMPARE(w.PopupMenu1->ListCount(), 3);
  QCOMPARE(w.PopupMenu1->ListIndex(), 0);
  QCOMPARE(w.PopupMenu1->List(0), QStringLiteral("Personal Widget Library (your widgets and 3rd party widgets)"));
  QCOMPARE(w.PopupMenu1->List(1), QStringLiteral("Personal Sandbox (your widgets and 3rd party widgets)"));
  QCOMPARE(w.PopupMenu1->List(2), QStringLiteral("Apple Widget Library (Apple widgets)"));
  QCOMPARE(w.LibraryBox->Heading(0), QStringLiteral("Widget Name"));
  QCOMPARE(w.LibraryBox->Heading(1), QStringLiteral("Modified Date"));
  QCOMPARE(w.LibraryBox->Heading(2), QStringLiteral("Enabled"));
  QVERIFY(w.LibraryBox->isColumnHidden(3));
  QCOMPARE(w.LibraryBox->ColumnWidths(), QStringLiteral("40%,40%,20%"));
  QCOMPARE(rows(), QStringList{"Clock.wdgt|Enabled"});
  QCOMPARE(w.LibraryBox->ListIndex(), -1);
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Name:"));
  QCOMPARE(w.modDateText->Text(), QStringLiteral("Name:"));
  QVERIFY(w.EnableBox->isEnabled() && !w.EnableBox->isChecked());
  QVERIFY(!w.deleteButton->isVisibleTo(&w));
  for (QPushButton* b : {w.ShowButton, w.SaveButton, w.PushButton1, w.PushButton2, w.PushButton3})
    QVERIFY(b->isEnabled());
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Individual Widget Properties"));
  QCOMPARE(w.StaticText4->Text(), QStringLiteral("Enable or Disable dashboard (all widgets)"));
  QCOMPARE(w.ShowButton->toolTip(), QStringLiteral("Show the widget in the finder"));
  QCOMPARE(w.SaveButton->toolTip(), QStringLiteral("Save the widget as a new widget"));
  QCOMPARE(w.PushButton1->toolTip(), QStringLiteral("Rename the widgets"));
  QVERIFY(env_->messages.messages.isEmpty());
}

// entries: a trailing "/" makes a folder, a leading "@" a dangling link,
// "<missing>" removes the library folder.
void TestManagerWin::listing_data() {
  QTest::addColumn<int>("library");
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<QString>("message");
  QTest::newRow("states by the last field")
      << 0 << QStringList{"Clock.wdgt/", "Clock.wdgt1/", "Clock.wdgt.zip", "Clock/", "wdgt/"}
      << QStringList{"Clock|Disabled", "Clock.wdgt|Enabled", "Clock.wdgt.zip|Disabled", "Clock.wdgt1|Disabled",
                     "wdgt|Enabled"}
      << "";
  QTest::newRow("plain files and a dangling link are listed too")
      << 1 << QStringList{"notes.txt", "@gone.wdgt", "Clock.wdgt/"}
      << QStringList{"Clock.wdgt|Enabled", "gone.wdgt|Enabled", "notes.txt|Disabled"} << "";
  QTest::newRow("hidden entries are no widgets")
      << 1 << QStringList{".Trash-0/", ".pellora-new-wip/", ".pellora-new-0123456789abcdef/", ".hidden.wdgt", "Clock.wdgt/"}
      << QStringList{"Clock.wdgt|Enabled"} << "";
  QTest::newRow("hidden bundle in the personal library")
      << 0 << QStringList{".Clock.wdgt/", "Clock.wdgt/"} << QStringList{"Clock.wdgt|Enabled"} << "";
  QTest::newRow("empty folder") << 0 << QStringList{} << QStringList{} << "";
  QTest::newRow("missing personal library") << 0 << QStringList{"<missing>"} << QStringList{} << "";
  QTest::newRow("missing sandbox") << 1 << QStringList{"<missing>"} << QStringList{} << "";
  QTest::newRow("system library") << 2 << QStringList{"Weather.wdgt/"} << QStringList{"Weather.wdgt|Enabled"} << "";
  QTest::newRow("no volume has a system library")
      << 2 << QStringList{"<missing>"} << QStringList{} << "error in loadlibrary in ManagerWin";
}

void TestManagerWin::listing() {
  QFETCH(int, library);
  QFETCH(QStringList, entries);
  QFETCH(QStringList, expected);
  QFETCH(QString, message);
  const QString folder = library == 0 ? personal() : library == 1 ? sandbox() : system();
  // Another library with rows is listed first: none of them may stay.
  const QString other = library == 0 ? sandbox() : personal();
  bundle(other, "Other.wdgt");
  for (const QString& e : entries) {
    if (e == "<missing>") QVERIFY(QDir(folder).removeRecursively());
    else if (e.endsWith(u'/')) bundle(folder, e.chopped(1));
    else if (e.startsWith(u'@')) QVERIFY(QFile::link(env_->root() + "/nothing", folder + u'/' + e.mid(1)));
    else env_->writeFile(folder + u'/' + e, "text");
  }

  ManagerWin& w = open();
  if (library == 0) w.PopupMenu1->SetListIndex(1);
  QVERIFY(w.LibraryBox->ListCount() > 0);
  w.LibraryBox->ClickRow(0);
  w.PopupMenu1->SetListIndex(library);

  QCOMPARE(rows(), expected);
  QCOMPARE(env_->messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
  QCOMPARE(w.SaveButton->isEnabled(), library < 2);
  QCOMPARE(w.EnableBox->isEnabled(), library < 2);
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Name:"));
  const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
  for (int r = 0; r < w.LibraryBox->ListCount(); ++r) {
    QCOMPARE(w.LibraryBox->Cell(r, 3), folder + u'/' + w.LibraryBox->Cell(r, 0));
    QVERIFY2(date.match(w.LibraryBox->Cell(r, 1)).hasMatch(), qPrintable(w.LibraryBox->Cell(r, 1)));
  }
}

void TestManagerWin::changeOfLibraryClearsTheDetails() {
  bundle(personal(), "Clock.wdgt");
  bundle(sandbox(), "Clock.wdgt");
  ManagerWin& w = open();
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Clock.wdgt"));
  QVERIFY(w.EnableBox->isChecked());
  w.PopupMenu1->SetListIndex(1);
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Name:"));
  QVERIFY(!w.EnableBox->isChecked());
  // The box now acts on no widget of either library, and says so.
  const QStringList before = Tree(env_->root());
  w.EnableBox->click();
  QCOMPARE(Tree(env_->root()), before);
  QCOMPARE(env_->messages.messages.size(), 1);
  QVERIFY(!w.EnableBox->isChecked());

  // Through the system library and back: the box and Save As come back.
  w.PopupMenu1->SetListIndex(2);
  QVERIFY(!w.EnableBox->isEnabled() && !w.SaveButton->isEnabled());
  QVERIFY(w.PushButton1->isEnabled() && w.ShowButton->isEnabled());
  w.PopupMenu1->SetListIndex(1);
  QVERIFY(w.EnableBox->isEnabled() && w.SaveButton->isEnabled());
}

void TestManagerWin::disableThenEnable_data() {
  QTest::addColumn<int>("library");
  QTest::addColumn<QString>("name");
  QTest::newRow("ordinary") << 0 << "Clock.wdgt";
  QTest::newRow("sandbox") << 1 << "Clock.wdgt";
  QTest::newRow("dots in the name") << 0 << "Ski.Report.wdgt";
  QTest::newRow("blanks") << 0 << "My  Clock .wdgt";
  QTest::newRow("quotes") << 0 << "It's \"mine\".wdgt";
  QTest::newRow("command substitution") << 1 << "$(touch pwned)`touch pwned2`;touch pwned3.wdgt";
  QTest::newRow("leading dash") << 0 << "-rf.wdgt";
  QTest::newRow("non-ASCII") << 0 << QString::fromUtf8("Übersicht ☃ 時計.wdgt");
}

void TestManagerWin::disableThenEnable() {
  QFETCH(int, library);
  QFETCH(QString, name);
  const QString folder = library == 0 ? personal() : sandbox();
  bundle(folder, name);
  bundle(folder, "Neighbour.wdgt");
  const QStringList libraryBefore = Tree(folder);
  const QStringList outsideBefore = Tree(env_->root(), folder);
  const QStringList tmpBefore = Names(QDir::tempPath()).filter(QStringLiteral("pwned"));

  ManagerWin& w = open();
  w.PopupMenu1->SetListIndex(library);
  w.LibraryBox->ClickRow(rowOf(name));
  QVERIFY(w.EnableBox->isChecked());

  w.EnableBox->click();  // untick: disable
  QCOMPARE(w.Nametext->Text(), name + u'1');
  QStringList expected{name + u'1', "Neighbour.wdgt"};
  QStringList names = Names(folder);
  expected.sort();
  names.sort();
  QCOMPARE(names, expected);
  QCOMPARE(w.LibraryBox->Cell(rowOf(name + u'1'), 2), QStringLiteral("Disabled"));
  // Relisted, the renamed widget still selected: the box switches it back at once.
  QCOMPARE(w.LibraryBox->ListIndex(), rowOf(name + u'1'));

  w.EnableBox->click();  // tick: enable
  QCOMPARE(w.Nametext->Text(), name);
  QCOMPARE(w.LibraryBox->Cell(rowOf(name), 2), QStringLiteral("Enabled"));
  QCOMPARE(Tree(folder), libraryBefore);

  QVERIFY(env_->messages.messages.isEmpty());
  QCOMPARE(Tree(env_->root(), folder), outsideBefore);
  QCOMPARE(Names(QDir::tempPath()).filter(QStringLiteral("pwned")), tmpBefore);
}

// A bundle whose name is not UTF-8 is disabled, enabled and saved under its
// own bytes, not under a name with U+FFFD that does not exist.
void TestManagerWin::nameThatIsNotUtf8() {
  const QByteArray folder = platform::EncodePath(personal());
  QVERIFY(::mkdir((folder + "/bad\xff.wdgt").constData(), 0755) == 0);
  const QString name = platform::DecodePath("bad\xff.wdgt");
  struct stat st;
  auto exists = [&](const QByteArray& raw) { return ::lstat((folder + '/' + raw).constData(), &st) == 0; };

  ManagerWin& w = open();
  w.PopupMenu1->SetListIndex(0);
  QVERIFY(rowOf(name) >= 0);
  w.LibraryBox->ClickRow(rowOf(name));
  w.EnableBox->click();  // untick: disable
  QCOMPARE(env_->messages.messages, QStringList());
  QVERIFY(exists("bad\xff.wdgt1") && !exists("bad\xff.wdgt"));
  w.EnableBox->click();  // tick: enable
  QVERIFY(exists("bad\xff.wdgt") && !exists("bad\xff.wdgt1"));

  w.LibraryBox->ClickRow(rowOf(name));
  env_->dialogs.saveAnswers << FolderItem(platform::DecodePath(folder + "/1bad\xff.wdgt"));
  w.SaveButton->click();
  QCOMPARE(env_->messages.messages, QStringList());
  QVERIFY(exists("1bad\xff.wdgt") && exists("bad\xff.wdgt"));
  QVERIFY(rowOf(platform::DecodePath("1bad\xff.wdgt")) >= 0);
}

void TestManagerWin::takenTargetMovesNothing_data() {
  QTest::addColumn<QString>("clicked");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("taken");
  QTest::newRow("disable onto a taken name") << "Clock.wdgt" << true << "Clock.wdgt1";
  QTest::newRow("enable onto a taken name") << "Clock.wdgt1" << false << "Clock.wdgt";
}

void TestManagerWin::takenTargetMovesNothing() {
  QFETCH(QString, clicked);
  QFETCH(bool, enabled);
  QFETCH(QString, taken);
  bundle(personal(), "Clock.wdgt");
  bundle(personal(), "Clock.wdgt1");
  const QStringList before = Tree(personal());
  ManagerWin& w = open();
  w.LibraryBox->ClickRow(rowOf(clicked));
  QCOMPARE(w.EnableBox->isChecked(), enabled);
  w.EnableBox->click();
  // Said in the user's words, not the system's.
  QCOMPARE(env_->messages.messages, QStringList{"Error code: 17 A widget named \"" + taken + "\" is already there."});
  QCOMPARE(Tree(personal()), before);  // nothing moved or nested
  QCOMPARE(w.Nametext->Text(), clicked);
  // The box goes back to what the row says: nothing was renamed.
  QCOMPARE(w.EnableBox->isChecked(), enabled);
  QCOMPARE(w.LibraryBox->Cell(rowOf(clicked), 2), QString(enabled ? "Enabled" : "Disabled"));
  // And it acts from there: the same click fails the same way, not the other rename.
  w.EnableBox->click();
  QCOMPARE(env_->messages.messages.size(), 2);
  QCOMPARE(w.EnableBox->isChecked(), enabled);
  QCOMPARE(Tree(personal()), before);
}

void TestManagerWin::tickFromCodeFiresNothing() {
  bundle(personal(), "Clock.wdgt");
  ManagerWin& w = open();
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
  QCOMPARE(w.LibraryBox->ListIndex(), 0);
  w.EnableBox->setChecked(false);
  w.EnableBox->setChecked(true);
  w.EnableBox->setChecked(false);
  QCOMPARE(Names(personal()), QStringList{"Clock.wdgt"});
  QCOMPARE(w.LibraryBox->ListIndex(), 0);  // not relisted either
  QVERIFY(env_->messages.messages.isEmpty());
}

// dest: where the dialog answers, "" for cancel; $P the personal library,
// $S the sandbox, $SHM a folder on another file system, $RO a folder that
// cannot be written. The personal library also holds the bundle Other.wdgt
// with a bundle Inner.wdgt inside, a disabled bundle Old.wdgt1, a bundle
// Gamma saved without the ending, and a link Shortcut to Other.wdgt.
// cause: what the message says after the fixed text; "*" any cause.
void TestManagerWin::saveAsAndRename_data() {
  QTest::addColumn<bool>("rename");
  QTest::addColumn<int>("library");
  QTest::addColumn<QString>("dest");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("cause");
  const QString longName = QString(300, u'x') + ".wdgt";
  const auto inside = [](const QString& bundle) { return u'"' + bundle + "\" is a widget, not a folder to save into."; };
  for (const bool rename : {false, true}) {
    const char* op = rename ? "rename" : "save as";
    QTest::addRow("%s: cancel", op) << rename << 0 << "" << false << "";
    QTest::addRow("%s: new name", op) << rename << 0 << "$P/1Clock.wdgt" << true << "";
    QTest::addRow("%s: sandbox into the library", op) << rename << 1 << "$P/Clock.wdgt" << true << "";
    QTest::addRow("%s: existing bundle", op) << rename << 0 << "$P/Other.wdgt" << false
                                            << "A widget named \"Other.wdgt\" is already there.";
    QTest::addRow("%s: existing file", op) << rename << 0 << "$P/Notes.txt" << false
                                           << "A file named \"Notes.txt\" is already there.";
    QTest::addRow("%s: existing nested bundle", op)
        << rename << 0 << "$P/Other.wdgt/Inner.wdgt" << false << inside("Other.wdgt");
    QTest::addRow("%s: inside a bundle", op)
        << rename << 0 << "$P/Other.wdgt/Clock.wdgt" << false << inside("Other.wdgt");
    QTest::addRow("%s: inside a nested bundle", op) << rename << 0 << "$P/Other.wdgt/Inner.wdgt/Clock.wdgt" << false
                                                    << inside("Other.wdgt");
    QTest::addRow("%s: inside a disabled bundle", op)
        << rename << 0 << "$P/Old.wdgt1/Clock.wdgt" << false << inside("Old.wdgt1");
    QTest::addRow("%s: inside a bundle named without the ending", op)
        << rename << 0 << "$P/Gamma/Clock.wdgt" << false << inside("Gamma");
    QTest::addRow("%s: inside a bundle through a link", op)
        << rename << 0 << "$P/Shortcut/Clock.wdgt" << false << inside("Shortcut");
    QTest::addRow("%s: inside the source", op)
        << rename << 0 << "$P/Clock.wdgt/Inner.wdgt" << false << inside("Clock.wdgt");
    QTest::addRow("%s: name too long", op) << rename << 0 << "$P/" + longName << false << "File name too long";
    QTest::addRow("%s: another file system", op) << rename << 0 << "$SHM/Clock.wdgt" << true << "";
    QTest::addRow("%s: read-only destination", op) << rename << 0 << "$RO/Clock.wdgt" << false << "*";
  }
}

void TestManagerWin::saveAsAndRename() {
  QFETCH(bool, rename);
  QFETCH(int, library);
  QFETCH(QString, dest);
  QFETCH(bool, ok);
  QFETCH(QString, cause);
  const QString folder = library == 0 ? personal() : sandbox();
  bundle(folder, "Clock.wdgt");
  env_->writeFile(folder + "/Clock.wdgt/Images/Default.png", "png");
  bundle(personal(), "Other.wdgt");
  bundle(personal(), "Other.wdgt/Inner.wdgt");
  bundle(personal(), "Old.wdgt1");
  bundle(personal(), "Gamma");
  env_->writeFile(personal() + "/Notes.txt", "notes");
  QVERIFY(QFile::link(personal() + "/Other.wdgt", personal() + "/Shortcut"));
  QTemporaryDir shm(QStringLiteral("/dev/shm/pellora-test-XXXXXX"));
  QVERIFY(shm.isValid());
  // Root writes anywhere it may; a read-only file system stops it too.
  const QString readOnly = ::geteuid() == 0 ? QStringLiteral("/sys") : env_->makeFolder(env_->root() + "/ro");
  if (::geteuid() != 0) QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), 0555) == 0);
  dest.replace("$P", personal()).replace("$SHM", shm.path()).replace("$RO", readOnly);
  const QStringList sourceTree = Tree(folder + "/Clock.wdgt");
  const QStringList before = Tree(env_->root());

  ManagerWin& w = open();
  w.PopupMenu1->SetListIndex(library);
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
  if (!dest.isEmpty()) env_->dialogs.saveAnswers << FolderItem(dest);
  if (rename) w.PushButton1->click();
  else w.SaveButton->click();

  QCOMPARE(env_->dialogs.saveRequests.size(), 1);
  if (!ok) {
    if (dest.isEmpty()) QCOMPARE(env_->messages.messages, QStringList());
    else if (cause == "*") {
      QCOMPARE(env_->messages.messages.size(), 1);
      QVERIFY2(env_->messages.messages[0].startsWith(kChange + u'\n') &&
                   env_->messages.messages[0].size() > kChange.size() + 1,
               qPrintable(env_->messages.messages[0]));
    } else QCOMPARE(env_->messages.messages, QStringList{kChange + u'\n' + cause});
    QCOMPARE(Tree(env_->root()), before);
    QCOMPARE(w.LibraryBox->ListIndex(), rowOf("Clock.wdgt"));  // not relisted
    QCOMPARE(Names(shm.path()), QStringList());
    if (readOnly == "/sys") QVERIFY(!QFileInfo::exists("/sys/Clock.wdgt"));
    return;
  }
  QVERIFY(env_->messages.messages.isEmpty());
  QCOMPARE(Tree(dest), sourceTree);
  QCOMPARE(QFileInfo::exists(folder + "/Clock.wdgt"), !rename);
  QCOMPARE(rowOf("Clock.wdgt") >= 0, !rename);
  // Relisted: the details show the selected row, or nothing once the
  // widget has left the listed library.
  const QString shown = !rename                                      ? QStringLiteral("Clock.wdgt")
                        : QFileInfo(dest).absolutePath() == folder ? QFileInfo(dest).fileName()
                                                                     : QStringLiteral("Name:");
  QCOMPARE(w.Nametext->Text(), shown);
  QCOMPARE(w.LibraryBox->ListIndex(), rowOf(shown));
  if (dest.startsWith(personal()) && library == 0)
    QCOMPARE(w.LibraryBox->Cell(rowOf(QFileInfo(dest).fileName()), 2), QStringLiteral("Enabled"));
  // Only the destination is new, nothing else appeared.
  QStringList leftovers = Names(QFileInfo(dest).absolutePath());
  leftovers.removeAll(QFileInfo(dest).fileName());
  for (const QString& n : leftovers) QVERIFY2(!n.startsWith(u'.'), qPrintable(n));
}

void TestManagerWin::saveDialogAndSourceRow() {
  bundle(personal(), "Alpha.wdgt");
  bundle(personal(), "Beta.wdgt");
  ManagerWin& w = open();
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.LibraryBox->ClickRow(rowOf("Alpha.wdgt"));
  // The selection picks the source; moved by the keyboard, the details and
  // the suggested name follow it.
  w.LibraryBox->setFocus();
  QTest::keyClick(w.LibraryBox, Qt::Key_Down);
  QCOMPARE(w.LibraryBox->ListIndex(), rowOf("Beta.wdgt"));
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Beta.wdgt"));
  env_->dialogs.saveAnswers << FolderItem(personal() + "/Gamma");
  w.SaveButton->click();
  const platform::SaveDialogOptions o = env_->dialogs.saveRequests.value(0);
  QCOMPARE(o.title, QStringLiteral("Save your Widget"));
  QCOMPARE(o.promptText, QStringLiteral("Enter your new widget Name (make sure it ends with .wdgt"));
  QCOMPARE(o.initialDirectory, personal());
  QCOMPARE(o.suggestedName, QStringLiteral("1Beta.wdgt"));
  QCOMPARE(Tree(personal() + "/Gamma"), QStringList{"Info.plist = Beta.wdgt"});
  QCOMPARE(w.LibraryBox->Cell(rowOf("Gamma"), 2), QStringLiteral("Disabled"));

  // After the relist the widget the details show is the one selected.
  QCOMPARE(w.LibraryBox->ListIndex(), rowOf("Beta.wdgt"));
  env_->dialogs.saveAnswers << FolderItem(personal() + "/Delta.wdgt");
  w.SaveButton->click();
  QCOMPARE(env_->dialogs.saveRequests.value(1).suggestedName, QStringLiteral("1Beta.wdgt"));
  QCOMPARE(env_->messages.messages, QStringList());
  QCOMPARE(Tree(personal() + "/Delta.wdgt"), QStringList{"Info.plist = Beta.wdgt"});
}

// Save As, Rename or a disable relists the library. The details then show
// the selected widget, or nothing when it has left the list, and a Save As
// that follows copies what they show or says that nothing is selected.
// shown: the name field afterwards.
void TestManagerWin::detailsFollowTheListing_data() {
  QTest::addColumn<QString>("op");
  QTest::addColumn<int>("library");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("message");
  const QString none = kChange + "\nNo widget is selected: click the widget to copy in the list, then Save As.";
  QTest::newRow("save as") << "save as" << 0 << "Clock.wdgt" << "";
  QTest::newRow("rename in the library") << "rename" << 0 << "Tick.wdgt" << "";
  QTest::newRow("rename out of the sandbox") << "rename out" << 1 << "Name:" << none;
  QTest::newRow("disable") << "disable" << 1 << "Clock.wdgt1" << "";
}

void TestManagerWin::detailsFollowTheListing() {
  QFETCH(QString, op);
  QFETCH(int, library);
  QFETCH(QString, shown);
  QFETCH(QString, message);
  const QString folder = library == 0 ? personal() : sandbox();
  bundle(folder, "Clock.wdgt");
  bundle(folder, "Other.wdgt");
  ManagerWin& w = open();
  w.PopupMenu1->SetListIndex(library);
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
  if (op == "save as") {
    env_->dialogs.saveAnswers << FolderItem(folder + "/1Clock.wdgt");
    w.SaveButton->click();
  } else if (op == "rename" || op == "rename out") {
    env_->dialogs.saveAnswers << FolderItem(op == "rename" ? folder + "/Tick.wdgt" : personal() + "/Clock.wdgt");
    w.PushButton1->click();
  } else {
    w.EnableBox->click();
  }
  QCOMPARE(env_->messages.messages, QStringList());
  QCOMPARE(w.Nametext->Text(), shown);
  const int selected = w.LibraryBox->ListIndex();
  QCOMPARE(selected, rowOf(shown));
  QCOMPARE(w.modDateText->Text(), selected < 0 ? QStringLiteral("Name:") : w.LibraryBox->Cell(selected, 1));
  QCOMPARE(w.EnableBox->isChecked(), selected >= 0 && w.LibraryBox->Cell(selected, 2) == "Enabled");

  const qsizetype asked = env_->dialogs.saveRequests.size();
  if (message.isEmpty()) env_->dialogs.saveAnswers << FolderItem(folder + "/Copy.wdgt");
  w.SaveButton->click();
  if (message.isEmpty()) {
    QCOMPARE(env_->messages.messages, QStringList());
    QCOMPARE(env_->dialogs.saveRequests.size(), asked + 1);
    QCOMPARE(env_->dialogs.saveRequests.last().suggestedName, "1" + shown);
    QCOMPARE(Tree(folder + "/Copy.wdgt"), QStringList{"Info.plist = Clock.wdgt"});
  } else {
    QCOMPARE(env_->messages.messages, QStringList{message});
    QCOMPARE(env_->dialogs.saveRequests.size(), asked);  // no name asked for in vain
    QVERIFY(!QFileInfo::exists(folder + "/Copy.wdgt"));
  }
}

// With no row selected Save As, Rename and the Enabled box say so, ask for
// no name, rename nothing, and the box shows what it showed before.
// action: "save as", "rename", "tick" or "untick" (the box ticked from
// code first, which fires nothing). before: "opening" lists the library
// with no row clicked; "change of library" clicks Clock.wdgt in the
// personal library, then lists the sandbox; "rename out" clicks it in the
// sandbox and renames it into the personal library, a relist that leaves
// nothing selected. placeholder: the listed library holds an entry named
// as the empty details read.
void TestManagerWin::nothingSelectedIsSaid_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("library");
  QTest::addColumn<QString>("before");
  QTest::addColumn<bool>("placeholder");
  QTest::addColumn<QString>("message");
  const QString copy = kChange + "\nNo widget is selected: click the widget to copy in the list, then Save As.";
  const QString move = kChange + "\nNo widget is selected: click the widget to rename in the list, then Rename.";
  const QString box = QStringLiteral(
      "Error in managerwin.enablebox\nNo widget is selected: click the widget in the list, then tick or untick Enabled.");
  QTest::newRow("save as on opening") << "save as" << 0 << "opening" << false << copy;
  QTest::newRow("rename on opening") << "rename" << 0 << "opening" << false << move;
  QTest::newRow("save as after a change of library") << "save as" << 1 << "change of library" << false << copy;
  QTest::newRow("rename after a change of library") << "rename" << 1 << "change of library" << false << move;
  for (const char* action : {"tick", "untick"})
    for (const int library : {0, 1})
      for (const bool placeholder : {false, true})
        QTest::addRow("%s on opening, %s%s", action, library == 0 ? "personal library" : "sandbox",
                      placeholder ? ", an entry named Name:" : "")
            << action << library << "opening" << placeholder << box;
  for (const char* action : {"tick", "untick"}) {
    QTest::addRow("%s after a change of library", action) << action << 1 << "change of library" << true << box;
    QTest::addRow("%s after a rename out of the list", action) << action << 1 << "rename out" << true << box;
  }
}

void TestManagerWin::nothingSelectedIsSaid() {
  QFETCH(QString, action);
  QFETCH(int, library);
  QFETCH(QString, before);
  QFETCH(bool, placeholder);
  QFETCH(QString, message);
  const QString folder = library == 0 ? personal() : sandbox();
  bundle(personal(), "Clock.wdgt");
  bundle(sandbox(), "Clock.wdgt");
  if (placeholder) bundle(folder, "Name:");
  ManagerWin& w = open();
  if (before == "change of library") {
    w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
    w.PopupMenu1->SetListIndex(library);
  } else if (before == "rename out") {
    w.PopupMenu1->SetListIndex(library);
    w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
    env_->dialogs.saveAnswers << FolderItem(personal() + "/Moved.wdgt");
    w.PushButton1->click();
    QCOMPARE(env_->messages.messages, QStringList());
    QVERIFY(QFileInfo::exists(personal() + "/Moved.wdgt"));
    env_->dialogs.saveRequests.clear();
  } else {
    w.PopupMenu1->SetListIndex(library);
  }
  QCOMPARE(w.LibraryBox->ListIndex(), -1);
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Name:"));
  if (action == "untick") w.EnableBox->setChecked(true);
  const bool ticked = w.EnableBox->isChecked();
  const QStringList tree = Tree(env_->root());
  const QStringList listed = rows();

  if (action == "rename") w.PushButton1->click();
  else if (action == "save as") w.SaveButton->click();
  else w.EnableBox->click();

  QCOMPARE(env_->messages.messages, QStringList{message});
  QVERIFY(env_->dialogs.saveRequests.isEmpty());
  QCOMPARE(Tree(env_->root()), tree);
  QCOMPARE(rows(), listed);
  QCOMPARE(w.EnableBox->isChecked(), ticked);
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Name:"));
  QCOMPARE(w.LibraryBox->ListIndex(), -1);
}

// The details follow the selected row, and a click beside the rows leaves
// the details as they were: so it leaves the row selected, and the box and
// Save As then act on the widget still shown, never "no widget selected".
// click: a real press in the list's empty area below the rows, or a
// Ctrl-click on the selected row.
void TestManagerWin::aClickBesideTheRowsKeepsTheWidget_data() {
  QTest::addColumn<QString>("click");
  QTest::addColumn<QString>("then");
  for (const char* click : {"below the rows", "ctrl on the selected row"})
    for (const char* then : {"untick", "save as"}) QTest::addRow("%s, %s", click, then) << click << then;
}

void TestManagerWin::aClickBesideTheRowsKeepsTheWidget() {
  QFETCH(QString, click);
  QFETCH(QString, then);
  bundle(personal(), "Clock.wdgt");
  bundle(personal(), "Other.wdgt");
  ManagerWin& w = open();
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const int clock = rowOf("Clock.wdgt");
  QWidget* view = w.LibraryBox->viewport();
  QTest::mouseClick(view, Qt::LeftButton, {}, w.LibraryBox->visualItemRect(w.LibraryBox->topLevelItem(clock)).center());
  QCOMPARE(w.LibraryBox->ListIndex(), clock);
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Clock.wdgt"));

  if (click == "below the rows") {
    const QRect last = w.LibraryBox->visualItemRect(w.LibraryBox->topLevelItem(w.LibraryBox->ListCount() - 1));
    const QPoint below(last.center().x(), last.bottom() + 20);
    QVERIFY(below.y() < view->height());
    QVERIFY(!w.LibraryBox->indexAt(below).isValid());
    QTest::mouseClick(view, Qt::LeftButton, {}, below);
  } else {
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier,
                      w.LibraryBox->visualItemRect(w.LibraryBox->topLevelItem(clock)).center());
  }
  QCOMPARE(w.LibraryBox->ListIndex(), clock);
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Clock.wdgt"));
  QVERIFY(w.EnableBox->isChecked());

  if (then == "untick") {
    w.EnableBox->click();
    QCOMPARE(env_->messages.messages, QStringList());
    QVERIFY(QFileInfo::exists(personal() + "/Clock.wdgt1"));
    QCOMPARE(w.Nametext->Text(), QStringLiteral("Clock.wdgt1"));
  } else {
    env_->dialogs.saveAnswers << FolderItem(personal() + "/Copy.wdgt");
    w.SaveButton->click();
    QCOMPARE(env_->messages.messages, QStringList());
    QCOMPARE(env_->dialogs.saveRequests.value(0).suggestedName, QStringLiteral("1Clock.wdgt"));
    QCOMPARE(Tree(personal() + "/Copy.wdgt"), QStringList{"Info.plist = Clock.wdgt"});
  }
}

// The editor edits the sandbox widget Killed.wdgt, its file Parts/Edge.css
// open (edited or not), when the manager acts on it: "rename" to another
// name in the sandbox, "rename out" into the personal library, "disable",
// or "save as" a copy. A move asks first about the unsaved text; the editor
// then goes on at the widget's new place, or closes it when that is outside
// the sandbox, and never writes to the old place again.
void TestManagerWin::moveOfTheOpenWidget_data() {
  using platform::DialogButton;
  QTest::addColumn<QString>("op");
  QTest::addColumn<bool>("edited");
  QTest::addColumn<DialogButton>("answer");
  for (const char* op : {"rename", "rename out", "disable"}) {
    QTest::addRow("%s, save", op) << op << true << DialogButton::Action;
    QTest::addRow("%s, don't save", op) << op << true << DialogButton::AlternateAction;
    QTest::addRow("%s, cancel", op) << op << true << DialogButton::Cancel;
    QTest::addRow("%s, nothing unsaved", op) << op << false << DialogButton::Cancel;
  }
  // A copy moves nothing: no question, and the text stays unsaved in the editor.
  QTest::newRow("save as, edited") << "save as" << true << DialogButton::Cancel;
}

void TestManagerWin::moveOfTheOpenWidget() {
  using platform::DialogButton;
  QFETCH(QString, op);
  QFETCH(bool, edited);
  QFETCH(DialogButton, answer);
  const QString old = sandbox() + "/Killed.wdgt";
  env_->writeFile(old + "/Killed.css", "a {}\n");
  env_->writeFile(old + "/Parts/Edge.css", "b {}\n");
  Main& m = app_->main();
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  m.LoadWidget(FolderItem(old));
  const auto openEdge = [&] {
    for (int i = 0; i < FolderPop(m)->ListCount(); ++i)
      if (FolderPop(m)->List(i) == "Parts") FolderPop(m)->SetListIndex(i);
    for (int i = 0; i < FileBox(m)->ListCount(); ++i)
      if (FileBox(m)->Cell(i, 0) == "Edge.css") {
        m.FileBox_CellClick(i, 0, 0, 0);
        m.FileBox_CellClick(i, 0, 0, 0);
      }
    QCOMPARE(FileNameText(m)->text(), QStringLiteral("Edge.css"));
  };
  const auto type = [&](const char* text) {
    Editfield1(m)->setFocus();
    QTest::keyClicks(Editfield1(m), text);
  };
  openEdge();
  if (edited) type("x");

  ManagerWin& w = open();
  w.PopupMenu1->SetListIndex(1);
  w.LibraryBox->ClickRow(rowOf("Killed.wdgt"));
  QString place = old;
  if (op == "rename") place = sandbox() + "/Renamed.wdgt";
  if (op == "rename out") place = personal() + "/Renamed.wdgt";
  if (op == "disable") place = old + '1';
  env_->messages.answers << answer;
  if (op == "disable") {
    w.EnableBox->click();
  } else {
    env_->dialogs.saveAnswers << FolderItem(op == "save as" ? personal() + "/1Killed.wdgt" : place);
    (op == "save as" ? w.SaveButton : w.PushButton1)->click();
  }

  const bool asked = edited && op != "save as";
  QCOMPARE(env_->messages.dialogs.size(), asked ? 1 : 0);
  if (asked) {
    const platform::MessageDialogOptions& q = env_->messages.dialogs.first();
    QCOMPARE(q.message, QStringLiteral("Do you want to save the changes you made to \"Edge.css\"?"));
    QCOMPARE(q.actionButtonCaption, QStringLiteral("Save"));
    QCOMPARE(q.alternateActionButtonCaption, QStringLiteral("Don't Save"));
    QVERIFY(q.cancelButtonVisible);
  }
  const bool cancelled = asked && answer == DialogButton::Cancel;
  const bool moved = op != "save as" && !cancelled;
  const QString at = moved ? place : old;  // where the widget is now
  QCOMPARE(QFileInfo::exists(old), !moved);
  QVERIFY(QFileInfo(at).isDir());
  QCOMPARE(Tree(at + "/Parts"),
           QStringList{asked && answer == DialogButton::Action ? "Edge.css = xb {}\n" : "Edge.css = b {}\n"});
  if (cancelled) QCOMPARE(w.EnableBox->isChecked(), true);  // nothing renamed

  if (op == "rename out" && moved) {
    // Only sandbox copies are edited: the widget is closed, and said so.
    QCOMPARE(env_->messages.messages,
             QStringList{"The widget \"Killed.wdgt\" has been moved out of the sandbox, so it was closed in the editor."});
    QVERIFY(m.Widget().IsNil());
    QCOMPARE(FileNameText(m)->text(), QString());
    QCOMPARE(Editfield1(m)->Text(), QString());
    QCOMPARE(FileBox(m)->ListCount(), 0);
    QVERIFY(!SaveFileButton(m)->isEnabled());
    return;
  }
  QCOMPARE(env_->messages.messages, QStringList());
  QCOMPARE(m.Widget().AbsolutePath(), at);
  QCOMPARE(WidgetNameText(m)->Text(), QFileInfo(at).fileName());
  QCOMPARE(FolderPop(m)->Text(), QStringLiteral("Parts"));
  for (int i = 0; i < FileBox(m)->ListCount(); ++i)
    QVERIFY2(FileBox(m)->Cell(i, 1).startsWith(at + "/Parts/"), qPrintable(FileBox(m)->Cell(i, 1)));
  // Unsaved text stays unsaved where nothing asked for it; Don't Save dropped it.
  const bool stillEdited = edited && (cancelled || op == "save as");
  QCOMPARE(RememberText(m)->isHidden(), !stillEdited);
  if (asked && answer == DialogButton::AlternateAction) {
    QCOMPARE(FileNameText(m)->text(), QString());
    openEdge();
  }
  // The editor's Save works at the widget's place, and only there.
  type("y");
  QTest::mouseClick(SaveFileButton(m), Qt::LeftButton);
  QCOMPARE(env_->messages.messages, QStringList());
  QVERIFY(RememberText(m)->isHidden());
  const bool kept = edited && answer != DialogButton::AlternateAction;
  QCOMPARE(Tree(at + "/Parts"), QStringList{kept ? "Edge.css = xyb {}\n" : "Edge.css = yb {}\n"});
  QCOMPARE(QFileInfo::exists(old), !moved);
}

// Qt's own save dialog, driven by keys and the mouse. how: "double click"
// opens an item of the list, else the text is typed and Return pressed
// (twice, as a user would after a folder opened).
void TestManagerWin::realSaveDialogKeepsBundlesWhole_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("returnIn");  // the name field or the list
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("created");
  const QString inside = kChange + "\n\"Other.wdgt\" is a widget, not a folder to save into.";
  const QString exists = kChange + "\nA widget named \"Other.wdgt\" is already there.";
  QTest::newRow("double click on a bundle") << "double click" << "Other.wdgt" << "name" << exists << "";
  // Return in the list chooses the selected bundle, as the action button does.
  QTest::newRow("double click, Return in the list") << "double click" << "Other.wdgt" << "list" << exists << "";
  QTest::newRow("click, Return in the list") << "click" << "Other.wdgt" << "list" << exists << "";
  QTest::newRow("name of a bundle") << "type" << "Other.wdgt" << "name" << exists << "";
  QTest::newRow("nested bundle") << "type" << "Other.wdgt/Inner.wdgt" << "name" << inside << "";
  QTest::newRow("folder inside a bundle") << "type" << "Other.wdgt/Images" << "name" << inside << "";
  QTest::newRow("new name inside a bundle") << "type" << "Other.wdgt/New.wdgt" << "name" << inside << "";
  QTest::newRow("new name") << "type" << "Copy.wdgt" << "name" << "" << "Copy.wdgt";
}

void TestManagerWin::realSaveDialogKeepsBundlesWhole() {
  QFETCH(QString, how);
  QFETCH(QString, typed);
  QFETCH(QString, returnIn);
  QFETCH(QString, message);
  QFETCH(QString, created);
  bundle(personal(), "Clock.wdgt");
  bundle(personal(), "Other.wdgt");
  bundle(personal(), "Other.wdgt/Inner.wdgt");
  env_->writeFile(personal() + "/Other.wdgt/Images/Default.png", "png");
  // Qt's dialog keeps its own settings there.
  const QString qtSettings = env_->home() + "/.config";
  const QStringList before = Tree(env_->root(), qtSettings);
  ManagerWin& w = open();
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));

  const platform::Override<platform::DialogProvider> qtDialogs(nullptr);
  QString shownFolder;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("1Clock.wdgt"));
    // The view the dialog shows: the list or the detail view.
    QAbstractItemView* list = nullptr;
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
      if (view->isVisible() && (view->objectName() == "listView" || view->objectName() == "treeView")) list = view;
    QVERIFY(list);
    if (how == "type") {
      name->setText(typed);
    } else {
      QModelIndex item;
      QTRY_VERIFY((item = [&] {
                     for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
                       const QModelIndex i = list->model()->index(r, 0, list->rootIndex());
                       if (i.data().toString() == typed) return i;
                     }
                     return QModelIndex();
                   }())
                      .isValid());
      list->scrollTo(item);
      const QPoint at = list->visualRect(item).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      if (how == "double click") {
        // What a double click delivers: press, release, double click, release.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        // Not opened: still in the library, with the bundle chosen.
        QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), personal());
        QCOMPARE(dialog->selectedFiles(), QStringList{personal() + u'/' + typed});
        QCOMPARE(name->text(), typed);
      }
    }
    QWidget* returnTo = returnIn == "list" ? static_cast<QWidget*>(list) : name;
    for (int i = 0; i < 2 && dialog->isVisible(); ++i) {
      QTest::keyClick(returnTo, Qt::Key_Return);
      if (dialog->isVisible()) shownFolder = dialog->directory().absolutePath();
    }
  });
  w.SaveButton->click();

  QVERIFY2(shownFolder.isEmpty() || QDir::cleanPath(shownFolder) == personal(), qPrintable(shownFolder));
  QCOMPARE(env_->messages.messages, message.isEmpty() ? QStringList() : QStringList{message});
  if (created.isEmpty()) {
    QCOMPARE(Tree(env_->root(), qtSettings), before);
  } else {
    QCOMPARE(Tree(personal() + u'/' + created), Tree(personal() + "/Clock.wdgt"));
    QVERIFY(rowOf(created) >= 0);
  }
}

// The long prompt stands on a line of its own above the name field, which
// keeps the label of every save dialog, so the "Look in:" path shows whole.
void TestManagerWin::realSaveDialogGivesThePathRoom_data() {
  QTest::addColumn<QString>("button");
  QTest::newRow("Save As") << "SaveButton";
  QTest::newRow("Rename") << "PushButton1";
}

void TestManagerWin::realSaveDialogGivesThePathRoom() {
  QFETCH(QString, button);
  bundle(personal(), "Clock.wdgt");
  ManagerWin& w = open();
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
  const platform::Override<platform::DialogProvider> qtDialogs(nullptr);
  bool checked = false;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Save your Widget"));
    auto* prompt = dialog->findChild<QLabel*>(QStringLiteral("promptLabel"));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    QVERIFY(prompt && label && name && lookIn);
    QCOMPARE(prompt->text(), QStringLiteral("Enter your new widget Name (make sure it ends with .wdgt"));
    QVERIFY(prompt->isVisible());
    QCOMPARE(label->text(), QStringLiteral("File &name:"));
    QCOMPARE(name->text(), QStringLiteral("1Clock.wdgt"));
    // The prompt stands above the field, across the dialog.
    QVERIFY(prompt->geometry().bottom() < name->geometry().top());
    QVERIFY(prompt->width() > label->width() + name->width() / 2);
    // The look-in box keeps the larger part of the width, enough for a
    // library's usual path beside its icon.
    QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), personal());
    QVERIFY2(lookIn->width() * 2 > dialog->width(), qPrintable(QString::number(lookIn->width())));
    QStyleOptionComboBox option;
    option.initFrom(lookIn);
    const QRect text = lookIn->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, lookIn);
    QVERIFY(text.width() - lookIn->iconSize().width() >=
            lookIn->fontMetrics().horizontalAdvance(QStringLiteral("/home/a-user-name/Library/Widgets")));
    checked = true;
  });
  w.findChild<QPushButton*>(button)->click();
  QVERIFY(checked);
  QVERIFY(env_->messages.messages.isEmpty());
}

// A library on a file system mounted read-only: every change is refused
// with the system's reason after the fixed text, and the box keeps the
// widget's state.
void TestManagerWin::readOnlyLibrary_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("message");
  QTest::newRow("save as into it") << "save as" << kChange + "\nRead-only file system";
  QTest::newRow("rename in it") << "rename" << kChange + "\nRead-only file system";
  QTest::newRow("disable in it") << "disable" << "Error code: 30 Read-only file system";
}

void TestManagerWin::readOnlyLibrary() {
  QFETCH(QString, action);
  QFETCH(QString, message);
  const QByteArray at = QFile::encodeName(personal());
  if (::mount("tmpfs", at.constData(), "tmpfs", 0, "size=1m") != 0)
    QSKIP("cannot mount a small file system here (needs root and mount rights)");
  struct Unmount {
    QByteArray at;
    ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
  } unmount{at};
  bundle(personal(), "Clock.wdgt");
  QVERIFY(::mount("tmpfs", at.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0);
  const QStringList before = Tree(env_->root());

  ManagerWin& w = open();
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
  env_->dialogs.saveAnswers << FolderItem(personal() + "/Copy.wdgt");
  if (action == "save as") w.SaveButton->click();
  else if (action == "rename") w.PushButton1->click();
  else w.EnableBox->click();

  QCOMPARE(env_->messages.messages, QStringList{message});
  QCOMPARE(Tree(env_->root()), before);
  QVERIFY(w.EnableBox->isChecked());
  QCOMPARE(w.Nametext->Text(), QStringLiteral("Clock.wdgt"));
}

// The personal library on a disk of its own that is full: Save As from it,
// and Rename from the sandbox on another disk, say the system's reason for
// the failed copy, and nothing is left half-copied.
void TestManagerWin::fullLibrary_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("library");
  QTest::newRow("save as in it") << "save as" << 0;
  QTest::newRow("rename into it from another disk") << "rename" << 1;
}

void TestManagerWin::fullLibrary() {
  QFETCH(QString, action);
  QFETCH(int, library);
  SmallDisk disk(personal(), "256k");
  if (!disk.valid()) QSKIP("cannot mount a small file system here (needs root and mount rights)");
  const QString folder = library == 0 ? personal() : sandbox();
  bundle(folder, "Clock.wdgt");
  env_->writeFile(folder + "/Clock.wdgt/Images/Default.png", QByteArray(64 * 1024, 'p'));
  disk.fill();
  const QStringList before = Tree(env_->root());

  ManagerWin& w = open();
  w.PopupMenu1->SetListIndex(library);
  w.LibraryBox->ClickRow(rowOf("Clock.wdgt"));
  env_->dialogs.saveAnswers << FolderItem(personal() + "/Copy.wdgt");
  if (action == "save as") w.SaveButton->click();
  else w.PushButton1->click();

  QCOMPARE(env_->messages.messages, QStringList{kChange + "\nNo space left on device"});
  QCOMPARE(Tree(env_->root()), before);
}

void TestManagerWin::showOpensTheListedLibrary() {
  ManagerWin& w = open();
  for (int library : {0, 1, 2}) {
    w.PopupMenu1->SetListIndex(library);
    w.ShowButton->click();
  }
  QCOMPARE(env_->opener.files, (QStringList{personal(), sandbox(), system()}));
  QVERIFY(QDir(system()).removeRecursively());
  w.ShowButton->click();
  QCOMPARE(env_->messages.messages, QStringList{"Error in managerwin.ShowButton"});
}

void TestManagerWin::hostSwitch() {
  ManagerWin& w = open();
  w.PushButton3->click();
  QVERIFY(platform::WidgetHostDisabled());
  w.PushButton2->click();
  QVERIFY(!platform::WidgetHostDisabled());
  QCOMPARE(env_->messages.messages, (QStringList{"Dashboard disabled, now to restart the dock",
                                                 "Dashboard enabled, now to restart the dock"}));
}

void TestManagerWin::hostSwitchUnwritable() {
  ManagerWin& w = open();
  // A config home that is a file cannot hold the switch.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(env_->writeFile(env_->root() + "/config-file", "x")));
  w.PushButton2->click();
  w.PushButton3->click();
  qunsetenv("XDG_CONFIG_HOME");
  QCOMPARE(env_->messages.messages, (QStringList{"Error code: 1", "Error code: 1"}));
}

void TestManagerWin::menuAndToolbarOpenTheManager() {
  bundle(personal(), "Clock.wdgt");
  Main& main = app_->main();
  QVERIFY(!platform::ExistingInstance<ManagerWin>());
  // The File menu item, chosen by its shortcut from the main window.
  main.show();
  main.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main));
  QTest::keyClick(&main, Qt::Key_M, Qt::ControlModifier);
  ManagerWin* first = platform::ExistingInstance<ManagerWin>();
  QVERIFY(first && first->isVisible());
  QCOMPARE(rows(), QStringList{"Clock.wdgt|Enabled"});
  first->Hide();
  QCOMPARE(app_->app()._FileWidgetManager_Action(), false);
  QVERIFY(first->isVisible());
  first->Hide();
  // The toolbar button shows the same instance.
  QTest::mouseClick(TCWinMgrButton(main), Qt::LeftButton);
  QCOMPARE(platform::ExistingInstance<ManagerWin>(), first);
  QVERIFY(first->isVisible());
  QVERIFY(env_->messages.messages.isEmpty());

  // A command that fails shows the handlers' own text.
  const auto wired = Commands().ShowWidgetManager;
  Commands().ShowWidgetManager = [] { throw std::runtime_error("broken"); };
  MenuInstance()->FindItem(QStringLiteral("FileWidgetManager"))->Action()->trigger();
  QTest::mouseClick(TCWinMgrButton(main), Qt::LeftButton);
  Commands().ShowWidgetManager = wired;
  QCOMPARE(env_->messages.messages,
           (QStringList{"error in TCConfigButton.Action", "error in TCConfigButton.Action"}));
}

void TestManagerWin::commandWCloses() {
  ManagerWin& w = open();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_W);
  QVERIFY(platform::ExistingInstance<ManagerWin>());
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  QTRY_VERIFY(!platform::ExistingInstance<ManagerWin>());
}

QTEST_MAIN(TestManagerWin)
#include "tst_managerwin.moc"
