/*
 * Builds the about box and the clickable value label it uses. The constructor first lets
 * MakeControls create every label and button, then arranges them beside a painted side picture,
 * and only then lets Connect wire the clicks, because both later steps use the pointers that
 * MakeControls sets. TLinkLabel emits Clicked on a left-button release inside itself; Connect
 * turns that into opening a folder, the web site or a mail link. BreakablePath puts invisible
 * break points into paths so that long folder names can wrap. ShowAbout keeps the box on the stack
 * for as long as its modal run lasts.
 */
#include "AboutBox.h"

#include "CompanyDialog.h"
#include "Database.h"
#include "FormLayout.h"
#include "Links.h"
#include "Paths.h"
#include "Prompter.h"
#include "Settings.h"

#include <QDir>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// The picture on the left: the program's icon on a band of the product's blue, as high as
// the box.
class TSidePicture : public QWidget
{
public:
    // The icon is read from the shared data folder. If it cannot be loaded, the pixmap stays null
    // and paintEvent skips it, so only the band shows.
    TSidePicture() : m_icon(QDir(Paths::ShareDir()).filePath(QStringLiteral("icons/pzarc-128.png")))
    {
        setFixedWidth(150);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient runs from top to bottom over the current height and is rebuilt on every
        // paint, so it follows the box when it is resized.
        QLinearGradient band(0, 0, 0, height());
        band.setColorAt(0, QColor(0x2b, 0x5f, 0x9e));
        band.setColorAt(1, QColor(0x12, 0x33, 0x5c));
        painter.fillRect(rect(), band);
        if (!m_icon.isNull())
            painter.drawPixmap((width() - m_icon.width()) / 2, 28, m_icon);
    }

private:
    QPixmap m_icon;
};

// A path that a word-wrapping label may break after any "/": a long folder name has no
// blanks to break at.
QString BreakablePath(QString path)
{
    return path.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
}

