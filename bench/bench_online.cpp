// The update check and the feedback form against a local pellora-service:
// menu item to the message box, Submit to the thank-you message, and the
// resident memory while a 100 MB reply is cut off at the client's cap.
//
//   build/bench/bench_online [runs]
//
// Finds the service beside the build (PELLORA_BINARY_DIR or the folder above
// this program). Runs offscreen by itself.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/startup.h"
#include "editor/main_window.h"
#include "support/mainwindow.h"
#include "online/feedbackwin.h"
#include "online/serviceaddress.h"
#include "online/updateprojectwin.h"
#include "platform/http.h"
#include "platform/messages.h"
#include "platform/override.h"
#include "platform/settings.h"
#include "kit/windows.h"
#include "app/app.h"
#include "tests/support/scripted_http_server.h"

namespace {

// Notes when a message box would have been shown.
class TimingSink : public platform::MessageSink {
 public:
  // Records that a message box was asked for and its text; each timed loop clears shown before the
  // action and polls it to stop the clock.
  void MsgBox(const QString& text) override {
    last = text;
    shown = true;
  }
  // Every dialog is answered with Cancel at once, so no dialog holds up a timed run.
  platform::DialogButton ShowMessageDialog(const platform::MessageDialogOptions&) override {
    return platform::DialogButton::Cancel;
  }
  void Beep() override {}
  bool shown = false;
  QString last;
};

// Reads the VmRSS line of /proc/self/status: "VmRSS:   12345 kB" loses its first six characters,
// is trimmed and split on spaces, giving 12345. It returns 0 when the file cannot be opened or has
// no such line.
qint64 ResidentKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Runs the event loop in 5 ms slices until done holds or ms have passed. It asks done once more at
// the end, so a condition met during the last slice still counts as success.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

struct Stats {
  double median, p90, max;
};

// Sorts a copy of the vector. For 50 values, the median is v[25] (the upper middle for an even
// count), p90 is v[min(49, 45)] = v[45], and max is v[49].
Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  // The environment is changed before QApplication exists, so settings and volumes go to the
  // temporary folder and not to the user's home.
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("PELLORA_VOLUMES", QFile::encodeName(home.path()));
  qunsetenv("XDG_CONFIG_HOME");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  // A non-numeric argument gives atoi 0, which is raised to 1 run.
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

  TimingSink sink;
  // The sink is put in effect before the app starts, so the message boxes below reach TimingSink.
  platform::Override<platform::MessageSink> sinkInEffect(&sink);
  std::unique_ptr<App> app(StartUp(false));
  app->Open();
  app->CurrentVersionBrenvik = QStringLiteral("1.2.3 ");

