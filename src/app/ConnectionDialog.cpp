#include "ConnectionDialog.h"

#include "DBConfig.h"
#include "Database.h"
#include "Exceptions.h"
#include "FormLayout.h"
#include "PasswordBox.h"
#include "Paths.h"
#include "Prompter.h"
#include "Prompts.h"
#include "Schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>

namespace {

int StrToInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' 不是有效的整数").arg(text));
    return value;
}

// With the default local file chosen and that file missing, asks whether to lay down a new
// empty register there or to choose another database. Answers true when the connection is
// worth trying: the file is there (or has just been laid down).
bool DefaultFileReady(const TConfiger &settings)
{
    if (settings.providerIdx != TConfiger::LocalFileProvider || !settings.defaultCon)
        return true;
    const QString file = Paths::DataFile(Schema::DefaultDatabaseFileName());
    if (QFileInfo::exists(file))
        return true;
    const QString text = QStringLiteral("找不到数据库文件:\r\n%1\r\n\r\n"
                                        "选择“新建”将在该位置建立一个新的空白档案库；"
                                        "选择“选择其他数据库”可在连接设置中指定其他数据库。")
                             .arg(QDir::toNativeSeparators(file));
    // Choosing another database is the default: it changes nothing on disk.
    const int answer = Prompter().MessageBox(MsgIcon::Question, QStringLiteral("确认"), text,
                                             {QStringLiteral("新建"), QStringLiteral("选择其他数据库")}, 1);
    if (answer != 0)
        return false;
    return Guard([&] { Schema::CreateDeliveredDatabase(file); });
}

// An open connection to a database without this system's tables (an empty file, another
// program's database) fails like any connection: a message, the connection closed.
bool HoldsStoredTables()
{
    const QStringList missing = Schema::MissingTables(Database->Connection());
    if (missing.isEmpty())
        return true;
    // An empty server database is how a new office's server starts: its tables may be laid
    // down from here, all in one transaction.
    if (missing.size() == Schema::OwnTableNames().size() && Database->Engine() == SqlEngine::PostgreSQL) {
        const QString text = QStringLiteral("数据库 %1 中还没有本系统的数据表。\r\n\r\n"
                                            "是否现在创建全部数据表？创建后登录名为 sa，密码为空。")
                                 .arg(Database->ConnectionValue(QStringLiteral("Initial Catalog")));
        const int answer = Prompter().MessageBox(MsgIcon::Question, QStringLiteral("确认"), text,
                                                 {QStringLiteral("是"), QStringLiteral("否")}, 1);
        if (answer == 0 && Guard([] {
                QSqlDatabase db = Database->Connection();
                Schema::CreateTables(db, Schema::Engine::PostgreSQL);
            }))
            return true;
        Database->SetConnected(false);
        return false;
    }
    const QString reason =
        missing.size() == Schema::OwnTableNames().size()
            ? QStringLiteral("数据库中没有本系统的数据表,数据库文件可能不完整或已损坏。")
            : QStringLiteral("数据库缺少数据表: %1").arg(missing.join(QStringLiteral(", ")));
    ShowInfo(QStringLiteral("连接时失败,提示如下:\r\n%1").arg(reason));
    Database->SetConnected(false);
    return false;
}

} // namespace

// ---- TDBConfigFrm ----

TDBConfigFrm::TDBConfigFrm(QWidget *parent) : QDialog(parent), m_configer(std::make_unique<TConfiger>())
{
    BuildControls();

    const TConfiger &c = *m_configer;
    mssqlServerEdit1->setText(c.mssqlServer);
    mssqlPortEdit1->setText(QString::number(c.mssqlPort));
    mssqlDbEdit1->setText(c.mssqlDb);
    mssqlUserEdit1->setText(c.mssqlUser);
    mssqlPwEdit1->setText(c.mssqlPw);
    jetfileEdit1->setText(c.jetfile);
    jetUserEdit1->setText(c.jetUser);
    jetPwEdit1->setText(c.jetPw);
    edtDipUrl1->setText(c.dipUrl);
    edtDipUser1->setText(c.dipUser);
    pgServerEdit1->setText(c.pgServer);
    pgPortEdit1->setText(QString::number(c.pgPort));
    pgDbEdit1->setText(c.pgDb);
    pgUserEdit1->setText(c.pgUser);
    pgPwEdit1->setText(c.pgPw);
    jetDefaultCheckBox1->setChecked(c.defaultCon);
    jetDefaultCheckBox1Click();
    // A number without an item leaves the list without a choice and the first page showing.
    ProviderBox->setCurrentIndex(c.providerIdx);
    ProviderBoxChange(c.providerIdx);
}

TDBConfigFrm::~TDBConfigFrm() = default;

