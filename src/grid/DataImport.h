#pragma once
// The import wizard: four steps over a spreadsheet file (.xls, .xlsx or .csv). Step one picks
// the file, step two a sheet of it (with a preview), step three maps the sheet's columns onto
// the host's target fields, step four shows the records built from the non-blank rows for
// review, lets the user correct or drop some, and asks the host to save them. The wizard knows
// nothing of what the records are: the host's hooks list the fields, store each value and
// save.
//
// Reading the file, building the review and saving each show their progress and stop when
// "取消" is pressed meanwhile: a stopped read leaves step one as it was, a stopped save leaves
// nothing saved. Leaving the review with rows in it (取消, Escape, the close box) asks first,
// so that corrections are not thrown away by a slip of the finger.

#include "BaseWindow.h"
#include "SheetImport.h"
#include "WorkbookReader.h"

#include <QList>
#include <QPointer>
#include <QSize>

#include <memory>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TArchiveImporter;
class TDataSet;
class TpzDBGrid;

class TDataImportFrm : public TaFrm
{
    Q_OBJECT
public:
    explicit TDataImportFrm(QWidget *owner = nullptr);
    ~TDataImportFrm() override;

    // ---- what the host sets before showing the wizard ----
    void SetHooks(const Exchange::TImportHooks &hooks) { m_hooks = hooks; }
    // The sample workbook the user may open from step one.
    void SetTemplatePath(const QString &path);
    // The data set the imported records are appended to and reviewed in (not owned).
    void SetTargetDataSet(TDataSet *dataSet);
    TDataSet *TargetDataSet() const;

    // ---- state, for the host and tests ----
    // The step in front, from 0.
    int Step() const;
    // The sheet read for the preview and the import.
    const TSheet &Sheet() const { return m_sheet; }
    // The mapping as the editor shows it: one row per target field, its source title or empty.
    QList<Exchange::TFieldMapping> Mapping() const;

    void OpenTemplateClick();
    void BrowseClick();
    // Opens the file and reads its first sheet; a missing, damaged, encrypted or empty file
    // keeps step one in front.
    void OpenFileClick();
    void SelectSheet(int index);
    void BuildMappingClick();
    void ImportClick();
    // Deletes the review records selected in the grid, after asking.
    void DeleteClick();
    void BackToMappingClick();
    void SaveClick();

    // Whether a file is being read, records built or saved (the window then only listens
    // for "取消").
    bool Busy() const { return m_busy; }

protected:
    // While busy, closing asks the work to stop instead; on the review, closing without
    // saving asks before the rows are dropped.
    bool CanClose(int modalResult) override;

private:
    QStackedWidget *Pages;
    // Step one: the file.
    QLineEdit *edtTemplate1;
    QPushButton *btnOpenTemplate1;
    QLineEdit *edtFile1;
    QPushButton *btnBrowse1;
    QProgressBar *pbRead1; // shown while the file is read
    QPushButton *btnNext1;
    QPushButton *btnCancel1;
    // Step two: the sheet.
    QComboBox *cbSheets1;
    TpzDBGrid *grdSource1;
    QPushButton *btnPrior2;
    QPushButton *btnNext2;
    QPushButton *btnCancel2;
    // Step three: the mapping. Column 1 of each row holds a combo box of the sheet's titles,
    // an empty item first.
    QTableWidget *MappingEditor;
    QProgressBar *pbImport1;
    QPushButton *btnPrior3;
    QPushButton *btnNext3;
    QPushButton *btnCancel3;
    // Step four: the review.
    TpzDBGrid *grdRows1;
    QProgressBar *pbSave1;
    QPushButton *btnPrior4;
    QPushButton *btnOk4;
    QPushButton *btnCancel4;

    void MakeControls();
    void MakeReviewGrid();
    void AddPages();
    void Connect();
    void ShowStep(int step);
    // Marks the window busy for a scope: every control but the current step's "取消" is
    // disabled, and "取消" stops the work.
    class BusyScope;
    // The progress report of a busy scope: shows the count, lets the window answer and says
    // whether to go on.
    bool Progress(QProgressBar *bar, qint64 done);
    void ReadSheetAgainIfReleased();
    void FillPreview();
    // Empties the target of what an earlier import appended.
    void ResetTarget();

    Exchange::TImportHooks m_hooks;
    std::unique_ptr<TWorkbookReader> m_reader;
    TSheet m_sheet;
    int m_sheetIndex = -1;
    TDataSet *m_preview; // the sheet as the preview grid shows it
    QList<TField *> m_targets;
    bool m_busy = false;
    bool m_cancel = false;
};

// Runs the wizard for the archive importer: its hooks, its sample workbook and its review
// list. True when the records were saved.
bool RunArchiveImport(TArchiveImporter &importer, QWidget *owner = nullptr);

// The size a window of `size` opens at on a screen whose free area is `available`: no larger
// than that area leaves beside the window's frame (a 1024x768 screen shown at 150% leaves
// 683x512), yet never below what its layout cannot do without (`least`).
QSize FitToScreen(QSize size, QSize least, QSize available);
