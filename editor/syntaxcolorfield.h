#pragma once
// Multi-line edit field that colours the words of its keyword list.
#include <QPlainTextEdit>
#include <QString>

class SyntaxColorField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit SyntaxColorField(QWidget* parent = nullptr);
  void Open();
  QString Text() const;
  void SetText(const QString& text);
};
