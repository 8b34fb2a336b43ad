#pragma once
// The three duplicate boxes of the parameter pages: "Ignore File extension" is enabled exactly
// while "Same Filename" is ticked, and one of "Same Content" and "Same Filename" stays ticked.

#include <QCheckBox>

namespace ferrant::gui {

inline void connectDuplicateBoxes(QCheckBox* content, QCheckBox* name, QCheckBox* ignore) {
    QObject::connect(content, &QCheckBox::clicked, content, [=] {
        if (!content->isChecked() && !name->isChecked()) name->setChecked(true);
        ignore->setEnabled(name->isChecked());
    });
    QObject::connect(name, &QCheckBox::clicked, name, [=] {
        if (!name->isChecked() && !content->isChecked()) content->setChecked(true);
        ignore->setEnabled(name->isChecked());
    });
}

} // namespace ferrant::gui
