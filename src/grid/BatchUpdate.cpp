/*
 * Builds the batch-update dialog: a group holding a selection-only combo of fields and a value
 * edit, above an OK/Cancel row. Each combo item carries its field name as item data, and
 * ItemFieldName reads it back. OK and Cancel map to accept and reject, and CanClose refuses
 * acceptance while no item is chosen.
 */
#include "BatchUpdate.h"

#include "FormBuilder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TBatchUpdateFrm::TBatchUpdateFrm(QWidget *owner) : TaFrm(owner)
{
    setWindowTitle(QStringLiteral("修改"));
    SetCentring(Centring::MainWindow);

    cbItems1 = Form::Named(new QComboBox, QStringLiteral("cbItems1"));
    // Not editable, so only an offered field can be chosen and every choice carries a field name.
    cbItems1->setEditable(false);
    edtValue1 = Form::Named(new QLineEdit, QStringLiteral("edtValue1"));
    edtValue1->clear();
    auto *group = new QGroupBox(QStringLiteral("批量更新"));
    auto *fields = new QVBoxLayout(group);
    fields->setContentsMargins(16, 8, 16, 16);
    fields->addWidget(Form::Caption(QStringLiteral("项目"), cbItems1));
    fields->addWidget(cbItems1);
    fields->addSpacing(10);
    fields->addWidget(Form::Caption(QStringLiteral("值为"), edtValue1));
    fields->addWidget(edtValue1);
    fields->addStretch(1);

    btnOk1 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnOk1"));
    btnCancel1 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnCancel1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(16);
    layout->addWidget(group, 1);
    layout->addLayout(Form::ButtonRow({}, {btnOk1, btnCancel1}));
    Form::SetInitialSize(this, 400, 221);

    connect(btnOk1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel1, &QPushButton::clicked, this, &QDialog::reject);
}

void TBatchUpdateFrm::AddItem(const QString &label, const QString &fieldName)
{
    // The label is shown, and fieldName is stored as the item's user data.
    cbItems1->addItem(label, fieldName);
    // A new list starts with nothing chosen, so OK waits for a choice.
    if (cbItems1->count() == 1)
        cbItems1->setCurrentIndex(-1);
}

int TBatchUpdateFrm::ItemCount() const
{
    return cbItems1->count();
}

QString TBatchUpdateFrm::ItemLabel(int index) const
{
    return cbItems1->itemText(index);
}

QString TBatchUpdateFrm::ItemFieldName(int index) const
{
    // An index out of range gives an invalid variant, and so an empty string.
    return cbItems1->itemData(index).toString();
}

int TBatchUpdateFrm::ItemIndex() const
{
    // -1 while nothing is chosen, as after the first AddItem.
    return cbItems1->currentIndex();
}

void TBatchUpdateFrm::SetItemIndex(int index)
{
    cbItems1->setCurrentIndex(index);
}

QString TBatchUpdateFrm::Value() const
{
    return edtValue1->text();
}

void TBatchUpdateFrm::SetValue(const QString &value)
{
    edtValue1->setText(value);
}

bool TBatchUpdateFrm::CanClose(int modalResult)
{
    // Acceptance with no field chosen returns false, so the dialog stays open. Any other result
    // goes to TaFrm.
    if (modalResult == QDialog::Accepted && ItemIndex() < 0)
        return false;
    return TaFrm::CanClose(modalResult);
}
