/*
 * Builds the starting texts of the wizard's large fields, each one only once, on its first use:
 * the main page, its two side sections, the style sheet, the script and the property list help.
 * Each text is written in the source with line feeds and blank indentation and passed through
 * Form, which gives the tab-indented, carriage-return form. The main page is formed first, and
 * only then are its four side markers put in place of the @...@ placeholders. The two side texts
 * are cut back out of that finished page with GetSection, so StartingFront and StartingBack match
 * what StartingHtml holds between its markers.
 */
#include "wizard/startingtexts.h"

#include <QStringList>

#include "wizard/sections.h"

namespace wizard {
namespace {

// The texts below are written with line feeds and two blanks per level of
// indentation for legibility; Form turns each level into a tab and the line
// feeds into carriage returns, the form the wizard's fields hold.
QString Form(const char* text) {
  // Splitting at line feeds alone leaves any tab already inside a line untouched, such as those in
  // the property list help; only leading blanks are rewritten below.
  QStringList lines = QString::fromUtf8(text).split(u'\n');
  for (QString& line : lines) {
    // Counts the run of blanks at the start of the line; in a line of blanks only, every blank is
    // counted.
    qsizetype blanks = 0;
    while (blanks < line.size() && line.at(blanks) == u' ') ++blanks;
    // Each pair of blanks becomes one tab and an odd blank is kept: five blanks give two tabs,
    // then one blank, then the text, since mid starts at 5 / 2 * 2 = 4.
    line = QString(blanks / 2, u'\t') + line.mid(blanks / 2 * 2);
  }
  // Joining with carriage returns leaves no line feed in the result. A source that ends in a line
  // feed, as the main page's does, gives a text ending in a carriage return.
  return lines.join(u'\r');
}

// A marker line: one tab of indentation, and a tab before its line end.
QString MarkerLine(const QString& marker) { return u'\t' + marker + u'\t'; }

QString BuildHtml() {
  QString html = Form(R"(<html xmlns="http://www.w3.org/1999/xhtml" lang="en" xml:lang="en">
<head>
  <!-- The system's generic button script draws the Done button on the back. -->
  <script type="text/javascript" src="file:///System/Library/WidgetResources/button/genericButton.js" charset="utf-8"></script>
  <style type="text/css">@import "GoodbyeWorld.css";</style>
  <script type="text/javascript" src="GoodbyeWorld.js" charset="utf-8"></script>
</head>
<body onload="setup();">
  <!-- The face of the widget: its picture, its text and the info button. -->
  <div id="front" onmousemove="mousemove(event);" onmouseout="mouseexit(event);">
@FRONT_START@
    <img class="backgroundImage" src="Default.png" alt="" />
    <div id="worldText">Hello, World!</div>
    <!-- The info button: a highlight circle under the "i" that flips the widget. -->
    <div class="flip" id="fliprollie"></div>
    <div class="flip" id="flip" onclick="showPrefs(event);" onmouseover="enterflip(event);" onmouseout="exitflip(event);"></div>
@FRONT_END@
  </div>
  <!-- The preferences, shown when the widget has been flipped. -->
  <div id="back">
@BACK_START@
    <img class="backgroundImage" src="Default_reverse.png" alt="" />
    <select id="worldPopup" onchange="changeWorld(this);">
      <option value="1">Hello, World!</option>
      <option value="2">Goodbye, World!</option>
    </select>
    <div id="done"></div>
    <script type="text/javascript">createGenericButton(document.getElementById("done"), "Done", hidePrefs, 60);</script>
@BACK_END@
  </div>
</body>
</html>
<!--
  Made with the Pellora widget wizard.
  The page links its style sheet and script by the widget's name; the
  pictures Default.png, Default_reverse.png and Icon.png lie beside it.
-->
)");
  // The placeholders are replaced only after Form has run, so the markers' tabs go in as they
  // stand. Each placeholder has an unindented line of its own, so a marker line reads tab, marker,
  // tab, then the carriage return that Form put there.
  html.replace(QStringLiteral("@FRONT_START@"), MarkerLine(kFrontStart));
  html.replace(QStringLiteral("@FRONT_END@"), MarkerLine(kFrontEnd));
  html.replace(QStringLiteral("@BACK_START@"), MarkerLine(kBackStart));
  html.replace(QStringLiteral("@BACK_END@"), MarkerLine(kBackEnd));
  return html;
}

// The lines between a side's two marker lines, each with its line end.
QString SectionLines(Side side) {
  // Between the markers the section reads: the start marker's trailing tab and carriage return,
  // the side's lines each ending in a carriage return, then the tab that indents the end marker's
  // line.
  QString inside;
  // On malformed markers GetSection leaves inside empty; both indexes below are then -1 + 1 = 0
  // and the result is empty. The starting page holds each placeholder once, so its markers are
  // found.
  GetSection(StartingHtml(), side, &inside);
  const qsizetype first = inside.indexOf(u'\r') + 1;  // past the rest of the start marker's line
  const qsizetype last = inside.lastIndexOf(u'\r') + 1;  // before the end marker's indentation
  // With inside = "\t\rA\rB\r\t", first is 2 and last is 6, so the result is "A\rB\r": the side's
  // lines each keep their carriage return and the marker indentation is dropped.
  return inside.mid(first, last - first);
}

}  // namespace

const QString& StartingHtml() {
  // A function-local static: it is built on the first call and shared by reference afterwards. The
  // first call of StartingFront or StartingBack also builds it, because both read it.
  static const QString text = BuildHtml();
  return text;
}

const QString& StartingFront() {
  // Cut out of the finished page, so any change to the page text above changes this text with it.
  static const QString text = SectionLines(Side::Front);
  return text;
}

const QString& StartingBack() {
  // Built like the front text, from the lines between the back markers.
  static const QString text = SectionLines(Side::Back);
  return text;
}

const QString& StartingCss() {
  // Unlike the page's source, the style sheet's source ends right after its last comment, so the
  // formed text has no trailing carriage return.
  static const QString text = Form(R"(body {
  margin: 0;
}

/* The line of text on the front. */
#worldText {
  position: absolute;
  top: 50px;
  left: 20px;
  width: 200px;
  font: bold 18px "Lucida Grande", Helvetica, sans-serif;
  color: white;
  text-align: center;
}

/* The choice of text on the back. */
#worldPopup {
  position: absolute;
  top: 42px;
  left: 40px;
  width: 160px;
}