  // --- memory: a 100 MB reply cut off at the cap (an in-process server)
  {
    ScriptedHttpServer server;
    QObject owner;
    // The client is parented to owner, so it is deleted when this block ends.
    auto* client = new platform::HttpClient(&owner);
    bool done = false;
    int error = 0;
    QObject::connect(client, &platform::HttpClient::PageReceived, [&] { done = true; });
    qint64 streamedAtError = 0;
    QObject::connect(client, &platform::HttpClient::Error, [&](int code) {
      error = code;
      // Captures how far the server had got when the client reported its error. The printout
      // compares this with the total after the close.
      streamedAtError = server.streamed;
      done = true;
    });
    // Warm up: the network stack's first use loads what it needs.
    server.answer = ScriptedHttpServer::Reply(200, "warm");
    client->PostForm(server.url(), {{"a", "b"}});
    WaitFor([&] { return done; });
    done = false;
    // The baseline is taken after the warm-up, so libraries loaded on first use do not count as
    // growth.
    const qint64 before = ResidentKiB();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, ResidentKiB()); });
    // Samples every 2 ms so that a short peak between polls is still caught.
    sampler.start(2);
    server.answer = server.Stream(qint64(100) * 1000 * 1000, false);
    QElapsedTimer t;
    t.start();
    client->PostForm(server.url(), {{"a", "b"}});
    WaitFor([&] { return done; }, 60000);
    // Waits for the server to count two disconnections, so the second streamed figure is read
    // after the close.
    WaitFor([&] { return server.disconnections >= 2; }, 5000);
    sampler.stop();
    peak = std::max(peak, ResidentKiB());
    std::printf("100 MB reply: failed with code %d after %lld ms; the server had written %.1f MB when the client "
                "gave up and %.1f MB when it saw the connection close\n",
                error, static_cast<long long>(t.elapsed()), streamedAtError / 1e6, server.streamed / 1e6);
    std::printf("resident memory: before %.1f MB, peak %.1f MB, growth %.2f MB (goal <= 4 MB)\n", before / 1024.0,
                peak / 1024.0, (peak - before) / 1024.0);
  }

  // --- the real service
  QTemporaryDir dir;
  QFile offers(dir.filePath("offers.txt"));
  offers.open(QIODevice::WriteOnly);
  offers.write("version: 1.2.4\nURL: http://www.brenvik.example/\nOSX: http://www.brenvik.example/dl.dmg\n"
               "changes: Notes.\n");
  offers.close();
  QString binary = qEnvironmentVariable("PELLORA_BINARY_DIR");
  if (binary.isEmpty()) binary = QCoreApplication::applicationDirPath() + "/..";
  binary += "/pellora-service";
  if (!QFileInfo(binary).isExecutable()) {
    std::fprintf(stderr, "pellora-service not found at %s\n", qPrintable(binary));
    return 1;
  }
  QProcess service;
  // Port 0 lets the service choose a free port; the chosen address is read from its first line of
  // output.
  service.start(binary, {"--listen", "127.0.0.1:0", "--offers", offers.fileName(), "--database",
                         dir.filePath("feedback.db")});
  QByteArray line;
  // Collects stdout until a full line arrives or the process has stopped.
  WaitFor([&] {
    service.waitForReadyRead(50);
    line += service.readAllStandardOutput();
    return line.contains('\n') || service.state() == QProcess::NotRunning;
  });
  if (!line.startsWith("listening on ")) {
    std::fprintf(stderr, "pellora-service did not start: %s\n", line.constData());
    return 1;
  }
  const QString address = "http://" + QString::fromLatin1(line.mid(13, line.indexOf('\n') - 13).trimmed());
  // The update check and the feedback form read their service address from this setting.
  platform::SetSetting(online::kServiceAddressSetting, address);
  std::printf("service at %s, %d runs each\n", qPrintable(address), runs);

  // --- menu item to the message box (a new window each time, as a user would)
  std::vector<double> check;
  auto handler = app->MenuHandler(QStringLiteral("HelpCheckforupdates"));
  // Runs three extra times and keeps only i >= 3, so check holds exactly runs values.
  for (int i = 0; i < runs + 3; ++i) {
    sink.shown = false;
    QElapsedTimer t;
    t.start();
    handler();
    if (!WaitFor([&] { return sink.shown; })) {
      std::fprintf(stderr, "no message from the update check\n");
      return 1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (i >= 3) check.push_back(ms);  // the first runs warm up
    // Closing the window and then flushing deferred deletes makes the next pass open a new window.
    if (auto* w = platform::ExistingInstance<UpdateProjectWin>()) w->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const Stats c = Summarise(check);
  std::printf("check for updates, menu item to message: median %.2f ms, p90 %.2f ms, max %.2f ms (goal median <= 50 ms)\n",
              c.median, c.p90, c.max);

  // --- Submit to the thank-you message
  std::vector<double> submit;
  auto feedback = app->MenuHandler(QStringLiteral("HelpSendComment"));
  const QString comment = QStringLiteral("A comment of a few lines.\n").repeated(20);
  for (int i = 0; i < runs + 3; ++i) {
    feedback();
    // The window is expected to exist as soon as the handler returns.
    FeedbackWin* f = platform::ExistingInstance<FeedbackWin>();
    f->nameField->setText(QStringLiteral("Bench"));
    f->EmailField->setText(QStringLiteral("bench@example.org"));
    f->CommentField->setPlainText(comment);
    sink.shown = false;
    QElapsedTimer t;
    t.start();
    f->PushButton2->click();
    // Any message other than the thank-you text, or no message within 20 s, ends the benchmark
    // with the text that was shown.
    if (!WaitFor([&] { return sink.shown; }) || !sink.last.startsWith(QLatin1String("The feedback was recieved"))) {
      std::fprintf(stderr, "feedback not received: %s\n", qPrintable(sink.last));
      return 1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (i >= 3) submit.push_back(ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const Stats s = Summarise(submit);
  std::printf("feedback, Submit to thank-you: median %.2f ms, p90 %.2f ms, max %.2f ms (goal median <= 50 ms)\n",
              s.median, s.p90, s.max);

  // The service gets up to 5 s to exit after the terminate request.
  service.terminate();
  service.waitForFinished(5000);
  // The quit timer is stopped before Main is deleted.
  if (Main* m = Main::Existing()) {
    QuitTimer1(*m)->stop();
    delete m;
  }
  return 0;
}
