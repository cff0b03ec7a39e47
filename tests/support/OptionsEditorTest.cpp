// The options editor against real options files in a temporary folder.

#include "TestUtil.h"

#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "support/fmOptions.h"
#include "ScriptedDialogs.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"
#include "widgets/Metrics.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace kdtest;

namespace {

// Each test gets a fresh temporary folder; path is the options file inside it, which may not exist
// until a test or the editor writes it.
class OptionsEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("KelvraDovanTxtImpOptions");
        // Ownership moves to kd::Dialogs; the raw pointer stays usable to script answers and read
        // back what was shown until TearDown replaces the instance.
        auto d = std::make_unique<kd::ScriptedDialogs>();
        dialogs = d.get();
        kd::Dialogs::setInstance(std::move(d));
        // Errors are collected instead of shown; the lambda captures this, so TearDown must clear
        // the handler before the fixture goes.
        kd::setErrorHandler([this](const QString& text) { errors.append(text); });
    }
    void TearDown() override
    {
        // The window goes first, while the error handler and dialogs it may use are still
        // installed.
        window.reset();
        kd::setErrorHandler({});
        kd::Dialogs::setInstance(nullptr);
    }

    // Opens the editor on the file as the first paint does.
    kd::TfmOptions& open(const QList<OptionRow>& rows, bool writeFile = true)
    {
        // With writeFile false the file on disk is left as it is: missing, or written by the test
        // beforehand.
        if (writeFile)
            writeBytes(path, optionsXml(rows));
        window = std::make_unique<kd::TfmOptions>();
        window->lDBXMLFile = path;
        // FormPaint is called directly so the file is loaded at once rather than on a later paint
        // event. The returned window is owned by the fixture and lives until the next open or
        // reset.
        window->show();
        window->FormPaint();
        return *window;
    }
    kd::ClientDataSet& cds() { return *window->cdsOptions; }
    kd::GridView& view() { return *window->cxTVOptions; }
    // Compares DESCRIPTION case-sensitively, so "Icon" and "icon" are different rows; -1 when none
    // matches.
    int rowOf(const QString& description)
    {
        const int col = view().columnByFieldName("DESCRIPTION");
        for (int r = 0; r < view().rowCount(); ++r)
            if (view().model()->valueAt(r, col).toString() == description)
                return r;
        return -1;
    }
    void clickCell(int row, const QString& field)
    {
        QTableView* t = view().tableView();
        const QRect rect = t->visualRect(t->model()->index(row, view().columnByFieldName(field)));
        // Clicks the cell's centre in the viewport as a mouse would, so the view's own click
        // handling runs.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList descriptions() const
    {
        QStringList out;
        // Read from the file, in the file's order, not from the grid.
        for (const OptionRow& r : readRows(path))
            out << r.description;
        return out;
    }

    QTemporaryDir dir;
    QString path;
    kd::ScriptedDialogs* dialogs = nullptr;
    QStringList errors;
    std::unique_ptr<kd::TfmOptions> window;
};

