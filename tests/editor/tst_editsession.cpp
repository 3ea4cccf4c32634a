// The editor's decisions without its window: where a load copies, what an
// install and a save-as write, what a preview opens, and the bytes a text
// file saves back.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "editor/editsession.h"
#include "platform/errors.h"

using platform::FolderItem;
using Step = EditSession::LoadPlan::Step;

// Lets LoadPlan::Step be a QTest column type read back with QFETCH.
Q_DECLARE_METATYPE(Step)

namespace {

// A home with its two library folders, a place outside them, and a session
// that works with them.
struct World {
  // Removed with the World; holds home/Library/Widgets, home/Library/Widgets_Sandbox and
  // elsewhere.
  QTemporaryDir dir;
  QString home() const { return dir.path() + "/home"; }
  QString sandbox() const { return home() + "/Library/Widgets_Sandbox"; }
  QString personal() const { return home() + "/Library/Widgets"; }
  QString elsewhere() const { return dir.path() + "/elsewhere"; }

  World() {
    QDir().mkpath(sandbox());
    QDir().mkpath(personal());
    QDir().mkpath(elsewhere());
  }
  // Returns a session told where the personal library and the sandbox are, so its plans can be
  // compared against these paths.
  EditSession Session() const {
    EditSession session;
    WidgetLibraries libraries;
    libraries.personal = FolderItem(personal());
    libraries.sandbox = FolderItem(sandbox());
    session.SetLibraries(libraries);
    return session;
  }
  // Creates the folder and, when page is given, writes it as index.html; the default null page
  // writes no file. Calling it again on an existing bundle rewrites index.html, which the tests
  // use to change a copy.
  QString Bundle(const QString& path, const QByteArray& page = QByteArray()) const {
    QDir().mkpath(path);
    if (!page.isNull()) {
      QFile f(path + "/index.html");
      // A failed write stops the run at once instead of leaving a bundle without its page.
      if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
      f.write(page);
    }
    return path;
  }
};

}  // namespace

class TestEditSession : public QObject {
  Q_OBJECT
 private slots:
  void loadDecidesWhatIsEdited_data();
  void loadDecidesWhatIsEdited();
  void loadRefusesAVolumeRoot();
  void installAndSaveAsWriteIntoTheLibraries();
  void installAsksOnlyOverWorkNotOurs_data();
  void installAsksOnlyOverWorkNotOurs();
  void saveAsAsksOnlyForAnotherWidgetsName_data();
  void saveAsAsksOnlyForAnotherWidgetsName();
  void saveAsRefusesWhatCannotBeWritten();
  void previewOpensTheTopLevelPage();
  void unsavedChangesInsideAFolder();
  void widgetFollowsAMove_data();
  void widgetFollowsAMove();
  void fileBytesAreHeldOnlyWhenTheTextLosesThem_data();
  void fileBytesAreHeldOnlyWhenTheTextLosesThem();
  void latin1FileRefusesWhatItCannotStore();
};

void TestEditSession::loadDecidesWhatIsEdited_data() {
  QTest::addColumn<QString>("chosen");   // relative to the world's folder
  QTest::addColumn<QString>("link");     // when not empty, chosen is made a link to this
  QTest::addColumn<Step>("step");
  QTest::addColumn<QString>("edited");   // relative to the world's folder; empty for nil

  QTest::newRow("a bundle elsewhere is copied into the sandbox")
      << "elsewhere/Clock.wdgt" << QString() << Step::CopyToSandbox << "home/Library/Widgets_Sandbox/Clock.wdgt";
  QTest::newRow("a bundle in the sandbox is edited where it is")
      << "home/Library/Widgets_Sandbox/Clock.wdgt" << QString() << Step::EditInPlace
      << "home/Library/Widgets_Sandbox/Clock.wdgt";
  QTest::newRow("a link to a sandbox bundle edits that bundle")
      << "elsewhere/Alias.wdgt" << "home/Library/Widgets_Sandbox/Clock.wdgt" << Step::EditInPlace
      << "home/Library/Widgets_Sandbox/Clock.wdgt";
  // "linked" is a link to the sandbox made in the test, so this is the sandbox bundle reached by
  // another path.
  QTest::newRow("the sandbox reached through a linked folder is still the sandbox")
      << "linked/Clock.wdgt" << QString() << Step::EditInPlace << "home/Library/Widgets_Sandbox/Clock.wdgt";
  // home/Library holds the sandbox, so copying it there would copy it into itself; the plan still
  // names where that copy would have gone.
  QTest::newRow("a folder holding the sandbox is refused")
      << "home/Library" << QString() << Step::RefusedIntoItself << "home/Library/Widgets_Sandbox/Library";
  // Gone.wdgt is never created.
  QTest::newRow("a folder that has gone loads nothing")
      << "elsewhere/Gone.wdgt" << QString() << Step::Nothing << QString();
}

