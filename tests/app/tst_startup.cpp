// Start-up order, the version text, the side files and the install check.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/main_window.h"
#include "platform/filetypes.h"
#include "app/app.h"
#include "app/startup.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

namespace {

// What the main window showed when each message box came up.
struct WindowAtMessage {
  bool visible = false;
  QString version;
  bool saveEnabled = true;
  bool fileNameEnabled = true;
  int toolbarHeight = 0;
  int helpRight = 0;  // right edge of the Help button
  int windowWidth = 0;
  bool endCapShown = true;
};

class WindowWatchingSink : public platform::RecordingMessageSink {
 public:
  void MsgBox(const QString& text) override {
    RecordingMessageSink::MsgBox(text);
    WindowAtMessage seen;
    if (Main* m = Main::Existing()) {
      seen.visible = m->isVisible();
      seen.version = VersionText(*m)->Text();
      seen.saveEnabled = SaveFileButton(*m)->isEnabled();
      seen.fileNameEnabled = FileNameText(*m)->isEnabled();
      seen.toolbarHeight = ToolbarControl(*m)->height();
      seen.helpRight = TCHelpButton(*m)->x() + TCHelpButton(*m)->width();
      seen.windowWidth = m->width();
      seen.endCapShown = !TCEndCap(*m)->isHidden();
    }
    windows.append(seen);
  }
  QList<WindowAtMessage> windows;
};

// The real program, offscreen, with its own home folder and volumes, saying
// its messages on stderr. No runtime folder is passed on: another user's
// would be refused.
QProcessEnvironment ProgramEnvironment(const QString& home, const QString& volumes) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("HOME", home);
  e.insert("QT_QPA_PLATFORM", "offscreen");
  e.insert("PELLORA_MESSAGES", "stderr");
  e.insert("PELLORA_VOLUMES", volumes);
  e.remove("XDG_RUNTIME_DIR");
  return e;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void startUpRunsInOrder();
  void versionText_data();
  void versionText();
  void sideFiles_data();
  void sideFiles();
  void startUpMessageShowsOverAFinishedWindow_data();
  void startUpMessageShowsOverAFinishedWindow();
  void fileTypesAreRegisteredAsStored();
  void installCheckQuitsFromReadOnlyFolder();
  void installCheckPassesInWriteableFolder();
  void startUpLoadsNoImagePluginNorNetworkLibrary();
};

void StartupTest::startUpRunsInOrder() {
  TestEnvironment env;
  StartupTrace startup;
  const QStringList& trace = startup.steps();
  std::unique_ptr<App> app(StartUp(true));
  // Before the event loop runs, only the construction steps have happened.
  QCOMPARE(trace, (QStringList{"FileTypes", "App", "Handlers", "Main created"}));
  QCOMPARE(VersionText(Main::Get())->Text(), QStringLiteral("3.0 beta"));
  QTRY_COMPARE(trace.size(), 6);
  QCOMPARE(trace.mid(4), (QStringList{"App.Open", "Main.Open"}));
  // The label shows the finished text because App.Open ran first.
  QVERIFY(!app->CurrentVersionBrenvik.isEmpty());
  QCOMPARE(VersionText(Main::Get())->Text(), app->CurrentVersionBrenvik);
  QCOMPARE(app->KCr, QString(QChar(13)));
  QVERIFY(app->XAvailable);
  QVERIFY(app->AutoQuit);
  QVERIFY(env.messages.messages.isEmpty());
  QuitTimer1(Main::Get())->stop();
  delete Main::Existing();
}

void StartupTest::versionText_data() {
  QTest::addColumn<int>("stage");
  QTest::addColumn<int>("nonRelease");
  QTest::addColumn<QString>("expected");
  QTest::newRow("development") << 0 << 5 << "2.1.3 ";
  QTest::newRow("alpha 7") << 1 << 7 << "2.1.3  Alpha 7";
  QTest::newRow("beta 4") << 2 << 4 << "2.1.3  Beta 4";
  QTest::newRow("beta 0") << 2 << 0 << "2.1.3  Beta 0";
  QTest::newRow("final") << 3 << 9 << "2.1.3 ";
  QTest::newRow("unknown stage") << 17 << 1 << "2.1.3 ";
}

void StartupTest::versionText() {
  QFETCH(int, stage);
  QFETCH(int, nonRelease);
  QFETCH(QString, expected);
  QCOMPARE(BuildVersionText(2, 1, 3, stage, nonRelease), expected);
  QCOMPARE(BuildVersionText(10, 0, 12, stage, nonRelease).left(8), QStringLiteral("10.0.12 "));
}

