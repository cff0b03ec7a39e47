// The options editor.

#include "support/fmOptions.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"
#include "widgets/Metrics.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kd {

namespace {

const QStringList kTypes = {QStringLiteral("String"), QStringLiteral("Integer"), QStringLiteral("Date"),
                            QStringLiteral("Memo"),   QStringLiteral("Icon"),    QStringLiteral("Bitmap"),
                            QStringLiteral("JPG"),    QStringLiteral("GIF"),     QStringLiteral("Blob")};

QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Memo: return QStringLiteral("Memo");
    default: return QStringLiteral("another type");
    }
}

// The file's records under the editor's own field definitions. A field that is missing or of
// another type or width fails: the editor must not rewrite a file it cannot represent.
DataPacketPtr optionsPacket(const DataPacket& file, const QString& fileName)
{
    auto packet = std::make_shared<DataPacket>();
    packet->fields = OptionFields();
    QList<int> from;
    for (const FieldDef& def : packet->fields) {
        const int i = file.indexOf(def.name);
        if (i < 0)
            throw DataSetError(QStringLiteral("%1: Field '%2' not found").arg(QDir::toNativeSeparators(fileName), def.name));
        const FieldDef& got = file.fields[i];
        if (got.type != def.type || (def.type == FieldType::String && got.size != def.size)) {
            const QString expect = def.type == FieldType::String ? QStringLiteral("String(%1)").arg(def.size) : typeName(def.type);
            const QString actual = got.type == FieldType::String ? QStringLiteral("String(%1)").arg(got.size) : typeName(got.type);
            throw DataSetError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                                   .arg(QDir::toNativeSeparators(fileName), def.name, expect, actual));
        }
        from.append(i);
    }
    packet->rows.reserve(file.rows.size());
    for (const Row& r : file.rows) {
        Row row(from.size(), Variant::null());
        for (int k = 0; k < from.size(); ++k)
            if (from[k] < r.size())
                row[k] = r[from[k]];
        packet->rows.append(row);
    }
    return packet;
}

// A record that still holds what a new record is given: its SEQ, the default TYPE, nothing else.
bool isUntouchedNew(const Variant& seq, const Variant& type, const Variant& description, const Variant& content,
                    int newSeq)
{
    return !seq.isEmptyOrNull() && seq.toInt() == newSeq && !type.isEmptyOrNull()
           && type.toString() == QLatin1String("String")
           && (description.isEmptyOrNull() || description.toString().isEmpty())
           && (content.isEmptyOrNull() || content.toBytes().isEmpty());
}

bool isAncestor(const QObject* ancestor, const QObject* child)
{
    for (const QObject* o = child; o; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}

} // namespace

TfmOptions::TfmOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(designFont());
    const DesignScale scale = designScale();
    setFixedSize(scale.size(494, 368));

    createOptionsDataSet();
    const int contentColumn = createGrid(scale);
    createEditRepository(contentColumn);
    connect(cxTVOptions, &GridView::cellClicked, this, [this](int row, int column) { cxTVOptionsCellClick(row, column); });
    createCommitButton(scale);

    // Key preview: the window sees F2, F3 and F5 before the focused control does.
    qApp->installEventFilter(this);
}

// The records of the options file; a new record takes the next free SEQ.
void TfmOptions::createOptionsDataSet()
{
    cdsOptions = new ClientDataSet(this);
    cdsOptions->setObjectName(QStringLiteral("cdsOptions"));
    cdsOptions->fieldDefs() = OptionFields();
    cdsOptions->beforeInsert = [this](ClientDataSet&) { cdsOptionsBeforeInsert(); };
    cdsOptions->onNewRecord = [this](ClientDataSet&) { cdsOptionsNewRecord(); };
    cdsOptions->afterPost = [this](ClientDataSet&) { cdsOptionsAfterPost(); };
}

