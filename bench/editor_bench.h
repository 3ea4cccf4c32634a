// The common start of the editor benchmarks: a fresh home folder, the program
// started (on the display when there is one, else offscreen, unless a
// platform is named) and opened, the editor's page shown with
// JavaScript keywords, and a plain QPlainTextEdit of the same size and font
// beside it as the floor.
#pragma once

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <memory>

#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/override.h"
#include "support/doubles/messages.h"
#include "support/mainwindow.h"
#include "app/app.h"
#include "app/startup.h"

// Constructed before the QApplication: the environment must be in place first.
class BenchHome {
 public:
  BenchHome() {
    qputenv("HOME", QFile::encodeName(dir_.path()));
    qputenv("PELLORA_VOLUMES", QFile::encodeName(dir_.path()));
    // With a display, paints go to a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  }
  QString filePath(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

class EditorBench {
 public:
  EditorBench() : app_(StartUp(false)), main_(Main::Get()) {
    // The library folders, so that a bundle can be loaded.
    main_.Open();
    QuitTimer1(main_)->stop();
    main_.SetSyntaxWords(1);
    main_.show();
    PagePanel1(main_)->SetValue(0);  // the editor's page, as when a file is opened
    plain.setFont(field()->font());
    plain.resize(field()->size());
    plain.setLineWrapMode(field()->lineWrapMode());
    plain.setWordWrapMode(field()->wordWrapMode());
    plain.show();
    QApplication::processEvents();
  }
  ~EditorBench() {
    QuitTimer1(main_)->stop();
    delete &main_;
  }
  Main& main() { return main_; }
  SyntaxColorField* field() { return Editfield1(main_); }

  QPlainTextEdit plain;

 private:
  platform::RecordingMessageSink messages_;
  platform::Override<platform::MessageSink> messagesInEffect_{&messages_};
  std::unique_ptr<App> app_;
  Main& main_;
};

inline void ToEnd(QPlainTextEdit* e) {
  QTextCursor c = e->textCursor();
  c.movePosition(QTextCursor::End);
  e->setTextCursor(c);
}
