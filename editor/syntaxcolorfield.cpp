#include "editor/syntaxcolorfield.h"

SyntaxColorField::SyntaxColorField(QWidget* parent) : QPlainTextEdit(parent) {}

QString SyntaxColorField::Text() const { return toPlainText(); }

void SyntaxColorField::SetText(const QString& text) { setPlainText(text); }

void SyntaxColorField::Open() {}
