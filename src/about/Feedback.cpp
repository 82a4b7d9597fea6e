/*
 * Shows a feedback form and sends what the user enters. The constructor first creates the controls
 * and a page of explanatory lines, note box and contact boxes. It then puts that page in a scroll
 * area, moves the ask-on-exit check box into the button band, sizes the window, sets the tab order
 * and fills the contact boxes from Company. Submitting collects the entries with Feedback, turns
 * them into plain text with FeedbackText, encodes that as GBK and posts it as one form field. It
 * then reports the outcome and closes the form whatever the outcome.
 */
#include "Feedback.h"

#include "FormLayout.h"
#include "Gbk.h"
#include "Http.h"
#include "Prompter.h"
#include "Settings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>

namespace {

// The separator line, 45 dashes, placed above and below the note in the posted text.
const QString Dashes(45, QLatin1Char('-'));

// Every text line wraps. The numbered topics pass an indent of 24 so they stand in from the other
// lines.
QLabel *Line(const QString &text, int indent = 0)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setIndent(indent);
    return label;
}

QLineEdit *Box(const QString &name)
{
    return Form::Named(new QLineEdit, name);
}

} // namespace

// Builds the posted text with CRLF line ends. Each label is padded on the left to 13 characters,
// so "Zip" gives ten spaces, "Zip: ", the value and CRLF. The "Note" line always has an empty
// value; the note itself follows between two dash lines, and an empty note leaves the two dash
// lines next to each other.
QString FeedbackText(const RFeedback &feedback)
{
    const QString lineEnd = QStringLiteral("\r\n");
    const std::pair<const char *, QString> fields[] = {
        {"Company", feedback.Company}, {"Address", feedback.Address}, {"Zip", feedback.Zip},
        {"Linkman", feedback.Linkman}, {"LinkTel", feedback.LinkTel}, {"Email", feedback.Email},
        {"Note", QString()},
    };
    QString text;
    for (const auto &[label, value] : fields)
        text += QStringLiteral("%1: ").arg(QLatin1String(label), 13) + value + lineEnd;
    text += Dashes + lineEnd;
    if (!feedback.Note.isEmpty()) {
        QString note = feedback.Note;
        // CRLF is turned into LF before lone CRs are, so that one Windows line end does not become
        // two. For example, "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc\r\n".
        note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text += note.split(QLatin1Char('\n')).join(lineEnd) + lineEnd;
    }
    text += Dashes + lineEnd;
    return text;
}

