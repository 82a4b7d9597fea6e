#include "PasswordBox.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace {

// The look of the desktop, except for the character that stands for a hidden one.
class TPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void ShowPasswordAsStars(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    // A widget does not own its style; the box owns this one, which goes with it.
    auto *style = new TPasswordStyle;
    style->setParent(box);
    box->setStyle(style);
}
