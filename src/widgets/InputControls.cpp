/*
 * Implements the system's data-aware input controls and the conversions between their text and
 * field values. Each control tints its background while it has the focus through a TFocusTint and
 * holds a TFieldLink. The link copies the field's value into the control on each data set notice
 * and writes the control's value back when the data set asks for the record to be updated. Edit
 * boxes filter typed characters by their edit type, edit and combo boxes can move on to the next
 * control with Enter, and the date picker reworks typing so that digits fill its parts in turn.
 */
#include "InputControls.h"

#include "DataSet.h"
#include "DateFormats.h"
#include "Exceptions.h"
#include "Prompter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopeGuard>

#include <cmath>

namespace {
const QColor Aqua(0, 255, 255);
const QColor Yellow(255, 255, 0);

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Both the main Return key and the keypad Enter key count as Enter.
bool IsEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Only the Base role changes, which is the colour behind the text of an edit box, combo box or
// memo.
void SetBackground(QWidget *control, const QColor &color)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, color);
    control->setPalette(palette);
}

// Digits only, an optional sign in front; blanks around are allowed as the platform's
// number reading allows them.
bool ReadInteger(const QString &text, int &value)
{
    // Base 10 means a leading 0 is not read as an octal marker: "010" reads as 10, and "0x10"
    // fails.
    bool ok = false;
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}

bool ReadDouble(const QString &text, double &value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}
} // namespace

// ---- focus tint ----

void TFocusTint::Enter(QWidget *box, const QColor &tint)
{
    // A box may get the focus twice without losing it in between: a window that is shown
    // and then activated gives it once for each. Only the first time finds the box's own
    // colour; the second would find the tint.
    if (!m_remembered.isValid())
        m_remembered = box->palette().color(QPalette::Base);
    SetBackground(box, tint);
}

void TFocusTint::Leave(QWidget *box)
{
    // A Leave with no Enter before it, or a second Leave, leaves the colour alone.
    if (!m_remembered.isValid())
        return;
    SetBackground(box, m_remembered);
    // The remembered colour is made invalid again, so the next Enter reads the box's own colour
    // afresh.
    m_remembered = QColor();
}

// ---- conversions and key filter ----

bool EditKeyAccepted(TEditType type, const QString &text, QChar key)
{
    // Backspace and carriage return pass in every mode, and no sign key passes for etNumber or
    // etInteger.
    const bool control = key == QLatin1Char('\b') || key == QLatin1Char('\r');
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    switch (type) {
    case etNumber:
        if (control)
            return true;
        // For etNumber, one point is allowed and not as the first character: an empty text refuses
        // ".", while "12" takes it once. The check looks at the whole text, not at what sits
        // before the cursor.
        if (key == QLatin1Char('.'))
            return !text.isEmpty() && !text.contains(QLatin1Char('.'));
        // A leading zero may not be followed by another zero: on "0" a second zero is refused,
        // while on "0." or "10" it is accepted.
        if (key == QLatin1Char('0'))
            return text.contains(QLatin1Char('.')) || !text.startsWith(QLatin1Char('0'));
        return digit;
    case etInteger:
        return control || digit;
    case etFree:
        break;
    }
    // etFree, and any type not listed, takes every key.
    return true;
}

QString GeneralFloatText(double value)
{
    // Fifteen significant digits are the most a double holds exactly, so 0.1 shows as "0.1" rather
    // than its full binary expansion, and very large or small values switch to exponent form.
    return QString::number(value, 'g', 15);
}

double EditTextToDouble(const QString &text)
{
    // An empty text reads as 0, and EditDoubleToText shows 0 as an empty box in turn.
    if (text.isEmpty())
        return 0;
    double value = 0;
    if (!ReadDouble(text, value))
        throw EConvertError(Quoted(text) + QStringLiteral(" 不是有效的数字."));
    return value;
}

int EditTextToInteger(const QString &text)
{
    if (text.isEmpty())
        return 0;
    int value = 0;
    if (!ReadInteger(text, value))
        throw EConvertError(Quoted(text) + QStringLiteral(" 不是有效的整数."));
    return value;
}

QVariant EditTextToDate(const QString &text)
{
    // An empty text gives a null variant rather than a date.
    if (text.isEmpty())
        return {};
    QDate date;
    if (!TryStrToDate(text, date))
        throw EConvertError(Quoted(text) + QStringLiteral(" 不是有效的日期."));
    return date;
}

