// The backup window and the directory picker on a real SQLite register: the stored plan and
// directory, the immediate backup and restore with their messages, and the picker's result.

#include "AdminTest.h"
#include "Backup.h"
#include "BackupWindows.h"
#include "Controls.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QButtonGroup>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

int ArchiveCount()
{
    return AdminTest::Count(QStringLiteral("archives"));
}

} // namespace

class TBackupWindowsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
    std::optional<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir.emplace();
        const QString name = QStringLiteral("bakwin_") + QString::fromLatin1(QTest::currentTestFunction());
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), name));
    }
    void cleanup()
    {
        Database->SetConnected(false);
        m_dir.reset();
    }

    // The window opens on the stored plan and directory; OK stores the choice with the
    // separator appended, Cancel stores nothing.
    void editSettings()
    {
        Backup::WriteSettings(Backup::PlanMondays, QStringLiteral("/srv/old/"));
        ScriptedPrompter prompts;
        QString shownDir;
        int shownPlan = -2;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &window = dynamic_cast<TFrmBackup &>(dialog);
            shownPlan = window.Plan();
            shownDir = window.BackDir();
            Control<QButtonGroup>(window, "PlanButtons")->button(Backup::PlanFirstOfMonth)->click();
            Control<QLineEdit>(window, "edtBackDir1")->setText(QStringLiteral("/srv/新 备份"));
            return int(QDialog::Rejected);
        });
        EditBackupSettings();
        QCOMPARE(shownPlan, int(Backup::PlanMondays));
        QCOMPARE(shownDir, QStringLiteral("/srv/old/"));
        QCOMPARE(Backup::ReadSettings().Plan, int(Backup::PlanMondays));

        prompts.OnDialog([&](QDialog &dialog) {
            auto &window = dynamic_cast<TFrmBackup &>(dialog);
            Control<QButtonGroup>(window, "PlanButtons")->button(Backup::PlanFirstOfMonth)->click();
            Control<QLineEdit>(window, "edtBackDir1")->setText(QStringLiteral("/srv/新 备份"));
            QTest::mouseClick(window.OkBtn1, Qt::LeftButton);
            return window.result();
        });
        EditBackupSettings();
        const Backup::Settings stored = Backup::ReadSettings();
        QCOMPARE(stored.Plan, int(Backup::PlanFirstOfMonth));
        QCOMPARE(stored.BackDir, QStringLiteral("/srv/新 备份/"));
    }

    // "备份" and "恢复" act at once with the box's directory and say how it went; the restore
    // asks first.
    void backupAndRestoreNow()
    {
        TestRows::Archive(1).Name("甲").Insert();
        const QString file = m_dir->filePath(QStringLiteral("now.bak"));
        ScriptedPrompter prompts;
        TFrmBackup window;
        window.SetBackDir(m_dir->path());

        prompts.Answer(file);
        window.BackupNow();
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n备份操作执行成功!"));
        QVERIFY(QFileInfo::exists(file));

        prompts.Answer(m_dir->filePath(QStringLiteral("missing/x.bak")));
        window.BackupNow();
        QVERIFY2(prompts.LastText().startsWith(QStringLiteral("\r\n备份时,复制文件失败")),
                 qPrintable(prompts.LastText()));

        Database->ExecSql(QStringLiteral("delete from archives"));
        prompts.Answer(file);
        prompts.Answer(1); // the question: Cancel
        window.RestoreNow();
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n您确定要进行数据恢复操作吗?\t"));
        QCOMPARE(ArchiveCount(), 0);

        prompts.Answer(file);
        prompts.Answer(0);
        window.RestoreNow();
        // The success text, then where the replaced register was kept.
        const QString done = prompts.LastText();
        QVERIFY2(done.startsWith(QStringLiteral("\r\n恢复操作执行成功!\r\n恢复前的数据库保存在 ")),
                 qPrintable(done));
        QVERIFY(QFileInfo::exists(done.section(QStringLiteral("保存在 "), 1)));
        QCOMPARE(ArchiveCount(), 1);
    }

    // The picker answers the directory chosen in its list, or the start when cancelled.
    void pickDirectory()
    {
        const QString chosen = m_dir->filePath(QStringLiteral("目录 一"));
        QVERIFY(QDir().mkpath(chosen));
        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &picker = dynamic_cast<TDirPickerFrm &>(dialog);
            const bool shown = picker.SetDirectory(chosen);
            QTest::mouseClick(picker.OkBtn1, Qt::LeftButton);
            return shown ? picker.result() : -1;
        });
        QCOMPARE(PickDirectory(m_dir->path()), chosen);
        QCOMPARE(PickDirectory(QStringLiteral("/no/such/dir")), QStringLiteral("/no/such/dir"));
    }

    void layout()
    {
        TFrmBackup backup;
        TDirPickerFrm picker;
        for (QWidget *window : {static_cast<QWidget *>(&backup), static_cast<QWidget *>(&picker)}) {
            QCOMPARE(LayoutCheck::ClippedAtBothSizes(*window), QString());
        }
    }
};

PZ_TEST(TBackupWindowsTest)
#include "tst_backupwindows.moc"
