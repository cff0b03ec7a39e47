#pragma once

#include "widgets/GridView.h"

#include <QComboBox>
#include <QDate>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QFrame;
class QCalendarWidget;

namespace kd {


// ---------------------------------------------------------------------------------------------
// Check box storing one text for checked ("T") and one for unchecked ("F"). A click on the cell or
// the space bar toggles it and writes the record at once.
class CheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CheckBoxDelegate(QObject* parent = nullptr, const QString& checked = QStringLiteral("T"),
                              const QString& unchecked = QStringLiteral("F"));
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

private:
    QString m_checked, m_unchecked;
};

// ---------------------------------------------------------------------------------------------
// Memo editors: the text in the cell, the whole text in a drop-down memo (a blob editor of memo
// kind) or in a memo inside the cell.
struct MemoOptions {
    bool dropDown = true;                     // edit in a drop-down memo; false: a memo in the cell
    bool wordWrap = true;
    Qt::ScrollBarPolicy scrollBars = Qt::ScrollBarAsNeeded;
    bool postImmediately = false;             // write the record when the drop-down closes with Ok
    bool dropDownOnActivate = false;          // open the drop-down as soon as the editor opens
    QSize dropDownSize{320, 160};
    // The cell (and the editor's line) shows the text on one line, its lines joined by this (empty
    // lines left out): a status "No Item Code Found" CR LF "Invalid UOM" CR LF reads
    // "No Item Code Found, Invalid UOM". The value and the drop-down keep the line breaks.
    QString lineSeparator = QStringLiteral(", ");
};

// A text of several lines on one line: its lines joined by separator, empty lines left out.
QString oneLineText(const QString& text, const QString& separator);

// The drop-down memo: a line showing the text and a button; the whole text in a sizeable drop-down
// closed by Ok (Ctrl+Enter) or Cancel (Escape).
class MemoEdit : public QWidget {
    Q_OBJECT
public:
    explicit MemoEdit(QWidget* parent = nullptr, const MemoOptions& options = {});
    QString text() const { return m_text; }
    void setText(const QString& text);
    void setReadOnly(bool on);
    bool isDroppedDown() const;
    void dropDown();
    void closeUp(bool accept);
    QPlainTextEdit* memo() const { return m_memo; }
    QFrame* popup() const { return m_popup; }
    const MemoOptions& options() const { return m_options; }

signals:
    void editValueChanged();
    void closedUp(bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemoOptions m_options;
    QString m_text;
    bool m_readOnly = false;
    bool m_closing = false;
    bool m_down = false;
    QLineEdit* m_line = nullptr;
    QToolButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

class MemoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MemoDelegate(const MemoOptions& options = {}, QObject* parent = nullptr);
    const MemoOptions& options() const { return m_options; }
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    MemoOptions m_options;
};

// ---------------------------------------------------------------------------------------------
// Lookup combo: the value is the key ("Code") of a row of a lookup list; the drop-down shows a grid
// view of the list (lent by its owner while the drop-down is open). Typing filters the list
// incrementally and the view exposes the typed text as its incremental filter text.
class LookupComboBox : public QWidget {
    Q_OBJECT
public:
    explicit LookupComboBox(QWidget* parent = nullptr);
    ~LookupComboBox() override;

    void setView(GridView* view);
    GridView* view() const { return m_view; }
    void setKeyFieldNames(const QString& names) { m_keyField = names; }
    QString keyFieldNames() const { return m_keyField; }
    void setListFieldName(const QString& name) { m_listField = name; }   // the list column's field
    QString listFieldName() const { return m_listField; }
    void setDropDownWidth(int width) { m_dropDownWidth = width; }
    int dropDownWidth() const { return m_dropDownWidth; }
    void setDropDownSizeable(bool on) { m_sizeable = on; }
    bool dropDownSizeable() const { return m_sizeable; }
    void setImmediatePost(bool on) { m_immediatePost = on; }
    bool immediatePost() const { return m_immediatePost; }

    QString value() const { return m_value; }
    // Sets the value; notify: also send editValueChanged when it changes.
    void setValue(const QString& value, bool notify = false);
    QLineEdit* lineEdit() const { return m_edit; }
    QFrame* popup() const { return m_popup; }
    QString filterText() const;