QVariant EditTextToDateTime(const QString &text)
{
    if (text.isEmpty())
        return {};
    QDateTime value;
    // The edit box names every failure a date failure, whether the time part was wrong or not.
    if (!TryStrToDateTime(text, value))
        throw EConvertError(Quoted(text) + QStringLiteral(" 不是有效的日期."));
    return value;
}

QString EditDoubleToText(double value)
{
    // Zero shows as an empty box, the counterpart of EditTextToDouble reading an empty text as 0.
    return value == 0 ? QString() : GeneralFloatText(value);
}

QString EditIntegerToText(int value)
{
    return value == 0 ? QString() : QString::number(value);
}

namespace {
QDateTime VariantAsDateTime(const QVariant &value)
{
    // A date becomes midnight of that day, a string must parse through TryStrToDateTime or gives
    // an invalid value, and any other value converts only when QVariant can convert it.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    if (value.typeId() == QMetaType::QString) {
        QDateTime parsed;
        if (TryStrToDateTime(value.toString(), parsed))
            return parsed;
        return {};
    }
    if (value.canConvert<QDateTime>())
        return value.toDateTime();
    return {};
}

QDateTime DateTimeToShow(const QVariant &value)
{
    const QDateTime dateTime = VariantAsDateTime(value);
    // Any value that gives no valid date and time is an error, named by the value's text.
    if (!dateTime.isValid())
        throw EConvertError(Quoted(VarToStr(value)) + QStringLiteral(" 不是有效的日期."));
    return dateTime;
}
} // namespace

QString EditDateToText(const QVariant &value)
{
    // A null value shows as empty; any other value must convert, or EConvertError is thrown.
    if (value.isNull())
        return {};
    return DateToStr(DateTimeToShow(value));
}

QString EditDateTimeToText(const QVariant &value)
{
    if (value.isNull())
        return {};
    return DateTimeToStr(DateTimeToShow(value));
}

QVariant EditTextToVariant(TEditType type, const QString &text)
{
    // An empty text gives a null value for every type, not 0: unlike EditTextToDouble, a cleared
    // box stores null here.
    if (text.isEmpty())
        return {};
    switch (type) {
    case etNumber: {
        double value = 0;
        if (!ReadDouble(text, value))
            throw EConvertError(QStringLiteral("'%1' 不是有效的数值").arg(text));
        return value;
    }
    case etInteger: {
        int value = 0;
        if (!ReadInteger(text, value))
            throw EConvertError(QStringLiteral("'%1' 不是有效的整数").arg(text));
        return value;
    }
    case etFree:
        break;
    }
    // Free text, and text of a type not listed, is kept exactly as typed.
    return text;
}

QString EditVariantToText(TEditType type, const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (type) {
    case etNumber:
        return GeneralFloatText(VarToFloat(value));
    case etInteger:
        return QString::number(VarToInt(value));
    case etFree:
        break;
    }
    return VarToStr(value);
}

// ---- field link ----

TFieldLink::TFieldLink(QObject *control, Reader read, Writer write)
    : QObject(control), m_read(std::move(read)), m_write(std::move(write))
{
}

void TFieldLink::SetField(TField *field)
{
    // The old connections are dropped first, so relinking never leaves the control following two
    // data sets; a null field, or a field without a data set, leaves the control unlinked.
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_field = field;
    m_dataSet = field ? field->DataSet() : nullptr;
    if (!m_dataSet)
        return;
    TDataSet *dataSet = m_dataSet;
    const auto reread = [this] { ReadFromField(); };
    // Each notice that can change what the field shows rereads it: a change to this field only, a
    // move to another record, a reset, or a change of state. When the data set is destroyed the
    // field is cleared, so ReadFromField and WriteToField return early from then on.
    m_connections << connect(dataSet, &TDataSet::UpdateRecordRequested, this, &TFieldLink::WriteToField)
                  << connect(dataSet, &TDataSet::FieldChanged, this,
                             [this](int index) {
                                 if (m_field && index == m_field->Index())
                                     ReadFromField();
                             })
                  << connect(dataSet, &TDataSet::CurrentChanged, this, reread)
                  << connect(dataSet, &TDataSet::DataReset, this, reread)
                  << connect(dataSet, &TDataSet::StateChanged, this, reread)
                  << connect(dataSet, &QObject::destroyed, this, [this] { m_field = nullptr; });
    // The field's value shows at once instead of waiting for the first notice.
    ReadFromField();
}

