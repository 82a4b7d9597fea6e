/*
 * Gathers the main window's administrative commands behind one object. Most commands call
 * CheckRight on the current operator first, so a refused right ends the command before any window
 * is built; Welcome uses the silent HasRight test instead. The operators and clear-data windows
 * sit on the stack and block in ShowModal until closed. The query, check, statistics, log and
 * destruction windows are created with new, shown without waiting and handed back to the caller.
 * The facade keeps no state of its own.
 */
#include "Facade.h"

#include "Backup.h"
#include "BackupWindows.h"
#include "BaseWindow.h"
#include "CategoryWindow.h"
#include "ClearDataWindow.h"
#include "CompanyDialog.h"
#include "DestroyWindow.h"
#include "Feedback.h"
#include "FixityWindow.h"
#include "LendQueryWindow.h"
#include "OperationLogWindow.h"
#include "OperatorWindows.h"
#include "RegisterCopyFrm.h"
#include "Settings.h"
#include "StatisticsWindow.h"
#include "Tips.h"

// Null until the start-up sequence assigns the facade; every call through Mall needs that done
// first.
Tmall *Mall = nullptr;

Tmall::Tmall(QObject *owner) : QObject(owner) {}

void Tmall::Welcome()
{
    // The silent test first: an operator who may not change the company is not asked.
    if (CurrentOperator->HasRight(RightCompanyInfo) && !Company->HasLongName())
        EditCompany();
    if (SettingsStore->DailyTipPrompt())
        OpenDailyTip();
}

void Tmall::AskFeedback(bool force)
{
    if (force || SettingsStore->FeedbackPrompt())
        OpenFeedback();
}

void Tmall::OpenDailyTip()
{
    ShowTips();
}

void Tmall::OpenFeedback()
{
    ShowFeedback();
}

void Tmall::EditCompany()
{
    CurrentOperator->CheckRight(RightCompanyInfo);
    ShowCompanyInfo(*Company, false);
}

void Tmall::ManageOperators()
{
    CurrentOperator->CheckRight(RightManageOperators);
    TOperatorsFrm window(TaFrm::MainWindow());
    // Clearing data heads the list of rights; the list window adds the others.
    window.EditorFrm()->AddRight(RightCaptions().first().Caption, RightClearData);
    window.ShowModal();
}

void Tmall::ClearData()
{
    CurrentOperator->CheckRight(RightClearData);
    TClearDataFrm window(TaFrm::MainWindow());
    window.ShowModal();
}

void Tmall::ShowBackup()
{
    CurrentOperator->CheckRight(RightBackupSettings);
    EditBackupSettings();
}

void Tmall::CopyRegister()
{
    CurrentOperator->CheckRight(RightBackupSettings);
    ShowRegisterCopy();
}

void Tmall::AutoBackup()
{
    Backup::BackupByPlan();
}

void Tmall::EditCategories()
{
    const auto window = TCataRelEditFrm::CreateSettings(TaFrm::MainWindow());
    window->ShowModal();
}

TFixityFrm *Tmall::ShowFixityCheck(QWidget *owner)
{
    // With no owner given, the main window becomes the parent. The pointer is returned so the
    // caller can reach the window while it is open.
    auto *window = new TFixityFrm(owner ? owner : TaFrm::MainWindow());
    window->show();
    return window;
}

TLendQryFrm *Tmall::ShowLendQuery(QWidget *owner)
{
    auto *window = new TLendQryFrm(owner ? owner : TaFrm::MainWindow());
    window->show();
    return window;
}

TStatisticsFrm *Tmall::ShowStatistics(QWidget *owner)
{
    auto *window = new TStatisticsFrm(owner ? owner : TaFrm::MainWindow());
    window->show();
    return window;
}

TOpLogFrm *Tmall::ShowOperationLog(QWidget *owner)
{
    // The right is tested before the window is created, so a refusal builds no window and the
    // command returns nothing.
    CurrentOperator->CheckRight(RightOperationLog);
    auto *window = new TOpLogFrm(owner ? owner : TaFrm::MainWindow());
    window->show();
    return window;
}

TDestroyFrm *Tmall::ShowDestruction(QWidget *owner)
{
    auto *window = new TDestroyFrm(owner ? owner : TaFrm::MainWindow());
    window->show();
    return window;
}
