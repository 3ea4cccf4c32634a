#include "controls/editselectallfield.h"

EditSelectAllField::EditSelectAllField(QWidget* parent) : QLineEdit(parent) {}

bool EditSelectAllField::_EditSelectAll_Action() {
  SelectAllText();
  return false;
}

void EditSelectAllField::SelectAllText() { setSelection(0, int(text().size())); }

void EditSelectAllField::Open() {}