void TDBConfigFrm::BuildControls()
{
    // The caption is empty. Qt gives a window without a title the program's name ("pzarc"),
    // so the title bar gets a blank instead.
    setWindowTitle(QStringLiteral(" "));
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPixelSize(12);
    setFont(formFont);

    auto *warning = Form::Named(new QLabel(this), QStringLiteral("Image1"));
    warning->setFixedSize(100, 80);
    warning->setAlignment(Qt::AlignCenter);
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));

    ProviderBox = Form::Named(new QComboBox, QStringLiteral("ComboBox1"));
    ProviderBox->addItems(
        {QStringLiteral("Microsoft OLE DB Provider for Sql Server"), QStringLiteral("SQLite 本地数据库文件"),
         QStringLiteral("PzSoft Dip Provider for Sql Server"), QStringLiteral("PostgreSQL 数据库服务器")});
    Notebook1 = Form::Named(new QStackedWidget, QStringLiteral("Notebook1"));
    BuildPages();

    // Plain push buttons: Enter on a focused one presses it; elsewhere it moves the focus on
    // (keyPressEvent), so no button is pressed from an edit box.
    OkButton = Form::Named(new QPushButton(QStringLiteral("确定(&Y)")), QStringLiteral("Button1"));
    CancelButton = Form::Named(new QPushButton(QStringLiteral("取消")), QStringLiteral("Button2"));

    Form::Column{
        Form::Row{Form::Aligned(warning, Qt::AlignTop),
                  Form::Stretched(Form::Column{
                      "注意，程序无法正常连接到指定的数据库。",
                      "1.单机版用户，请检查数据库文件是否存在或者已被破坏；",
                      "2.网络版用户，请检查网络是否畅通以及数据库服务器是否启动。",
                      "另外，请检查以下连接参数是否正确：",
                  })},
        Form::Row{Form::Caption(QStringLiteral("提供者"), ProviderBox), Form::Stretched(ProviderBox)},
        Form::Stretched(Form::Group(QStringLiteral("参数"), Form::Column{Notebook1})),
        Form::ButtonRow({}, {OkButton, CancelButton}),
    }
        .AttachTo(this);
    Form::SetInitialSize(this, 516, 368);
    Connect();
}

void TDBConfigFrm::MakeEdits()
{
    const auto edit = [](const char *name, bool password = false) {
        auto *control = Form::Named(new QLineEdit, QLatin1String(name));
        if (password)
            ShowPasswordAsStars(control);
        return control;
    };
    mssqlServerEdit1 = edit("mssqlServerEdit1");
    mssqlPortEdit1 = edit("mssqlPortEdit1");
    mssqlPortEdit1->setText(QStringLiteral("1433"));
    mssqlDbEdit1 = edit("mssqlDbEdit1");
    mssqlUserEdit1 = edit("mssqlUserEdit1");
    mssqlPwEdit1 = edit("mssqlPwEdit1", true);
    SmartConnectBox = Form::Named(new QCheckBox(QStringLiteral("采用智能连接")), QStringLiteral("CheckBox1"));
    jetDefaultCheckBox1 =
        Form::Named(new QCheckBox(QStringLiteral("使用默认连接")), QStringLiteral("jetDefaultCheckBox1"));
    jetfileEdit1 = edit("jetfileEdit1");
    // A plain push button, like OK and Cancel: a focused button takes Enter itself.
    jetFileButton1 = Form::Named(new QPushButton(QStringLiteral("...")), QStringLiteral("jetFileButton1"));
    jetUserEdit1 = edit("jetUserEdit1");
    jetPwEdit1 = edit("jetPwEdit1", true);
    edtDipUrl1 = edit("edtDipUrl1");
    edtDipUser1 = edit("edtDipUser1");
    pgServerEdit1 = edit("pgServerEdit1");
    pgPortEdit1 = edit("pgPortEdit1");
    pgPortEdit1->setText(QStringLiteral("5432"));
    pgDbEdit1 = edit("pgDbEdit1");
    pgUserEdit1 = edit("pgUserEdit1");
    pgPwEdit1 = edit("pgPwEdit1", true);
}

