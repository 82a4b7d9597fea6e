#pragma once
// The backup window (the plan, the directory, an immediate backup and a restore) and the
// directory picker it opens.

#include "BaseDialog.h"

class QButtonGroup;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeView;

class TFrmBackup : public TADlgFrm
{
    Q_OBJECT
public:
    explicit TFrmBackup(QWidget *owner = nullptr);

    // The selected plan, -1 when none is.
    int Plan() const;
    void SetPlan(int plan);
    QString BackDir() const;
    void SetBackDir(const QString &dir);

    // The buttons' commands. They act at once, with the directory as it stands in the box.
    void BackupNow();
    void RestoreNow();
    void PickBackDir();

private:
    QLabel *Image1;
    QGroupBox *RadioGroup1;
    QButtonGroup *PlanButtons;
    QGroupBox *GroupBox1;
    QLineEdit *edtBackDir1;
    QToolButton *Button2;
    QLabel *Label1;
    QPushButton *Button1;
    QPushButton *Button3;

    QString StartDir() const;
};

class TDirPickerFrm : public TADlgFrm
{
    Q_OBJECT
public:
    explicit TDirPickerFrm(QWidget *owner = nullptr);

    // The directory chosen in the list: what the label under it shows.
    QString Directory() const;
    // Shows the directory in the list (and its volume in the drive box). Answers false when
    // it is not an existing directory; the list then stays where it was.
    bool SetDirectory(const QString &dir);

private:
    QLabel *Label1;
    QComboBox *DriveComboBox1;
    QTreeView *DirectoryListBox1;
    QLabel *Label2;

    void ShowRoot(const QString &root);

    QFileSystemModel *m_model;
};

// Shows the backup window on the stored settings and stores them on OK; a refused save
// brings the window back with what it holds.
void EditBackupSettings();
// The directory picker: the chosen directory, or `start` when cancelled.
QString PickDirectory(const QString &start);
