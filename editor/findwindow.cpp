/*
 * Builds the Find and Replace window by hand at fixed positions, enables its buttons from what the
 * fields hold, and turns each button into one call of Main.Find with mode 0, 1 or 2 for Find,
 * Replace & Find and Replace All. Open fills both fields from QVPrefs and Closed writes them back,
 * so the texts carry over from one showing to the next. Find and Replace All close the window
 * after their call, while Replace & Find leaves it open.
 */
#include "editor/findwindow.h"

#include "editor/main_window.h"
#include "editor/qvprefs.h"
#include "editor/syntaxcolorfield.h"
#include "kit/keys.h"

namespace {

// Sets a control's object name and the system font at size 12, then returns the control so it can
// be made, named and stored in one expression.
template <class T>
T* Named(T* control, const char* name) {
  control->setObjectName(QString::fromLatin1(name));
  control->setFont(platform::SystemFont(12));
  return control;
}

}  // namespace

FindWindow& FindWindow::Instance() { return platform::Instance<FindWindow>(); }
FindWindow* FindWindow::Existing() { return platform::ExistingInstance<FindWindow>(); }

FindWindow::FindWindow() {
  setObjectName(QStringLiteral("FindWindow"));
  // The program ends with its main window, not with this one.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Find and Replace"));
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumSize(32000, 32000);

  StaticText2 = Named(new platform::StaticText(this), "StaticText2");
  StaticText2->SetText(QStringLiteral("Find what:"));
  StaticText2->setGeometry(21, 21, 84, 16);

  SearchText = Named(new QLineEdit(this), "SearchText");
  SearchText->setGeometry(112, 16, 204, 22);

  ReplaceText = Named(new QLineEdit(this), "ReplaceText");
  ReplaceText->setGeometry(112, 43, 204, 22);

  // Every button starts disabled until the text-change handlers enable it. autoDefault is off so
  // that focus alone does not make a button the one Return presses.
  auto button = [this](const char* name, const QString& caption, int left, int top) {
    auto* b = Named(new QPushButton(caption, this), name);
    b->setGeometry(left, top, 110, 20);
    b->setEnabled(false);
    b->setAutoDefault(false);
    b->setDefault(true);
    return b;
  };
  FindButton = button("FindButton", QStringLiteral("Find"), 328, 17);

  StaticText3 = Named(new platform::StaticText(this), "StaticText3");
  StaticText3->SetText(QStringLiteral("Replace what:"));
  StaticText3->setGeometry(21, 46, 84, 16);

  ReplaceButton = button("ReplaceButton", QStringLiteral("Replace && Find"), 328, 46);
  ReplaceAllButton = button("ReplaceAllButton", QStringLiteral("Replace All"), 328, 80);

  connect(SearchText, &QLineEdit::textChanged, this, [this] { SearchText_TextChange(); });
  connect(ReplaceText, &QLineEdit::textChanged, this, [this] { ReplaceText_TextChange(); });
  connect(FindButton, &QPushButton::clicked, this, [this] { FindButton_Action(); });
  connect(ReplaceButton, &QPushButton::clicked, this, [this] { ReplaceButton_Action(); });
  connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { ReplaceAllButton_Action(); });
  // Return in either field presses Find, as the default button would.
  for (QLineEdit* field : {SearchText, ReplaceText}) {
    connect(field, &QLineEdit::returnPressed, this, [this] {
      if (FindButton->isEnabled()) FindButton->click();
    });
  }
  platform::RaiseKeyDown(this, [this](const QString& key) { return KeyDown(key); });

  AddMenuHandlers();
}

// An empty search text leaves Find disabled, so Main.Find is never asked to find nothing.
void FindWindow::SearchText_TextChange() { FindButton->setEnabled(!SearchText->text().isEmpty()); }

// Both replace buttons follow the replacement field alone. Replacing with empty text is therefore
// never offered, and these buttons stay enabled even while the search field is empty.
void FindWindow::ReplaceText_TextChange() {
  const bool any = !ReplaceText->text().isEmpty();
  ReplaceButton->setEnabled(any);
  ReplaceAllButton->setEnabled(any);
}

void FindWindow::FindButton_Action() {
  // The replacement field is not read for this mode; a single space is passed in its place.
  Main::Get().Find(SearchText->text(), QStringLiteral(" "), 0);
  Close();
}

void FindWindow::ReplaceButton_Action() { Main::Get().Find(SearchText->text(), ReplaceText->text(), 1); }

void FindWindow::ReplaceAllButton_Action() {
  Main::Get().Find(SearchText->text(), ReplaceText->text(), 2);
  Close();
}

void FindWindow::AddMenuHandlers() {}

bool FindWindow::KeyDown(const QString& key) {
  // Command-W closes the window, yet the key is still reported as not handled.
  if (platform::IsCommandW(key)) Close();
  return false;
}

// setText emits textChanged, so restoring the saved texts also sets the buttons' enabled states.
void FindWindow::Open() {
  SearchText->setText(QVPrefs::LastFindItem);
  ReplaceText->setText(QVPrefs::LastReplaceitem);
}

// This runs on every close, including those made by Find, Replace All and Command-W, so the texts
// kept are whatever the fields held then.
void FindWindow::Closed() {
  QVPrefs::LastFindItem = SearchText->text();
  QVPrefs::LastReplaceitem = ReplaceText->text();
}
