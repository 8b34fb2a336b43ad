/*
 * Adds up the side panel, the layout's spacing and margins and the largest alternative area, and
 * makes the sum the window's minimum whenever the window is shown or its layout is asked for
 * again.
 */
#include "gui/app/least_size.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace ferrant::gui {

namespace {

QSize leastOf(const QWidget* w) {
    return w->minimumSizeHint().expandedTo(w->minimumSize());
}

} // namespace

TLeastSize::TLeastSize(QWidget* window, QWidget* side, std::vector<QWidget*> alternatives, QSize floor)
    : QObject(window), window_(window), side_(side), floor_(floor) {
    for (QWidget* w : alternatives)
        alternatives_.emplace_back(w);
    window->installEventFilter(this);
}

QSize TLeastSize::needed() const {
    QSize area;
    for (const QPointer<QWidget>& w : alternatives_)
        if (w) area = area.expandedTo(leastOf(w));
    const QLayout* layout = window_->layout();
    const QMargins m = layout ? layout->contentsMargins() : QMargins();
    // A style can make spacing() negative; the clamp keeps that from shrinking the sum.
    const int spacing = layout ? std::max(0, layout->spacing()) : 0;
    const QSize side = side_ ? leastOf(side_).expandedTo(QSize(side_->minimumWidth(), 0)) : QSize();
    const QSize contents(side.width() + spacing + area.width(), std::max(side.height(), area.height()));
    return contents.grownBy(m).expandedTo(floor_);
}

void TLeastSize::fit() {
    const QSize least = needed();
    // An unchanged size is not set again, so a repeated layout request ends here.
    if (least != window_->minimumSize()) window_->setMinimumSize(least);
}

bool TLeastSize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        fit();
    return QObject::eventFilter(watched, event);
}

} // namespace ferrant::gui
