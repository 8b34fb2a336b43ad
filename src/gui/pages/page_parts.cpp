#include "gui/pages/page_parts.h"

#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrant::gui {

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
    auto* top = new QHBoxLayout;
    top->addWidget(title);
    if (!note.isEmpty()) top->addWidget(new QLabel(note, w));
    top->addStretch();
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
