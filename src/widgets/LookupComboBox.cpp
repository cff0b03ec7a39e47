// The look-up combo box: a line whose drop-down list is a grid of another dataset, found by typing,
// and its grid delegate.

#include "widgets/Editors.h"

#include "data/ClientDataSet.h"
#include "widgets/DataSetModel.h"
#include "widgets/Dialogs.h"
#include "widgets/EditorParts.h"
#include "widgets/GridView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kd {

// The text line and the drop button sit in one row with no margins or gaps. The popup starts
// empty: its layout only holds the grid while the list is down. Every slot runs its work through
// guarded.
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
    // Focus given to the combo goes to the text line, so typing always lands in the edit.
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    m_popup = makePopup(this, QStringLiteral("lookupPopup"));
    auto* pl = new QVBoxLayout(m_popup);
    pl->setContentsMargins(1, 1, 1, 1);
    pl->setSpacing(0);
    // Both filters feed eventFilter: the popup's key presses and its Hide event, and the edit's
    // keys.
    m_popup->installEventFilter(this);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& t) { guarded([&] { onTextEdited(t); }); });
    // The typed text is committed only when the list is closed. While it is down, Enter and Escape
    // settle the value through closeUp.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (!isDroppedDown())
            guarded([&] { commitTyped(); });
    });
    // The button toggles the list. Closing it this way rejects the focused row and puts the stored
    // value back into the text.
    connect(m_button, &QToolButton::clicked, this, [this] { guarded([&] { isDroppedDown() ? closeUp(false) : dropDown(); }); });
}

LookupComboBox::~LookupComboBox()
{
    // The view is only lent: give it back to its owner.
    returnView();
}

// An open list is closed first, so the old view goes back to its own parent before m_view changes.
// After the change, returnView would only look at the new view.
void LookupComboBox::setView(GridView* view)
{
    if (isDroppedDown())
        closeUp(false);
    m_view = view;
}

// The text is always replaced, but the signal fires only for a new value with notify set. For
// example, setValue("A", true) when the value is already "A" resets the typed text and emits
// nothing.
void LookupComboBox::setValue(const QString& value, bool notify)
{
    const bool changed = value != m_value;
    m_value = value;
    m_edit->setText(value);
    if (changed && notify)
        emit editValueChanged(m_value);
}

QString LookupComboBox::filterText() const { return m_view ? m_view->incrementalFilterText() : QString(); }

// Down means the popup is visible, so a popup hidden any other way also counts as closed.
bool LookupComboBox::isDroppedDown() const { return m_popup->isVisible(); }

void LookupComboBox::dropDown()
{
    if (!m_view || isDroppedDown())
        return;
    // The view is borrowed. Its parent and visibility are recorded so that returnView can put it
    // back as it was.
    m_viewParent = m_view->parentWidget();
    m_viewWasVisible = m_view->isVisible();
    m_view->setParent(m_popup);
    m_popup->layout()->addWidget(m_view);
    m_view->show();
    if (!m_view->property("kdLookupWired").toBool()) {
        m_view->setProperty("kdLookupWired", true);
    }
    // Old connections to this combo are dropped first, so repeated drop-downs do not stack click
    // handlers. A click on a row chooses it.
    m_view->tableView()->disconnect(this);
    connect(m_view->tableView(), &QAbstractItemView::clicked, this,
            [this](const QModelIndex& idx) { guarded([&] { chooseRow(idx.row()); }); });
    m_view->tableView()->installEventFilter(this);
    // The popup uses the drop-down width when it is above 0, and is never narrower than the combo.
    // With a combo width of 200: a drop-down width of 0 gives 200, 150 gives 200 and 300 gives
    // 300. The height is always 220.
    const int w = m_dropDownWidth > 0 ? m_dropDownWidth : width();
    placePopup(this, m_popup, QSize(std::max(w, width()), 220));
    // A sizeable popup may shrink to 80×60. Otherwise its minimum and maximum are both the placed
    // size, which fixes it.
    m_popup->setMinimumSize(m_sizeable ? QSize(80, 60) : m_popup->size());
    if (!m_sizeable)
        m_popup->setMaximumSize(m_popup->size());
    m_popup->show();
    // The row of the current value is the focused one.
    if (!m_value.isEmpty() && m_view->model()) {
        DataSetModel* model = m_view->model();
        ClientDataSet* ds = m_view->dataSet();
        Field* key = ds ? ds->findField(m_keyField) : nullptr;
        // The search compares each view row's key value, through sourceRow, with the value,
        // ignoring case. The first match is focused; with no match the focus stays where it was.
        if (key)
            for (int r = 0; r < model->rowCount(); ++r)
                if (ds->valueAt(model->sourceRow(r), key->index()).toStringOrEmpty().compare(m_value, Qt::CaseInsensitive) == 0) {
                    m_view->setFocusedRowIndex(r);
                    break;
                }
    }
    // Focus goes back to the edit so that typing keeps filtering the open list.
    m_edit->setFocus();
}