    bool isDroppedDown() const;
    void dropDown();
    // Closes the drop-down; accept: the view's focused row becomes the value.
    void closeUp(bool accept);
    // Chooses a row of the drop-down's view (as a click on it does).
    void chooseRow(int viewRow);

signals:
    void editValueChanged(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextEdited(const QString& text);
    void commitTyped();
    QString keyOfRow(int viewRow) const;
    QString findKey(const QString& text) const;
    void returnView();
    void hidePopupKeepingText();

    QPointer<GridView> m_view;
    QPointer<QWidget> m_viewParent;
    bool m_viewWasVisible = false;
    QString m_keyField = QStringLiteral("Code");
    QString m_listField = QStringLiteral("Code");
    int m_dropDownWidth = 0;
    bool m_sizeable = true;
    bool m_immediatePost = false;
    QString m_value;
    bool m_closing = false;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
};

struct LookupOptions {
    GridView* view = nullptr;
    QString keyFieldNames = QStringLiteral("Code");
    QString listFieldName = QStringLiteral("Code");
    int dropDownWidth = 400;
    bool dropDownSizeable = true;
    bool immediatePost = true;
};

class LookupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LookupDelegate(const LookupOptions& options, QObject* parent = nullptr);
    LookupOptions& options() { return m_options; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    LookupOptions m_options;
};

// ---------------------------------------------------------------------------------------------
// Combo box with a fixed list: typing is completed from the list and only a value of the list is
// accepted; with an empty list nothing can be chosen or typed.
class FixedListComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FixedListComboBox(QWidget* parent = nullptr);
    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }
    void setDropDownWidth(int width);
    // The list value the text stands for (case of the letters not regarded), or the empty text.
    QString listValue(const QString& text) const;
    QString value() const { return currentText(); }
    void setValue(const QString& value);

signals:
    void editValueChanged(const QString& value);

private:
    QStringList m_items;
};

struct FixedListOptions {
    QStringList items;
    int dropDownWidth = 200;
    bool immediatePost = true;
};

class FixedListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FixedListDelegate(const FixedListOptions& options, QObject* parent = nullptr);
    FixedListOptions& options() { return m_options; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    FixedListOptions m_options;
};

// ---------------------------------------------------------------------------------------------
// Spin editor for whole numbers; the value is written as its decimal text.
class SpinDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// ---------------------------------------------------------------------------------------------
// Date editor: "dd/MM/yyyy" typed or chosen in a drop-down calendar with Today and Clear.
class DateEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* Format = "dd/MM/yyyy";
    explicit DateEdit(QWidget* parent = nullptr);
    QDate date() const;                 // invalid when empty or not a date
    void setDate(const QDate& date);    // an invalid date clears
    QString text() const;
    QLineEdit* lineEdit() const { return m_edit; }
    QFrame* popup() const { return m_popup; }
    QCalendarWidget* calendar() const { return m_calendar; }
    void dropDown();
    void closeUp();

public slots:
    void today();
    void clear();

signals:
    void editValueChanged();

private:
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
};

class DateDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Date fields get the date; text fields its "dd/MM/yyyy" text.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// ---------------------------------------------------------------------------------------------
// Blob editor: a placeholder in the cell and a button that runs a handler (which loads the value).
class BlobEdit : public QWidget {
    Q_OBJECT
public:
    explicit BlobEdit(QWidget* parent = nullptr);
    void setText(const QString& text);
    QToolButton* button() const { return m_button; }
    std::function<void()> onButtonClick;   // run inside kd::guarded

private:
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
};

class BlobDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ButtonHandler = std::function<void(const QModelIndex& index)>;
    explicit BlobDelegate(ButtonHandler handler = {}, QObject* parent = nullptr);
    void setButtonHandler(ButtonHandler handler) { m_handler = std::move(handler); }
    // "(BLOB)" for a value, "(blob)" for none.
    static QString placeholder(const QVariant& value);
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The button's handler writes the value; the editor itself writes nothing.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    ButtonHandler m_handler;
};

// ---------------------------------------------------------------------------------------------
// Chooses the editor per row: chooser(index, forEdit) names the delegate that shows (forEdit false)
// or edits (forEdit true) a cell. The delegates stay owned by the caller.
class PerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Chooser = std::function<QAbstractItemDelegate*(const QModelIndex& index, bool forEdit)>;
    explicit PerRowDelegate(Chooser chooser, QObject* parent = nullptr);
    // Makes the delegate's commitData/closeEditor reach the view through this one.
    void adopt(QAbstractItemDelegate* delegate);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QAbstractItemDelegate* owner(QWidget* editor) const;
    Chooser m_chooser;
};

} // namespace kd
