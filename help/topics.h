#pragma once
// The help window's fixed texts: the topic names, their bodies, the overview
// shown before a topic is chosen, and the support address. Lines inside a
// text end with a carriage return, as every multi-line text of the program.
#include <QString>
#include <QStringList>

namespace help {

// The nine topic names, in list order.
QStringList TopicNames();
// The nine topic bodies; body i belongs to name i. Each opens with its
// heading line and an empty line.
QStringList TopicBodies();
// The text the help window shows until a topic is chosen.
QString OverviewText();

// The maker's support address, shown by the mail link and used in its
// "mailto:" address. A reserved domain: nothing is ever delivered there.
QString SupportAddress();
QString SupportMailUrl();

// What the text field shows for a topic label's text: an empty text or one
// blank means nothing was found.
QString ShownTopicText(const QString& labelText);

}  // namespace help
