#include "widgets/Editors.h"

#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "widgets/DataSetModel.h"
#include "widgets/Dialogs.h"
#include "widgets/GridView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSizeGrip>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <climits>

namespace kd {

namespace {

QToolButton* makeDropButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(Qt::DownArrow);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::ArrowCursor);
    return b;
}

QFrame* makePopup(QWidget* owner, const QString& name)
{
    auto* f = new QFrame(owner, Qt::Popup);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

void placePopup(QWidget* anchor, QWidget* popup, QSize size)
{
    popup->resize(size);
    QPoint pos = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (QScreen* s = anchor->screen()) {
        const QRect avail = s->availableGeometry();
        if (pos.y() + size.height() > avail.bottom())
            pos.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - size.height());
        if (pos.x() + size.width() > avail.right())
            pos.setX(std::max(avail.left(), avail.right() - size.width()));
    }
    popup->move(pos);
}

QString editText(const QModelIndex& index)
{
    const QVariant v = index.data(Qt::EditRole);
    return v.isValid() ? v.toString() : QString();
}

} // namespace

// =============================================================================================
// CheckBoxDelegate

CheckBoxDelegate::CheckBoxDelegate(QObject* parent, const QString& checked, const QString& unchecked)
    : QStyledItemDelegate(parent), m_checked(checked), m_unchecked(unchecked)
{
}

void CheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    QStyleOptionButton box;
    box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, w);
    box.rect.moveCenter(option.rect.center());
    box.state = QStyle::State_Enabled | (editText(index) == m_checked ? QStyle::State_On : QStyle::State_Off);
    if (!(index.flags() & Qt::ItemIsEditable))
        box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, w);
}

bool CheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                                   const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsEditable))
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true;   // the first click already toggled
    } else if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space)
            return false;
    } else {
        return false;
    }
    const QString now = editText(index) == m_checked ? m_unchecked : m_checked;
    model->setData(index, now, Qt::EditRole);
    return true;
}

// =============================================================================================
// MemoEdit

MemoEdit::MemoEdit(QWidget* parent, const MemoOptions& options) : QWidget(parent), m_options(options)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_line = new QLineEdit(this);
    m_line->setObjectName(QStringLiteral("memoText"));
    m_line->setReadOnly(true);
    m_line->setFrame(false);
    lay->addWidget(m_line, 1);
    m_button = makeDropButton(this, QStringLiteral("memoButton"));
    lay->addWidget(m_button);
    setFocusProxy(m_line);

    m_popup = makePopup(this, QStringLiteral("memoPopup"));
    auto* pl = new QVBoxLayout(m_popup);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(2);
    m_memo = new QPlainTextEdit(m_popup);
    m_memo->setObjectName(QStringLiteral("memo"));
    m_memo->setLineWrapMode(options.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(options.wordWrap ? Qt::ScrollBarAlwaysOff : options.scrollBars);
    m_memo->setVerticalScrollBarPolicy(options.scrollBars);
    pl->addWidget(m_memo, 1);
    auto* bl = new QHBoxLayout;
    bl->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), m_popup);
    ok->setObjectName(QStringLiteral("memoOk"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), m_popup);
    cancel->setObjectName(QStringLiteral("memoCancel"));
    bl->addWidget(ok);
    bl->addWidget(cancel);
    bl->addWidget(new QSizeGrip(m_popup), 0, Qt::AlignBottom | Qt::AlignRight);
    pl->addLayout(bl);
    m_popup->installEventFilter(this);
    m_memo->installEventFilter(this);
    m_line->installEventFilter(this);

    connect(m_button, &QToolButton::clicked, this, [this] { guarded([&] { isDroppedDown() ? closeUp(true) : dropDown(); }); });
    connect(ok, &QPushButton::clicked, this, [this] { guarded([&] { closeUp(true); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { guarded([&] { closeUp(false); }); });
}

QString oneLineText(const QString& text, const QString& separator)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r|\u2028"));
    return text.split(breaks, Qt::SkipEmptyParts).join(separator);
}

void MemoEdit::setText(const QString& text)
{
    m_text = text;
    m_line->setText(oneLineText(text, m_options.lineSeparator));
    m_line->setCursorPosition(0);
}

void MemoEdit::setReadOnly(bool on)
{
    m_readOnly = on;
    m_memo->setReadOnly(on);
}

bool MemoEdit::isDroppedDown() const { return m_down; }

void MemoEdit::dropDown()
{
    if (isDroppedDown())
        return;
    m_memo->setPlainText(QString(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    placePopup(this, m_popup, QSize(std::max(width(), m_options.dropDownSize.width()), m_options.dropDownSize.height()));
    m_down = true;
    m_popup->show();
    m_memo->setFocus();
}

void MemoEdit::closeUp(bool accept)
{
    if (m_closing)
        return;
    m_closing = true;
    const bool wasDown = isDroppedDown();
    if (accept && !m_readOnly) {
        // The memo keeps the record's own line breaks: CR LF between lines.
        QString text = m_memo->toPlainText();
        if (m_text.contains(QStringLiteral("\r\n")) || !m_text.contains(u'\n'))
            text.replace(u'\n', QStringLiteral("\r\n"));
        if (wasDown && text != m_text && text != QString(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))) {
            setText(text);
            emit editValueChanged();
        }
    }
    m_down = false;
    m_popup->hide();
    m_closing = false;
    if (wasDown) {
        m_line->setFocus();
        emit closedUp(accept);
    }
}

bool MemoEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (watched == m_line && (ke->key() == Qt::Key_F4 || (ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier)))) {
            dropDown();
            return true;
        }
        if (watched == m_memo || watched == m_popup) {
            if (ke->key() == Qt::Key_Escape) {
                closeUp(false);
                return true;
            }
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && (ke->modifiers() & Qt::ControlModifier)) {
                closeUp(true);
                return true;
            }
        }
    } else if (event->type() == QEvent::Hide && watched == m_popup && !m_closing) {
        // Closed by a click outside: the text typed is kept.
        guarded([&] { closeUp(true); });
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// =============================================================================================
// MemoDelegate

MemoDelegate::MemoDelegate(const MemoOptions& options, QObject* parent) : QStyledItemDelegate(parent), m_options(options) {}

QString MemoDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // From the text itself: the base class has turned its line feeds into line separators already.
    if (value.typeId() == QMetaType::QString)
        return oneLineText(value.toString(), m_options.lineSeparator);
    return oneLineText(QStyledItemDelegate::displayText(value, locale), m_options.lineSeparator);
}

void MemoDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // One line, centred in the row like the other cells.
    option->displayAlignment = (option->displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
}

QWidget* MemoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const bool readOnly = !(index.flags() & Qt::ItemIsEditable);
    if (!m_options.dropDown) {
        auto* memo = new QPlainTextEdit(parent);
        memo->setObjectName(QStringLiteral("memoEditor"));
        memo->setLineWrapMode(m_options.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        memo->setVerticalScrollBarPolicy(m_options.scrollBars);
        memo->setHorizontalScrollBarPolicy(m_options.scrollBars);
        memo->setReadOnly(readOnly);
        return memo;
    }
    auto* edit = new MemoEdit(parent, m_options);
    edit->setObjectName(QStringLiteral("memoEditor"));
    edit->setReadOnly(readOnly);
    auto* self = const_cast<MemoDelegate*>(this);
    connect(edit, &MemoEdit::closedUp, self, [self, edit](bool accepted) {
        if (accepted && self->m_options.postImmediately)
            emit self->commitData(edit);
    });
    if (m_options.dropDownOnActivate)
        QMetaObject::invokeMethod(edit, [edit] { guarded([&] { edit->dropDown(); }); }, Qt::QueuedConnection);
    return edit;
}

void MemoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = editText(index);
    if (auto* e = qobject_cast<MemoEdit*>(editor)) {
        if (!e->isDroppedDown())
            e->setText(text);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        m->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

void MemoDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!(index.flags() & Qt::ItemIsEditable))
        return;
    const QString old = editText(index);
    QString text;
    if (auto* e = qobject_cast<MemoEdit*>(editor)) {
        text = e->text();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        text = m->toPlainText();
        if (old.contains(QStringLiteral("\r\n")) || !old.contains(u'\n'))
            text.replace(u'\n', QStringLiteral("\r\n"));
    }
    if (text != old)
        model->setData(index, text, Qt::EditRole);
}

// =============================================================================================
// LookupComboBox