void LookupComboBox::returnView()
{
    // Only a view that currently sits in the popup is returned, so further calls, such as the
    // destructor's after closeUp, do nothing.
    if (!m_view || m_view->parentWidget() != m_popup)
        return;
    m_view->tableView()->removeEventFilter(this);
    m_view->tableView()->disconnect(this);
    m_popup->layout()->removeWidget(m_view);
    m_view->hide();
    m_view->setParent(m_viewParent);
    // The view is shown again only if it was visible before and still has a parent to show in.
    if (m_viewWasVisible && m_viewParent)
        m_view->show();
}

void LookupComboBox::closeUp(bool accept)
{
    // m_closing stops re-entry: hiding the popup sends a Hide event that eventFilter would
    // otherwise turn into another closeUp(false).
    if (m_closing)
        return;
    m_closing = true;
    QString chosen;
    bool have = false;
    if (accept && m_view && isDroppedDown()) {
        // The key is read before the incremental filter is cleared, while the focused row still
        // indexes the filtered rows.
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
    // The value is set only after the view is back in place. Without a chosen row, the typed text
    // gives way to the stored value.
    if (have)
        setValue(chosen, true);
    else
        m_edit->setText(m_value);
    m_edit->setFocus();
}

void LookupComboBox::hidePopupKeepingText()
{
    // This is closeUp without choosing or restoring the text, so an emptied edit stays empty.
    m_closing = true;
    m_view->setIncrementalFilter(m_listField, QString());
    m_popup->hide();
    returnView();
    m_closing = false;
    m_edit->setFocus();
}

void LookupComboBox::chooseRow(int viewRow)
{
    // Rows outside the view are ignored. With the list closed, the row's key becomes the value
    // directly. With the list open, the row is focused and closeUp(true) reads it back.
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
    // The result is empty when there is no active dataset, no key field, or no source record
    // behind the view row.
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
    // All dataset records are scanned, not just the filtered view rows. The stored spelling is
    // returned, so typing "abc" stores "ABC" when that is the code. The first match wins.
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
    // Any non-empty text opens the list, filters its list field and focuses the first row, so
    // Enter takes the first match.
    if (!isDroppedDown())
        dropDown();
    m_view->setIncrementalFilter(m_listField, text);
    if (m_view->rowCount() > 0)
        m_view->setFocusedRowIndex(0);
}

void LookupComboBox::commitTyped()
{
    const QString text = m_edit->text();
    // Unchanged text does nothing, and empty text clears the value. Any other text must equal a
    // key, ignoring case, or it is dropped.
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
        // F4 or Alt+Down in the closed edit opens the list.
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
        // While the list is down, keys from the popup, the edit and the grid's table are all
        // handled here.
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
                // Navigation keys from the edit or the popup go to the table as a copy. The
                // table's focused row moves while focus stays in the edit. The table's own
                // navigation keys pass through.
                if (m_view && watched != m_view->tableView()) {
                    QKeyEvent copy(ke->type(), key, ke->modifiers(), ke->text());
                    QApplication::sendEvent(m_view->tableView(), &copy);
                    return true;
                }
                return false;
            default:
                // Other keys from the popup or the table are resent to the edit.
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
        // A hide that closeUp did not start, such as a click outside, counts as a rejection.
        guarded([&] { closeUp(false); });
    }
    return QWidget::eventFilter(watched, event);
}

void LookupComboBox::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }

// =============================================================================================
// LookupDelegate

LookupDelegate::LookupDelegate(const LookupOptions& options, QObject* parent) : QStyledItemDelegate(parent), m_options(options) {}

// Every editor gets the same view from the options, lent to whichever editor drops down. With
// immediatePost on, each value change emits commitData at once.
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
    // createEditor is const, but connecting to the delegate and emitting its signal need a
    // non-const pointer.
    auto* self = const_cast<LookupDelegate*>(this);
    connect(e, &LookupComboBox::editValueChanged, self, [self, e] {
        if (e->immediatePost())
            emit self->commitData(e);   // the choice is in the record at once
    });
    return e;
}

void LookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The editor is left alone while its list is down, so a model refresh cannot replace the text
    // being typed.
    if (auto* e = qobject_cast<LookupComboBox*>(editor))
        if (!e->isDroppedDown())
            e->setValue(editText(index));
}

void LookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<LookupComboBox*>(editor);
    if (!e)
        return;
    // Setting the unchanged value resets the text without emitting. The model is then written only
    // when the value differs from the cell's.
    if (e->lineEdit()->text() != e->value())
        e->setValue(e->value());   // typed text that is no code of the list is dropped
    if (e->value() != editText(index))
        model->setData(index, e->value(), Qt::EditRole);
}

} // namespace kd
