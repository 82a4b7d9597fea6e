#pragma once
// The window that moves the register to another database: a PostgreSQL server or a SQLite
// file chosen here, the copy with its progress and its table-by-table check, and afterwards
// the offer to make the target the program's database (which restarts the program).

#include "InfoDialog.h"

#include <atomic>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

class TRegisterCopyFrm : public TAInfoDlgFrm
{
    Q_OBJECT
public:
    explicit TRegisterCopyFrm(QWidget *owner = nullptr);

    // The target's connection string from the controls; a missing or wrong entry raises an
    // Exception that says which.
    QString TargetConnection() const;
    // "开始": copies to the target, shows the checks and offers the switch. While a copy runs,
    // the same button stops it.
    void StartCopy();
    // "...": the file dialog for the SQLite file.
    void PickFile();
    bool Running() const { return m_running; }

protected:
    // Closing while a copy runs stops the copy instead; the window stays open.
    bool CanClose(int modalResult) override;

private:
    QLabel *Image1;
    QRadioButton *rbServer1;
    QRadioButton *rbFile1;
    QStackedWidget *Pages1;
    QLineEdit *edtServer1;
    QLineEdit *edtPort1;
    QLineEdit *edtDatabase1;
    QLineEdit *edtUser1;
    QLineEdit *edtPassword1;
    QLineEdit *edtFile1;
    QToolButton *btnFile1;
    QCheckBox *chkReplace1;
    QLabel *lblProgress1;
    QProgressBar *ProgressBar1;
    QTableWidget *ResultGrid1;
    QPushButton *StartBtn1;

    void MakeControls();
    void ChooseTarget();
    void Connect();
    void Run(const QString &target);
    void SetRunning(bool running);

    bool m_running = false;
    std::atomic<bool> m_cancel = false;
};

// Opens the window modally over the main window.
void ShowRegisterCopy();
