#pragma once
// The archive form: one archive entered or changed, with its category chosen in the category
// picker and its electronic document, a file anywhere on disk whose path and size are recorded
// with the archive and which the form opens with the desktop's handler.

#include "ArchiveControls.h"
#include "BaseWindow.h"

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QPushButton;

// "0.## MB" of the size in megabytes followed by " (,#.# 字节)" of the byte count: 1536 gives
// "0 MB (1,536 字节)", 0 (or null) gives "0 MB ( 字节)".
QString FormatFileSize(const QVariant &bytes);
// The templates of one archive's card: "d0" the archive, "d1" its lendings.
constexpr int ArchiveCardReportGroup = 1007;
// What the form shows as a document's size: nothing without a document, "0 MB (0 字节)" for
// an empty one, FormatFileSize otherwise.
QString DocumentSizeText(const QString &path, const QVariant &bytes);

class TArchiveEditFrm : public TaFrm
{
    Q_OBJECT
public:
    using TSaveCallback = std::function<bool(RArchive &archive)>;
    using TLendCallback = std::function<void(const RArchive &archive)>;

    explicit TArchiveEditFrm(QWidget *owner = nullptr);

    // Shows the form on the record; true when it closed with OK, that is when the save
    // callback accepted what was entered.
    static bool EditArchive(const RArchive &archive, TLendCallback lend, TSaveCallback save,
                            QWidget *owner = nullptr);

    // Fills the controls from the record and keeps it for the "借阅" button.
    void LoadRecord(const RArchive &archive);
    // The record as the controls hold it; a copies text that is no integer raises EConvertError.
    RArchive CollectRecord() const;
    void SetCallbacks(TLendCallback lend, TSaveCallback save);
    // The archive's Id, as the form was opened with it.
    int Tag() const { return m_tag; }

    // Category "...": the category picker; document "...": choose a file; ">>": its folder.
    void btnCata1Click();
    void PickFileButtonClick();
    void OpenFolderButtonClick();
    // A click on the document's name: opens the document with the desktop's handler, or warns
    // that it is gone or that nothing could open it.
    void edtFilename1Click();
    // Makes the file the archive's electronic document, as choosing it with "..." does; a
    // file that cannot be read raises EFileError and leaves the document as it was.
    void AttachDocument(const QString &path);
    void btnLend1Click();
    // "修改记录": the archive's entries in the operation log, with what each changed.
    void btnHistory1Click();
    void btnCard1Click();

protected:
    // OK collects the record and hands it to the save callback; the form closes only when the
    // callback took it.
    bool CanClose(int modalResult) override;
    // One file dropped anywhere on the form becomes the archive's document.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Uis::TEdit *edtCata1;
    QPushButton *btnCata1;
    Uis::TEdit *edtCode1;
    // Shown when the category has a numbering rule: the rule's next code into the code box.
    QPushButton *btnProposeCode1;
    Uis::TEdit *edtName1;
    Uis::TDateTimePicker *edtArcdate1;
    Uis::TEdit *edtCopys1;
    Uis::TEdit *edtLends1;
    Uis::TComboBox *edtSecurity1;
    Uis::TComboBox *edtLayplace1;
    Uis::TEdit *edtFilename1;
    QPushButton *PickFileButton;
    QPushButton *OpenFolderButton;
    Uis::TLabel *txtFileSize1;
    Uis::TLabel *txtFileByte1;
    Uis::TLabel *txtFilepath1;
    Uis::TComboBox *edtArcdept1;
    Uis::TComboBox *edtArcman1;
    Uis::TMemo *edtNotes1;
    QComboBox *edtRetention1;
    QPushButton *btnLend1;
    QPushButton *btnHistory1;
    QPushButton *btnCard1;
    QTabWidget *pgcArchive1;     // "著录", "文档内容"
    QPlainTextEdit *txtDocText1; // the document's text, read-only
    QLabel *lblDocText1;         // when it was read, or why not
    QPushButton *OkButton;
    QPushButton *CancelButton;

    void MakeControls();
    void LayOutForm();
    // Typing starts at the code; the read-only boxes are passed over.
    void SetTabOrder();
    // A file dragged onto the form is taken as its document.
    void AcceptDroppedDocuments();
    void MakeDocumentControls();
    void Connect();
    // A release of the left button on the document's name, or the double click itself.
    void FilenameMouse(bool doubleClick);
    // The category rule's next code into the code box: always when asked, otherwise for a new
    // archive whose code the clerk has not typed.
    void ProposeCode(bool asked);
    // The archive's retention code for the rule's part.
    QString RetentionCode() const;
    // The document's stored text into the second page, once per record.
    void ShowDocumentText();

    RArchive m_archive;
    int m_tag = 0;
    TLendCallback m_lend;
    TSaveCallback m_save;
    // The release that ends a double click must not open the document a second time.
    bool m_afterDoubleClick = false;
    QString m_codeRule;     // the category's numbering rule, empty without one
    QString m_proposedCode; // the code last proposed by the rule
    bool m_documentTextShown = false;
};