void TFieldLink::WriteToField()
{
    if (!m_field || !m_dataSet)
        return;
    const DataSetState state = m_dataSet->State();
    // Only an edited or inserted record takes the control's value; in any other state the update
    // request writes nothing.
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    const QVariant value = m_read();
    // Nothing is written when both the value and its nullness already match, so an update request
    // on its own never sets the field.
    if (value == m_field->Value() && value.isNull() == m_field->IsNull())
        return;
    m_reading = true; // the field's change notice must not rewrite what is being typed
    // The guard clears the flag even when SetValue throws, so the control keeps reading later
    // changes.
    const auto typed = qScopeGuard([this] { m_reading = false; });
    m_field->SetValue(value);
}

void TFieldLink::ReadFromField()
{
    // m_reading blocks a read while the control's value is being written to the field, and a
    // nested read while the field's value is being written into the control.
    if (m_reading || !m_field || !m_dataSet)
        return;
    m_reading = true;
    // An inactive data set gives the control a null value instead of the field's.
    m_write(m_dataSet->Active() ? m_field->Value() : QVariant());
    m_reading = false;
}

// ---- label ----

TpzLabel::TpzLabel(QWidget *parent) : QLabel(parent) {}

TpzLabel::TpzLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {}

void TpzLabel::SetNumber(const QVariant &value)
{
    // A null value clears the label; any other value goes through VarToFloat and shows with up to
    // 15 significant digits.
    setText(value.isNull() ? QString() : GeneralFloatText(VarToFloat(value)));
}

