#pragma once
// Every widget the design names carries that name as its objectName, and every control a person
// acts on an accessible name: its caption without the "&" (the objectName where it has none).

#include <QString>
#include <QWidget>

namespace ferrant::gui {

inline void nameWidget(QWidget* w, const char* objectName, QString caption = {}) {
    w->setObjectName(objectName);
    caption.remove('&');
    w->setAccessibleName(caption.isEmpty() ? QString(objectName) : caption);
}

} // namespace ferrant::gui
