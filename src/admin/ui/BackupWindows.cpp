/*
 * Provides the backup window and the directory picker it opens. EditBackupSettings loads the
 * stored plan and directory into TFrmBackup and shows it modally. On OK it writes them back, and
 * it reopens the window when the write is refused. The window's buttons act at once: Backup and
 * Restore ask for a file, starting in the directory the box holds, and run through RunReported,
 * which shows the busy cursor and then reports success or the error. The "..." button goes through
 * PickDirectory, which places TDirPickerFrm on the box's directory and returns the choice, or the
 * old text when cancelled.
 */
#include "BackupWindows.h"

#include "AdminPictures.h"
#include "Backup.h"
#include "Exceptions.h"
#include "FormBuilder.h"
#include "Prompter.h"
#include "Prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Caption and pattern pairs separated by bars: backup files first, then all files.
const QString BackupFilter = QStringLiteral("备份文件(*.bak)|*.bak|所有文件(*.*)|*.*");

void Tell(const QString &text)
{
    Prompter().MessageBox(MsgIcon::Information, QStringLiteral("信息"), text, {QStringLiteral("确定")});
}

// A long backup or restore shows the busy cursor while it runs.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Runs one immediate command: its success text on success (with what the command adds to it),
// the error's message otherwise.
template <class Body> void RunReported(Body body, const QString &done)
{
    // Only the body runs under the busy cursor. Its scope closes before Tell, so the message box
    // shows the normal cursor. EAbort is passed on rather than shown as a failure, and exception
    // types other than Exception are not caught here.
    try {
        QString more;
        {
            BusyCursor busy;
            more = body();
        }
        Tell(QStringLiteral("\r\n") + done + more);
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &error) {
        Tell(QStringLiteral("\r\n") + error.Message());
    }
}

} // namespace

// ---- TFrmBackup ----