LookupComboBox::LookupComboBox(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("lookupText"));
    lay->addWidget(m_edit, 1);
    m_button = makeDropButton(this, QStringLiteral("lookupButton"));
    lay->addWidget(m_button);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    m_popup = makePopup(this, QStringLiteral("lookupPopup"));
    auto* pl = new QVBoxLayout(m_popup);
    pl->setContentsMargins(1, 1, 1, 1);
    pl->setSpacing(0);
    m_popup->installEventFilter(this);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& t) { guarded([&] { onTextEdited(t); }); });
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (!isDroppedDown())
            guarded([&] { commitTyped(); });
    });
    connect(m_button, &QToolButton::clicked, this, [this] { guarded([&] { isDroppedDown() ? closeUp(false) : dropDown(); }); });
}

LookupComboBox::~LookupComboBox()
{
    // The view is only lent: give it back to its owner.
    returnView();
}

void LookupComboBox::setView(GridView* view)
{
    if (isDroppedDown())
        closeUp(false);
    m_view = view;
}

void LookupComboBox::setValue(const QString& value, bool notify)
{
    const bool changed = value != m_value;
    m_value = value;
    m_edit->setText(value);
    if (changed && notify)
        emit editValueChanged(m_value);
}

QString LookupComboBox::filterText() const { return m_view ? m_view->incrementalFilterText() : QString(); }

bool LookupComboBox::isDroppedDown() const { return m_popup->isVisible(); }

void LookupComboBox::dropDown()
{
    if (!m_view || isDroppedDown())
        return;
    m_viewParent = m_view->parentWidget();
    m_viewWasVisible = m_view->isVisible();
    m_view->setParent(m_popup);
    m_popup->layout()->addWidget(m_view);
    m_view->show();
    if (!m_view->property("kdLookupWired").toBool()) {
        m_view->setProperty("kdLookupWired", true);
    }
    m_view->tableView()->disconnect(this);
    connect(m_view->tableView(), &QAbstractItemView::clicked, this,
            [this](const QModelIndex& idx) { guarded([&] { chooseRow(idx.row()); }); });
    m_view->tableView()->installEventFilter(this);
    const int w = m_dropDownWidth > 0 ? m_dropDownWidth : width();
    placePopup(this, m_popup, QSize(std::max(w, width()), 220));
    m_popup->setMinimumSize(m_sizeable ? QSize(80, 60) : m_popup->size());
    if (!m_sizeable)
        m_popup->setMaximumSize(m_popup->size());
    m_popup->show();
    // The row of the current value is the focused one.
    if (!m_value.isEmpty() && m_view->model()) {
        DataSetModel* model = m_view->model();
        ClientDataSet* ds = m_view->dataSet();
        Field* key = ds ? ds->findField(m_keyField) : nullptr;
        if (key)
            for (int r = 0; r < model->rowCount(); ++r)
                if (ds->valueAt(model->sourceRow(r), key->index()).toStringOrEmpty().compare(m_value, Qt::CaseInsensitive) == 0) {
                    m_view->setFocusedRowIndex(r);
                    break;
                }
    }
    m_edit->setFocus();
}

void LookupComboBox::returnView()
{
    if (!m_view || m_view->parentWidget() != m_popup)
        return;
    m_view->tableView()->removeEventFilter(this);
    m_view->tableView()->disconnect(this);
    m_popup->layout()->removeWidget(m_view);
    m_view->hide();
    m_view->setParent(m_viewParent);
    if (m_viewWasVisible && m_viewParent)
        m_view->show();
}

void LookupComboBox::closeUp(bool accept)
{
    if (m_closing)
        return;
    m_closing = true;
    QString chosen;
    bool have = false;
    if (accept && m_view && isDroppedDown()) {
        const int row = m_view->focusedRowIndex();
        if (row >= 0) {
            chosen = keyOfRow(row);
            have = true;
        }
    }
    if (m_view)
        m_view->setIncrementalFilter(m_listField, QString());
    m_popup->hide();
    returnView();
    m_closing = false;
    if (have)
        setValue(chosen, true);
    else
        m_edit->setText(m_value);
    m_edit->setFocus();
}

void LookupComboBox::hidePopupKeepingText()
{
    m_closing = true;
    m_view->setIncrementalFilter(m_listField, QString());
    m_popup->hide();
    returnView();
    m_closing = false;
    m_edit->setFocus();
}