void TestEditSession::loadDecidesWhatIsEdited() {
  QFETCH(QString, chosen);
  QFETCH(QString, link);
  QFETCH(Step, step);
  QFETCH(QString, edited);
  World w;
  const QString root = w.dir.path() + '/';
  // Clock.wdgt exists both in the sandbox and elsewhere, so a copy and an in-place edit end at the
  // same sandbox path.
  w.Bundle(w.sandbox() + "/Clock.wdgt");
  w.Bundle(w.elsewhere() + "/Clock.wdgt");
  QVERIFY(QFile::link(w.sandbox(), root + "linked"));
  // Makes chosen a link to the named target; chosen must not exist yet for the link to be made.
  if (!link.isEmpty()) QVERIFY(QFile::link(root + link, root + chosen));
  const EditSession session = w.Session();

  const EditSession::LoadPlan plan = session.PlanLoad(FolderItem(root + chosen));
  QCOMPARE(plan.step, step);
  if (edited.isEmpty()) QVERIFY(plan.edit.IsNil());
  else QCOMPARE(plan.edit.CanonicalPath(), QFileInfo(root + edited).absoluteFilePath());
}

void TestEditSession::loadRefusesAVolumeRoot() {
  World w;
  // A volume root is refused with RuntimeError instead of a plan.
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, w.Session().PlanLoad(FolderItem(QStringLiteral("/"))));
}

void TestEditSession::installAndSaveAsWriteIntoTheLibraries() {
  World w;
  EditSession session = w.Session();
  session.SetWidget(FolderItem(w.Bundle(w.sandbox() + "/Clock.wdgt")));

  // Install copies the sandbox copy to the same name in the personal library.
  const EditSession::InstallPlan install = session.PlanInstall();
  QCOMPARE(install.source.AbsolutePath(), w.sandbox() + "/Clock.wdgt");
  QCOMPARE(install.target.AbsolutePath(), w.personal() + "/Clock.wdgt");
  QCOMPARE(session.InstalledWidget().AbsolutePath(), w.personal() + "/Clock.wdgt");

  // Save-as names both the installed copy under the new name and a new sandbox copy.
  const EditSession::SaveAsPlan saveAs = session.PlanSaveAs(QStringLiteral("Watch.wdgt"));
  QCOMPARE(saveAs.installed.AbsolutePath(), w.personal() + "/Watch.wdgt");
  QCOMPARE(saveAs.copy.AbsolutePath(), w.sandbox() + "/Watch.wdgt");
}

// Whether an install of the edited sandbox copy over the installed copy of
// its name would replace work this program did not put there. A note taken
// at a load from the widget folder or at an install decides; a load from
// elsewhere takes it away; without one, only a copy that would overwrite
// something there asks.
void TestEditSession::installAsksOnlyOverWorkNotOurs_data() {
  QTest::addColumn<QString>("story");
  QTest::addColumn<bool>("asks");
  QTest::newRow("loaded from the widget folder, unchanged since") << "loaded" << false;
  QTest::newRow("loaded from the widget folder, a file added there since") << "loaded, added" << true;
  QTest::newRow("loaded from the widget folder, then from elsewhere") << "loaded, then elsewhere" << true;
  QTest::newRow("installed, unchanged since") << "installed" << false;
  QTest::newRow("installed, a file rewritten there since") << "installed, rewritten" << true;
  QTest::newRow("no note, the sandbox copy holds all of it") << "no note, same" << false;
  QTest::newRow("no note, a file of it would be overwritten") << "no note" << true;
  QTest::newRow("a link in the installed copy's place") << "link" << false;
  QTest::newRow("nothing installed") << "nothing" << false;
}

