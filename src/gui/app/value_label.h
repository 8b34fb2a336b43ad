#pragma once
// Value labels: a label that shows a value beside its caption ("Found Files:" "70011") tells a
// screen reader both, "Found Files: 70011", and the value it shows now. Qt's own labels expose
// only their accessible name, or their text when they have none.

#include <QLabel>
#include <QString>

namespace ferrant::gui {

// Names the label (objectName) and marks it as the value of caption (without a trailing ":").
// Its accessible name is read from the caption and the label's current text each time it is
// asked for; a change of text is announced as a change of name.
void nameValueLabel(QLabel* label, const char* objectName, const QString& caption);

} // namespace ferrant::gui
