/*
 * Builds the fixed explanatory texts the wizard shows. It has three multi-line page texts, each
 * assembled from a list of string literals by one joining helper, and two one-paragraph notes
 * returned as they stand. Every function builds a new string on each call and keeps no state, so
 * they can be called in any order and as often as needed.
 */
#include "wizard/pagetexts.h"

#include <QStringList>

namespace pagetexts {
namespace {

// Puts a carriage return only between entries, so the result has none at its end. An empty QString
// entry gives two carriage returns in a row, which shows as a blank line; for example {"a", "",
// "b"} becomes "a\r\rb".
QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\r')); }

}  // namespace

QString Introduction() {
  // Each list entry becomes exactly one displayed line. The indented entries keep their leading
  // spaces and dash as typed, because Lines adds nothing but the separators.
  return Lines({
      QStringLiteral("Welcome to the Widget Wizard."),
      QString(),
      QStringLiteral("The wizard creates three kinds of widget: basic, intermediate and advanced. Each kind "
                     "goes one stretch of pages further than the one before it:"),
      QStringLiteral("  - Basic: you give the widget's name and your company's name, and create it on the "
                     "fourth page."),
      QStringLiteral("  - Intermediate: you also write the HTML of the widget's front and back sides and pick "
                     "its images, and create it on the eighth page."),
      QStringLiteral("  - Advanced: you also edit the widget's property list, style sheet, script and whole "
                     "HTML page, and create it on the last page."),
      QString(),
      QStringLiteral("All three start from the same sample widget: it shows a front side, flips to its back "
                     "side when you click its info button, and flips back with its Done button."),
      QString(),
      QStringLiteral("The next two pages give some information about widgets."),
  });
}

QString BundleDescription() {
  // The escaped quotes put the file and folder names into the text with their double quotes around
  // them. The empty entries between paragraphs give the blank lines.
  return Lines({
      QStringLiteral("A widget is a bundle: a folder whose name ends in \".wdgt\". It holds at least an "
                     "\"Info.plist\" file, an HTML file and two PNG images."),
      QString(),
      QStringLiteral("The two images are the icon, \"Icon.png\", shown in the widget bar, and the default "
                     "image, \"Default.png\", shown while the widget loads and usually its background."),
      QString(),
      QStringLiteral("The HTML file lays out the widget's front and back sides. The CSS file (style sheet) "
                     "says how they look: positions, fonts and colours. The JavaScript file makes the widget "
                     "work: it answers clicks, flips the widget and keeps its preferences."),
      QString(),
      QStringLiteral("A few pieces of advice:"),
      QStringLiteral("  * Do the widget's work in JavaScript wherever you can."),
      QStringLiteral("  * Use plug-ins sparingly: they make a widget slower to load."),
      QStringLiteral("  * Avoid applets, Flash animations and QuickTime movies."),
  });
}

QString DesignNotes() {
  // One empty entry before each group heading leaves a blank line between the summary, the front
  // group and the back group. The folder path is only text to read; nothing here looks at it.
  return Lines({
      QStringLiteral("Below is a summary of the Apple design notes for widgets."),
      QString(),
      QStringLiteral("The front of the widget:"),
      QStringLiteral("  * Keep it small: a widget shares the screen with others, and screens can be small."),
      QStringLiteral("  * Avoid scroll bars where you can; show only what matters most."),
      QStringLiteral("  * Use colour to give the widget a character of its own."),
      QStringLiteral("  * Choose fonts that are easy to read at a glance."),
      QStringLiteral("  * Keep Aqua controls and advertising off the face of the widget."),
      QStringLiteral("  * Use the standard graphics in \"/System/Library/WidgetResources/\" for the info "
                     "button and the like."),
      QString(),
      QStringLiteral("The back of the widget:"),
      QStringLiteral("  * Show an info button on the front that turns the widget to its back."),
      QStringLiteral("  * Use the flip animation only to show the back."),
      QStringLiteral("  * Use Aqua elements for the preferences on the back."),
      QStringLiteral("  * Give the back a Done button that turns the widget to its front again."),
      QStringLiteral("  * Make the back darker than the front."),
  });
}

QString ShadowNote() {
  // One line with no carriage return, unlike the page texts. The adjacent literals are joined at
  // compile time into a single string.
  return QStringLiteral("Widget backgrounds usually carry a drop shadow. The standard one has 50% opacity, an "
                        "angle of 90 degrees from horizontal and an offset of 4 pixels.");
}

QString IconNote() {
  // Like ShadowNote, a single line. Its figures are fixed in the literal and do not follow any
  // field of the wizard.
  return QStringLiteral("The widget bar shows a widget by its icon. The standard icon is 75 by 75 pixels, with a "
                        "drop shadow of 50% opacity, an angle of 90 degrees from horizontal, an offset of 3 "
                        "pixels and a size of 3 pixels with Gaussian blur.");
}

}  // namespace pagetexts
