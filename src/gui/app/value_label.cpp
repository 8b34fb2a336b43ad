#include "gui/app/value_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ferrant::gui {

namespace {

constexpr const char* kCaptionProperty = "valueCaption";

class TValueLabelAccessible : public QAccessibleWidget {
public:
    explicit TValueLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const QLabel*>(widget());
        if (t == QAccessible::Name)
            return label->property(kCaptionProperty).toString() + ": " + label->text();
        if (t == QAccessible::Value) return label->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* valueLabelFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || !label->property(kCaptionProperty).isValid()) return nullptr;
    return new TValueLabelAccessible(label);
}

} // namespace

void nameValueLabel(QLabel* label, const char* objectName, const QString& caption) {
    static const bool installed = [] {
        QAccessible::installFactory(valueLabelFactory);
        return true;
    }();
    (void)installed;
    label->setObjectName(objectName);
    QString plain = caption;
    plain.remove('&');
    if (plain.endsWith(':')) plain.chop(1);
    label->setProperty(kCaptionProperty, plain);
    // An interface made before the label was marked (its first text announces itself) is Qt's
    // own; it goes, so that the next question makes this one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
    if (made && !dynamic_cast<TValueLabelAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // No accessible name of its own: the label then announces each new text as a change of name.
    label->setAccessibleName(QString());
}

} // namespace ferrant::gui