// The grid over cdsOptions with its navigator and four columns; gives the CONTENT column.
int TfmOptions::createGrid(const DesignScale& scale)
{
    cxGrid1 = new QWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setGeometry(scale.rect(0, 0, 494, 326));
    auto* gl = new QVBoxLayout(cxGrid1);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    cxTVOptions = new GridView(cxGrid1, QStringLiteral("cxTVOptions"));
    gl->addWidget(cxTVOptions, 1);
    createNavigator();
    gl->addWidget(cxTVOptionsNavigator);

    cxTVOptions->setKeyFieldNames(QStringLiteral("SEQ"));
    cxTVOptions->setGoToNextCellOnEnter(true);
    cxTVOptions->setIncrementalSearch(true);
    cxTVOptions->setImmediateEditor(false);
    cxTVOptions->setColumnAutoWidth(true);
    cxTVOptions->setShowIndicator(true);
    cxTVOptions->setDeletingAllowed(true);
    cxTVOptions->tableView()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxTVOptions->tableView()->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    cxTVOptions->setDataSet(cdsOptions);

    cxTVOptions->addColumn(GridColumn::bound(QStringLiteral("cxTVOptionsSEQ"), QStringLiteral("SEQ"), 30));
    const int typeColumn =
        cxTVOptions->addColumn(GridColumn::bound(QStringLiteral("cxTVOptionsTYPE"), QStringLiteral("TYPE"), 50));
    cxTVOptions->addColumn(
        GridColumn::bound(QStringLiteral("cxTVOptionsDESCRIPTION"), QStringLiteral("DESCRIPTION"), 125));
    const int contentColumn =
        cxTVOptions->addColumn(GridColumn::bound(QStringLiteral("cxTVOptionsCONTENT"), QStringLiteral("CONTENT"), 273));

    FixedListOptions typeList;
    typeList.items = kTypes;
    cxTVOptions->setColumnEditor(typeColumn, new FixedListDelegate(typeList));
    return contentColumn;
}

// The navigator's buttons under the grid, named by their command.
void TfmOptions::createNavigator()
{
    cxTVOptionsNavigator = new QWidget(cxGrid1);
    cxTVOptionsNavigator->setObjectName(QStringLiteral("cxTVOptionsNavigator"));
    auto* nl = new QHBoxLayout(cxTVOptionsNavigator);
    nl->setContentsMargins(2, 1, 2, 1);
    nl->setSpacing(1);
    const QList<std::pair<QString, QString>> buttons = {
        {QStringLiteral("First"), QStringLiteral("|<")}, {QStringLiteral("Prior"), QStringLiteral("<")},
        {QStringLiteral("Next"), QStringLiteral(">")},   {QStringLiteral("Last"), QStringLiteral(">|")},
        {QStringLiteral("Append"), QStringLiteral("+")}, {QStringLiteral("Delete"), QStringLiteral("-")},
        {QStringLiteral("Edit"), QStringLiteral("^")},   {QStringLiteral("Post"), QStringLiteral("\u2713")},
        {QStringLiteral("Cancel"), QStringLiteral("x")}};
    for (const auto& [command, glyph] : buttons) {
        auto* b = new QToolButton(cxTVOptionsNavigator);
        b->setObjectName(QStringLiteral("nav") + command);
        b->setText(glyph);
        b->setToolTip(command);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, command = command] { guarded([&] { navigate(command); }); });
        nl->addWidget(b);
    }
    nl->addStretch(1);
}

// The CONTENT editors, one per TYPE, and the column's editor that picks one by the row.
void TfmOptions::createEditRepository(int contentColumn)
{
    cxEditRepositoryInteger = new SpinDelegate(this);
    cxEditRepositoryInteger->setObjectName(QStringLiteral("cxEditRepositoryInteger"));
    cxEditRepositoryDate = new DateDelegate(this);
    cxEditRepositoryDate->setObjectName(QStringLiteral("cxEditRepositoryDate"));
    MemoOptions plainMemo;
    plainMemo.dropDown = false;
    cxEditRepositoryString = new MemoDelegate(plainMemo, this);
    cxEditRepositoryString->setObjectName(QStringLiteral("cxEditRepositoryString"));
    MemoOptions memo;
    memo.dropDown = true;
    memo.wordWrap = false;
    memo.scrollBars = Qt::ScrollBarAlwaysOn;
    cxEditRepositoryMemo = new MemoDelegate(memo, this);
    cxEditRepositoryMemo->setObjectName(QStringLiteral("cxEditRepositoryMemo"));
    cxEditRepositoryBlob = new BlobDelegate([this](const QModelIndex& index) {
        // The button's own row is the record to load into.
        const int recNo = index.data(DataSetModel::RecNoRole).toInt();
        if (recNo > 0 && cdsOptions->recNo() != recNo)
            cdsOptions->setRecNo(recNo);
        cxEditRepositoryBlobPropertiesButtonClick();
    }, this);
    cxEditRepositoryBlob->setObjectName(QStringLiteral("cxEditRepositoryBlob"));

    cxTVOptions->setColumnEditor(contentColumn, new PerRowDelegate([this](const QModelIndex& index, bool forEdit) {
        return forEdit ? cxTVOptionsCONTENTGetPropertiesForEdit(index) : cxTVOptionsCONTENTGetProperties(index);
    }));
}