QVariant TextAsNumber(const QWidget *control)
{
    // Only line edits, labels, combo boxes and plain text edits supply text; any other control
    // reads as empty, and empty or unreadable text gives a null value.
    QString text;
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        text = edit->text();
    else if (auto *label = qobject_cast<const QLabel *>(control))
        text = label->text();
    else if (auto *combo = qobject_cast<const QComboBox *>(control))
        text = combo->currentText();
    else if (auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        text = memo->toPlainText();
    double value = 0;
    if (!ReadDouble(text, value))
        return {};
    return value;
}

// ---- edit box ----

TpzEdit::TpzEdit(QWidget *parent)
    : QLineEdit(parent), m_link(
                             this, [this] { return AsVariant(); },
                             [this](const QVariant &value) {
                                 // Dates and date-times show through DisplayTextOf as a date-time
                                 // field would show them; every other value goes through
                                 // SetAsVariant.
                                 const int type = value.typeId();
                                 if (type == QMetaType::QDateTime || type == QMetaType::QDate)
                                     setText(DisplayTextOf(value, FieldKind::DateTime));
                                 else
                                     SetAsVariant(value);
                             })
{
}

void TpzEdit::SetAlignment(Qt::Alignment alignment)
{
    // Only the horizontal part of the given alignment is kept; the text always stays vertically
    // centred.
    setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void TpzEdit::focusInEvent(QFocusEvent *event)
{
    // With m_parentColor set, the box keeps its own colour on focus, and Leave finds nothing
    // remembered to restore.
    if (!m_parentColor)
        m_tint.Enter(this, isReadOnly() ? m_colorOnReadOnly : m_colorOnEnter);
    QLineEdit::focusInEvent(event);
}

void TpzEdit::focusOutEvent(QFocusEvent *event)
{
    m_tint.Leave(this);
    QLineEdit::focusOutEvent(event);
}

void TpzEdit::keyPressEvent(QKeyEvent *event)
{
    if (IsEnter(event)) {
        // The line edit handles Enter first, so its own Enter signals fire before the focus moves.
        // Shift+Enter moves backwards, and a box that is itself the window keeps the focus.
        QLineEdit::keyPressEvent(event);
        if (m_tabOnEnter && window() != this) {
            focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
            event->accept();
        }
        return;
    }
    // With etInteger, an "a" typed into "12" is swallowed, while Ctrl+C carries no printable text
    // and passes through to the line edit.
    const QString typed = event->text();
    // Only typed characters are filtered: editing keys and shortcuts keep working.
    if (typed.size() == 1 && (typed[0] == QLatin1Char('\b') || typed[0].isPrint()) &&
        !EditKeyAccepted(m_editType, text(), typed[0])) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- combo box ----

TpzComboBox::TpzComboBox(QWidget *parent)
    : QComboBox(parent),
      m_link(
          this,
          [this]() -> QVariant { return currentText().isEmpty() ? QVariant() : QVariant(currentText()); },
          [this](const QVariant &value) { SetText(VarToStr(value)); })
{
    // The box is editable from the start so it takes free text; SetEditable also removes the
    // completer.
    SetEditable(true);
}

void TpzComboBox::SetEditable(bool editable)
{
    setEditable(editable);
    // Completing while typing would put whole list entries into a box meant for free text.
    if (editable)
        setCompleter(nullptr);
}

void TpzComboBox::SetText(const QString &text)
{
    if (isEditable()) {
        setEditText(text);
        return;
    }
    // In a fixed list, a text that is not found gives index -1, which clears the selection.
    setCurrentIndex(findText(text));
}

void TpzComboBox::focusInEvent(QFocusEvent *event)
{
    m_tint.Enter(this, Aqua);
    QComboBox::focusInEvent(event);
}

void TpzComboBox::focusOutEvent(QFocusEvent *event)
{
    m_tint.Leave(this);
    QComboBox::focusOutEvent(event);
}

void TpzComboBox::keyPressEvent(QKeyEvent *event)
{
    // Delete clears the choice in a fixed list, where nothing could be typed over it.
    if (!isEditable() && event->key() == Qt::Key_Delete) {
        setCurrentIndex(-1);
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
    // Enter moves on only after the combo box has had the key, and Shift+Enter moves backwards.
    if (IsEnter(event) && window() != this) {
        focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        event->accept();
    }
}

// ---- memo ----

TpzMemo::TpzMemo(QWidget *parent)
    : QPlainTextEdit(parent),
      m_link(
          this,
          [this]() -> QVariant { return toPlainText().isEmpty() ? QVariant() : QVariant(toPlainText()); },
          [this](const QVariant &value) { setPlainText(VarToStr(value)); })
{
    // A remark is typed, not laid out: Tab moves on to the next control as everywhere else.
    setTabChangesFocus(true);
}

void TpzMemo::focusInEvent(QFocusEvent *event)
{
    // A read-only memo is tinted yellow and an editable one aqua.
    m_tint.Enter(this, isReadOnly() ? Yellow : Aqua);
    QPlainTextEdit::focusInEvent(event);
}

void TpzMemo::focusOutEvent(QFocusEvent *event)
{
    m_tint.Leave(this);
    QPlainTextEdit::focusOutEvent(event);
}

// ---- date picker ----

TpzDateTimePicker::TpzDateTimePicker(QWidget *parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_edit(new QDateTimeEdit(this)),
      m_link(
          this, [this] { return AsDateTime(); }, [this](const QVariant &value) { SetAsDateTime(value); })
{
    // The check box sits to the left of the editor and stays hidden until SetShowCheckbox shows
    // it.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The filter sees the editor's focus and key events, because through the focus proxy it is the
    // editor, not this widget, that holds the focus.
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    m_check->setVisible(false);
    m_check->setChecked(false);
    m_edit->setDateTime(QDateTime::currentDateTime());
    connect(m_check, &QCheckBox::toggled, this, [this](bool checked) {
        // The check enables the editor only while the check box is in use; either way, a toggle
        // counts as a change.
        if (m_showCheckbox)
            m_edit->setEnabled(checked);
        emit Changed();
    });
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, &TpzDateTimePicker::Changed);
}

void TpzDateTimePicker::SetShowCheckbox(bool show)
{
    m_showCheckbox = show;
    m_check->setVisible(show);
    // Hiding the check box enables the editor again; showing it leaves the editor enabled only
    // when the box is checked.
    m_edit->setEnabled(!show || m_check->isChecked());
}

bool TpzDateTimePicker::Checked() const
{
    return m_check->isChecked();
}

void TpzDateTimePicker::SetChecked(bool checked)
{
    m_check->setChecked(checked);
}

void TpzDateTimePicker::SetKind(Kind kind)
{
    m_kind = kind;
    m_edit->setDisplayFormat(kind == Kind::Date ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("HH:mm:ss"));
    m_edit->setCalendarPopup(kind == Kind::Date);
}

QDateTime TpzDateTimePicker::DateTime() const
{
    return m_edit->dateTime();
}

void TpzDateTimePicker::SetDateTime(const QDateTime &value)
{
    m_edit->setDateTime(value);
}

QVariant TpzDateTimePicker::AsDateTime() const
{
    // A visible check box that is unchecked means no value: a null variant instead of the date
    // shown.
    if (m_showCheckbox && !m_check->isChecked())
        return {};
    return DateTime();
}

QVariant TpzDateTimePicker::AsDate() const
{
    if (m_showCheckbox && !m_check->isChecked())
        return {};
    return DateTime().date();
}

QVariant TpzDateTimePicker::AsTime() const
{
    if (m_showCheckbox && !m_check->isChecked())
        return {};
    return DateTime().time();
}

void TpzDateTimePicker::SetAsDateTime(const QVariant &value)
{
    if (value.isNull()) {
        // A null value shows the current date and time and unchecks the box, so the editor never
        // shows an empty date.
        SetDateTime(QDateTime::currentDateTime());
        if (m_showCheckbox)
            SetChecked(false);
        return;
    }
    SetDateTime(DateTimeToShow(value));
    if (m_showCheckbox)
        SetChecked(true);
}

void TpzDateTimePicker::SetAsTime(const QVariant &value)
{
    // Unlike SetAsDateTime, a null value with the check box in use only unchecks it and leaves the
    // shown time as it was.
    if (value.isNull()) {
        if (m_showCheckbox)
            SetChecked(false);
        else
            SetDateTime(QDateTime::currentDateTime());
        return;
    }
    // A QTime keeps the shown date and replaces only the time of day; any other value replaces
    // both.
    if (value.typeId() == QMetaType::QTime)
        SetDateTime(QDateTime(DateTime().date(), value.toTime()));
    else
        SetDateTime(DateTimeToShow(value));
    if (m_showCheckbox)
        SetChecked(true);
}

void TpzDateTimePicker::Clear()
{
    SetDateTime(QDateTime::currentDateTime());
    SetAsDate(QVariant());
}

bool TpzDateTimePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Each new focus starts with no part just filled, so the first separator typed is
            // never swallowed.
            m_sectionFilled = false;
            m_tint.Enter(m_edit, Aqua);
            break;
        case QEvent::FocusOut:
            m_sectionFilled = false;
            m_tint.Leave(m_edit);
            break;
        case QEvent::KeyPress:
            // m_retyping lets through the key that TypeKey itself sends on to the editor, which
            // would otherwise come back through this filter.
            if (!m_retyping && TypeKey(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TpzDateTimePicker::TypeKey(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool character = typed.size() == 1 && typed[0].isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Keys that are not plain characters, such as arrows or shortcuts, go to the editor and reset
    // the filled-part flag.
    if (!character) {
        m_sectionFilled = false;
        return false;
    }
    if (!typed[0].isDigit()) {
        // The editor moves on by itself once a part is full; the separator typed after it
        // would move on once more and skip a part.
        const bool skip = m_sectionFilled;
        m_sectionFilled = false;
        return skip;
    }
    // Over a wholly selected text the editor would take a digit for the whole value and
    // refuse it; typing starts in the first part instead, as over a new date.
    const auto *text = m_edit->findChild<QLineEdit *>();
    if (text && !text->text().isEmpty() && text->selectedText() == text->text())
        m_edit->setSelectedSection(m_edit->sectionAt(0));
    const int before = m_edit->currentSectionIndex();
    m_retyping = true;
    QCoreApplication::sendEvent(m_edit, event);
    m_retyping = false;
    // A changed section index means the digit filled its part and the editor moved on, so the next
    // separator is swallowed: after four digits fill the year the editor is at the month, and a
    // "-" typed then does not skip past it.
    m_sectionFilled = m_edit->currentSectionIndex() != before;
    // The key has already been delivered by hand, so it is reported as handled and the editor does
    // not get it twice.
    return true;
}

// ---- popup menu ----
