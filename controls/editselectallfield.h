#pragma once
// One-line edit field with a Cut/Copy/Paste/Delete contextual menu and the
// Edit menu's Select All.
#include <QLineEdit>
#include <QString>

class EditSelectAllField : public QLineEdit {
  Q_OBJECT
 public:
  explicit EditSelectAllField(QWidget* parent = nullptr);
  QString Text() const { return text(); }
  void SetText(const QString& t) { setText(t); }
  void Open();
  bool _EditSelectAll_Action();
  void SelectAllText();
};