TFrmBackup::TFrmBackup(QWidget *owner) : TADlgFrm(owner)
{
    setObjectName(QStringLiteral("FrmBackup"));
    setWindowTitle(QStringLiteral("备份设置与恢复"));

    Image1 = Form::Named(new QLabel, QStringLiteral("Image1"));
    Image1->setPixmap(AdminPictures::Draw(AdminPictures::Backup, 64));
    Image1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Image1->setMinimumWidth(80);

    RadioGroup1 = Form::Named(new QGroupBox(QStringLiteral("备份计划")), QStringLiteral("RadioGroup1"));
    PlanButtons = Form::Named(new QButtonGroup(this), QStringLiteral("PlanButtons"));
    auto *plans = new QGridLayout(RadioGroup1);
    const QStringList captions = Backup::PlanCaptions();
    // A button's id is its index in PlanCaptions, which is what Plan() returns. The buttons fill
    // two columns: plan 3 goes to row 1, column 1.
    for (int plan = 0; plan < captions.size(); ++plan) {
        auto *button = Form::Named(new QRadioButton(captions[plan]), QStringLiteral("Plan%1").arg(plan));
        PlanButtons->addButton(button, plan);
        plans->addWidget(button, plan / 2, plan % 2);
    }

    GroupBox1 = Form::Named(new QGroupBox(QStringLiteral("备份目录")), QStringLiteral("GroupBox1"));
    edtBackDir1 = Form::Named(new QLineEdit, QStringLiteral("edtBackDir1"));
    Button2 = Form::Named(new QToolButton, QStringLiteral("Button2"));
    Button2->setText(QStringLiteral("..."));
    Button2->setToolTip(QStringLiteral("选择目录"));
    Label1 = Form::Named(new QLabel(QStringLiteral("注意：这里指的是数据库所在机器的目录.")),
                         QStringLiteral("Label1"));
    auto *dirLayout = new QGridLayout(GroupBox1);
    dirLayout->addWidget(edtBackDir1, 0, 0);
    dirLayout->addWidget(Button2, 0, 1);
    dirLayout->addWidget(Label1, 1, 0, 1, 2);

    Button1 = Form::Button(QStringLiteral("恢复"), QStringLiteral("Button1"));
    Button3 = Form::Button(QStringLiteral("备份"), QStringLiteral("Button3"));

    auto *right = new QVBoxLayout;
    right->addWidget(RadioGroup1);
    right->addWidget(GroupBox1);
    right->addStretch(1);
    right->addLayout(Form::ButtonRow({Button1, Button3}, {}));
    auto *columns = new QHBoxLayout(Body());
    columns->setContentsMargins(12, 12, 12, 8);
    columns->setSpacing(12);
    columns->addWidget(Image1);
    columns->addLayout(right, 1);
    Form::SetInitialSize(this, 485, 303);

    // The generic lambda takes and ignores the clicked(bool) argument.
    connect(Button2, &QToolButton::clicked, this, Guarded([this](auto &&...) { PickBackDir(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this](auto &&...) { BackupNow(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this](auto &&...) { RestoreNow(); }));
}

int TFrmBackup::Plan() const
{
    return PlanButtons->checkedId();
}

void TFrmBackup::SetPlan(int plan)
{
    // A known plan only needs its button checked. The exclusive group then unchecks the others.
    if (QAbstractButton *button = PlanButtons->button(plan)) {
        button->setChecked(true);
        return;
    }
    // A plan the list does not know selects nothing.
    PlanButtons->setExclusive(false);
    for (QAbstractButton *button : PlanButtons->buttons())
        button->setChecked(false);
    PlanButtons->setExclusive(true);
}

QString TFrmBackup::BackDir() const
{
    return edtBackDir1->text();
}

void TFrmBackup::SetBackDir(const QString &dir)
{
    edtBackDir1->setText(dir);
}

QString TFrmBackup::StartDir() const
{
    // Both file dialogs open where Backup::ResolveDir places the text of the directory box.
    return Backup::ResolveDir(edtBackDir1->text());
}

void TFrmBackup::PickBackDir()
{
    edtBackDir1->setText(PickDirectory(edtBackDir1->text()));
}

void TFrmBackup::BackupNow()
{
    const QString file =
        Prompter().SaveFileName(QStringLiteral("备份到"), BackupFilter, QStringLiteral(".bak"), StartDir());
    // An empty name means no file was chosen, so nothing runs and no message appears.
    if (file.isEmpty())
        return;
    RunReported(
        [&] {
            Backup::BackupDatabase(file);
            return QString();
        },
        QStringLiteral("备份操作执行成功!"));
}

void TFrmBackup::RestoreNow()
{
    const QString file = Prompter().OpenFileName(QStringLiteral("从备份恢复"), BackupFilter, StartDir());
    if (file.isEmpty())
        return;
    // Only answer 0, the first button "确定", goes on. The trailing 1 is passed with the second
    // button, "取消".
    const int answer = Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                                             QStringLiteral("\r\n您确定要进行数据恢复操作吗?\t"),
                                             {QStringLiteral("确定"), QStringLiteral("取消")}, 1);
    if (answer != 0)
        return;
    RunReported(
        [&] {
            const QString safety = Backup::RestoreDatabase(file);
            // A non-empty result from RestoreDatabase is a path that gets appended to the success
            // message on a line of its own.
            return safety.isEmpty() ? QString() : QStringLiteral("\r\n恢复前的数据库保存在 %1").arg(safety);
        },
        QStringLiteral("恢复操作执行成功!"));
}

// ---- TDirPickerFrm ----

TDirPickerFrm::TDirPickerFrm(QWidget *owner) : TADlgFrm(owner)
{
    setObjectName(QStringLiteral("DirPickerFrm"));
    setWindowTitle(QStringLiteral("选择目录"));
    Label1 = Form::Named(new QLabel(QStringLiteral("请选择备份目录")), QStringLiteral("Label1"));
    DriveComboBox1 = Form::Named(new QComboBox, QStringLiteral("DriveComboBox1"));
    DirectoryListBox1 = Form::Named(new QTreeView, QStringLiteral("DirectoryListBox1"));
    Label2 = Form::Named(new QLabel, QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_model = new QFileSystemModel(this);
    // The tree lists only directories and drives, without "." and "..". The empty root path sets
    // the model at the top of the file system, so any volume can be shown below.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QString());
    DirectoryListBox1->setModel(m_model);
    // Only column 0, the name, stays visible.
    for (int column = 1; column < m_model->columnCount(); ++column)
        DirectoryListBox1->hideColumn(column);
    DirectoryListBox1->header()->hide();
    DirectoryListBox1->setMinimumHeight(160);

    // The volumes: the file system's root, the home folder and every mounted volume.
    QStringList roots{QDir::rootPath(), QDir::homePath()};
    // Volumes that are not ready or that repeat a root already listed are skipped, so each root
    // appears once.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    DriveComboBox1->addItems(roots);

    auto *layout = new QVBoxLayout(Body());
    layout->setContentsMargins(12, 12, 12, 8);
    layout->addWidget(Label1);
    layout->addWidget(DriveComboBox1);
    layout->addWidget(DirectoryListBox1, 1);
    layout->addWidget(Label2);
    Form::SetInitialSize(this, 360, 344);

    connect(DriveComboBox1, &QComboBox::currentTextChanged, this,
            [this](const QString &root) { ShowRoot(root); });
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    Label2->setText(QDir::toNativeSeparators(m_model->filePath(current)));
            });
    // The list starts on the first entry, the file system root.
    ShowRoot(DriveComboBox1->currentText());
}

