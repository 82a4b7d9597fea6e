/*
 * Reads tips from a text file in the share directory and shows them one at a time, at random, in a
 * modal window. The constructor loads the tips, lays out the icon, heading, read-only memo and
 * buttons, and binds the start-up check box to the setting. It then shows a first tip. The
 * previous and next buttons both just pick another random tip, and m_shown remembers the last
 * index so that a new pick differs from it.
 */
#include "Tips.h"

#include "FormBuilder.h"
#include "Paths.h"
#include "Prompter.h"
#include "Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QVBoxLayout>

QString TipsFile()
{
    return QDir(Paths::ShareDir()).filePath(QStringLiteral("help/tips.txt"));
}

QStringList ReadTips(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList tips;
    QString paragraph;
    // Lines of one paragraph are joined without a separator. An empty paragraph, such as one from
    // two blank lines in a row, is not kept.
    auto finish = [&] {
        if (!paragraph.isEmpty())
            tips << paragraph;
        paragraph.clear();
    };
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // A "#" line is skipped without ending the paragraph around it, so a note between two
        // lines of a tip does not split that tip.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.isEmpty())
            finish();
        else
            paragraph += line;
    }
    finish();
    return tips;
}

TTipsFrm::TTipsFrm(QWidget *owner) : TaFrm(owner), m_tips(ReadTips(TipsFile()))
{
    setObjectName(QStringLiteral("TipsFrm"));
    setWindowTitle(QStringLiteral("每日一贴"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetCentring(Centring::MainWindow);

    Image1 = Form::Named(new QLabel, QStringLiteral("Image1"));
    const QIcon bulb = QIcon::fromTheme(QStringLiteral("dialog-information"),
                                        style()->standardIcon(QStyle::SP_MessageBoxInformation));
    Image1->setPixmap(bulb.pixmap(32, 32));
    Label1 = Form::Named(new QLabel(QStringLiteral("您知道吗？")), QStringLiteral("Label1"));
    QFont heading = Label1->font();
    heading.setBold(true);
    // pixelSize is -1 when the font was sized in points, and then the heading gets a fixed 18
    // pixels. Otherwise it grows by half, e.g. from 12 to 18.
    heading.setPixelSize(heading.pixelSize() > 0 ? heading.pixelSize() * 3 / 2 : 18);
    Label1->setFont(heading);

    Memo1 = Form::Named(new QPlainTextEdit, QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumHeight(120);
    btnPrev1 = Form::Button(QStringLiteral("前一贴"), QStringLiteral("btnPrev1"));
    btnNext1 = Form::Button(QStringLiteral("后一贴"), QStringLiteral("btnNext1"));
    chkShowOnStart1 =
        Form::Named(new QCheckBox(QStringLiteral("启动时显示每日一贴")), QStringLiteral("chkShowOnStart1"));
    btnClose1 = Form::Button(QStringLiteral("关闭"), QStringLiteral("btnClose1"));
    btnClose1->setDefault(true);
    HelpBtn1 = Form::Button(QStringLiteral("帮助"), QStringLiteral("HelpBtn1"));

    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addSpacing(8);
    top->addWidget(Label1);
    top->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
    layout->addLayout(Form::ButtonRow({}, {btnPrev1, btnNext1}));
    layout->addWidget(Form::Bevel(QStringLiteral("Bevel1")));
    layout->addLayout(Form::ButtonRow({chkShowOnStart1}, {btnClose1, HelpBtn1}));
    Form::SetInitialSize(this, 477, 301);

    // The check box starts from the stored setting and writes each click straight back, without
    // waiting for the window to close.
    chkShowOnStart1->setChecked(SettingsStore->DailyTipPrompt());
    connect(chkShowOnStart1, &QCheckBox::clicked, this,
            Guarded([this](auto &&...) { SettingsStore->SetDailyTipPrompt(chkShowOnStart1->isChecked()); }));
    connect(btnPrev1, &QPushButton::clicked, this, Guarded([this](auto &&...) { ShowRandomTip(); }));
    connect(btnNext1, &QPushButton::clicked, this, Guarded([this](auto &&...) { ShowRandomTip(); }));
    connect(btnClose1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(HelpBtn1, &QPushButton::clicked, this, Guarded([this](auto &&...) { ShowHelp(); }));

    ShowRandomTip();
    btnClose1->setFocus();
}

void TTipsFrm::ShowRandomTip()
{
    const int count = int(m_tips.size());
    if (count == 0)
        return;
    int pick = int(QRandomGenerator::global()->bounded(count));
    // The same tip again would look as if the button did nothing.
    if (count > 1 && pick == m_shown)
        pick = (pick + 1 + int(QRandomGenerator::global()->bounded(count - 1))) % count;
    m_shown = pick;
    // Two leading newlines push the tip down from the top of the memo.
    Memo1->setPlainText(QStringLiteral("\n\n") + m_tips.at(pick));
}

void ShowTips()
{
    TTipsFrm tips;
    tips.ShowModal();
}
