#pragma once
// TLeastSize keeps the least size of a window at what its contents need to show every caption
// whole. The window is a fixed side panel beside one of several alternative areas (the page area
// and the system panel): the least size holds the largest of the alternatives, shown or not, so
// that the smallest window fits every mode and page; it never falls below the given floor. It
// follows the contents: a page that grows (a larger font, a longer text) makes the window's
// least size grow with it.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <vector>

namespace ferrant::gui {

class TLeastSize : public QObject {
    Q_OBJECT
public:
    // Watches window (which owns this object); side is the panel that is always shown, the
    // alternatives the widgets of which one at a time shares the rest of the window.
    TLeastSize(QWidget* window, QWidget* side, std::vector<QWidget*> alternatives, QSize floor);

    // The least size the contents need now, at least the floor.
    QSize needed() const;
    // Sets the window's least size to needed() (the window grows when it is smaller).
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QPointer<QWidget> side_;
    std::vector<QPointer<QWidget>> alternatives_;
    QSize floor_;
};

} // namespace ferrant::gui