void TfmOptions::createCommitButton(const DesignScale& scale)
{
    BtnCommit = new QPushButton(QStringLiteral("&Ok"), this);
    BtnCommit->setObjectName(QStringLiteral("BtnCommit"));
    BtnCommit->setGeometry(scale.rect(213, 333, 75, 25));
    BtnCommit->setCursor(Qt::PointingHandCursor);
    BtnCommit->setAutoDefault(false);
    connect(BtnCommit, &QPushButton::clicked, this, &QDialog::accept);
}

TfmOptions::~TfmOptions()
{
    qApp->removeEventFilter(this);
    // The grid's model must let go of the dataset before the dataset goes.
    cdsOptions->beforeInsert = nullptr;
    cdsOptions->onNewRecord = nullptr;
    cdsOptions->afterPost = nullptr;
    delete cxGrid1;
    cxGrid1 = nullptr;
    cxTVOptions = nullptr;
}

QToolButton* TfmOptions::navigatorButton(const QString& command) const
{
    return cxTVOptionsNavigator->findChild<QToolButton*>(QStringLiteral("nav") + command);
}

// ---- loading and saving

void TfmOptions::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The load runs right after the paint, not inside it: it resets the grid and may report an error.
    if (!cdsOptions->active() && !m_loadFailed && !m_loadQueued) {
        m_loadQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_loadQueued = false;
            FormPaint();
        });
    }
}

void TfmOptions::FormPaint()
{
    if (cdsOptions->active() || m_loadFailed)
        return;
    try {
        loadFile();
    } catch (const Error&) {
        // The window has nothing to edit; closing without a write keeps the file as it is. The failure
        // goes to the caller, which then must not pass the file on.
        m_loadFailed = true;
        m_loadError = std::current_exception();
        QTimer::singleShot(0, this, [this] { QDialog::done(QDialog::Rejected); });
    }
}

void TfmOptions::loadFile()
{
    if (!QFileInfo::exists(lDBXMLFile)) {
        // No file yet: an empty store, written at once.
        cdsOptions->close();
        cdsOptions->fieldDefs() = OptionFields();
        cdsOptions->createDataSet();
        cdsOptions->setIndexFieldNames(QStringLiteral("SEQ"));
        SaveDataSetAsXMLFile(cdsOptions, lDBXMLFile);
        return;
    }
    ClientDataSet file;
    file.loadFromFile(lDBXMLFile);
    DataPacketPtr packet = optionsPacket(*file.data(), lDBXMLFile);
    cdsOptions->setData(packet);
    cdsOptions->setIndexFieldNames(QStringLiteral("SEQ"));
    cdsOptions->mergeChangeLog();
    cdsOptions->first();
}

bool TfmOptions::FormClose()
{
    if (!cdsOptions->active())
        return true;   // nothing was loaded, so nothing is written
    try {
        if (cxTVOptions->isEditing()) {
            // An open cell editor hands its value over before the write.
            QWidget* editor = QApplication::focusWidget();
            if (editor && isAncestor(cxTVOptions->tableView()->viewport(), editor))
                cxTVOptions->tableView()->setFocus();
        }
        // A changed edit is posted (and written), an unchanged one dropped; so is a new record the
        // user never filled in.
        cdsOptions->checkBrowseMode();
        dropNewRecord();
        SaveDataSetAsXMLFile(cdsOptions, lDBXMLFile);
        return true;
    } catch (const Error& e) {
        reportError(e.text());
        return false;
    }
}

void TfmOptions::done(int result)
{
    if (m_loadFailed) {
        QDialog::done(result);
        return;
    }
    if (m_closing)
        return;
    m_closing = true;
    const bool written = FormClose();
    m_closing = false;
    // A failed write keeps the window open; it closes once a write succeeds.
    if (written)
        QDialog::done(result);
}

void TfmOptions::cdsOptionsAfterPost()
{
    // A new record's own first post only gives it its row.
    if (m_postingNew)
        return;
    writeOptionsFile();
}