// The value can be selected with the mouse for copying, but not edited.
QLabel *Value(const QString &name, const QString &text = {})
{
    auto *label = Form::Named(new QLabel(text), name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// ---- TLinkLabel ----

TLinkLabel::TLinkLabel(QWidget *parent) : QLabel(parent)
{
    // The label looks like a link: underlined, drawn in the palette's link colour as its text
    // colour, with a hand cursor.
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
    setPalette(colours);
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::SetPath(const QString &path)
{
    // The tool tip gets the native path without the zero-width spaces, so copying it from there
    // gives the path as it is.
    const QString shown = QDir::toNativeSeparators(path);
    setText(BreakablePath(shown));
    setToolTip(shown);
    setWordWrap(true);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first. Clicked fires only for a left button released over the label,
    // so pressing and then dragging off it opens nothing.
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

// ---- TaboutFrm ----

TaboutFrm::TaboutFrm(const TProductFacts &facts, QWidget *owner) : TaFrm(owner)
{
    setObjectName(QStringLiteral("aboutFrm"));
    setWindowTitle(QStringLiteral("关于..."));
    // A title bar without the system menu and its close box; Escape and "确定" close.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // MakeControls has to run here, before the layout below and Connect read the control pointers.
    SetCentring(Centring::MainWindow);
    MakeControls(facts);

    auto *notice = new QLabel(
        QStringLiteral("本软件受著作权法保护。\n未经许可，不得复制、修改或传播本软件的全部或部分。"));
    notice->setObjectName(QStringLiteral("lblNotice1"));
    notice->setWordWrap(true);
    // Quieter than the facts above it, yet readable: the window's text colour in a smaller
    // size, not the grey of a disabled control on the grey of the window.
    QFont small = notice->font();
    // The notice uses 90 % of the normal point size, for example 9 pt shrinks to 8.1 pt.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    notice->setFont(small);

    // The captions stand at the top of values that wrap onto a second line.
    const auto caption = [](const char *text) { return Form::Aligned(text, Qt::AlignTop); };
    // Each grid row pairs a top-aligned caption with its value. Column 1 stretches, so the values
    // take all the spare width and wrap there.
    Form::Column right{
        Form::Grid{
            {caption("产品名称:"), LblProductName1},
            {caption("产品版本:"), LblVersion1},
            {caption("产品代码:"), LblProductCode1},
            {caption("安装路径:"), lblExePath1},
            {caption("数据地址:"), lblDatabase1},
            {caption("数据目录:"), lblDataDir1},
            {caption("官方网站:"), Label7},
            {caption("技术支持:"), Label10},
            {caption("购买咨询:"), Label12},
        }
            .Spacing(8, 6)
            .ColumnStretch(1, 1),
        Form::Space(8),
        Form::Bevel(QStringLiteral("Bevel1")),
        notice,
        Form::Stretch(),
        Form::ButtonRow({}, {btnUserInfo1, btnOk1}),
    };
    right.Margins(16, 16, 16, 12);
    // With no margins or spacing, the side picture's band touches the window's left edge and runs
    // its full height.
    Form::Row{Image1, Form::Stretched(right)}.Margins(0).Spacing(0).AttachTo(this);
    Form::SetInitialSize(this, 444, 281);
    // Focus goes to 确定, which MakeControls has also made the default button.
    btnOk1->setFocus();
    Connect();
}

void TaboutFrm::MakeControls(const TProductFacts &facts)
{
    const TMakerLinks links = MakerLinks();
    Image1 = Form::Named(new TSidePicture, QStringLiteral("Image1"));
    LblProductName1 = Value(QStringLiteral("LblProductName1"), facts.Name);
    QFont bold = LblProductName1->font();
    bold.setBold(true);
    LblProductName1->setFont(bold);
    LblVersion1 =
        Value(QStringLiteral("LblVersion1"), QStringLiteral("%1 %2").arg(facts.Edition, facts.Build));
    LblProductCode1 = Value(QStringLiteral("LblProductCode1"), facts.Code);
    lblExePath1 = Form::Named(new TLinkLabel, QStringLiteral("lblExePath1"));
    lblExePath1->SetPath(ProgramDir());
    // With no database object the data address is left empty instead of dereferencing null.
    const QString dataSource = Database ? Database->DataSource() : QString();
    // The address is shown with break points so it can wrap; the tool tip keeps the unbroken text.
    lblDatabase1 = Value(QStringLiteral("lblDatabase1"), BreakablePath(dataSource));
    lblDatabase1->setWordWrap(true);
    lblDatabase1->setToolTip(dataSource);
    lblDataDir1 = Form::Named(new TLinkLabel, QStringLiteral("lblDataDir1"));
    lblDataDir1->SetPath(Paths::DataDir());
    Label7 = Form::Named(new TLinkLabel, QStringLiteral("Label7"));
    Label7->setText(links.WebSite);
    Label10 = Form::Named(new TLinkLabel, QStringLiteral("Label10"));
    Label10->setText(links.SupportMail);
    Label12 = Form::Named(new TLinkLabel, QStringLiteral("Label12"));
    Label12->setText(links.SalesMail);
    btnOk1 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnOk1"));
    btnOk1->setDefault(true);
    btnUserInfo1 = Form::Button(QStringLiteral("用户信息"), QStringLiteral("btnUserInfo1"));
}

void TaboutFrm::Connect()
{
    // 确定 closes the box as accepted.
    connect(btnOk1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnUserInfo1, &QPushButton::clicked, this,
            Guarded([](auto &&...) { ShowCompanyInfo(*Company, true); }));
    // The links read their targets again when clicked, from ProgramDir, Paths and MakerLinks, not
    // from the labels' text. Folders open as local file URLs.
    connect(lblExePath1, &TLinkLabel::Clicked, this,
            Guarded([] { Prompter().OpenUrl(QUrl::fromLocalFile(ProgramDir())); }));
    connect(lblDataDir1, &TLinkLabel::Clicked, this,
            Guarded([] { Prompter().OpenUrl(QUrl::fromLocalFile(Paths::DataDir())); }));
    connect(Label7, &TLinkLabel::Clicked, this,
            Guarded([] { Prompter().OpenUrl(QUrl(MakerLinks().WebSite)); }));
    // The mailboxes open through MailLink with a subject line: technical questions for support,
    // sales for the sales mailbox.
    connect(Label10, &TLinkLabel::Clicked, this, Guarded([] {
                Prompter().OpenUrl(MailLink(MakerLinks().SupportMail, QStringLiteral("关于技术问题")));
            }));
    connect(Label12, &TLinkLabel::Clicked, this, Guarded([] {
                Prompter().OpenUrl(MailLink(MakerLinks().SalesMail, QStringLiteral("关于销售")));
            }));
}

void ShowAbout(const TProductFacts &facts)
{
    // The box lives on the stack, so it is destroyed when ShowModal returns.
    TaboutFrm about(facts);
    about.ShowModal();
}
