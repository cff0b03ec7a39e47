// The date editor: a line in the short date format with a drop-down calendar, and its grid
// delegate.

#include "widgets/Editors.h"

#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "widgets/DataSetModel.h"
#include "widgets/Dialogs.h"
#include "widgets/EditorParts.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace kd {

// Holds the date as text in the Format pattern: date() parses the line and gives an invalid date
// when it does not match, and setDate writes a valid date or empties the line. The validator
// accepts up to two digits, a slash, up to two digits, a slash and up to four digits, so partial
// input passes while typing. The calendar, Today and Clear each write the line, hide the popup,
// return focus to the line and emit editValueChanged, which typing also emits. The delegate moves
// values between this text and the model, writing a date or text by the field's type.
DateEdit::DateEdit(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("dateText"));
    m_edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^(\\d{0,2})(/(\\d{0,2})(/(\\d{0,4}))?)?$")), m_edit));
    lay->addWidget(m_edit, 1);
    m_button = makeDropButton(this, QStringLiteral("dateButton"));
    lay->addWidget(m_button);
    setFocusProxy(m_edit);
    m_popup = makePopup(this, QStringLiteral("datePopup"));
    auto* pl = new QVBoxLayout(m_popup);
    pl->setContentsMargins(2, 2, 2, 2);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setObjectName(QStringLiteral("dateCalendar"));
    pl->addWidget(m_calendar);
    auto* bl = new QHBoxLayout;
    auto* todayBtn = new QPushButton(QStringLiteral("Today"), m_popup);
    todayBtn->setObjectName(QStringLiteral("dateToday"));
    auto* clearBtn = new QPushButton(QStringLiteral("Clear"), m_popup);
    clearBtn->setObjectName(QStringLiteral("dateClear"));
    bl->addWidget(todayBtn);
    bl->addStretch(1);
    bl->addWidget(clearBtn);
    pl->addLayout(bl);
    // The button toggles, so a second click on an open popup closes it.
    connect(m_button, &QToolButton::clicked, this, [this] { guarded([&] { m_popup->isVisible() ? closeUp() : dropDown(); }); });
    connect(todayBtn, &QPushButton::clicked, this, [this] { guarded([&] { today(); }); });
    connect(clearBtn, &QPushButton::clicked, this, [this] { guarded([&] { clear(); }); });
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& d) {
        guarded([&] {
            setDate(d);
            closeUp();
            emit editValueChanged();
        });
    });
    connect(m_edit, &QLineEdit::textEdited, this, &DateEdit::editValueChanged);
}

QDate DateEdit::date() const { return QDate::fromString(m_edit->text(), QString::fromLatin1(Format)); }

void DateEdit::setDate(const QDate& date) { m_edit->setText(date.isValid() ? date.toString(QString::fromLatin1(Format)) : QString()); }

QString DateEdit::text() const { return m_edit->text(); }

void DateEdit::dropDown()
{
    const QDate d = date();
    // The calendar opens on the typed date, or on today when the line holds no valid date.
    m_calendar->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    placePopup(this, m_popup, m_popup->sizeHint());
    m_popup->show();
    m_calendar->setFocus();
}

void DateEdit::closeUp()
{
    m_popup->hide();
    m_edit->setFocus();
}

void DateEdit::today()
{
    setDate(QDate::currentDate());
    closeUp();
    emit editValueChanged();
}

void DateEdit::clear()
{
    setDate(QDate());
    closeUp();
    emit editValueChanged();
}

QWidget* DateDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new DateEdit(parent);
    e->setObjectName(QStringLiteral("dateEditor"));
    return e;
}

void DateDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = qobject_cast<DateEdit*>(editor);
    if (!e)
        return;
    // A date or date-time shows its date part. Text is tried in the Format pattern and then in the
    // regional date format, and text that neither reads is put in the line as it stands so the
    // user can correct it.
    const QVariant v = index.data(Qt::EditRole);
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        e->setDate(v.toDate());
    else {
        const QString s = v.toString().trimmed();
        QDate d = QDate::fromString(s, QString::fromLatin1(DateEdit::Format));
        if (!d.isValid())
            d = Regional::current().parseDate(s);
        if (d.isValid())
            e->setDate(d);
        else
            e->lineEdit()->setText(s);
    }
}

void DateDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<DateEdit*>(editor);
    if (!e)
        return;
    const QVariant old = index.data(Qt::EditRole);
    const QDate d = e->date();
    if (!d.isValid() && !e->text().trimmed().isEmpty())
        return;   // not a date: the cell keeps its value
    // A column is treated as a date column when its edit value or its dataset value is a date; an
    // empty cell also goes on to ask the field type.
    const bool dateField = old.typeId() == QMetaType::QDate || old.typeId() == QMetaType::QDateTime
                           || index.data(DataSetModel::ValueRole).value<Variant>().type() == Variant::Type::Date;
    if (dateField || !old.isValid()) {
        // The field's type decides, also for an empty cell; the index answers it through any proxy.
        bool isDate = dateField;
        const QVariant type = index.data(DataSetModel::FieldTypeRole);
        // A known field type overrides the guess from the value: Date and DateTime fields take a
        // QDate, and any other type falls through to text.
        if (type.isValid()) {
            const auto t = FieldType(type.toInt());
            isDate = t == FieldType::Date || t == FieldType::DateTime;
        }
        if (isDate) {
            // Nothing is written when the date is unchanged or still empty, and an emptied line
            // writes an invalid QVariant, which DataSetModel's writeCell turns into a cleared
            // field.
            if (d != old.toDate() || old.isValid() != d.isValid())
                model->setData(index, d.isValid() ? QVariant(d) : QVariant(), Qt::EditRole);
            return;
        }
    }
    // Other fields get the date as text in the Format pattern, or an empty string, written only
    // when it differs from the cell's edit text.
    const QString text = d.isValid() ? d.toString(QString::fromLatin1(DateEdit::Format)) : QString();
    if (text != editText(index))
        model->setData(index, text, Qt::EditRole);
}

} // namespace kd