void TfmOptions::writeOptionsFile()
{
    if (newRecordRow() < 0) {
        m_hasNew = false;
        SaveDataSetAsXMLFile(cdsOptions, lDBXMLFile);
        return;
    }
    // Everything but the untouched new record, which was stored last.
    const DataPacketPtr all = cdsOptions->data();
    auto packet = std::make_shared<DataPacket>(*all);
    const int seq = packet->indexOf(QStringLiteral("SEQ"));
    const int type = packet->indexOf(QStringLiteral("TYPE"));
    const int description = packet->indexOf(QStringLiteral("DESCRIPTION"));
    const int content = packet->indexOf(QStringLiteral("CONTENT"));
    for (qsizetype i = packet->rows.size() - 1; i >= 0; --i) {
        const Row& r = packet->rows[i];
        if (isUntouchedNew(r[seq], r[type], r[description], r[content], m_newSeq)) {
            packet->rows.remove(i);
            break;
        }
    }
    ClientDataSet written;
    written.setData(packet);
    cdsOptions->mergeChangeLog();
    m_newLeftOut = true;
    SaveDataSetAsXMLFile(&written, lDBXMLFile);
}

int TfmOptions::newRecordRow() const
{
    if (!m_hasNew || !cdsOptions->active())
        return -1;
    const int seq = cdsOptions->fieldByName(QStringLiteral("SEQ"))->index();
    const int type = cdsOptions->fieldByName(QStringLiteral("TYPE"))->index();
    const int description = cdsOptions->fieldByName(QStringLiteral("DESCRIPTION"))->index();
    const int content = cdsOptions->fieldByName(QStringLiteral("CONTENT"))->index();
    for (int row = 0; row < cdsOptions->recordCount(); ++row) {
        if (isUntouchedNew(cdsOptions->valueAt(row, seq), cdsOptions->valueAt(row, type),
                           cdsOptions->valueAt(row, description), cdsOptions->valueAt(row, content), m_newSeq))
            return row;
    }
    return -1;
}

// Removes the new record while it is untouched; the dataset must be in browse mode.
void TfmOptions::dropNewRecord()
{
    const int row = newRecordRow();
    m_hasNew = false;
    const bool leftOut = m_newLeftOut;
    m_newLeftOut = false;
    if (row < 0)
        return;
    if (cdsOptions->recNo() != row + 1)
        cdsOptions->setRecNo(row + 1);
    const int before = cdsOptions->changeCount();
    cdsOptions->deleteRecord();
    // The file never had it: when nothing else is pending, its removal is nothing left to write.
    if (leftOut && before == 0)
        cdsOptions->mergeChangeLog();
}

// ---- new records

void TfmOptions::cdsOptionsBeforeInsert()
{
    cxTVOptions->beginUpdate();
    const auto unlock = qScopeGuard([this] { cxTVOptions->endUpdate(); });
    Variant result;
    GetNextFreeNumber(cdsOptions, QStringLiteral("Seq"), result);
    m_nextSeq = result.isEmptyOrNull() ? 0 : result.toInt();
}

void TfmOptions::cdsOptionsNewRecord()
{
    cdsOptions->fieldByName(QStringLiteral("SEQ"))->setAsInteger(m_nextSeq);
}

// The grid lists stored records only, so a new record is posted at once to get its row; the
// focus goes to its first cell.
void TfmOptions::showNewRecord()
{
    if (cdsOptions->state() != ClientDataSet::State::Insert)
        return;
    m_postingNew = true;
    {
        const auto posted = qScopeGuard([this] { m_postingNew = false; });
        cdsOptions->post();
    }
    m_hasNew = true;
    m_newSeq = m_nextSeq;
    m_newLeftOut = false;
    const int row = cxTVOptions->model()->currentRow();
    if (row >= 0) {
        cxTVOptions->setFocusedRowIndex(row);
        cxTVOptions->setFocusedColumn(0);
    }
    cxTVOptions->tableView()->setFocus();
}

void TfmOptions::navigate(const QString& command)
{
    if (!cdsOptions->active())
        return;
    if (command == QLatin1String("First"))
        cdsOptions->first();
    else if (command == QLatin1String("Prior"))
        cdsOptions->prior();
    else if (command == QLatin1String("Next"))
        cdsOptions->next();
    else if (command == QLatin1String("Last"))
        cdsOptions->last();
    else if (command == QLatin1String("Append")) {
        // One new record at a time: an untouched earlier one goes.
        cdsOptions->checkBrowseMode();
        dropNewRecord();
        cdsOptions->append();
        showNewRecord();
    } else if (command == QLatin1String("Delete"))
        cxTVOptions->deleteSelection();
    else if (command == QLatin1String("Edit")) {
        cdsOptions->edit();
        showNewRecord();
    } else if (command == QLatin1String("Post"))
        postRecord();
    else if (command == QLatin1String("Cancel")) {
        cdsOptions->cancel();
        const int row = newRecordRow();
        if (row >= 0 && cdsOptions->recNo() == row + 1)
            dropNewRecord();
    }
}

