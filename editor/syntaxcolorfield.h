#pragma once
// Multi-line edit field that colours the words of its keyword list.
//
// A word is a run of the letters A to Z and a to z (the words and the
// keyword lookup are editor/keywordscan.h). After every change of the
// text each run shows keywordColor when it is in the keyword list and
// normalTextColor otherwise; no other character is ever recoloured. The
// colours are layout formats set line by line, so an edit costs the lines it
// touches; of a very long line only the part around what is shown and the
// caret carries them. A line is coloured when it is first laid out (shown,
// reached by the caret or measured for the scroll bar), not when the text is
// set: a line never shown costs nothing. Code that reads colours elsewhere
// asks for them with EnsureColoured. Colouring never moves the selection and
// never adds an undo step.
#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <utility>

#include "editor/keywordscan.h"
#include "platform/busycursor.h"

class ColouringLayout;
class QKeyEvent;
class QMimeData;
class QPaintEvent;
class QTimer;

class SyntaxColorField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit SyntaxColorField(QWidget* parent = nullptr);
  ~SyntaxColorField() override;

  // Properties.
  bool changedByKeyDown = false;  // a key reached the field; its text change is still to come
  int currentSelStart = 0;        // selection start after the latest move the field did not make
  int lastSelStart = 0;           // the value currentSelStart held before that move
  int textLength = 0;             // the text's length, stored at every TextChange
  bool ignore = false;            // true only while the field moves its own selection

  const QStringList& keyword() const { return keywords_.Words(); }
  QColor keywordColor() const { return keywordColor_; }
  QColor commentColor() const { return commentColor_; }
  QColor stringColor() const { return stringColor_; }
  QColor normalTextColor() const { return normalTextColor_; }

  // Events raised to the owner. OnKeyDown is asked first for every typed key;
  // true consumes the key. OnSelChange follows every selection move that the
  // field does not make itself.
  std::function<void()> OnOpen;
  std::function<bool(const QString& key)> OnKeyDown;
  std::function<void()> OnSelChange;

  // The field's own events and operations. A subclass that redefines one of
  // them (isLetter, isKeyword, isDelimiter, colorizeWord, ...) changes what the
  // others do, since they call each other only through these.
  virtual void Open();
  virtual void TextChange();
  virtual bool KeyDown(const QString& key);
  virtual void SelChange();
  virtual void addKeyword(const QString& word);
  virtual bool isLetter(const QString& text) const;
  virtual bool isKeyword(const QString& word) const;
  virtual void setStringColor(const QColor& color);
  virtual void setCommentColor(const QColor& color);
  virtual void setKeywordColor(const QColor& color);
  virtual void setNormalTextColor(const QColor& color);
  virtual bool isDelimiter(const QString& text) const;
  virtual void colorizeArea(int start, int length);
  virtual void colorizeWord(int start, int length);
  virtual void setSelection(int start, int length);
  virtual void ResetKeywords();
  virtual void ColorizeAll();
  virtual void ColorizeFirstPage();
  virtual void ColorizeSection(int start, int length);

  // Colours the lines that meet the range and were not coloured since they
  // last changed, as they would be coloured once shown. Find, Replace and
  // anything else that reads colours away from the view call this first.
  void EnsureColoured(int start, int length);

  // The busy cursor from now until the field has next painted: for work
  // whose cost lies in laying the text out and drawing it, which comes after
  // the call returns. When no paint comes (the field is hidden, nothing
  // changed), the cursor goes once the window has waited a moment.
  void StayBusyUntilPainted();
  bool BusyUntilPainted() const { return busy_ != nullptr; }

  // Lines longer than this take Qt long enough to lay out that the user is
  // shown the busy cursor meanwhile: one layout costs about a quarter to a
  // half of a millisecond per thousand characters (bench_longline's "one
  // layout"), so from here on it nears a tenth of a second.
  static constexpr int kBusyLine = 200000;
  // Texts longer than this take as long to set and show.
  static constexpr int kBusyText = 1 << 20;

  // The edit field's text and selection, with 0-based positions. Line ends
  // read as "\n"; every other character is read as stored.
  QString Text() const;
  void SetText(const QString& text);
  int Len() const;
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int start);
  void SetSelLength(int length);
  QString SelText() const;
  void SetSelText(const QString& text);

  // A paste or a drop takes text only; a source without text (no program
  // owns the clipboard, no primary selection, a picture) changes nothing.
  // Qt's own handling reaches through a missing source.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class ColouringLayout;
  // A line is about to be laid out: colour it first when it needs it.
  void LineLaidOut(const QTextBlock& block);
  // The list and colours in force now become those the lines are coloured
  // with as they are shown, and every line is to be coloured again.
  void ApplyRules();
  // The rules of the next colouring: those in force now (a colouring asked
  // for), or those applied at the last change of the text (a line shown).
  void UseRules(bool current);
  // Colours the letter runs of one line (of a long line, those around the
  // wanted part) through colorizeWord.
  // position is the line's position when the caller knows it (-1: ask).
  // quiet: the line is about to be laid out, so its new colours need no
  // stand-in line and no mark for layout. True when its colours changed.
  bool ColourBlock(QTextBlock block, int wantFrom, int wantTo, int position = -1, bool quiet = false);
  // The part of a line to colour: around the caret, or what was asked before.
  std::pair<int, int> WantedPart(const QTextBlock& block, int caret, int position = -1) const;
  // The format for a colour, made once and then shared with the document.
  const QTextCharFormat& FormatFor(const QColor& color);
  void AdoptFormats(const QList<QTextLayout::FormatRange>& stored);
  // Colouring several lines: the lines whose colours changed are marked for
  // layout once, at the end.
  void BeginBatch();
  void EndBatch();
  void ColourAll();
  void ColourShownPart();
  // The part of a long line that the view shows, from its laid-out lines;
  // top is the line's top in the viewport.
  std::pair<int, int> ShownPart(const QTextBlock& block, qreal top) const;
  // How many characters of a line's text, from from on, the view can show
  // at most; known before the line is laid out.
  int FitsInView(const QString& text, int from) const;
  // The character at a position as the field's own operations see it: "" outside the
  // text, "\n" at a line end.
  QString CharAt(int position) const;
  QString TextRange(int start, int length) const;
  bool InPass(int start, int length) const;
  void Paint(int start, int length, const QColor& color);
  void PaintOutsidePass(int start, int length, const QColor& color);
  void RecolourBlocks(int start, int length);
  // Colours the lines from block to last with the pass's rules; with
  // onlyStale, only those not coloured since they last changed.
  void ColourLines(QTextBlock block, const QTextBlock& last, bool onlyStale);
  void ContentsChanged(int from, int charsRemoved, int charsAdded);
  void SelectionMoved();
  // Long lines keep their layouts' working data (shaped text, character
  // classes) while they are shown or hold the caret, and let it go after.
  void KeepLineLaidOut(const QTextBlock& block);
  void KeepShownLinesLaidOut();
  void ReleaseLaidOutLine(const QTextBlock& block);
  // Whether the key may lay out a line longer than kBusyLine: one it is on
  // or one it moves to.
  bool KeyMeetsLongLine(const QKeyEvent& event) const;
  void EndBusy();
  // Whether this field colours by its own letter, keyword and word rules.
  bool OwnWordRules() const;
  // Colours the letter runs of the pass's line between from and to by the
  // field's own rules.
  void ScanOwnRules(const QString& text, int from, int to);

  KeywordIndex keywords_;
  QColor keywordColor_{0, 0, 255};
  QColor commentColor_{127, 0, 0};
  QColor stringColor_{127, 127, 127};
  QColor normalTextColor_{0, 0, 0};

  // The list or the colours changed since the last change of the text.
  bool stale_ = false;
  // A line whose state (QTextBlock::userState) equals generation_ is
  // coloured; any other is coloured when laid out. New lines hold -1.
  int generation_ = 0;
  // What shown lines are coloured with: the list and colours as they were at
  // the last change of the text, since a change of them alone recolours
  // nothing. A field that redefines the word rules uses its own throughout.
  KeywordIndex appliedKeywords_;
  QColor appliedKeywordColor_{0, 0, 255};
  QColor appliedNormalColor_{0, 0, 0};
  // The rules of the pass under way.
  const KeywordIndex* passKeywords_ = &keywords_;
  QColor passKeywordColor_, passNormalColor_;
  ColouringLayout* layout_ = nullptr;
  // The line being coloured, if any, and the ranges found for it.
  bool inPass_ = false;
  QList<QTextLayout::FormatRange> passRanges_;
  const QString* passText_ = nullptr;
  int passStart_ = 0;
  int passLength_ = 0;
  QColor passPlainColor_;
  // The formats made, reused while their colours are in use.
  struct FormatSlot {
    QColor color;
    QTextCharFormat format;
    bool adopted = false;  // format is the document's own copy
  };
  FormatSlot formats_[2];
  int nextFormatSlot_ = 0;
  bool batch_ = false;
  int dirtyFrom_ = -1, dirtyTo_ = -1;
  // The document's text while a pass over all of it reads lines in place.
  const QChar* wholeText_ = nullptr;
  // The numbers of the lines whose layouts keep their working data.
  QList<int> keptBlocks_;
  // The selection as last seen, to tell real moves from repeated signals.
  int seenStart_ = 0;
  int seenLength_ = 0;
  // The busy cursor held until the next paint, and the wait after which it
  // goes when no paint comes.
  std::unique_ptr<platform::BusyCursor> busy_;
  QTimer* busyFallback_ = nullptr;
  // Counts the requests made outside a paint; painting_ while one runs.
  int busyAsked_ = 0;
  bool painting_ = false;
};