void LookupComboBox::chooseRow(int viewRow)
{
    if (!m_view || viewRow < 0 || viewRow >= m_view->rowCount())
        return;
    if (!isDroppedDown()) {
        setValue(keyOfRow(viewRow), true);
        return;
    }
    m_view->setFocusedRowIndex(viewRow);
    closeUp(true);
}

QString LookupComboBox::keyOfRow(int viewRow) const
{
    ClientDataSet* ds = m_view ? m_view->dataSet() : nullptr;
    if (!ds || !ds->active())
        return {};
    Field* key = ds->findField(m_keyField);
    const int src = m_view->model()->sourceRow(viewRow);
    return key && src >= 0 ? ds->valueAt(src, key->index()).toStringOrEmpty() : QString();
}

QString LookupComboBox::findKey(const QString& text) const
{
    ClientDataSet* ds = m_view ? m_view->dataSet() : nullptr;
    if (!ds || !ds->active())
        return {};
    Field* key = ds->findField(m_keyField);
    if (!key)
        return {};
    for (int r = 0; r < ds->recordCount(); ++r) {
        const QString k = ds->valueAt(r, key->index()).toStringOrEmpty();
        if (k.compare(text, Qt::CaseInsensitive) == 0)
            return k;
    }
    return {};
}

void LookupComboBox::onTextEdited(const QString& text)
{
    if (!m_view)
        return;
    if (text.isEmpty()) {
        // An emptied edit means "no value": the list goes away so that Enter, Tab or leaving the
        // edit store the empty value instead of the list's first row.
        if (isDroppedDown())
            hidePopupKeepingText();
        return;
    }
    if (!isDroppedDown())
        dropDown();
    m_view->setIncrementalFilter(m_listField, text);
    if (m_view->rowCount() > 0)
        m_view->setFocusedRowIndex(0);
}

void LookupComboBox::commitTyped()
{
    const QString text = m_edit->text();
    if (text == m_value)
        return;
    if (text.isEmpty()) {
        setValue(QString(), true);
        return;
    }
    const QString key = findKey(text);
    if (!key.isEmpty())
        setValue(key, true);
    else
        m_edit->setText(m_value);   // only a code of the list is a value
}

bool LookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        if (watched == m_edit && !isDroppedDown()
            && (key == Qt::Key_F4 || (key == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier)))) {
            guarded([&] { dropDown(); });
            return true;
        }
        if (watched == m_edit && !isDroppedDown() && key == Qt::Key_Escape && m_edit->text() != m_value) {
            // Escape takes back what was typed; the key goes on (a grid's cell editor closes on it).
            m_edit->setText(m_value);
            return false;
        }
        if (isDroppedDown() && (watched == m_popup || watched == m_edit || (m_view && watched == m_view->tableView()))) {
            switch (key) {
            case Qt::Key_Escape:
                guarded([&] { closeUp(false); });
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                guarded([&] { closeUp(true); });
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                if (m_view && watched != m_view->tableView()) {
                    QKeyEvent copy(ke->type(), key, ke->modifiers(), ke->text());
                    QApplication::sendEvent(m_view->tableView(), &copy);
                    return true;
                }
                return false;
            default:
                if (watched != m_edit) {
                    // Typing goes on in the text while the list is down.
                    QKeyEvent copy(ke->type(), key, ke->modifiers(), ke->text());
                    QApplication::sendEvent(m_edit, &copy);
                    return true;
                }
                return false;
            }
        }
    } else if (event->type() == QEvent::Hide && watched == m_popup && !m_closing) {
        guarded([&] { closeUp(false); });
    }
    return QWidget::eventFilter(watched, event);
}

void LookupComboBox::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }

// =============================================================================================
// LookupDelegate

LookupDelegate::LookupDelegate(const LookupOptions& options, QObject* parent) : QStyledItemDelegate(parent), m_options(options) {}

QWidget* LookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new LookupComboBox(parent);
    e->setObjectName(QStringLiteral("lookupEditor"));
    e->setView(m_options.view);
    e->setKeyFieldNames(m_options.keyFieldNames);
    e->setListFieldName(m_options.listFieldName);
    e->setDropDownWidth(m_options.dropDownWidth);
    e->setDropDownSizeable(m_options.dropDownSizeable);
    e->setImmediatePost(m_options.immediatePost);
    auto* self = const_cast<LookupDelegate*>(this);
    connect(e, &LookupComboBox::editValueChanged, self, [self, e] {
        if (e->immediatePost())
            emit self->commitData(e);   // the choice is in the record at once
    });
    return e;
}

void LookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<LookupComboBox*>(editor))
        if (!e->isDroppedDown())
            e->setValue(editText(index));
}

void LookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<LookupComboBox*>(editor);
    if (!e)
        return;
    if (e->lineEdit()->text() != e->value())
        e->setValue(e->value());   // typed text that is no code of the list is dropped
    if (e->value() != editText(index))
        model->setData(index, e->value(), Qt::EditRole);
}

// =============================================================================================
// FixedListComboBox

namespace {

class ListValidator : public QValidator {
public:
    ListValidator(const QStringList* items, QObject* parent) : QValidator(parent), m_items(items) {}
    State validate(QString& input, int&) const override
    {
        if (m_items->isEmpty())
            return input.isEmpty() ? Intermediate : Invalid;
        if (input.isEmpty())
            return Intermediate;
        bool prefix = false;
        for (const QString& item : *m_items) {
            if (item.compare(input, Qt::CaseInsensitive) == 0)
                return Acceptable;
            if (item.startsWith(input, Qt::CaseInsensitive))
                prefix = true;
        }
        return prefix ? Intermediate : Invalid;
    }

private:
    const QStringList* m_items;
};

} // namespace

FixedListComboBox::FixedListComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setValidator(new ListValidator(&m_items, this));
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit editValueChanged(currentText()); });
}

void FixedListComboBox::setItems(const QStringList& items)
{
    const QString text = currentText();
    m_items = items;
    clear();
    addItems(items);
    auto* c = new QCompleter(m_items, this);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::InlineCompletion);
    setCompleter(c);
    setEditText(text);
}

void FixedListComboBox::setDropDownWidth(int width) { view()->setMinimumWidth(width); }

QString FixedListComboBox::listValue(const QString& text) const
{
    for (const QString& item : m_items)
        if (item.compare(text, Qt::CaseInsensitive) == 0)
            return item;
    return {};
}

void FixedListComboBox::setValue(const QString& value)
{
    const int i = m_items.indexOf(value);
    if (i >= 0)
        setCurrentIndex(i);
    else {
        setCurrentIndex(-1);
        setEditText(value);   // a value from elsewhere still shows
    }
}

FixedListDelegate::FixedListDelegate(const FixedListOptions& options, QObject* parent)
    : QStyledItemDelegate(parent), m_options(options)
{
}

QWidget* FixedListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* c = new FixedListComboBox(parent);
    c->setObjectName(QStringLiteral("fixedListEditor"));
    c->setItems(m_options.items);
    c->setDropDownWidth(m_options.dropDownWidth);
    auto* self = const_cast<FixedListDelegate*>(this);
    connect(c, &FixedListComboBox::editValueChanged, self, [self, c] {
        if (self->m_options.immediatePost)
            emit self->commitData(c);
    });
    return c;
}

void FixedListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* c = qobject_cast<FixedListComboBox*>(editor))
        c->setValue(editText(index));
}

void FixedListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* c = qobject_cast<FixedListComboBox*>(editor);
    if (!c)
        return;
    // Only a value of the list is accepted; anything else leaves the cell as it was.
    const QString v = c->listValue(c->currentText());
    if (!v.isEmpty() && v != editText(index))
        model->setData(index, v, Qt::EditRole);
}

// =============================================================================================
// SpinDelegate

QWidget* SpinDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QStringLiteral("spinEditor"));
    s->setRange(INT_MIN, INT_MAX);
    s->setFrame(false);
    return s;
}

void SpinDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        bool ok = false;
        const int v = editText(index).trimmed().toInt(&ok);
        s->setValue(ok ? v : 0);
    }
}

void SpinDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        s->interpretText();
        const QString text = QString::number(s->value());
        if (text != editText(index))
            model->setData(index, text, Qt::EditRole);
    }
}