TFeedbackFrm::TFeedbackFrm(QWidget *owner) : TADlgFrm(owner)
{
    setObjectName(QStringLiteral("FeedbackFrm"));
    setWindowTitle(QStringLiteral("用户反馈表"));
    SetCentring(Centring::Screen);
    // The inherited OK button is relabelled 提交 with S as its mnemonic; its handler is replaced
    // below.
    OkBtn1->setText(QStringLiteral("提交(&S)"));
    MakeControls();
    QWidget *page = BuildPage();

    // The form holds many lines of text; on a screen too small for all of them at a large
    // font, they scroll rather than being squeezed.
    auto *scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("ScrollBox1"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The scroll area is the only item in the dialog's body. Because widgetResizable is on, the
    // page is stretched to the visible width and its lines wrap to that width.
    Form::Column{scroller}.Margins(0).AttachTo(Body());
    // The check box stands at the left of the button band.
    if (QLayoutItem *bandItem = layout()->itemAt(2))
        if (auto *band = qobject_cast<QBoxLayout *>(bandItem->layout()))
            band->insertWidget(0, chkAskOnExit1);
    scroller->setWidget(page);
    // Sizing has to wait until the page is inside the scroll area and the band holds the check
    // box, since both enter the measurement.
    FitToPage(page);

    // Tab moves from the note through the contact boxes to the buttons and then the check box, in
    // this order.
    QWidget *order[] = {MmNote1,   edtCompany1, edtAddress1, edtZip1,  edtLinkman1,  edtLinkTel1,
                        edtEmail1, OkBtn1,      CancelBtn1,  HelpBtn1, chkAskOnExit1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    MmNote1->setFocus();

    // Only the contact boxes are filled, from Company. The note and the e-mail box start empty
    // each time the form opens.
    chkAskOnExit1->setChecked(SettingsStore->FeedbackPrompt());
    MmNote1->clear();
    edtEmail1->clear();
    edtCompany1->setText(Company->CompanyName);
    edtAddress1->setText(Company->Address);
    edtZip1->setText(Company->Zip);
    edtLinkman1->setText(Company->Manager);
    edtLinkTel1->setText(Company->Tel);

    // The ask-on-exit setting is saved as soon as the user clicks the box, not when the form is
    // submitted.
    connect(chkAskOnExit1, &QCheckBox::clicked, this,
            Guarded([this](auto &&...) { SettingsStore->SetFeedbackPrompt(chkAskOnExit1->isChecked()); }));
    // "提交" sends instead of closing at once.
    disconnect(OkBtn1, &QPushButton::clicked, this, nullptr);
    // 提交 now only calls Submit, which both sends and closes.
    connect(OkBtn1, &QPushButton::clicked, this, Guarded([this](auto &&...) { Submit(); }));
}

void TFeedbackFrm::MakeControls()
{
    MmNote1 = Form::Named(new QPlainTextEdit, QStringLiteral("MmNote1"));
    MmNote1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The note box is at least 570 by 120 pixels, so it does not collapse when the window is
    // small; the scroll area absorbs the shortfall.
    MmNote1->setMinimumSize(570, 120);
    // Tab moves on to the boxes below; the comments hold no tabs.
    MmNote1->setTabChangesFocus(true);
    edtCompany1 = Box(QStringLiteral("edtCompany1"));
    edtAddress1 = Box(QStringLiteral("edtAddress1"));
    edtZip1 = Box(QStringLiteral("edtZip1"));
    edtLinkman1 = Box(QStringLiteral("edtLinkman1"));
    edtLinkTel1 = Box(QStringLiteral("edtLinkTel1"));
    edtEmail1 = Box(QStringLiteral("edtEmail1"));
    chkAskOnExit1 = Form::Named(new QCheckBox(QStringLiteral("退出系统时请显示此反馈表单")),
                                QStringLiteral("chkAskOnExit1"));
}

QWidget *TFeedbackFrm::BuildPage()
{
    auto *thanks = new QLabel(QStringLiteral("感谢"));
    QFont large = thanks->font();
    large.setBold(true);
    // pixelSize is -1 for a font set in points, and then a fixed 24 pixels is used. A font set in
    // pixels is doubled, for example 12 to 24.
    large.setPixelSize(large.pixelSize() > 0 ? large.pixelSize() * 2 : 24);
    thanks->setFont(large);

    using Form::Space;
    auto *page = Form::Named(new QWidget, QStringLiteral("pnlPage1"));
    Form::Column{
        Form::Row{
            Form::Aligned(thanks, Qt::AlignBottom), Space(12),
            Form::Stretched(Form::Aligned(Line(QStringLiteral("您安装使用青岫软件，希望本软件能满足您的要求，"
                                                              "并给您的工作带来一份轻松愉快。")),
                                          Qt::AlignBottom))},
        Space(6),
        Line(QStringLiteral("为进一步改进和提高本公司产品的质量和售后服务工作，"
                            "我们殷切期望您对本公司产品的使用情况提出宝贵意见和建议。")),
        Line(QStringLiteral("请参考以下几个主题发表您的看法或意见：")),
        Line(QStringLiteral("1.您希望添加哪些新功能"), 24),
        Line(QStringLiteral("2.现有功能哪些是做得不够好，需要改进或是无用的，可以删除"), 24),
        Line(QStringLiteral("3.与您曾经用过的软件相比较，哪些是值得借鉴的"), 24),
        Line(QStringLiteral("4.您希望本公司将来研制哪一类软件"), 24),
        Line(QStringLiteral("5.本类软件，您的心理价位是多少"), 24),
        Line(QStringLiteral("6.您的需求及其他值得反馈的内容"), 24),
        Space(4),
        Form::Stretched(MmNote1),
        Space(6),
        Line(QStringLiteral("请留下您的联系方式(不是必须)")),
        Form::Fields{
            {"用户名称：", Form::Span(edtCompany1, 3)},
            {"通信地址：", edtAddress1, "邮政编码：", edtZip1},
            {"联系人：", edtLinkman1, "联系电话：", edtLinkTel1},
            {"E-mail：", edtEmail1},
        }
            .Spacing(8, 6)
            .ColumnStretch(1, 3)
            .ColumnStretch(3, 2),
        Space(6),
        Line(QStringLiteral(
            "我们在今后的工作中会充分参考您所给予的宝贵资料，不断地改进我们的产品和服务质量。")),
        Line(QStringLiteral("如果您对我们的产品感到满意，请向您的朋友推荐。")),
        Line(QStringLiteral("再次表达我们的谢意！")),
    }
        .Margins(24, 14, 24, 8)
        .Spacing(4)
        .AttachTo(page);
    return page;
}

void TFeedbackFrm::FitToPage(QWidget *page)
{
    // As large as the page asks for at the designed width (its lines wrap), at least the
    // designed size, at most the screen.
    int band = layout()->contentsMargins().top() + layout()->contentsMargins().bottom();
    // Adds up the heights of every layout item after the first, plus the spacing between them and
    // the top and bottom margins. This is the height the window needs besides the page.
    for (int i = 1; i < layout()->count(); ++i)
        band += layout()->itemAt(i)->sizeHint().height() + layout()->spacing();
    // The window is at least 677 pixels wide, or wider if the page's narrowest layout needs more.
    const int width = std::max(677, page->minimumSizeHint().width());
    // A wrapping layout gives its height at that exact width; otherwise the page's size hint is
    // used.
    const int pageHeight = page->layout()->hasHeightForWidth() ? page->layout()->totalHeightForWidth(width)
                                                               : page->sizeHint().height();
    // The window is at least 677 by 564 and at most the available screen area less 16 by 48. For
    // example, a page needing 900 pixels on a 768-pixel-high work area gives 720 and scrolls.
    QSize wanted = QSize(width, pageHeight + band).expandedTo(QSize(677, 564));
    if (const QScreen *screen = this->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(wanted);
}

RFeedback TFeedbackFrm::Feedback() const
{
    // The values follow the order of RFeedback's members, with the note last.
    return {edtCompany1->text(), edtAddress1->text(), edtZip1->text(),       edtLinkman1->text(),
            edtLinkTel1->text(), edtEmail1->text(),   MmNote1->toPlainText()};
}

void TFeedbackFrm::Submit()
{
    // The form closes however the sending went.
    const auto close = qScopeGuard([this] { done(QDialog::Accepted); });
    QString reply;
    bool sent = false;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The restoring guard ends with this block, so the wait cursor is gone before the message
        // box appears.
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        THttper poster;
        poster.AddField(QByteArrayLiteral("Data="));
        // The text is encoded as GBK and sent as the value of the single field named Data.
        poster.SetValue(QByteArrayLiteral("Data"), Gbk::Encode(FeedbackText(Feedback())));
        sent = poster.PostForm(QString(), reply);
    }
    // Success always shows a fixed thank-you. A failure shows the server's reply if there is one,
    // and a hint to check the network otherwise.
    QString message = reply;
    if (sent)
        message = QStringLiteral(":) 反馈成功！谢谢您的支持！");
    else if (reply.isEmpty())
        message = QStringLiteral("反馈发送失败。\n请检查网络是否畅通，然后再试一次。");
    Prompter().MessageBox(MsgIcon::None, ProgramCaption(), message, {QStringLiteral("确定")});
}

void ShowFeedback()
{
    // The form lives on the stack and is destroyed once its modal run ends.
    TFeedbackFrm feedback;
    feedback.ShowModal();
}