.backgroundImage {
  position: absolute;
  top: 0px;
  left: 0px;
}

/* The info button and its highlight circle share one place. */
.flip {
  position: absolute;
  top: 104px;
  left: 206px;
  width: 13px;
  height: 13px;
}

#flip {
  opacity: 0;
  background: url(/System/Library/WidgetResources/ibutton/white_i.png) no-repeat top left;
  z-index: 8000;
}

#fliprollie {
  display: none;
  opacity: 0.25;
  background: url(/System/Library/WidgetResources/ibutton/white_rollie.png) no-repeat top left;
  z-index: 7999;
}

#back {
  display: none;
}

#done {
  position: fixed;
  top: 92px;
  left: 152px;
}

/*
  Made with the Pellora widget wizard.
  The sizes and places above fit the default background, 240 by 140 pixels.
*/)");
  return text;
}

const QString& StartingJs() {
  // The script's two blanks per level become tabs. Everything else in it stays as written, because
  // Form only touches leading blanks and line ends.
  static const QString text = Form(R"(/*
 * Saving and retrieving the preferences
 */

// Runs when the page has loaded: shows the text chosen last time, if any.
function setup()
{
  if (window.widget) {
    var text = widget.preferenceForKey("worldString");
    var left = widget.preferenceForKey("leftOffset");
    if (text && text.length > 0) {
      var element = document.getElementById("worldText");
      element.innerText = text;
      element.style.left = left;
    }
  }
}

// Runs when a text is chosen on the back; keeps the choice as a preference.
function changeWorld(elem)
{
  var text = "Hello, World!";
  var left = "20px";
  if (elem.value == 2) {
    text = "Goodbye, World!";
    left = "22px";
  }
  var element = document.getElementById("worldText");
  element.innerText = text;
  element.style.left = left;
  if (window.widget) {
    widget.setPreferenceForKey(text, "worldString");
    widget.setPreferenceForKey(left, "leftOffset");
  }
}

/*
 * Hiding and showing the preferences
 */

// The info button's action: turns the widget round to its back.
function showPrefs()
{
  var front = document.getElementById("front");
  var back = document.getElementById("back");
  if (window.widget)
    widget.prepareForTransition("ToBack");
  front.style.display = "none";
  back.style.display = "block";
  if (window.widget)
    setTimeout("widget.performTransition();", 0);
  document.getElementById("fliprollie").style.display = "none";
}

// The Done button's action: turns the widget back to its front.
function hidePrefs()
{
  var front = document.getElementById("front");
  var back = document.getElementById("back");
  if (window.widget)
    widget.prepareForTransition("ToFront");
  back.style.display = "none";
  front.style.display = "block";
  if (window.widget)
    setTimeout("widget.performTransition();", 0);
}

/*
 * The animation of the preference button
 */

// Whether the info button is faded in.
var flipShown = false;

// The fade in progress.
var animation = {
  duration: 0,
  startTime: 0,
  from: 0.0,
  to: 0.0,
  now: 0.0,
  element: null,
  timer: null
};

// Fades the info button to the given opacity over half a second.
function fadeFlipTo(target)
{
  if (animation.timer != null) {
    clearInterval(animation.timer);
    animation.timer = null;
  }
  animation.duration = 500;
  animation.startTime = (new Date).getTime() - 13;
  animation.from = animation.now;
  animation.to = target;
  animation.element = document.getElementById("flip");
  animation.timer = setInterval("animate();", 13);
  animate();
}

// The pointer moved over the widget: shows the info button.
function mousemove(event)
{
  if (!flipShown) {
    fadeFlipTo(1.0);
    flipShown = true;
  }
}

// The pointer left the widget: hides the info button again.
function mouseexit(event)
{
  if (flipShown) {
    fadeFlipTo(0.0);
    flipShown = false;
  }
}

// One step of the fade, eased along a cosine.
function animate()
{
  var elapsed = limit_3((new Date).getTime() - animation.startTime, 0, animation.duration);
  var ease = 0.5 - 0.5 * Math.cos(Math.PI * elapsed / animation.duration);
  animation.now = computeNextFloat(animation.from, animation.to, ease);
  animation.element.style.opacity = animation.now;
  if (elapsed >= animation.duration) {
    clearInterval(animation.timer);
    animation.timer = null;
    animation.now = animation.to;
    animation.element.style.opacity = animation.to;
  }
}

// Keeps a between b and c.
function limit_3(a, b, c)
{
  return a < b ? b : (a > c ? c : a);
}

// The value at the fraction ease of the way from from to to.
function computeNextFloat(from, to, ease)
{
  return from + (to - from) * ease;
}

// The highlight circle shows while the pointer is over the info button.
function enterflip(event)
{
  document.getElementById("fliprollie").style.display = "block";
}

function exitflip(event)
{
  document.getElementById("fliprollie").style.display = "none";
}

/*
 * Made with the Pellora widget wizard.
 * The element ids used here are those of the widget's HTML page.
 */)");
  return text;
}