// =============================================================================================
// DateEdit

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
    const bool dateField = old.typeId() == QMetaType::QDate || old.typeId() == QMetaType::QDateTime
                           || index.data(DataSetModel::ValueRole).value<Variant>().type() == Variant::Type::Date;
    if (dateField || !old.isValid()) {
        // The field's type decides, also for an empty cell; the index answers it through any proxy.
        bool isDate = dateField;
        const QVariant type = index.data(DataSetModel::FieldTypeRole);
        if (type.isValid()) {
            const auto t = FieldType(type.toInt());
            isDate = t == FieldType::Date || t == FieldType::DateTime;
        }
        if (isDate) {
            if (d != old.toDate() || old.isValid() != d.isValid())
                model->setData(index, d.isValid() ? QVariant(d) : QVariant(), Qt::EditRole);
            return;
        }
    }
    const QString text = d.isValid() ? d.toString(QString::fromLatin1(DateEdit::Format)) : QString();
    if (text != editText(index))
        model->setData(index, text, Qt::EditRole);
}

// =============================================================================================
// BlobEdit / BlobDelegate

BlobEdit::BlobEdit(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("blobText"));
    m_edit->setReadOnly(true);
    m_edit->setFrame(false);
    lay->addWidget(m_edit, 1);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("blobButton"));
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (onButtonClick)
            guarded(onButtonClick);
    });
}

void BlobEdit::setText(const QString& text) { m_edit->setText(text); }

BlobDelegate::BlobDelegate(ButtonHandler handler, QObject* parent) : QStyledItemDelegate(parent), m_handler(std::move(handler)) {}

QString BlobDelegate::placeholder(const QVariant& value)
{
    const bool empty = !value.isValid() || value.isNull()
                       || (value.typeId() == QMetaType::QByteArray ? value.toByteArray().isEmpty() : value.toString().isEmpty());
    return empty ? QStringLiteral("(blob)") : QStringLiteral("(BLOB)");
}

QString BlobDelegate::displayText(const QVariant& value, const QLocale&) const { return placeholder(value); }

QWidget* BlobDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* e = new BlobEdit(parent);
    e->setObjectName(QStringLiteral("blobEditor"));
    const QPersistentModelIndex pidx(index);
    const BlobDelegate* self = this;
    e->onButtonClick = [self, pidx, e] {
        if (self->m_handler && pidx.isValid())
            self->m_handler(pidx);
        e->setText(placeholder(pidx.data(Qt::EditRole)));
    };
    return e;
}

void BlobDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<BlobEdit*>(editor))
        e->setText(placeholder(index.data(Qt::EditRole)));
}

// =============================================================================================
// PerRowDelegate

PerRowDelegate::PerRowDelegate(Chooser chooser, QObject* parent) : QStyledItemDelegate(parent), m_chooser(std::move(chooser)) {}

void PerRowDelegate::adopt(QAbstractItemDelegate* delegate)
{
    if (!delegate)
        return;
    connect(delegate, &QAbstractItemDelegate::commitData, this, &QAbstractItemDelegate::commitData, Qt::UniqueConnection);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, &QAbstractItemDelegate::closeEditor, Qt::UniqueConnection);
}

QAbstractItemDelegate* PerRowDelegate::owner(QWidget* editor) const
{
    return editor ? editor->property("kdDelegate").value<QAbstractItemDelegate*>() : nullptr;
}

void PerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = m_chooser(index, false))
        d->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QSize PerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = m_chooser(index, false))
        return d->sizeHint(option, index);
    return QStyledItemDelegate::sizeHint(option, index);
}

QWidget* PerRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QAbstractItemDelegate* d = m_chooser(index, true);
    if (!d)
        return QStyledItemDelegate::createEditor(parent, option, index);
    const_cast<PerRowDelegate*>(this)->adopt(d);
    QWidget* e = d->createEditor(parent, option, index);
    if (e) {
        e->setProperty("kdDelegate", QVariant::fromValue(d));
        // The sub-delegate's own filter handles Enter, Escape and focus for its editor; the view
        // installs ours, which forwards to the same logic.
    }
    return e;
}

void PerRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = owner(editor))
        d->setEditorData(editor, index);
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void PerRowDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = owner(editor))
        d->setModelData(editor, model, index);
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

void PerRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = owner(editor))
        d->updateEditorGeometry(editor, option, index);
    else
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

bool PerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (QAbstractItemDelegate* d = m_chooser(index, true))
        return d->editorEvent(event, model, option, index);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace kd
