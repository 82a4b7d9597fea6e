#pragma once
// The operator screens: the list of operators, the editor of one operator with his rights,
// and the dialog in which the logged-in operator changes his own password.

#include "BaseDialog.h"
#include "InfoDialog.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class TOperator;
class TOperatorSet;

// One operator's login id, password (with its confirmation), personal data and rights.
class TOperatorEditorFrm : public TADlgFrm
{
    Q_OBJECT
public:
    explicit TOperatorEditorFrm(QWidget *owner = nullptr);

    // Appends a right to the check list, carrying its number.
    void AddRight(const QString &caption, int number);
    // Empties every box, unchecks every right and makes the login id editable again.
    void ClearEditor();

    QString UserId() const;
    // A non-empty login id locks its box: an existing operator's login id never changes.
    void SetUserId(const QString &value);
    QString Passwd() const;
    // Puts the value into the password box and its confirmation.
    void SetPasswd(const QString &value);
    QString EmpName() const;
    void SetEmpName(const QString &value);
    QString EmpTel() const;
    void SetEmpTel(const QString &value);
    QString EmpNote() const;
    void SetEmpNote(const QString &value);
    // The rights list of the checked rights, in check-list order.
    QString Rights() const;
    // Checks exactly the rights the list holds.
    void SetRights(const QString &value);

protected:
    bool CanClose(int modalResult) override;

private:
    QLineEdit *edtUserId1;
    QLineEdit *edtPassword1;
    QLineEdit *edtPassword2;
    QLineEdit *edtName1;
    QLineEdit *edtContact1;
    QLineEdit *edtNote1;
    QListWidget *CheckListBox1;
};

// The operator list: add, change and delete operators (every one but the superuser).
class TOperatorsFrm : public TAInfoDlgFrm
{
    Q_OBJECT
public:
    explicit TOperatorsFrm(QWidget *owner = nullptr);
    ~TOperatorsFrm() override;

    TOperatorEditorFrm *EditorFrm() const { return m_editor; }
    TOperatorSet *Operators() const { return m_operators; }

    // Adds the rights the list offers after the ones its opener added, then shows the list.
    int ShowModal();

    // The commands of the buttons.
    void AddOperator();
    void EditSelected();
    void DeleteSelected();

private:
    QLabel *Image1;
    QLabel *Label1;
    QPushButton *Button2;
    QPushButton *btnProp1;
    QPushButton *btnDelete1;
    QListWidget *ListView1;

    // The selected login id when it is in the cached list, else empty.
    QString SelectedLoginId() const;
    QListWidgetItem *AddItem(const QString &loginId);

    TOperatorEditorFrm *m_editor;
    TOperatorSet *m_operators;
};

// The logged-in operator's password change: the login id shown, the current password and
// the new one twice.
class TPasswordChangerFrm : public TADlgFrm
{
    Q_OBJECT
public:
    explicit TPasswordChangerFrm(QWidget *owner = nullptr);

    QString UserId() const;
    void SetUserId(const QString &value);
    QString PrePasswd() const;
    QString NewPasswd() const;

protected:
    bool CanClose(int modalResult) override;

private:
    QLineEdit *edtUserId1;
    QLineEdit *edtPassword1;
    QLineEdit *edtNewPassword1;
    QLineEdit *edtNewPassword2;
};

// The password change of the operator: the dialog until the current password is right and
// the new one is saved, or the operator gives up. No right is tested.
void ChangePasswd(TOperator &who);