TEST_F(OptionsEditor, WindowHasItsComponents)
{
    kd::TfmOptions& w = open({});
    EXPECT_EQ(w.windowTitle(), "Options");
    EXPECT_EQ(w.size(), kd::scaledSize(QSize(494, 368)));   // as designed, grown with the font
    // A fixed dialog frame with the system menu and its close box, no minimize or maximize button.
    EXPECT_EQ(w.windowFlags(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.BtnCommit->text(), "&Ok");
    for (const char* name : {"cxGrid1", "cxTVOptions", "BtnCommit", "cdsOptions"})
        EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
    for (const char* command : {"First", "Prior", "Next", "Last", "Append", "Delete", "Edit", "Post", "Cancel"})
        EXPECT_NE(w.navigatorButton(command), nullptr) << command;
    QStringList headers;
    for (int c = 0; c < view().columnCount(); ++c)
        headers << view().model()->headerData(c, Qt::Horizontal).toString();
    // Captions are checked, which differ from field names (TYPE shows as "Type").
    EXPECT_EQ(headers, QStringList({"SEQ", "Type", "Description", "Content"}));
}

TEST_F(OptionsEditor, MissingFileBecomesAnEmptyStoreAtFirstPaint)
{
    open({}, false);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(readRows(path).isEmpty());
    const QByteArray xml = readBytes(path);
    // The empty store written at first paint still declares the four fields.
    for (const char* field : {"attrname=\"SEQ\"", "attrname=\"TYPE\"", "attrname=\"DESCRIPTION\"", "attrname=\"CONTENT\""})
        EXPECT_TRUE(xml.contains(field)) << field;
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(OptionsEditor, RowsAreListedBySeq)
{
    // Rows are written in SEQ order 3, 1, 2, and the view lists them 1, 2, 3.
    open({{3, "String", "C", "c"}, {1, "String", "A", "a"}, {2, "Memo", "B", "b"}});
    ASSERT_EQ(view().rowCount(), 3);
    const int col = view().columnByFieldName("DESCRIPTION");
    EXPECT_EQ(view().model()->valueAt(0, col).toString(), "A");
    EXPECT_EQ(view().model()->valueAt(2, col).toString(), "C");
}

// New records take the smallest free SEQ and the type "String"; each is written once it is filled in.
TEST_F(OptionsEditor, NewRecordsTakeTheNextFreeSeq)
{
    kd::TfmOptions& w = open({}, false);
    const int description = view().columnByFieldName("DESCRIPTION");
    auto appendFilled = [&](const QString& text) {
        // Setting DESCRIPTION on the current row through the model is what stores the new record.
        w.navigatorButton("Append")->click();
        const int row = view().model()->currentRow();
        ASSERT_GE(row, 0);
        ASSERT_TRUE(view().model()->setData(view().model()->index(row, description), text, Qt::EditRole));
    };
    w.navigatorButton("Append")->click();
    ASSERT_EQ(view().rowCount(), 1);
    EXPECT_EQ(cds().fieldByName("SEQ")->asInteger(), 1);
    EXPECT_EQ(cds().fieldByName("TYPE")->asString(), "String");
    EXPECT_TRUE(readRows(path).isEmpty()) << "nothing to store yet";
    ASSERT_TRUE(view().model()->setData(view().model()->index(0, description), QString("A"), Qt::EditRole));
    // The record is stored with empty CONTENT once its description is set.
    EXPECT_EQ(readRows(path), (QList<OptionRow>{{1, "String", "A", ""}}));
    appendFilled("B");
    appendFilled("C");
    appendFilled("D");
    EXPECT_EQ(readRows(path).last(), (OptionRow{4, "String", "D", ""}));
    EXPECT_EQ(w.NextSeq(), 4);

    // Deleting 2 writes nothing; the next new record reuses 2.
    view().setFocusedRowIndex(1);
    w.navigatorButton("Delete")->click();
    // Deleting asks once, with this text.
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].text, "Delete record?");
    // The deletion is not written: the file still has four rows until the next write.
    EXPECT_EQ(readRows(path).size(), 4);
    appendFilled("E");
    // The write for E carries the earlier deletion of B along with it.
    EXPECT_EQ(descriptions(), QStringList({"A", "C", "D", "E"}));
    QList<int> seqs;
    for (const OptionRow& r : readRows(path))
        seqs << r.seq;
    // Sorted because the file's row order is not the point; E has taken SEQ 2, the gap B left.
    std::sort(seqs.begin(), seqs.end());
    EXPECT_EQ(seqs, QList<int>({1, 2, 3, 4}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
}

// A new record the user backs out of, or never fills in, is never stored: not by Cancel, not by a
// write for another record, not by a further Append, not when the window closes.
TEST_F(OptionsEditor, NewRecordIsStoredOnlyOnceChanged)
{
    const QList<OptionRow> rows = {{1, "String", "A", "a"}, {3, "String", "C", "c"}};
    struct Case {
        const char* name;
        std::function<void(kd::TfmOptions&)> act;
        QList<OptionRow> stored;
    };
    // The last case uses this index directly, so 876 checks that CONTENT really sits in column 3.
    const int contentColumn = 3;
    const QList<Case> cases = {
        {"Cancel, then close", [](kd::TfmOptions& w) {
             w.navigatorButton("Append")->click();
             w.navigatorButton("Cancel")->click();
             EXPECT_EQ(w.cdsOptions->recordCount(), 2);
             w.close();
         }, rows},
        {"close box", [](kd::TfmOptions& w) {
             w.navigatorButton("Append")->click();
             w.close();
         }, rows},
        {"Ok", [](kd::TfmOptions& w) {
             w.navigatorButton("Append")->click();
             QTest::mouseClick(w.BtnCommit, Qt::LeftButton);
         }, rows},
        {"another record written meanwhile", [this](kd::TfmOptions& w) {
             w.navigatorButton("Append")->click();
             ASSERT_TRUE(view().model()->setData(view().model()->index(0, view().columnByFieldName("CONTENT")),
                                                 QString("changed"), Qt::EditRole));
             EXPECT_EQ(readRows(path), (QList<OptionRow>{{1, "String", "A", "changed"}, {3, "String", "C", "c"}}));
             w.close();
         }, {{1, "String", "A", "changed"}, {3, "String", "C", "c"}}},
        {"Append twice", [](kd::TfmOptions& w) {
             w.navigatorButton("Append")->click();
             w.navigatorButton("Append")->click();
             // Two rows plus one: the first blank new record is gone when the second Append comes.
             EXPECT_EQ(w.cdsOptions->recordCount(), 3);
             w.close();
         }, rows},
        {"edited and posted unchanged", [](kd::TfmOptions& w) {
             w.navigatorButton("Append")->click();
             w.navigatorButton("Edit")->click();
             w.navigatorButton("Post")->click();
             w.close();
         }, rows},
        {"filled in, then Cancel", [this, contentColumn](kd::TfmOptions& w) {
             w.navigatorButton("Append")->click();
             const int row = view().model()->currentRow();
             ASSERT_TRUE(view().model()->setData(view().model()->index(row, contentColumn), QString("new"), Qt::EditRole));
             w.navigatorButton("Cancel")->click();
             w.close();
         }, {{1, "String", "A", "a"}, {3, "String", "C", "c"}, {2, "String", "", "new"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses the fixture: open rewrites the file with the same rows and replaces the
        // window.
        kd::TfmOptions& w = open(rows);
        ASSERT_EQ(view().columnByFieldName("CONTENT"), contentColumn);
        c.act(w);
        // Every case, Ok and Cancel ones included, ends with the window hidden.
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(readRows(path), c.stored);
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
    }
}

TEST_F(OptionsEditor, F2OnAnEmptyTableStartsANewRecord)
{
    kd::TfmOptions& w = open({});
    // F2 on an empty grid starts an insert instead of raising an error.
    QTest::keyClick(w.cxTVOptions->tableView(), Qt::Key_F2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
    ASSERT_EQ(cds().recordCount(), 1);
    EXPECT_EQ(cds().fieldByName("SEQ")->asInteger(), 1);
    EXPECT_EQ(cds().fieldByName("TYPE")->asString(), "String");
    w.close();
    // Closing without filling it in stores nothing.
    EXPECT_TRUE(readRows(path).isEmpty());
}

// A record whose SEQ is empty stops every insert with the conversion error; nothing is added.
TEST_F(OptionsEditor, EmptySeqStopsInserts)
{
    kd::TfmOptions& w = open({{-1, "String", "A", "a"}});
    w.navigatorButton("Append")->click();
    // One Append raises exactly one error, and neither the grid nor the file gains a row.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Could not convert variant of type")) << errors[0];
    EXPECT_EQ(cds().recordCount(), 1);
    EXPECT_EQ(readRows(path).size(), 1);
}

// A blank new row takes clicks and edits like any other, and Post (the navigator's button or F3)
// first takes the open cell editor's text into the record, which writes the file.
TEST_F(OptionsEditor, PostTakesTheOpenEditorsText)
{
    struct Case {
        const char* name;
        bool newRow;
        bool f3;
    };
    for (const Case& c : {Case{"new row, Post", true, false}, Case{"new row, F3", true, true},
                          Case{"stored row, Post", false, false}, Case{"stored row, F3", false, true}}) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by the cases, so errors from earlier cases are cleared.
        errors.clear();
        kd::TfmOptions& w = open({{1, "String", "A", "a"}});
        int row = 0;
        if (c.newRow) {
            QTest::mouseClick(w.navigatorButton("Append"), Qt::LeftButton);
            row = view().model()->currentRow();
            // The new row comes after the one stored row.
            ASSERT_EQ(row, 1);
            for (const char* field : {"SEQ", "TYPE", "DESCRIPTION", "CONTENT"})
                clickCell(row, field);
            EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
        }
        QTableView* t = view().tableView();
        const QModelIndex cell = t->model()->index(row, view().columnByFieldName("DESCRIPTION"));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(cell).center());
        // A single click selects the cell and the double click opens its line editor.
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(cell).center());
        auto* editor = t->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor && view().isEditing());
        // Selected so the typed text replaces the cell's text instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, "Typed");
        if (c.f3)
            QTest::keyClick(editor, Qt::Key_F3);
        else
            QTest::mouseClick(w.navigatorButton("Post"), Qt::LeftButton);
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
        EXPECT_FALSE(view().isEditing());
        // The new row is stored as SEQ 2 with empty CONTENT; the stored row keeps its CONTENT "a".
        const QList<OptionRow> stored = c.newRow ? QList<OptionRow>{{1, "String", "A", "a"}, {2, "String", "Typed", ""}}
                                                 : QList<OptionRow>{{1, "String", "Typed", "a"}};
        EXPECT_EQ(readRows(path), stored);
        // Destroys this case's window before the next case rewrites the file.
        window.reset();
    }
}

TEST_F(OptionsEditor, EditedCellIsWrittenAtOnce)
{
    open({{1, "String", "UOMList", "PCS"}});
    const QModelIndex idx = view().model()->index(0, view().columnByFieldName("CONTENT"));
    ASSERT_TRUE(view().model()->setData(idx, QString("PCS\r\nCTN"), Qt::EditRole));
    // "\r\n" is stored as typed.
    EXPECT_EQ(readRows(path)[0], (OptionRow{1, "String", "UOMList", "PCS\r\nCTN"}));
    // ReadOption found the row under "uomlist", so its lookup ignores case.
    EXPECT_EQ(kd::ReadOption(path, "uomlist").toString(), "PCS\r\nCTN");
}

// Clicking the "Icon" record (exactly that text) makes the grid read-only; another record makes it
// editable again.
TEST_F(OptionsEditor, ClickOnTheIconRecordProtectsTheGrid)
{
    open({{1, "Blob", "Icon", "0"}, {2, "String", "icon", "x"}, {3, "String", "Other", "y"}});
    const QModelIndex content = view().model()->index(rowOf("Other"), view().columnByFieldName("CONTENT"));
    clickCell(rowOf("Icon"), "DESCRIPTION");
    EXPECT_FALSE(view().editingEnabled());
    // The model's flags follow the protection too, not only the view's setting.
    EXPECT_FALSE(content.flags() & Qt::ItemIsEditable);
    clickCell(rowOf("Other"), "CONTENT");
    EXPECT_TRUE(view().editingEnabled());
    EXPECT_TRUE(content.flags() & Qt::ItemIsEditable);
    clickCell(rowOf("Icon"), "SEQ");
    EXPECT_FALSE(view().editingEnabled());
    clickCell(rowOf("icon"), "SEQ");
    EXPECT_TRUE(view().editingEnabled());
}

// The CONTENT editor follows the row's TYPE, compared exactly.
TEST_F(OptionsEditor, ContentEditorFollowsTheType)
{
    kd::TfmOptions& w = open({{1, "Integer", "a", "5"}, {2, "Date", "b", ""}, {3, "String", "c", ""},
                              {4, "Memo", "d", ""}, {5, "Icon", "e", ""}, {6, "Blob", "f", ""},
                              {7, "JPG", "g", ""}, {8, "memo", "h", ""}});
    struct Case {
        int row;
        QAbstractItemDelegate* shown;
        QAbstractItemDelegate* edited;
    };
    // Shown cells use the String editor except for types Icon and Blob; edited cells follow the
    // type. "JPG" and the lower-case "memo" fall back to String.
    const QList<Case> cases = {{0, w.cxEditRepositoryString, w.cxEditRepositoryInteger},
                               {1, w.cxEditRepositoryString, w.cxEditRepositoryDate},
                               {2, w.cxEditRepositoryString, w.cxEditRepositoryString},
                               {3, w.cxEditRepositoryString, w.cxEditRepositoryMemo},
                               {4, w.cxEditRepositoryBlob, w.cxEditRepositoryBlob},
                               {5, w.cxEditRepositoryBlob, w.cxEditRepositoryBlob},
                               {6, w.cxEditRepositoryString, w.cxEditRepositoryString},
                               {7, w.cxEditRepositoryString, w.cxEditRepositoryString}};
    const int col = view().columnByFieldName("CONTENT");
    for (const Case& c : cases) {
        const QModelIndex idx = view().model()->index(c.row, col);
        EXPECT_EQ(w.cxTVOptionsCONTENTGetProperties(idx), c.shown) << c.row;
        EXPECT_EQ(w.cxTVOptionsCONTENTGetPropertiesForEdit(idx), c.edited) << c.row;
    }
    auto* memo = dynamic_cast<kd::MemoDelegate*>(w.cxEditRepositoryMemo);
    ASSERT_NE(memo, nullptr);
    EXPECT_FALSE(memo->options().wordWrap);
    EXPECT_TRUE(memo->options().dropDown);
    EXPECT_NE(dynamic_cast<kd::SpinDelegate*>(w.cxEditRepositoryInteger), nullptr);

    // Opening the cell editor of the Integer row gives the spin editor.
    view().tableView()->setCurrentIndex(view().model()->index(0, col));
    view().tableView()->edit(view().model()->index(0, col));
    // The spin editor is found by its object name "spinEditor".
    EXPECT_NE(view().tableView()->viewport()->findChild<QWidget*>("spinEditor"), nullptr);
}

TEST_F(OptionsEditor, BlobButtonLoadsAChosenFile)
{
    kd::TfmOptions& w = open({{1, "Icon", "Icon", "0"}, {2, "Blob", "Logo", ""}});
    // The length is given because the bytes hold a zero; the byte array would otherwise end at
    // that zero.
    const QByteArray bytes("\x00\x01\xff logo", 9);
    writeBytes(dir.filePath("logo.bin"), bytes);

    // The Icon record opens no dialog.
    cds().setRecNo(1);
    dialogs->files = {dir.filePath("logo.bin")};
    w.cxEditRepositoryBlobPropertiesButtonClick();
    EXPECT_TRUE(dialogs->fileTitles.isEmpty());

    cds().setRecNo(2);
    w.cxEditRepositoryBlobPropertiesButtonClick();
    ASSERT_EQ(dialogs->fileTitles, QStringList({"Save As..."}));
    EXPECT_EQ(cds().state(), kd::ClientDataSet::State::Edit);
    // Loading the file only puts the record in Edit; F3 posts it, and the post writes the file.
    EXPECT_TRUE(readRows(path)[1].content.isEmpty());   // written only with the post
    QTest::keyClick(view().tableView(), Qt::Key_F3);
    EXPECT_EQ(readRows(path)[1].content, bytes);

    // Cancelled: nothing changes. A file that cannot be read: the error, CONTENT kept, still editing.
    dialogs->files = {""};
    w.cxEditRepositoryBlobPropertiesButtonClick();
    // An empty file name counts as cancelled: nothing is loaded, and the record is back in Browse.
    EXPECT_EQ(cds().state(), kd::ClientDataSet::State::Browse);
    dialogs->files = {dir.filePath("missing.bin")};
    // The error comes after the record entered Edit; CONTENT keeps the bytes loaded before.
    EXPECT_THROW(w.cxEditRepositoryBlobPropertiesButtonClick(), kd::FileError);
    EXPECT_EQ(cds().state(), kd::ClientDataSet::State::Edit);
    EXPECT_EQ(cds().fieldByName("CONTENT")->asBytes(), bytes);
}

TEST_F(OptionsEditor, KeysF3AndF5Fail)
{
    kd::TfmOptions& w = open({{1, "String", "A", "a"}, {2, "String", "B", "b"}});
    QWidget* table = w.cxTVOptions->tableView();
    QTest::keyClick(table, Qt::Key_F3);
    QTest::keyClick(table, Qt::Key_F5);
    view().setFocusedRowIndex(0);
    // The scripted Ok confirms the deletion.
    dialogs->answers = {kd::Dialogs::Button::Ok};
    ASSERT_TRUE(view().deleteSelection());
    QTest::keyClick(table, Qt::Key_F5);
    // F3 outside an edit, F5 with nothing pending, then F5 with the deletion pending, each give
    // their own error.
    EXPECT_EQ(errors, QStringList({"Dataset not in edit or insert mode", "Missing data provider or data packet",
                                   "Must apply updates before refreshing data"}));
    // The refused refresh does not bring back the deleted row.
    EXPECT_EQ(cds().recordCount(), 1);
}

// The window sees each key press once, whichever control it reaches first, with or without
// modifiers, also presses that follow one another without a release; the press then goes on to the
// focused control (F2 there opens the cell's editor).
TEST_F(OptionsEditor, KeysReachTheWindowOnceAndGoOn)
{
    kd::TfmOptions& w = open({{1, "String", "A", "a"}, {2, "Memo", "M", "line"}});
    QTableView* table = view().tableView();
    // The memo's drop-down is a window of its own.
    const QModelIndex memoCell = table->model()->index(1, view().columnByFieldName("CONTENT"));
    table->setCurrentIndex(memoCell);
    table->edit(memoCell);
    auto* memo = table->findChild<kd::MemoEdit*>();
    ASSERT_NE(memo, nullptr);
    // Opened so that the memo's drop-down window is among the receivers below.
    memo->dropDown();
    const QList<std::pair<QWidget*, Qt::KeyboardModifiers>> presses = {
        {table, Qt::NoModifier}, {w.cxGrid1, Qt::NoModifier}, {&w, Qt::NoModifier},
        {table, Qt::ControlModifier | Qt::ShiftModifier}, {table->viewport(), Qt::AltModifier},
        {memo->memo(), Qt::NoModifier}};
    // keyPress without a release, so the presses follow one another as a held key would.
    for (const auto& [receiver, modifiers] : presses)
        QTest::keyPress(receiver, Qt::Key_F5, modifiers);
    EXPECT_EQ(errors.size(), presses.size()) << errors.join("|").toStdString();
    // Every press gives the one F5 error, so no control handled a press twice or swallowed one.
    EXPECT_EQ(errors.filter("Missing data provider or data packet").size(), errors.size()) << errors.join("|").toStdString();
    // The drop-down and the editor are closed before the F2 part, so it starts from plain
    // browsing.
    memo->popup()->hide();
    table->closePersistentEditor(memoCell);

    errors.clear();
    const QModelIndex cell = table->model()->index(0, view().columnByFieldName("DESCRIPTION"));
    table->setCurrentIndex(cell);
    // Shift+F2 still opens the cell editor after the window has seen the press.
    QTest::keyClick(table, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
    EXPECT_EQ(cds().state(), kd::ClientDataSet::State::Edit);
    EXPECT_TRUE(view().isEditing());
}

// Closing by the close box and by "&Ok" both write the file; a deletion reaches it only then, and a
// pending edit is posted first.
TEST_F(OptionsEditor, ClosingWritesTheFile)
{
    for (bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Ok" : "close box");
        kd::TfmOptions& w = open({{1, "String", "A", "a"}, {2, "String", "B", "b"}});
        view().setFocusedRowIndex(0);
        // After row 0 (SEQ 1) is deleted the current record is B, which the edit below changes.
        ASSERT_TRUE(view().deleteSelection());
        cds().edit();
        cds().fieldByName("CONTENT")->setAsString("changed");
        if (byButton)
            QTest::mouseClick(w.BtnCommit, Qt::LeftButton);
        else
            w.close();
        EXPECT_FALSE(w.isVisible());
        // The close wrote the deletion and the pending CONTENT change together.
        EXPECT_EQ(readRows(path), (QList<OptionRow>{{2, "String", "B", "changed"}}));
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
    }
}

// A write that fails on close keeps the window open; it closes once a write succeeds.
TEST_F(OptionsEditor, FailedWriteOnCloseKeepsTheWindowOpen)
{
    kd::TfmOptions& w = open({{1, "String", "A", "a"}});
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));   // a folder where the file should be: fails for root too
    w.close();
    // Exactly one error is reported and the window stays; removing the folder lets the second
    // close write a file with the one row.
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(errors.size(), 1);
    ASSERT_TRUE(QDir().rmdir(path));
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(readRows(path).size(), 1);
}

// A file the editor cannot load is left as it was, and the window closes without writing; the failure
// reaches the caller of ShowOptions, which reports it.
TEST_F(OptionsEditor, UnloadableFileIsLeftAlone)
{
    // A packet whose WIDTH attribute no longer matches the one the editor writes.
    const QByteArray wide = QByteArray(optionsXml({{1, "String", "A", "a"}})).replace("WIDTH=\"10\"", "WIDTH=\"20\"");
    const QList<std::pair<const char*, QByteArray>> cases = {{"not a packet", "garbage"}, {"other width", wide}};
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        writeBytes(path, content);
        kd::TfmOptions& w = open({}, false);
        EXPECT_TRUE(w.loadFailed());
        EXPECT_TRUE(w.loadError());
        // The window closes itself after a failed load, so the event loop gets time to run before
        // the check.
        QTest::qWait(20);
        EXPECT_FALSE(w.isVisible());
        window.reset();
        // The load failure reaches ShowOptions' caller as a DataSetError, not the error handler,
        // and the file keeps its bytes.
        EXPECT_THROW(kd::ShowOptions(path), kd::DataSetError);
        EXPECT_EQ(readBytes(path), content);
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|");
    }
}

} // namespace
