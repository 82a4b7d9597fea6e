/*
 * Copies the whole current database into another one from a single dialog. The operator picks a
 * PostgreSQL server or a SQLite file, TargetConnection turns the boxes into a target string, and
 * Run hands that string to RegisterCopy::Copy along with the replace choice and a pointer to
 * m_cancel. While a copy runs, the Start button becomes Stop and raising m_cancel is all it does.
 * The Progress callback pumps events so that such a press is seen. The per-table checks fill the
 * result grid. After a verified copy the operator may switch the program's connection to the
 * target, which closes the dialog and restarts the program.
 */
#include "RegisterCopyFrm.h"

#include "AdminPictures.h"
#include "ClearDataWindow.h"
#include "DBConfig.h"
#include "Database.h"
#include "Exceptions.h"
#include "FormLayout.h"
#include "Prompter.h"
#include "Prompts.h"
#include "RegisterCopy.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Description and pattern pairs joined by '|', passed to the save-file prompt in PickFile.
const QString FileFilter = QStringLiteral("SQLite 数据库文件(*.db)|*.db|所有文件(*.*)|*.*");

QTableWidgetItem *Cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    // A read-only grid cell: enabled and selectable, but not editable.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void ShowChecks(QTableWidget &grid, const QList<RegisterCopy::TableCheck> &checks)
{
    // Replaces every row with one per check. The sum column shows the first 16 characters of the
    // source checksum. Its tooltip holds the full sum, or, when the sides differ, both sums and
    // the target's row count.
    grid.setRowCount(int(checks.size()));
    for (int row = 0; row < int(checks.size()); ++row) {
        const RegisterCopy::TableCheck &check = checks[row];
        grid.setItem(row, 0, Cell(check.Table));
        grid.setItem(row, 1, Cell(QString::number(check.Rows), Qt::AlignRight | Qt::AlignVCenter));
        QTableWidgetItem *sum = Cell(check.SourceChecksum.left(16));
        sum->setToolTip(check.Agrees() ? check.SourceChecksum
                                       : QStringLiteral("源: %1\n目标: %2 (%3 行)")
                                             .arg(check.SourceChecksum, check.TargetChecksum)
                                             .arg(check.TargetRows));
        grid.setItem(row, 2, sum);
        grid.setItem(row, 3, Cell(check.Agrees() ? QStringLiteral("一致") : QStringLiteral("不一致")));
    }
}

} // namespace

TRegisterCopyFrm::TRegisterCopyFrm(QWidget *owner) : TAInfoDlgFrm(owner)
{
    setObjectName(QStringLiteral("RegisterCopyFrm"));
    setWindowTitle(QStringLiteral("转移数据库"));
    setSizeGripEnabled(true);
    // Must come first: the layouts below place the controls it creates.
    MakeControls();

    auto *serverPage = new QWidget;
    Form::Fields{
        {"服务器:", edtServer1}, {"端口:", edtPort1},     {"数据库名:", edtDatabase1},
        {"登录名:", edtUser1},   {"密码:", edtPassword1},
    }
        .Margins(0)
        .AttachTo(serverPage);
    auto *filePage = new QWidget;
    Form::Fields{
        {"数据库文件:", edtFile1, btnFile1},
        {Form::skip, Form::Span("文件不存在时将新建一个数据库文件.", 2)},
    }
        .Margins(0)
        .RowStretch(2, 1)
        .AttachTo(filePage);
    // The page order matches the button ids 0 and 1 set in MakeControls, so a toggled id is also
    // the page index.
    Pages1->addWidget(serverPage);
    Pages1->addWidget(filePage);

    Form::Row{
        Image1,
        Form::Stretched(Form::Column{
            // Lines broken by hand: a wrapped text would not be counted in the window's minimum
            // height, and larger fonts would squeeze the edit boxes instead.
            "把当前数据库中的全部数据复制到另一个数据库, 逐表核对后才生效;\n失败或停止时, "
            "目标数据库保持原样.",
            Form::Group(Form::Named(new QGroupBox(QStringLiteral("目标数据库")), QStringLiteral("GroupBox1")),
                        Form::Column{Form::Row{rbServer1, rbFile1, Form::Stretch()}, Pages1, chkReplace1}),
            lblProgress1,
            ProgressBar1,
            Form::Stretched(ResultGrid1),
            Form::ButtonRow({}, {StartBtn1}),
        }),
    }
        .Margins(12, 12, 12, 8)
        .Spacing(12)
        .AttachTo(Body());
    // The band's layout measured the body before it had controls; it measures again here, so
    // that the window starts as large as its controls need.
    Body()->updateGeometry();
    Form::SetInitialSize(this, 600, 560);

    // ChooseTarget runs before Connect wires the button group, which is why it sets the page
    // itself.
    ChooseTarget();
    Connect();
}

