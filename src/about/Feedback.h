#pragma once
// The feedback form: the operator's comments and contact details, sent to the maker's
// feedback service as one form field.

#include "BaseDialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// What the form sends.
struct RFeedback
{
    QString Company;
    QString Address;
    QString Zip;
    QString Linkman;
    QString LinkTel;
    QString Email;
    QString Note;
};

// The feedback text: the six contact lines and the note label, each label right-aligned in
// fifteen characters, then the note between two dashed lines; every line ends with CRLF.
QString FeedbackText(const RFeedback &feedback);

class TFeedbackFrm : public TADlgFrm
{
    Q_OBJECT
public:
    // Opens on the company's details, with the exit check box as the setting says.
    explicit TFeedbackFrm(QWidget *owner = nullptr);

    RFeedback Feedback() const;
    // Sends the feedback, tells the operator how it went and closes the form either way.
    void Submit();

private:
    QPlainTextEdit *MmNote1;
    QLineEdit *edtCompany1;
    QLineEdit *edtAddress1;
    QLineEdit *edtZip1;
    QLineEdit *edtLinkman1;
    QLineEdit *edtLinkTel1;
    QLineEdit *edtEmail1;
    QCheckBox *chkAskOnExit1;

    void MakeControls();
    QWidget *BuildPage();
    void FitToPage(QWidget *page);
};

// Shows the feedback form modally and releases it.
void ShowFeedback();
