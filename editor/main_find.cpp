// Keyword sets and find and replace in the main window's editor.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "editor/findwindow.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

// The keyword lists by file kind: 1 JavaScript, 2 CSS, 3 HTML. Entries that
// are not made of letters alone never match a word; they stay in the lists.
const QStringList& KeywordsOfKind(int kind) {
  static const QStringList none;
  static const QStringList javascript = {
      "{", "}", "(", ")", ".", ",", ";", ":", "'", "=", "/*", "*/",
      "and", "as", "boolean", "byref", "byval", "case", "color", "const", "declare", "dim",
      "do", "double", "downto", "else", "elseif", "end", "exception", "exit", "false", "for",
      "function", "goto", "if", "integer", "isa", "loop", "me", "mod", "new", "next", "nil",
      "not", "of", "or", "raise", "return", "select", "self", "string", "sub", "then", "to",
      "true", "until", "var", "wend", "while"};
  static const QStringList css = {"{", "}", ":", ";", "#", "position", "top", "left", "width",
                                  "bottom", "cursor", "margin", "padding", "overflow"};
  static const QStringList html = {"<", ">", "tr", "td", "<br>", "}", "{"};
  switch (kind) {
    case 1: return javascript;
    case 2: return css;
    case 3: return html;
    default: return none;
  }
}

// The 0-based start of the first match of findText at or after from, as
// InStr finds it in the field's Text(); -1 when there is none. The document
// is searched in place, line by line, so the cost follows the lines up to the
// match rather than the size of the file.
int FindInField(const SyntaxColorField& field, const QString& findText, int from) {
  if (findText.isEmpty() || from < 0 || from > field.Len()) return -1;
  if (findText.contains(u'\n')) {
    // A match that spans lines: only the whole text shows it.
    const qsizetype at = field.Text().indexOf(findText, from, Qt::CaseInsensitive);
    return at < 0 ? -1 : int(at);
  }
  for (QTextBlock block = field.document()->findBlock(from); block.isValid(); block = block.next()) {
    const int start = std::max(0, from - block.position());
    const QString line = block.text();
    if (line.size() - start < findText.size()) continue;
    const qsizetype at = line.indexOf(findText, start, Qt::CaseInsensitive);
    if (at >= 0) return block.position() + int(at);
  }
  return -1;
}

// Replace All: the matches are taken one after another from the top, each
// search going on right after the text the previous pass put in, for at most
// 401 passes. A replacement never takes part in a later match, so the matches
// are those found left to right in the text as it stands. Empty when the
// first pass finds nothing; lastPassFound is false when a pass found none,
// which is when Replace All beeps.
std::vector<int> ReplaceAllMatches(const SyntaxColorField& field, const QString& findText, bool* lastPassFound) {
  constexpr int kPasses = 401;
  std::vector<int> matches;  // 0-based starts in the text
  int from = 0;
  *lastPassFound = true;
  for (int pass = 0; pass < kPasses; ++pass) {
    const int position = FindInField(field, findText, from);
    if (position < 0) {
      *lastPassFound = false;
      break;
    }
    matches.push_back(position);
    from = position + int(findText.size());
  }
  return matches;
}

}  // namespace

void Main::SetSyntaxWords(int kind) {
  Editfield1->ResetKeywords();
  for (const QString& entry : KeywordsOfKind(kind)) Editfield1->addKeyword(entry);
}

void Main::Find(const QString& findText, const QString& replaceText, int mode) {
  // An empty search would match before the first character and put the
  // replacement there.
  if (findText.isEmpty()) {
    platform::Beep();
    platform::MsgBox(QStringLiteral("There is nothing to find: type the text to find first."));
    return;
  }
  if (mode == 2) {
    bool lastPassFound = false;
    const std::vector<int> matches = ReplaceAllMatches(*Editfield1, findText, &lastPassFound);
    if (!matches.empty()) {
      // One undo step for the whole run. Working from the last match back
      // keeps the earlier positions valid. The matches of one line go in as
      // one edit, so a line is laid out and coloured once however many
      // matches it holds (a minified script is one long line). A find text
      // holding a line end may join lines: then the text between matches
      // comes from the whole text.
      const bool spansLines = findText.contains(u'\n');
      const QString whole = spansLines ? Editfield1->Text() : QString();
      const int findLength = int(findText.size());
      QTextDocument* document = Editfield1->document();
      QTextCursor cursor(document);
      size_t end = matches.size();
      while (end > 0) {
        const QTextBlock block = document->findBlock(matches[end - 1]);
        const int lineStart = block.position();
        const QString line = spansLines ? whole : block.text();
        const int base = spansLines ? 0 : lineStart;
        size_t begin = end - 1;
        while (begin > 0 && matches[begin - 1] >= lineStart) --begin;
        QString replaced;
        for (size_t i = begin; i < end; ++i) {
          if (i > begin)
            replaced += QStringView(line).mid(matches[i - 1] + findLength - base, matches[i] - matches[i - 1] - findLength);
          replaced += replaceText;
        }
        if (end == matches.size()) cursor.beginEditBlock();
        else cursor.joinPreviousEditBlock();
        cursor.setPosition(matches[begin]);
        cursor.setPosition(matches[end - 1] + findLength, QTextCursor::KeepAnchor);
        cursor.insertText(replaced);
        cursor.endEditBlock();
        // What was put in shows its colours, however many lines it spans.
        Editfield1->EnsureColoured(matches[begin], int(replaced.size()));
        end = begin;
      }
      // The caret ends after the last replacement, where the last pass left it.
      const int shift = int(replaceText.size()) - int(findText.size());
      const int caret = matches.back() + int(matches.size() - 1) * shift + int(replaceText.size());
      Editfield1->SetSelStart(caret);
    }
    if (!lastPassFound) platform::Beep();
    return;
  }

  const int position = FindInField(*Editfield1, findText, 0) + 1;
  if (position == 0) {
    platform::Beep();
    platform::MsgBox(QStringLiteral("The text \"") + findText + QStringLiteral("\" could not be found."));
    return;
  }
  Editfield1->SetSelStart(position - 1);
  Editfield1->SetSelLength(int(findText.size()));
  Editfield1->EnsureColoured(position - 1, int(findText.size()));
  if (mode == 1) Editfield1->SetSelText(replaceText);
}

bool Main::_EditFind_Action() {
  FindWindow::Instance().Show();
  return false;
}

bool Main::_EditReplace_Action() {
  FindWindow::Instance().Show();
  return false;
}