void TestEditSession::installAsksOnlyOverWorkNotOurs() {
  QFETCH(QString, story);
  QFETCH(bool, asks);
  World w;
  // Points the state home into the world's temporary folder, so anything the session keeps there
  // neither outlives the test nor comes from another run.
  qputenv("XDG_STATE_HOME", QFile::encodeName(w.dir.path() + "/state"));
  const QString installed = w.personal() + "/Clock.wdgt", copy = w.sandbox() + "/Clock.wdgt";
  // In the "link" story the installed place is a link to another bundle; in "nothing" it does not
  // exist.
  if (story == "link") QVERIFY(QFile::link(w.Bundle(w.elsewhere() + "/Linked.wdgt", "<p>linked</p>"), installed));
  else if (story != "nothing") w.Bundle(installed, "<p>installed</p>");
  // All three copies start with the same page, so only the steps below make them differ.
  w.Bundle(copy, "<p>installed</p>");
  w.Bundle(w.elsewhere() + "/Clock.wdgt", "<p>installed</p>");
  EditSession session = w.Session();
  session.SetWidget(FolderItem(copy));
  // The note is taken from the source before NoteLoaded ties it to the sandbox copy.
  auto load = [&](const QString& from) {
    const EditSession::LoadNote note = session.NoteBeforeLoad(FolderItem(from));
    session.NoteLoaded(note, FolderItem(copy));
  };
  if (story.startsWith("loaded")) load(installed);
  // A second load, from elsewhere, takes the first note away, so the install asks again.
  if (story == "loaded, then elsewhere") load(w.elsewhere() + "/Clock.wdgt");
  if (story.startsWith("installed")) session.NoteInstalled(FolderItem(installed), FolderItem(copy));
  // The user's work in the sandbox copy, saved there; with a file only the
  // installed copy has, the copies alone would not tell.
  if (story != "no note, same" && story != "loaded, added") w.Bundle(copy, "<p>edited</p>");
  if (story == "loaded, added") w.Bundle(installed + "/Added.wdgt");
  if (story == "installed, rewritten") w.Bundle(installed, "<p>another program's</p>");
  // For "no note" the edited page would overwrite a different installed page, so it asks; for "no
  // note, same" nothing there would be lost.
  QCOMPARE(session.InstallReplacesOthersWork(session.PlanInstall()), asks);
}

void TestEditSession::saveAsAsksOnlyForAnotherWidgetsName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("asks");
  QTest::addColumn<bool>("copiesInSandbox");
  QTest::newRow("a free name") << "Watch.wdgt" << false << true;
  QTest::newRow("an installed widget's name") << "Installed.wdgt" << true << true;
  QTest::newRow("another sandbox copy's name") << "Other.wdgt" << true << true;
  // Its own name asks nothing even though Clock.wdgt is installed, and makes no new sandbox copy
  // since the widget already sits there.
  QTest::newRow("its own name") << "Clock.wdgt" << false << false;
}

void TestEditSession::saveAsAsksOnlyForAnotherWidgetsName() {
  QFETCH(QString, name);
  QFETCH(bool, asks);
  QFETCH(bool, copiesInSandbox);
  World w;
  w.Bundle(w.personal() + "/Installed.wdgt");
  w.Bundle(w.personal() + "/Clock.wdgt");
  w.Bundle(w.sandbox() + "/Other.wdgt");
  EditSession session = w.Session();
  session.SetWidget(FolderItem(w.Bundle(w.sandbox() + "/Clock.wdgt")));
  const EditSession::SaveAsPlan plan = session.PlanSaveAs(name);
  QCOMPARE(plan.asksToReplace, asks);
  QCOMPARE(plan.copiesInSandbox, copiesInSandbox);
}

void TestEditSession::saveAsRefusesWhatCannotBeWritten() {
  World w;
  EditSession session = w.Session();
  // A widget whose folder does not exist cannot be saved under any name.
  session.SetWidget(FolderItem(w.sandbox() + "/Gone.wdgt"));
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, session.PlanSaveAs(QStringLiteral("Watch.wdgt")));
  session.SetWidget(FolderItem(w.Bundle(w.sandbox() + "/Clock.wdgt")));
  // ".." is refused as a name even for a bundle that exists.
  QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, session.PlanSaveAs(QStringLiteral("..")));
}

