#pragma once
// The daily tip window: one tip about using the program at a time, picked at random from the
// tips delivered beside the help pages.

#include "BaseWindow.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The file of tips: share/help/tips.txt.
QString TipsFile();
// The tips of a file: paragraphs separated by empty lines, each paragraph's lines joined;
// lines starting with "#" are notes for whoever edits the file. None when the file is missing.
QStringList ReadTips(const QString &file);

class TTipsFrm : public TaFrm
{
    Q_OBJECT
public:
    // Starts with the delivered tips and shows one of them.
    explicit TTipsFrm(QWidget *owner = nullptr);

    const QStringList &Tips() const { return m_tips; }
    void SetTips(const QStringList &tips)
    {
        m_tips = tips;
        m_shown = -1;
    }
    // Shows a tip picked at random, another than the one shown when there is a choice; with
    // no tips the memo stays as it is.
    void ShowRandomTip();

private:
    QLabel *Image1;
    QLabel *Label1;
    QPlainTextEdit *Memo1;
    QPushButton *btnPrev1;
    QPushButton *btnNext1;
    QCheckBox *chkShowOnStart1;
    QPushButton *btnClose1;
    QPushButton *HelpBtn1;

    QStringList m_tips;
    int m_shown = -1;
};

// Shows the daily tip window modally and releases it.
void ShowTips();
