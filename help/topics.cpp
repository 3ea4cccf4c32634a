/*
 * Supplies the help window's fixed texts: nine topic names and nine bodies paired by index, the
 * overview shown before a topic is picked, and the support address with its mail URL. It also
 * turns an empty topic text into a no-match message. The bodies and the overview break lines with
 * carriage returns: one return ends a line and two leave a blank line between blocks. Names and
 * bodies are separate lists, so an entry added to one needs its partner at the same index in the
 * other.
 */
#include "help/topics.h"

namespace help {

namespace {

// Carriage return, the line end all these texts use.
const QChar kCr(13);

// A body: the heading, an empty line, then the paragraphs separated by empty lines.
QString Body(const QString& heading, const QStringList& paragraphs) {
  // Two carriage returns make one empty line between blocks.
  const QString blank = QString(kCr) + kCr;
  // Example: heading "H" with paragraphs "a" and "b" gives H, two returns, a, two returns, b. With
  // no paragraphs the result is the heading and two returns.
  return heading + blank + paragraphs.join(blank);
}

}  // namespace

// List order is the order of the help list's rows, and a row's index picks the body at the same
// index.
QStringList TopicNames() {
  // Nine names. Some bodies' own headings are worded differently, e.g. the fourth is named "How To
  // Preview a Widget" but headed "How To Preview Widget".
  return {QStringLiteral("How to load a widget"),          QStringLiteral("How To Save a Widget"),
          QStringLiteral("How To Save to a new name"),     QStringLiteral("How To Preview a Widget"),
          QStringLiteral("How To Build and Preview"),      QStringLiteral("How to navigate in the editor"),
          QStringLiteral("How to edit a file in the editor"), QStringLiteral("How to Use the Wizard"),
          QStringLiteral("How to use the manager")};
}

// Built afresh on each call. Each entry is one Body, whose first line is the heading shown at the
// top of the text field.
QStringList TopicBodies() {
  // Entries must stay in TopicNames order, so the fifth body belongs to "How To Build and
  // Preview", and so on.
  return {
      Body(QStringLiteral("To load a Widget"),
           {QStringLiteral("Click \"Load Widget\" in the toolbar (or choose File > Open Widget). A chooser "
                           "opens with the places a widget can come from: \"Apple\", the system's widgets "
                           "(/Library/Widgets); \"3rd Party\", your widgets (~/Library/Widgets); "
                           "\"Sandbox\"; \"Developer Examples\" (/Developer/Examples/Dashboard/Sample "
                           "Widgets, when that folder exists); or \"Other\", which lets you pick any "
                           "widget bundle (a folder ending in .wdgt). Select a widget and click load."),
            QStringLiteral("Pellora copies the chosen widget into the sandbox folder "
                           "(~/Library/Widgets_Sandbox) and loads that copy, so the original stays "
                           "untouched while you work. A widget already in the sandbox is loaded as it is.")}),
      Body(QStringLiteral("How To Save a Widget"),
           {QStringLiteral("Click \"Save Widget\" in the toolbar (or choose File > Save Widget). The "
                           "sandbox copy you are working on is copied into your widget folder, "
                           "~/Library/Widgets; the files of a widget of the same name there are "
                           "overwritten.")}),
      Body(QStringLiteral("How To Save a Widget to a new name"),
           {QStringLiteral("Click \"Save Widget As\" in the toolbar (or choose File > Save Widget As). Pellora "
                           "asks for the new name, which must end in \".wdgt\" (Pellora does not add it for you)."),
            QStringLiteral("The widget is saved under that name in the sandbox and copied into your "
                           "widget folder, ~/Library/Widgets; from then on you work on the new copy.")}),
      Body(QStringLiteral("How To Preview Widget"),
           {QStringLiteral("Click \"Preview\" in the toolbar (or choose File > Preview). The widget's HTML "
                           "page (the first one in its top folder, normally its main page) opens in your "
                           "default web browser, straight from the sandbox, so you can check its page, "
                           "style sheet and script without installing it.")}),
      Body(QStringLiteral("How To build and Preview Widget"),
           {QStringLiteral("Click \"Build & Preview\" in the toolbar (or choose File > Build and Preview). "
                           "The widget is saved into your widget folder, ~/Library/Widgets, as Save "
                           "Widget does."),
            QStringLiteral("There is no widget host on Linux, so instead of running the widget Pellora "
                           "then opens the installed widget's main HTML page in your default web "
                           "browser.")}),
      Body(QStringLiteral("How to navigate in the editor"),
           {QStringLiteral("The list on the left shows the loaded widget. Click a file to open it; click "
                           "a folder to list what it holds."),
            QStringLiteral("The folder button with the up arrow goes back to the widget's top folder, "
                           "and the folder button with the plus sign adds a new folder. The buttons "
                           "below the list add existing files, or a new blank file, to the folder "
                           "shown.")}),
      Body(QStringLiteral("How to edit a file in the editor"),
           {QStringLiteral("Click a file in the list and it opens on the right. Edit it there, then click "
                           "the save button to write it back into the sandbox copy."),
            QStringLiteral("To keep the original file, change the file name beside the save button "
                           "before saving: the text is then saved as a new file in the same folder.")}),
      Body(QStringLiteral("How to Use the Wizard"),
           {QStringLiteral("Click \"Widget Wizard\" in the toolbar (or choose File > Widget Wizard). The "
                           "wizard makes a basic widget (you give its name and company), an "
                           "intermediate one (you also write the front and back HTML) or an advanced "
                           "one (you also write the style sheet, HTML and JavaScript files)."),
            QStringLiteral("All three start from a working example widget built into the wizard, which "
                           "already flips from front to back and has its done button. The new widget "
                           "is written into your widget folder, ~/Library/Widgets, and opened in the "
                           "editor.")}),
      Body(QStringLiteral("How to use the manager"),
           {QStringLiteral("Click \"Widget Manager\" in the toolbar (or choose File > Widget Manager). "
                           "The manager lists your widgets when it opens."),
            QStringLiteral("Select a widget to enable or disable it with the enable box, give it a new "
                           "name, copy it under a new name, or show its folder in your file manager."),
            QStringLiteral("The manager also has the widget host's on and off switch. On Linux there is "
                           "no widget host, so the switch is only a stored preference: turning it off "
                           "frees nothing and turning it on starts nothing.")}),
  };
}

// Same layout as a body: a one-line heading, then two paragraphs, each block separated by an empty
// line.
QString OverviewText() {
  const QString blank = QString(kCr) + kCr;
  return QStringLiteral("Select the topic from the left to get more help") + blank +
         QStringLiteral("Pellora helps you create, modify and manage widgets. It has three parts, "
                        "each covered by the topics on the left: the editor (the main window), the "
                        "widget manager and the widget wizard.") +
         blank +
         QStringLiteral("The editor loads, saves and previews widgets, builds and previews them, and "
                        "opens the manager and the wizard.");
}

// The address is both the link text and the target inside SupportMailUrl, so changing it here
// changes both.
QString SupportAddress() { return QStringLiteral("support@brenvik.example"); }

// The mailto: scheme makes the URL open a new message to the support address.
QString SupportMailUrl() { return QStringLiteral("mailto:") + SupportAddress(); }

// Only an empty text or exactly one space counts as missing. Two spaces or any other text passes
// through unchanged.
QString ShownTopicText(const QString& labelText) {
  if (labelText.isEmpty() || labelText == QLatin1String(" "))
    return QStringLiteral("No matches found. Please try again");
  return labelText;
}

}  // namespace help