void TRegisterCopyFrm::MakeControls()
{
    Image1 = Form::Named(new QLabel, QStringLiteral("Image1"));
    Image1->setPixmap(AdminPictures::Draw(AdminPictures::Backup, 64));
    Image1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Image1->setMinimumWidth(80);

    rbServer1 =
        Form::Named(new QRadioButton(QStringLiteral("PostgreSQL 数据库服务器")), QStringLiteral("rbServer1"));
    rbFile1 =
        Form::Named(new QRadioButton(QStringLiteral("SQLite 本地数据库文件")), QStringLiteral("rbFile1"));
    // The group's ids 0 and 1 double as the indexes of Pages1's pages.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(rbServer1, 0);
    kinds->addButton(rbFile1, 1);

    edtServer1 = Form::Named(new QLineEdit, QStringLiteral("edtServer1"));
    edtPort1 = Form::Named(new QLineEdit(QStringLiteral("5432")), QStringLiteral("edtPort1"));
    edtDatabase1 = Form::Named(new QLineEdit, QStringLiteral("edtDatabase1"));
    edtUser1 = Form::Named(new QLineEdit, QStringLiteral("edtUser1"));
    edtPassword1 = Form::Named(new QLineEdit, QStringLiteral("edtPassword1"));
    edtPassword1->setEchoMode(QLineEdit::Password);
    edtFile1 = Form::Named(new QLineEdit, QStringLiteral("edtFile1"));
    btnFile1 = Form::Named(new QToolButton, QStringLiteral("btnFile1"));
    btnFile1->setText(QStringLiteral("..."));
    btnFile1->setToolTip(QStringLiteral("选择数据库文件"));
    Pages1 = Form::Named(new QStackedWidget, QStringLiteral("Pages1"));
    chkReplace1 =
        Form::Named(new QCheckBox(QStringLiteral("替换目标中已有的数据")), QStringLiteral("chkReplace1"));

    lblProgress1 = Form::Named(new QLabel(QStringLiteral("请选择目标数据库, 然后按\"开始\".")),
                               QStringLiteral("lblProgress1"));
    ProgressBar1 = Form::Named(new QProgressBar, QStringLiteral("ProgressBar1"));
    // A range of 0..1 at value 0 shows an empty bar until the first progress call sets the real
    // range.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    ResultGrid1 = Form::Named(new QTableWidget(0, 4), QStringLiteral("ResultGrid1"));
    ResultGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("数据表"), QStringLiteral("行数"), QStringLiteral("校验值"), QStringLiteral("核对")});
    ResultGrid1->verticalHeader()->hide();
    ResultGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    ResultGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    ResultGrid1->setMinimumHeight(140);

    StartBtn1 = Form::Button(QStringLiteral("开始"), QStringLiteral("StartBtn1"));
}

void TRegisterCopyFrm::ChooseTarget()
{
    // The server details the connection form saved last are the likeliest target.
    const TConfiger settings;
    edtServer1->setText(settings.pgServer);
    edtPort1->setText(QString::number(settings.pgPort));
    edtDatabase1->setText(settings.pgDb);
    edtUser1->setText(settings.pgUser);
    // The usual move is from the local file to a server, and back.
    const bool onServer = Database && Database->Connected() && Database->Engine() == SqlEngine::PostgreSQL;
    (onServer ? rbFile1 : rbServer1)->setChecked(true);
    Pages1->setCurrentIndex(onServer ? 1 : 0);
}

