#pragma once
// The texts the wizard's large fields start with: together a small working
// widget (a front with a line of text and an info button that flips it, a
// back with a choice of two texts kept as preferences and a Done button).
// Lines are separated by a carriage return alone; no text holds a line feed.
#include <QString>

namespace wizard {

// The stem of the style sheet and script links in StartingHtml(): it occurs
// there exactly twice, as "GoodbyeWorld.css" and "GoodbyeWorld.js".
inline const QString kStartingStem = QStringLiteral("GoodbyeWorld");

const QString& StartingHtml();      // fMainHTML: the whole page, four side markers included
const QString& StartingFront();     // FrontHTMLField: the lines between the front markers
const QString& StartingBack();      // BackHTMLField: the lines between the back markers
const QString& StartingCss();       // fMainCSS
const QString& StartingJs();        // fMainJS
const QString& StartingPlistHelp();  // EditField1, read-only help beside the property list

}  // namespace wizard