void TDBConfigFrm::BuildPages()
{
    MakeEdits();
    const auto addPage = [this](const char *name, const Form::Layout &fields) {
        auto *page = Form::Named(new QWidget, QLatin1String(name));
        Notebook1->addWidget(page);
        // The group box around the pages gives the margin.
        fields.AttachTo(page)->setContentsMargins(0, 0, 0, 0);
    };
    addPage("mssql", Form::Fields{
                         {"服务器", mssqlServerEdit1},
                         {"端口", mssqlPortEdit1},
                         {"数据库名", mssqlDbEdit1},
                         {"登陆名", mssqlUserEdit1},
                         {"密 码", mssqlPwEdit1},
                         {Form::skip, SmartConnectBox},
                     });
    addPage("jet4",
            Form::Fields{
                {Form::skip, jetDefaultCheckBox1},
                {"数据库文件:", Form::Row{Form::Stretched(jetfileEdit1), jetFileButton1}},
                {"用户名:", jetUserEdit1},
                {"密码:", jetPwEdit1},
            }
                .RowStretch(4, 1));
    addPage("pzdip",
            Form::Fields{
                {"DIP地址", edtDipUrl1},
                {"DIP用户", edtDipUser1},
            }
                .RowStretch(2, 1));
    addPage("pgsql",
            Form::Fields{
                {"服务器", pgServerEdit1},
                {"端口", pgPortEdit1},
                {"数据库名", pgDbEdit1},
                {"登陆名", pgUserEdit1},
                {"密 码", pgPwEdit1},
            }
                .RowStretch(5, 1));
}

void TDBConfigFrm::Connect()
{
    connect(ProviderBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { ProviderBoxChange(index); });
    connect(jetDefaultCheckBox1, &QCheckBox::toggled, this, [this] { jetDefaultCheckBox1Click(); });
    connect(jetFileButton1, &QPushButton::clicked, this,
            [this] { Guard([this] { jetFileButton1Click(); }); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString TDBConfigFrm::ConnectionString() const
{
    return m_configer->ConnectionString();
}

void TDBConfigFrm::keyPressEvent(QKeyEvent *event)
{
    // Edits, lists and check boxes pass Enter on; it moves on to the next control instead of
    // closing the form. A focused button takes Enter itself and never gets here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDBConfigFrm::ProviderBoxChange(int index)
{
    if (index >= 0 && index < Notebook1->count())
        Notebook1->setCurrentIndex(index);
}

void TDBConfigFrm::jetDefaultCheckBox1Click()
{
    const bool useDefault = jetDefaultCheckBox1->isChecked();
    const QColor colour = palette().color(useDefault ? QPalette::Button : QPalette::Base);
    for (QLineEdit *control : {jetfileEdit1, jetUserEdit1, jetPwEdit1}) {
        control->setEnabled(!useDefault);
        QPalette shade = control->palette();
        shade.setColor(QPalette::Base, colour);
        control->setPalette(shade);
    }
    jetFileButton1->setEnabled(!useDefault);
}

void TDBConfigFrm::jetFileButton1Click()
{
    const QString file = Prompter().OpenFileName(QStringLiteral("打开"),
                                                 QStringLiteral("数据库文件|*.db;*.sqlite|所有文件|*.*"),
                                                 jetfileEdit1->text());
    if (!file.isEmpty())
        jetfileEdit1->setText(file);
}

void TDBConfigFrm::OkButtonClick()
{
    // A port that is not a number is shown and nothing is saved, yet the form still closes
    // with OK: the connect loop tries the unchanged settings and, when they fail, offers the
    // form again with what was typed still in it.
    Guard([this] {
        const int mssqlPort = StrToInt(mssqlPortEdit1->text());
        const int pgPort = StrToInt(pgPortEdit1->text());
        TConfiger &c = *m_configer;
        c.mssqlServer = mssqlServerEdit1->text();
        c.mssqlPort = mssqlPort;
        c.mssqlDb = mssqlDbEdit1->text();
        c.mssqlUser = mssqlUserEdit1->text();
        c.mssqlPw = mssqlPwEdit1->text();
        c.jetfile = jetfileEdit1->text();
        c.jetUser = jetUserEdit1->text();
        c.jetPw = jetPwEdit1->text();
        c.dipUrl = edtDipUrl1->text();
        c.dipUser = edtDipUser1->text();
        c.pgServer = pgServerEdit1->text();
        c.pgPort = pgPort;
        c.pgDb = pgDbEdit1->text();
        c.pgUser = pgUserEdit1->text();
        c.pgPw = pgPwEdit1->text();
        c.SmartConnect = SmartConnectBox->isChecked();
        c.defaultCon = jetDefaultCheckBox1->isChecked();
        c.providerIdx = ProviderBox->currentIndex();
        c.Save();
    });
    accept();
}

// ---- the start-up connect loop ----

bool ConnectDatabase()
{
    TDBConfigFrm form;
    // Open shows its own message on failure; the form then offers other settings.
    for (;;) {
        if (DefaultFileReady(form.Configer()) && Database->Open(form.ConnectionString()) &&
            HoldsStoredTables())
            break;
        if (Prompter().ExecDialog(form) != QDialog::Accepted)
            break;
        QCoreApplication::processEvents();
    }
    return Database->Connected();
}