void TestEditSession::previewOpensTheTopLevelPage() {
  World w;
  EditSession session = w.Session();
  const QString bundle = w.Bundle(w.sandbox() + "/Clock.wdgt");
  QDir().mkpath(bundle + "/pages");
  QFile inner(bundle + "/pages/inner.html");
  QVERIFY(inner.open(QIODevice::WriteOnly));
  inner.close();
  session.SetWidget(FolderItem(bundle));
  QVERIFY(session.PreviewPage().IsNil());  // a page in a folder is not the widget's

  // Writing index.html at the top of the bundle makes it the preview page.
  w.Bundle(bundle, "<html></html>");
  QCOMPARE(session.PreviewPage().AbsolutePath(), bundle + "/index.html");
}

void TestEditSession::unsavedChangesInsideAFolder() {
  World w;
  EditSession session = w.Session();
  const FolderItem bundle(w.Bundle(w.sandbox() + "/Clock.wdgt"));
  session.SetWidget(bundle);
  QVERIFY(!session.UnsavedInside(bundle));  // nothing unsaved
  session.SetUnsaved(true);
  // True only with unsaved changes and the edited widget as the folder; another bundle or a nil
  // widget gives false.
  QVERIFY(session.UnsavedInside(bundle));
  QVERIFY(!session.UnsavedInside(FolderItem(w.Bundle(w.sandbox() + "/Other.wdgt"))));
  session.SetWidget(FolderItem());
  QVERIFY(!session.UnsavedInside(bundle));
}

// The widget being edited is $S/Clock.wdgt; from is renamed to to on disk
// ($S the sandbox, $P the personal library, $L their "Library" folder),
// then the session says where the widget went ("" for nowhere: it did not
// move) and whether that is still a place the editor edits.
void TestEditSession::widgetFollowsAMove_data() {
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("to");
  QTest::addColumn<QString>("widget");
  QTest::addColumn<bool>("inSandbox");
  QTest::newRow("renamed in the sandbox") << "$S/Clock.wdgt" << "$S/Renamed.wdgt" << "$S/Renamed.wdgt" << true;
  QTest::newRow("disabled") << "$S/Clock.wdgt" << "$S/Clock.wdgt1" << "$S/Clock.wdgt1" << true;
  QTest::newRow("moved to the library") << "$S/Clock.wdgt" << "$P/Clock.wdgt" << "$P/Clock.wdgt" << false;
  // Renaming the folder above both libraries carries the widget along, but the sandbox path the
  // session knows no longer holds it.
  QTest::newRow("the folder holding it") << "$L" << "$L2" << "$L2/Widgets_Sandbox/Clock.wdgt" << false;
  QTest::newRow("another widget") << "$S/Other.wdgt" << "$S/Other2.wdgt" << "" << false;
  // "Clock" is a prefix of "Clock.wdgt" but not a folder holding it, so the widget did not move.
  QTest::newRow("a name it begins with") << "$S/Clock" << "$S/Clock2" << "" << false;
  // Renaming a link to the widget leaves the widget itself where it was.
  QTest::newRow("a link to it") << "$S/Link.wdgt" << "$S/Link2.wdgt" << "" << false;
}

void TestEditSession::widgetFollowsAMove() {
  QFETCH(QString, from);
  QFETCH(QString, to);
  QFETCH(QString, widget);
  QFETCH(bool, inSandbox);
  World w;
  EditSession session = w.Session();
  const QString library = w.home() + "/Library";
  const auto place = [&](QString path) {
    return path.replace("$S", w.sandbox()).replace("$P", w.personal()).replace("$L", library);
  };
  session.SetWidget(FolderItem(w.Bundle(w.sandbox() + "/Clock.wdgt")));
  w.Bundle(w.sandbox() + "/Other.wdgt");
  // A folder named "Clock", for the prefix row.
  w.Bundle(w.sandbox() + "/Clock");
  QVERIFY(QFile::link(w.sandbox() + "/Clock.wdgt", w.sandbox() + "/Link.wdgt"));
  // The rename happens on disk first, and MovedWidget is asked afterwards.
  QVERIFY(QDir().rename(place(from), place(to)));
  const FolderItem moved = session.MovedWidget(FolderItem(place(from)), FolderItem(place(to)));
  // A nil result compares as a null string, matching an empty widget column.
  QCOMPARE(moved.IsNil() ? QString() : moved.AbsolutePath(), widget.isEmpty() ? QString() : place(widget));
  if (!moved.IsNil()) QCOMPARE(session.InSandbox(moved), inSandbox);
}

