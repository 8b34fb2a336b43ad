#pragma once
// Option check boxes and radio buttons show their caption in bold while they are ticked.

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

namespace ferrant::gui {

inline void setCaptionBold(QWidget* w, bool bold) {
    QFont f = w->font();
    if (f.bold() == bold) return;
    f.setBold(bold);
    w->setFont(f);
}

// Keeps the button's caption bold exactly while it is checked, from now on.
inline void boldWhileChecked(QAbstractButton* b) {
    setCaptionBold(b, b->isChecked());
    QObject::connect(b, &QAbstractButton::toggled, b, [b](bool on) { setCaptionBold(b, on); });
}

} // namespace ferrant::gui
