#pragma once
// The clear-data window: empties the personnel tables kept beside the register, in the scope
// chosen, after a confirmation, and then restarts the program.

#include "BaseWindow.h"

#include <QStringList>

class QLabel;
class QPushButton;
class QRadioButton;

class TClearDataFrm : public TaFrm
{
    Q_OBJECT
public:
    explicit TClearDataFrm(QWidget *owner = nullptr);

protected:
    // OK clears the chosen scope; the window stays open when no scope is chosen, the
    // confirmation is cancelled or the clearing fails.
    bool CanClose(int modalResult) override;

private:
    void MakeControls();
    void LayOutForm();
    QLabel *Image1;
    QLabel *Label1;
    QRadioButton *RadioButton1;
    QLabel *Label2;
    QRadioButton *RadioButton2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QPushButton *OkBtn1;
    QPushButton *CancelBtn1;
};

// The arguments a restarted program gets: the same, without a password given on the command
// line (a command-line login then asks in the login window instead).
QStringList RestartArguments(const QStringList &arguments);
// Closes the main window (running its closing steps) and, once it has closed, starts the
// program's own executable again with RestartArguments.
void RestartProgram();
