/*
 * Builds the named buttons, check boxes and grid blocks that pages are put together from, and
 * gives a plain widget a default button. The builders hand back widgets owned by the parent passed
 * in, so callers keep the pointers without deleting them. The Enter handling is an event filter on
 * the page, which sees a key press once the focused child has left it unaccepted and Qt passes it
 * up.
 */
#include "gui/pages/page_parts.h"

#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

class TEnterPresses : public QObject {
public:
    TEnterPresses(QWidget* page, QPushButton* button) : QObject(page), page_(page), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != page_ || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, so that bit is masked out first;
        // Ctrl+Enter or Shift+Return is left alone.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A focused push button inside the page wins over the default one; focus in a line edit or
        // on another page's button falls back to button_.
        QPushButton* target = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (!target || !page_->isAncestorOf(target)) target = button_;
        // Returning false lets the key travel on to the page's parents instead of being swallowed
        // by a button that cannot be pressed.
        if (!target->isVisible() || !target->isEnabled()) return false;
        target->click();
        return true;
    }

private:
    QWidget* page_;
    QPushButton* button_;
};

} // namespace

void pressOnEnter(QWidget* page, QPushButton* defaultButton) {
    // The filter is a child of the page and is deleted with it.
    page->installEventFilter(new TEnterPresses(page, defaultButton));
}

QPushButton* pageButton(QWidget* parent, const char* objectName, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    nameWidget(b, objectName, caption);
    return b;
}

QCheckBox* optionBox(QWidget* parent, const char* objectName, const QString& caption) {
    auto* b = new QCheckBox(caption, parent);
    nameWidget(b, objectName, caption);
    boldWhileChecked(b);
    return b;
}

QWidget* gridBlock(QWidget* parent, const QString& heading, QWidget* grid,
                   std::initializer_list<QPushButton*> buttons, const QString& note) {
    auto* w = new QWidget(parent);
    auto* title = new QLabel(heading, w);
    title->setBuddy(grid);
    // A long heading, or the note beside a short one, wraps rather than widening the page
    // beyond its grid.
    auto* top = new QHBoxLayout;
    if (note.isEmpty()) {
        title->setWordWrap(true);
        top->addWidget(title, 1);
    } else {
        auto* aside = new QLabel(note, w);
        aside->setWordWrap(true);
        top->addWidget(title);
        top->addWidget(aside, 1);
    }
    auto* side = new QVBoxLayout;
    for (QPushButton* b : buttons)
        side->addWidget(b);
    side->addStretch();
    auto* line = new QHBoxLayout;
    line->addWidget(grid, 1);
    line->addLayout(side);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(line, 1);
    grid->setMinimumHeight(70);
    return w;
}

} // namespace ferrant::gui