void StartupTest::sideFiles_data() {
  QTest::addColumn<QString>("watermark");  // "", "file", "empty", "folder"
  QTest::addColumn<QString>("options");
  QTest::addColumn<int>("messages");
  QTest::newRow("neither") << "" << "" << 0;
  QTest::newRow("both files") << "file" << "file" << 0;
  QTest::newRow("empty and garbage") << "empty" << "garbage" << 0;
  QTest::newRow("watermark is a folder") << "folder" << "" << 1;
  QTest::newRow("options is a folder") << "" << "folder" << 1;
  QTest::newRow("both folders") << "folder" << "folder" << 2;
  // Neither may hold start-up: a FIFO blocks whoever opens it, a device never ends.
  QTest::newRow("watermark is a FIFO") << "fifo" << "" << 1;
  QTest::newRow("options links to a device") << "" << "device" << 1;
  // An HTML page of a few megabytes: its unclosed tags are walked in one go.
  QTest::newRow("many unclosed tags") << "unclosed" << "unclosed" << 0;
}

void StartupTest::sideFiles() {
  QFETCH(QString, watermark);
  QFETCH(QString, options);
  QFETCH(int, messages);
  TestEnvironment env;
  auto make = [&](const QString& name, const QString& kind) {
    const QString path = env.appFolder() + u'/' + name;
    if (kind == "file") env.writeFile(path, "<watermark>Brenvik</watermark><x>1</x>");
    else if (kind == "empty") env.writeFile(path);
    else if (kind == "garbage") env.writeFile(path, "<<<not </ elements >> \x01\x02");
    else if (kind == "folder") env.makeFolder(path);
    else if (kind == "fifo") QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "device") QVERIFY(QFile::link("/dev/zero", path));
    else if (kind == "unclosed") env.writeFile(path, "<html><body>" + QByteArray("<p>text<br>").repeated(300000));
  };
  make("DefaultWatermark.txt", watermark);
  make("QV_options", options);
  RunningApp running;
  QCOMPARE(env.messages.messages.size(), messages);
  for (const QString& m : env.messages.messages) QCOMPARE(m, QStringLiteral("Error in PrefsLoadAllXML1"));
  // Start-up went on after the message.
  QVERIFY(running.app().AutoQuit);
  QVERIFY(!running.app().CurrentVersionBrenvik.isEmpty());
}

// The real start-up, event loop included: a side file that cannot be read is
// reported over a main window that is already laid out and filled in.
void StartupTest::startUpMessageShowsOverAFinishedWindow_data() {
  QTest::addColumn<QStringList>("folders");  // side files made as folders
  QTest::newRow("watermark") << QStringList{"DefaultWatermark.txt"};
  QTest::newRow("options") << QStringList{"QV_options"};
  QTest::newRow("both") << QStringList{"DefaultWatermark.txt", "QV_options"};
}

void StartupTest::startUpMessageShowsOverAFinishedWindow() {
  QFETCH(QStringList, folders);
  TestEnvironment env;
  for (const QString& name : folders) env.makeFolder(env.appFolder() + u'/' + name);
  WindowWatchingSink sink;
  const platform::Override<platform::MessageSink> watching(&sink);
  // The window goes also when a check fails, so the next case starts anew.
  const auto mainGoes = qScopeGuard([] {
    if (Main* m = Main::Existing()) QuitTimer1(*m)->stop();
    delete Main::Existing();
  });
  std::unique_ptr<App> app(StartUp(true));
  QTRY_COMPARE(sink.messages.size(), folders.size());
  for (const QString& m : sink.messages) QCOMPARE(m, QStringLiteral("Error in PrefsLoadAllXML1"));
  for (const WindowAtMessage& seen : sink.windows) {
    QVERIFY(seen.visible);
    QCOMPARE(seen.version, app->CurrentVersionBrenvik);
    // No widget is loaded yet: its editing controls are off.
    QVERIFY(!seen.saveEnabled);
    QVERIFY(!seen.fileNameEnabled);
    // The toolbar is laid out: icon and text, Help at the right end, no end cap.
    QCOMPARE(seen.toolbarHeight, 57);
    QCOMPARE(seen.helpRight, seen.windowWidth - platform::ESToolbarEndcap::kWidth);
    QVERIFY(!seen.endCapShown);
  }
}