void TRegisterCopyFrm::Connect()
{
    // Only the button being turned on switches the page; the matching off signal is ignored.
    connect(rbServer1->group(), &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            Pages1->setCurrentIndex(id);
    });
    connect(btnFile1, &QToolButton::clicked, this, Guarded([this](auto &&...) { PickFile(); }));
    // One button starts and stops: while a copy runs, a press only raises m_cancel, which Copy
    // sees through request.Cancel.
    connect(StartBtn1, &QPushButton::clicked, this, Guarded([this](auto &&...) {
                if (m_running)
                    m_cancel = true;
                else
                    StartCopy();
            }));
}

QString TRegisterCopyFrm::TargetConnection() const
{
    // Checks the file, or else the server, port, database and user in that order, and throws the
    // first problem found; the password may be empty.
    if (rbFile1->isChecked()) {
        const QString file = edtFile1->text().trimmed();
        if (file.isEmpty())
            throw Exception(QStringLiteral("请输入或选择目标数据库文件."));
        return RegisterCopy::FileTarget(file);
    }
    const auto required = [](const QLineEdit *edit, const QString &what) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            throw Exception(QStringLiteral("请输入%1.").arg(what));
        return text;
    };
    const QString server = required(edtServer1, QStringLiteral("服务器"));
    bool ok = false;
    // The port must parse as a whole number from 1 to 65535: "5432" passes, while "0", "70000" or
    // "abc" throw.
    const int port = edtPort1->text().trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw Exception(QStringLiteral("端口须为 1 到 65535 之间的整数: %1").arg(edtPort1->text()));
    const QString database = required(edtDatabase1, QStringLiteral("数据库名"));
    const QString user = required(edtUser1, QStringLiteral("登录名"));
    return RegisterCopy::ServerTarget(server, port, database, user, edtPassword1->text());
}

void TRegisterCopyFrm::PickFile()
{
    // Offers the current box text as the starting name and .db as the default suffix; an empty
    // answer leaves the box alone.
    const QString file = Prompter().SaveFileName(QStringLiteral("目标数据库文件"), FileFilter,
                                                 QStringLiteral(".db"), edtFile1->text());
    if (!file.isEmpty())
        edtFile1->setText(file);
}

void TRegisterCopyFrm::StartCopy()
{
    QString target;
    // Input problems are shown and end the command here instead of propagating; EAbort still
    // propagates.
    try {
        target = TargetConnection();
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        ShowInfo(error.Message());
        return;
    }
    // The warning appears only when replacing is chosen. Its default button is index 1, and
    // anything but the first button (0) stops the command.
    if (chkReplace1->isChecked() &&
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                              QStringLiteral("\r\n目标数据库中已有的全部数据将被当前数据库的数据替换, "
                                             "您确定要继续吗?\t"),
                              {QStringLiteral("确定"), QStringLiteral("取消")}, 1) != 0)
        return;
    Run(target);
}