const QString& StartingPlistHelp() {
  // The help's Key, Type, Define and Example lines already separate their two parts with a literal
  // tab, which Form keeps. This text is given to a read-only field beside the property list.
  static const QString text = Form(R"(Most of the keys already defined are strings. A key that is a Boolean looks like these two lines:
<key>AllowNetworkAccess</key>
<true/>
All of the types defined in the Dashboard manual follow.

Key	- AllowFileAccessOutsideOfWidget
Type	- Boolean
Define	- Lets the widget reach files anywhere in the file system, as far as the user may.
Example	- <img src="file:///Users/Shared/picture.png" />

Key	- AllowFullAccess
Type	- Boolean
Define	- Everything below at once: files, browser plug-ins, Java applets, the network and command-line utilities.
Example	- N/A

Key	- AllowInternetPlugins
Type	- Boolean
Define	- Lets the widget use browser plug-ins such as QuickTime.
Example	- <embed src="movie.mov" width="160" height="120" />

Key	- AllowJava
Type	- Boolean
Define	- Lets the widget run Java applets.
Example	- <applet code="Clock.class" width="100" height="100"></applet>

Key	- AllowNetworkAccess
Type	- Boolean
Define	- Lets the widget reach resources that are not files, such as pages fetched over the network.
Example	- var request = new XMLHttpRequest();

Key	- AllowSystem
Type	- Boolean
Define	- Lets the widget run command-line utilities through the widget script object.
Example	- widget.system("/bin/date", null);

Key	- Plugin
Type	- String
Define	- The file name of the widget's plug-in.
Example	- MyPlugin.widgetplugin

See the Dashboard manual for more details.)");
  return text;
}

}  // namespace wizard
