#pragma once
// The desktop's own style with Ferrant's hint timing: hints appear after 200 ms.
#include <QProxyStyle>

namespace ferrant::gui {

class TFerrantStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return 200;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// How long a hint stays up, in ms.
inline constexpr int kHintDuration = 80000;

} // namespace ferrant::gui