// Post takes an open cell editor's text into the record first, as leaving the row does; the cell's
// write posts it, so only a record still being edited is posted here.
void TfmOptions::postRecord()
{
    const bool hadEditor = cxTVOptions->commitEditor();
    if (hadEditor && cdsOptions->state() == ClientDataSet::State::Browse)
        return;
    cdsOptions->post();
}

// ---- keys

void TfmOptions::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F2:
        cdsOptions->edit();
        showNewRecord();
        break;
    case Qt::Key_F3:
        postRecord();
        break;
    case Qt::Key_F5:
        // The options have no provider to read again from.
        cdsOptions->checkBrowseMode();
        dropNewRecord();
        if (cdsOptions->changeCount() > 0)
            throw DataSetError(QStringLiteral("Must apply updates before refreshing data"));
        throw DataSetError(QStringLiteral("Missing data provider or data packet"));
    default:
        break;
    }
}

bool TfmOptions::eventFilter(QObject* watched, QEvent* event)
{
    // Key preview. Before a key press reaches the focused control, Qt offers it as a shortcut
    // override, which travels from the control up to its window and ends there: at one of our
    // windows (the editor or a drop-down of its editors) each press is seen exactly once, whichever
    // control it goes to, and before it. Nothing is accepted or stopped, so the press then goes to
    // the focused control as usual. Modifiers are not looked at.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() && isVisible()) {
        auto* w = static_cast<QWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (w->isWindow() && isAncestor(this, w) && (key == Qt::Key_F2 || key == Qt::Key_F3 || key == Qt::Key_F5))
            guarded([&] { FormKeyDown(key); });
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the Icon record and the CONTENT editors

void TfmOptions::cxTVOptionsCellClick(int row, int)
{
    cxTVOptions->setEditingEnabled(true);
    const int column = cxTVOptions->columnByFieldName(QStringLiteral("DESCRIPTION"));
    if (column >= 0 && cxTVOptions->model()->valueAt(row, column).toStringOrEmpty() == QLatin1String("Icon"))
        cxTVOptions->setEditingEnabled(false);
}

QString TfmOptions::rowType(const QModelIndex& index) const
{
    const int column = cxTVOptions->columnByFieldName(QStringLiteral("TYPE"));
    if (column < 0 || !index.isValid())
        return {};
    return cxTVOptions->model()->valueAt(index.row(), column).toStringOrEmpty();
}

QAbstractItemDelegate* TfmOptions::cxTVOptionsCONTENTGetProperties(const QModelIndex& index) const
{
    const QString type = rowType(index);
    if (type == QLatin1String("Icon") || type == QLatin1String("Blob"))
        return cxEditRepositoryBlob;
    return cxEditRepositoryString;
}

QAbstractItemDelegate* TfmOptions::cxTVOptionsCONTENTGetPropertiesForEdit(const QModelIndex& index) const
{
    const QString type = rowType(index);
    if (type == QLatin1String("Integer"))
        return cxEditRepositoryInteger;
    if (type == QLatin1String("Date"))
        return cxEditRepositoryDate;
    if (type == QLatin1String("Memo"))
        return cxEditRepositoryMemo;
    return cxTVOptionsCONTENTGetProperties(index);
}

void TfmOptions::cxEditRepositoryBlobPropertiesButtonClick()
{
    if (!cdsOptions->active() || cdsOptions->isEmpty())
        return;
    if (cdsOptions->fieldByName(QStringLiteral("DESCRIPTION"))->asString() == QLatin1String("Icon"))
        return;
    const QString fileName = Dialogs::instance().openFile(this, QStringLiteral("Save As..."), QStringLiteral("All File|*.*"),
                                                          QStringLiteral("."));
    if (fileName.isEmpty())
        return;
    cdsOptions->edit();
    // The bytes become part of the options file, which stays below the reading limit as well.
    const QByteArray bytes = readFileWhole(QDir::toNativeSeparators(fileName));
    cdsOptions->fieldByName(QStringLiteral("CONTENT"))->setAsBytes(bytes);
}

void ShowOptions(const QString& optionPath)
{
    auto window = std::make_unique<TfmOptions>(QApplication::activeWindow());
    window->lDBXMLFile = optionPath;
    window->exec();
    if (window->loadFailed())
        std::rethrow_exception(window->loadError());
}

} // namespace kd
