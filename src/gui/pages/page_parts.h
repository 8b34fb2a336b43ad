#pragma once
// Small builders the parameter pages share: named buttons, option boxes with bold captions, and
// a grid with its heading above and its buttons beside it.

#include <QCheckBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <initializer_list>

namespace ferrant::gui {

QPushButton* pageButton(QWidget* parent, const char* objectName, const QString& caption);
// A check box whose caption is bold while it is ticked.
QCheckBox* optionBox(QWidget* parent, const char* objectName, const QString& caption);
// grid under its heading (and a note beside the heading), the buttons in a column at its right.
// Enter or Return that no control of page took presses the page's default button, or the push
// button that has the focus: a plain widget has no default button of its own, as a dialog has.
void pressOnEnter(QWidget* page, QPushButton* defaultButton);
QWidget* gridBlock(QWidget* parent, const QString& heading, QWidget* grid,
                   std::initializer_list<QPushButton*> buttons, const QString& note = {});

} // namespace ferrant::gui
