// The start-up floor: a bare Qt window with one text edit, the size of the
// main window's design, linked with Qt's widgets and nothing else.
#include <QApplication>
#include <QPlainTextEdit>

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QPlainTextEdit edit;
  edit.resize(837, 650);
  edit.show();
  return QApplication::exec();
}