void TestEditSession::fileBytesAreHeldOnlyWhenTheTextLosesThem_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("held");
  QTest::addColumn<QString>("edited");     // the text after an edit
  QTest::addColumn<QByteArray>("saved");   // what Save then writes

  QTest::newRow("UTF-8, LF") << QByteArray("a\nb\n") << false << "a\nB\n" << QByteArray("a\nB\n");
  // Line ends follow the file: the editor's "\n" is written back as "\r\n".
  QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << false << "a\nB\n" << QByteArray("a\r\nB\r\n");
  // Saving an edited text writes a final line end even when the file had none.
  QTest::newRow("no final line end, one added by an edit")
      << QByteArray("a\nb") << false << "a\nB" << QByteArray("a\nB\n");
  QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" "a\nb\n") << false << "a\nB\n"
                                   << QByteArray("\xEF\xBB\xBF" "a\nB\n");
  // Bytes that are not valid UTF-8 decode as Latin-1, and the edit is written back in that
  // single-byte encoding, é staying E9.
  QTest::newRow("invalid UTF-8 is Latin-1") << QByteArray("caf\xE9\n") << false << QStringLiteral("caf\u00E9!\n")
                                            << QByteArray("caf\xE9!\n");
  // Little-endian UTF-16 with its byte order mark: two bytes per character, so "ab\n" plus the
  // mark takes eight bytes.
  QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "a\0\n\0", 6) << false << "ab\n"
                          << QByteArray("\xFF\xFE" "a\0b\0\n\0", 8);
  // Held: the editor's text alone would write every break in one style.
  QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\r\n") << true << "a\nb\nC\n"
                                   << QByteArray("a\r\nb\nC\r\n");
  // The separator E2 80 A9 survives the edit, which the editor's "\n" alone could not give.
  QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9" "b\n") << true << "a\nB\n"
                                       << QByteArray("a\xE2\x80\xA9" "B\n");
}

void TestEditSession::fileBytesAreHeldOnlyWhenTheTextLosesThem() {
  QFETCH(QByteArray, file);
  QFETCH(bool, held);
  QFETCH(QString, edited);
  QFETCH(QByteArray, saved);
  QString text;
  platform::TextFileFormat format;
  QList<platform::LineBreak> breaks;
  bool encodesBack = false;
  // DecodeText fills the text, its format, its line breaks and whether the text encodes back to
  // the same bytes.
  QVERIFY(platform::DecodeText(file, &text, &format, &breaks, &encodesBack));
  EditSession session;
  session.FileOpened(format, file, encodesBack);
  QCOMPARE(session.HoldsFileBytes(), held);

  // Unchanged, the file goes back byte for byte.
  QByteArray bytes;
  // An unchanged text saves the exact original bytes, even where an edit would change them, as
  // with a missing final line end.
  QVERIFY(session.BytesToSave(text, &bytes));
  QCOMPARE(bytes, file);

  // Only with unsaved changes does the edited text decide the bytes.
  session.SetUnsaved(true);
  QVERIFY(session.BytesToSave(edited, &bytes));
  QCOMPARE(bytes, saved);

  // What was written is what an unchanged text saves next.
  session.FileSaved(bytes, edited);
  session.SetUnsaved(false);
  QByteArray again;
  QVERIFY(session.BytesToSave(edited, &again));
  QCOMPARE(again, saved);
}

void TestEditSession::latin1FileRefusesWhatItCannotStore() {
  const QByteArray file("caf\xE9\n");
  QString text;
  platform::TextFileFormat format;
  QList<platform::LineBreak> breaks;
  bool encodesBack = false;
  QVERIFY(platform::DecodeText(file, &text, &format, &breaks, &encodesBack));
  EditSession session;
  session.FileOpened(format, file, encodesBack);
  session.SetUnsaved(true);
  QByteArray bytes;
  // The euro sign has no Latin-1 byte, so BytesToSave reports failure instead of writing.
  QVERIFY(!session.BytesToSave(QStringLiteral("\u20AC\n"), &bytes));
}

// No GUI application is built: the session is tested without windows.
QTEST_GUILESS_MAIN(TestEditSession)
#include "tst_editsession.moc"
