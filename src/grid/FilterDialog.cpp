/*
 * Builds the two-page keyword filter dialog and applies its choice to a data set. SetDataSet fills
 * the first page's list with the data set's text fields. Next, or a double-click on a field, shows
 * the keyword page once a field is selected. OK, or Return in the keyword box, turns the field and
 * keyword into the data set's filter text, switches filtering on and closes.
 */
#include "FilterDialog.h"

#include "DataSet.h"
#include "FormBuilder.h"
#include "GridLayout.h"
#include "Prompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TFltrDlgFrm::TFltrDlgFrm(QWidget *owner) : TaFrm(owner)
{
    setWindowTitle(QStringLiteral("过滤"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    Pages = Form::Named(new QStackedWidget(this), QStringLiteral("Pages"));
    auto *page1 = new QWidget(Pages);
    auto *page2 = new QWidget(Pages);
    Pages->addWidget(page1);
    Pages->addWidget(page2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Pages);

    FieldList = Form::Named(new QListWidget, QStringLiteral("FieldList"));
    btnNext1 = Form::Button(QStringLiteral("下一步"), QStringLiteral("btnNext1"));
    // Next starts disabled because the list has no selection yet; the selection handler below is
    // what turns it on.
    btnNext1->setEnabled(false);
    btnCancel1 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel1"));
    auto *first = new QVBoxLayout(page1);
    first->setContentsMargins(16, 12, 16, 15);
    first->addWidget(Form::Caption(QStringLiteral("请选择过滤项目"), FieldList));
    first->addWidget(FieldList, 1);
    first->addWidget(Form::Caption(QStringLiteral("双击选择快捷确认")));
    first->addLayout(Form::ButtonRow({}, {btnNext1, btnCancel1}));

    // The second page ends in the same button row as the first, so OK comes where Next was.
    edtKeyword1 = Form::Named(new QLineEdit, QStringLiteral("edtKeyword1"));
    btnOk1 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnOk1"));
    btnCancel2 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel2"));
    auto *second = new QVBoxLayout(page2);
    second->setContentsMargins(16, 12, 16, 15);
    second->addWidget(Form::Caption(QStringLiteral("请输入关键字"), edtKeyword1));
    second->addWidget(edtKeyword1);
    second->addStretch(1);
    second->addLayout(Form::ButtonRow({}, {btnOk1, btnCancel2}));

    Form::SetInitialSize(this, 377, 364);

    // A current row alone (the list takes one when it gets the focus) is not a choice.
    connect(FieldList, &QListWidget::itemSelectionChanged, this,
            [this] { btnNext1->setEnabled(!FieldList->selectedItems().isEmpty()); });
    connect(FieldList, &QListWidget::itemDoubleClicked, this, [this] { Guard([this] { NextClick(); }); });
    connect(btnNext1, &QPushButton::clicked, this, [this] { Guard([this] { NextClick(); }); });
    // Return clicks OK rather than calling OkClick directly, so both paths share the same guarded
    // handler.
    connect(edtKeyword1, &QLineEdit::returnPressed, btnOk1, &QPushButton::click);
    connect(btnOk1, &QPushButton::clicked, this, [this] { Guard([this] { OkClick(); }); });
    connect(btnCancel1, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCancel2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFltrDlgFrm::SetDataSet(TDataSet *dataSet)
{
    m_dataSet = dataSet;
    // Clearing first means a repeated call lists only the new data set's fields, and a null data
    // set leaves the list empty.
    FieldList->clear();
    if (!dataSet)
        return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField *field = dataSet->Field(i);
        const bool text = field->Kind() == FieldKind::String || field->Kind() == FieldKind::WideString;
        // Only String and WideString fields that are stored and visible are offered; calculated
        // and hidden ones are skipped.
        if (!text || field->Calculated() || !field->Visible())
            continue;
        auto *item = new QListWidgetItem(field->DisplayLabel(), FieldList);
        // The item shows the display label but carries the field name, which OkClick reads back to
        // build the filter text.
        item->setData(Qt::UserRole, field->FieldName());
    }
}

void TFltrDlgFrm::NextClick()
{
    // Next does nothing without a selected field, so the keyword page is never shown with no field
    // to filter on.
    if (FieldList->selectedItems().isEmpty())
        return;
    Pages->setCurrentIndex(1);
    edtKeyword1->setFocus();
}

void TFltrDlgFrm::OkClick()
{
    // value(0) yields null when nothing is selected, so a missing field or data set returns with
    // the dialog still open.
    const QListWidgetItem *item = FieldList->selectedItems().value(0);
    if (!m_dataSet || !item)
        return;
    const QString keyword = edtKeyword1->text();
    // For field name Name and keyword abc, the text is KeywordFilterText("Name", "abc"); an empty
    // keyword sets an empty filter text instead.
    m_dataSet->SetFilter(keyword.isEmpty() ? QString()
                                           : KeywordFilterText(item->data(Qt::UserRole).toString(), keyword));
    // If SetFilter raises, neither this line nor accept runs, so filtering stays as it was and the
    // dialog stays open.
    m_dataSet->SetFiltered(true);
    accept();
}
