#include "ArchiveControls.h"

#include "ArchiveGateway.h"
#include "CategoryTree.h"
#include "CategoryWindow.h"
#include "Schema.h"

#include <QComboBox>
#include <QLineEdit>
#include <QValidator>

namespace Uis {

TEdit::TEdit(QWidget *parent) : TpzEdit(parent) {}

void TEdit::Clear()
{
    clear();
    m_held = std::monostate();
}

void TEdit::SetCata(const QVariant &id, const QString &name)
{
    if (id.isNull()) {
        Clear();
        return;
    }
    RCata cata;
    cata.Id = id.toInt();
    cata.Name = name;
    SetCataRecord(cata);
}

bool TEdit::SetCataRecord(const RCata &cata)
{
    m_held = cata;
    setText(cata.Name);
    return true;
}

void TEdit::SetArchive(const QVariant &id, const QString &code, const QString &name)
{
    RArchive archive;
    archive.Id = id.toInt();
    archive.Code = code;
    archive.Name = name;
    SetArchiveRecord(archive);
}

bool TEdit::SetArchiveRecord(const RArchive &archive)
{
    m_held = archive;
    setText(archive.Name);
    return true;
}

QVariant TEdit::HeldId() const
{
    if (const auto *cata = std::get_if<RCata>(&m_held))
        return cata->Id;
    if (const auto *archive = std::get_if<RArchive>(&m_held))
        return archive->Id;
    return {};
}

RArchive TEdit::HeldArchive() const
{
    if (const auto *archive = std::get_if<RArchive>(&m_held))
        return *archive;
    return {};
}

void TEdit::PickCata()
{
    const auto picker =
        TCataRelEditFrm::CreatePick(window(), [this](const RCata &cata) { return SetCataRecord(cata); });
    picker->ShowModal();
}

TComboBox::TComboBox(QWidget *parent) : TpzComboBox(parent) {}

void TComboBox::Fill(const QStringList &values)
{
    clear();
    addItems(values);
}

void TComboBox::FillBorrowers()
{
    RBorrowers list;
    LendGateway(*Database).GetBorrowers(list);
    Fill(list);
}

void TComboBox::FillSecuritys()
{
    RSecuritys list;
    ArchiveGateway(*Database).GetSecuritys(list);
    Fill(list);
}

void TComboBox::FillLayplaces()
{
    RLayplaces list;
    ArchiveGateway(*Database).GetLayplaces(list);
    Fill(list);
}

void HoldToColumn(QWidget *control, const QString &table, const QString &column)
{
    const int limit = Schema::ColumnLimit(table, column);
    if (limit <= 0)
        return;
    if (auto *combo = qobject_cast<QComboBox *>(control))
        control = combo->lineEdit();
    auto *edit = qobject_cast<QLineEdit *>(control);
    if (!edit)
        return;
    // Not setMaxLength: that would cut a longer value an older register already holds as soon
    // as the form shows it. Only what the clerk types or pastes past the size is refused (a
    // validator sees edits, never setText); a long stored value stays whole until the clerk
    // shortens it, and the save names the field while it is too long.
    class HeldLength : public QValidator
    {
    public:
        HeldLength(QLineEdit *edit, int limit)
            : QValidator(edit), m_limit(limit), m_shown(edit->text().size())
        {
            connect(edit, &QLineEdit::textChanged, this,
                    [this](const QString &text) { m_shown = text.size(); });
        }
        State validate(QString &input, int &) const override
        {
            return input.size() > m_limit && input.size() > m_shown ? Invalid : Acceptable;
        }

    private:
        int m_limit;
        qsizetype m_shown;
    };
    edit->setValidator(new HeldLength(edit, limit));
}

} // namespace Uis