void TRegisterCopyFrm::Run(const QString &target)
{
    ResultGrid1->setRowCount(0);
    SetRunning(true);
    // The guard makes the window idle again on every early return and on any exception.
    auto idle = qScopeGuard([this] { SetRunning(false); });

    QElapsedTimer shown;
    RegisterCopy::Request request;
    request.Target = target;
    request.Replace = chkReplace1->isChecked();
    request.Cancel = &m_cancel;
    request.Progress = [&](const QString &table, qint64 done, qint64 total, RegisterCopy::Stage stage) {
        // The window answers its buttons between batches, so that "停止" can be pressed.
        if (shown.isValid() && shown.elapsed() < 100 && done < total)
            return;
        shown.start();
        lblProgress1->setText(QStringLiteral("%1 %2: %3 / %4 行")
                                  .arg(stage == RegisterCopy::Stage::Copying ? QStringLiteral("正在复制")
                                                                             : QStringLiteral("正在核对"),
                                       table)
                                  .arg(done)
                                  .arg(total));
        // The range is at least 1, so a table with 0 rows still gets a usable bar; the counts are
        // narrowed to int for the bar.
        ProgressBar1->setRange(0, int(std::max<qint64>(1, total)));
        ProgressBar1->setValue(int(done));
        // Lets the Stop press and other window events be handled while Copy is still running.
        QApplication::processEvents();
    };

    QList<RegisterCopy::TableCheck> checks;
    try {
        checks = RegisterCopy::Copy(request);
    } catch (const RegisterCopy::ETargetHoldsArchives &refused) {
        // Each expected failure sets the label, shows a message and returns, and the guard then
        // restores the idle state.
        lblProgress1->setText(refused.Message());
        ShowInfo(refused.Message() +
                 QStringLiteral(
                     "\r\n如要用当前数据库的数据替换目标中的全部数据, 请选中\"替换目标中已有的数据\"."));
        return;
    } catch (const RegisterCopy::EMismatch &mismatch) {
        ShowChecks(*ResultGrid1, mismatch.Checks());
        lblProgress1->setText(QStringLiteral("核对不一致, 目标数据库没有改动."));
        ShowInfo(mismatch.Message());
        return;
    } catch (const RegisterCopy::ECancelled &cancelled) {
        lblProgress1->setText(cancelled.Message());
        ShowInfo(cancelled.Message());
        return;
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        lblProgress1->setText(QStringLiteral("转移没有完成, 目标数据库没有改动."));
        ShowInfo(QStringLiteral("转移没有完成, 目标数据库没有改动:\r\n%1").arg(error.Message()));
        return;
    }
    // The idle state is restored by hand here, before the question, so the window is usable again
    // when the operator answers.
    idle.dismiss();
    SetRunning(false);
    ProgressBar1->setValue(ProgressBar1->maximum());
    ShowChecks(*ResultGrid1, checks);
    lblProgress1->setText(QStringLiteral("复制完成, %1 个数据表逐表核对一致.").arg(checks.size()));

    const QString question = QStringLiteral("\r\n全部数据已复制到 %1, 逐表核对一致.\r\n\r\n"
                                            "是否把程序的数据库连接改为复制的目标?\t")
                                 .arg(RegisterCopy::Describe(target));
    // The default button is index 1; only the first button (0) switches the connection.
    if (Prompter().MessageBox(MsgIcon::Question, QStringLiteral("确认"), question,
                              {QStringLiteral("是"), QStringLiteral("否")}, 1) != 0)
        return;
    // The configuration is switched before this dialog closes, so the restarted program connects
    // to the target.
    RegisterCopy::SwitchConfiguration(target);
    ShowInfo(QStringLiteral("程序的数据库连接已改为复制的目标, 软件将重新启动!"));
    done(QDialog::Accepted);
    RestartProgram();
}

void TRegisterCopyFrm::SetRunning(bool running)
{
    m_running = running;
    // m_cancel is reset on both transitions, so a Stop pressed near the end of one run never
    // cancels the next.
    m_cancel = false;
    StartBtn1->setText(running ? QStringLiteral("停止") : QStringLiteral("开始"));
    // While running, the target controls and the close and help buttons are disabled; Start/Stop
    // stays available.
    for (QWidget *control : {static_cast<QWidget *>(rbServer1), static_cast<QWidget *>(rbFile1),
                             static_cast<QWidget *>(Pages1), static_cast<QWidget *>(chkReplace1),
                             static_cast<QWidget *>(CloseBtn1), static_cast<QWidget *>(HelpBtn1)})
        control->setEnabled(!running);
}

bool TRegisterCopyFrm::CanClose(int modalResult)
{
    if (!m_running)
        return TAInfoDlgFrm::CanClose(modalResult);
    // Closing during a copy only asks it to stop, through m_cancel, and keeps the window open.
    m_cancel = true;
    return false;
}

void ShowRegisterCopy()
{
    // The window lives on the stack, owned by the main window, for as long as ShowModal runs.
    TRegisterCopyFrm window(TaFrm::MainWindow());
    window.ShowModal();
}