void StartupTest::fileTypesAreRegisteredAsStored() {
  TestEnvironment env;
  RunningApp running;
  const QList<platform::FileType> types = platform::RegisteredFileTypes();
  QStringList names;
  for (const auto& t : types) names << t.name;
  QCOMPARE(names, (QStringList{"anytype", "image/jpeg", "image/gif", "image/png", "special/folder",
                               "image/tiff", "CSS"}));
  QCOMPARE(types[1].extensions, QStringLiteral(".jfif;.jpe;.jpeg;.jpg"));
  QCOMPARE(types[5].macCreator, QStringLiteral("????"));
  QCOMPARE(types[6].extensions, QStringLiteral("*.css"));
  QCOMPARE(platform::FileTypeNameFilters("CSS"), QStringList{"*.css"});
  QCOMPARE(platform::FileTypeNameFilters("image/png"), QStringList{"*.png"});
}

// Root can write anywhere, so the read-only case runs the real program as an
// unprivileged user.
void StartupTest::installCheckQuitsFromReadOnlyFolder() {
  if (::geteuid() != 0) QSKIP("needs root to drop privileges with setpriv");
  if (QStandardPaths::findExecutable("setpriv").isEmpty()) QSKIP("setpriv is missing");
  const QString binary = qEnvironmentVariable("PELLORA_BINARY_DIR") + "/pellora";
  if (!QFile::exists(binary)) QSKIP("the application is not built");

  QTemporaryDir dir;
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                        QFile::ExeGroup);
  const QString appDir = dir.path() + "/Pellora";
  QDir().mkpath(appDir);
  QVERIFY(QFile::copy(binary, appDir + "/pellora"));
  QFile::setPermissions(appDir + "/pellora", QFile::ReadOther | QFile::ExeOther | QFile::ReadOwner |
                                                 QFile::ExeOwner | QFile::WriteOwner);
  QFile::setPermissions(appDir, QFile::ReadOther | QFile::ExeOther | QFile::ReadOwner |
                                    QFile::ExeOwner);  // nobody may not write here
  const QString home = dir.path() + "/home";
  QDir().mkpath(home);
  QProcess::execute("chown", {"nobody:nogroup", home});

  QProcess p;
  p.setProcessEnvironment(ProgramEnvironment(home, dir.path()));
  p.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", appDir + "/pellora"});
  QVERIFY(p.waitForStarted());
  QVERIFY2(p.waitForFinished(30000), "the program did not quit by itself");
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());
  QVERIFY2(err.contains("Please copy this program to your applications folder and run again"), qPrintable(err));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  // Start-up itself went through: the sandbox was made in the home folder.
  QVERIFY(QFileInfo(home + "/Library/Widgets_Sandbox").isDir());
  QVERIFY(!QFileInfo::exists(home + "/Library/Widgets"));
}

void StartupTest::installCheckPassesInWriteableFolder() {
  TestEnvironment env;
  RunningApp running;
  QVERIFY(QuitTimer1(running.main())->isActive());
  QCOMPARE(QuitTimer1(running.main())->interval(), 1000);
  QVERIFY(QuitTimer1(running.main())->isSingleShot());
  running.main().QuitTimer1_Action();
  QVERIFY(env.messages.messages.isEmpty());
}

// The window needs neither Qt's image-format plugins (the program's pictures
// are PNGs it reads as such) nor libcurl (opened on the first request); both
// once took a good part of the time before the window was first drawn.
void StartupTest::startUpLoadsNoImagePluginNorNetworkLibrary() {
  const QString binary = qEnvironmentVariable("PELLORA_BINARY_DIR") + "/pellora";
  if (!QFile::exists(binary)) QSKIP("the application is not built");
  QTemporaryDir dir;
  const QString home = dir.path() + "/home";
  QDir().mkpath(home);
  QProcess p;
  p.setProcessEnvironment(ProgramEnvironment(home, dir.path()));
  p.start(binary, {});
  QVERIFY(p.waitForStarted());
  // Main.Open makes the sandbox; then the window is drawn and the event loop
  // goes idle.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home + "/Library/Widgets_Sandbox").isDir(), 30000);
  QTest::qWait(500);
  QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
  QVERIFY(maps.open(QIODevice::ReadOnly));
  QStringList loaded;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const int at = line.indexOf('/');
    const QString path = at < 0 ? QString() : QString::fromLocal8Bit(line.mid(at));
    if ((path.contains("/imageformats/") || path.contains("libcurl")) && !loaded.contains(path)) loaded << path;
  }
  QCOMPARE(p.state(), QProcess::Running);
  p.kill();
  p.waitForFinished();
  QCOMPARE(loaded, QStringList());
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