void TDirPickerFrm::ShowRoot(const QString &root)
{
    // A root the model cannot index leaves the list and label unchanged.
    const QModelIndex index = m_model->index(root);
    if (!index.isValid())
        return;
    DirectoryListBox1->setRootIndex(index);
    DirectoryListBox1->setCurrentIndex(index);
    Label2->setText(QDir::toNativeSeparators(root));
}

QString TDirPickerFrm::Directory() const
{
    return Label2->text();
}

bool TDirPickerFrm::SetDirectory(const QString &dir)
{
    QString path = dir;
    // Backslashes become '/', so a Windows-style path compares with the drive box's roots, which
    // use '/'.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QString absolute = info.absoluteFilePath();
    // The drive box shows the volume the directory lies on; the list shows the volume's tree.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemText(i);
        // Testing against root + '/' keeps root "/home/u" from matching "/home/u2".
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if ((absolute == root || absolute.startsWith(prefix)) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best >= 0)
        DriveComboBox1->setCurrentIndex(best);
    const QModelIndex index = m_model->index(absolute);
    if (!index.isValid())
        return false;
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
    Label2->setText(absolute);
    return true;
}

// ---- the flows ----

void EditBackupSettings()
{
    TFrmBackup window;
    const Backup::Settings settings = Backup::ReadSettings();
    window.SetPlan(settings.Plan);
    window.SetBackDir(settings.BackDir);
    // Cancel ends without saving. After a refused save the loop shows the same window again, still
    // holding what the user entered.
    for (;;) {
        if (window.ShowModal() != QDialog::Accepted)
            return;
        try {
            // No selection stores the plan that backs up never.
            Backup::WriteSettings(qMax(0, window.Plan()), window.BackDir());
            return;
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &error) {
            ShowInfo(error.Message());
        }
    }
}

QString PickDirectory(const QString &start)
{
    // Parenting the picker on the active modal window keeps it above the backup window.
    TDirPickerFrm dialog(QApplication::activeModalWidget());
    // A start that is no directory opens the picker on the home folder.
    if (!dialog.SetDirectory(start))
        dialog.SetDirectory(QDir::homePath());
    // On cancel the start text comes back unchanged, so PickBackDir leaves the box as it was.
    if (dialog.ShowModal() != QDialog::Accepted)
        return start;
    return dialog.Directory();
}
