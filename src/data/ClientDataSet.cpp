// The dataset's structure and records: fields and their names, opening and closing, data packets,
// the cursor over the visible records and telling the grids when something changed. The index
// order, the master/detail link, the filter, editing and the Field accessors have units of their
// own (ClientDataSet*.cpp, Field.cpp).

#include "data/ClientDataSetImpl.h"

#include "core/CodePage.h"
#include "core/FileIO.h"
#include "core/Regional.h"
#include "data/FieldValue.h"

#include <QFile>
#include <algorithm>

namespace kd {

// Splits on ';', trims each part and drops empty parts: "a; ;b;" gives "a" and "b".
QStringList splitNames(const QString& names)
{
    QStringList out;
    for (const QString& n : names.split(u';')) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

void ClientDataSet::Impl::checkActive() const
{
    if (!active)
        throw DataSetError(ClosedText);
}

// While active, lookup uses the lower-cased map that resolve builds; while inactive, it scans defs
// case-insensitively. Either way an unknown name gives -1.
int ClientDataSet::Impl::fieldIndex(const QString& name) const
{
    if (active) {
        auto it = nameIndex.constFind(name.toLower());
        return it == nameIndex.constEnd() ? -1 : *it;
    }
    for (int i = 0; i < defs.size(); ++i) {
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void ClientDataSet::Impl::fieldNotFound(const QString& name) const
{
    const QString ds = q->objectName();
    // The message is prefixed with the dataset's object name when it has one.
    throw DataSetError(ds.isEmpty() ? QStringLiteral("Field '%1' not found").arg(name)
                                    : QStringLiteral("%1: Field '%2' not found").arg(ds, name));
}

int ClientDataSet::Impl::requireField(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        fieldNotFound(name);
    return i;
}

// Creates Field objects lazily up to index i and keeps them in unique_ptrs, so a returned pointer
// stays valid as the list grows. The callers bound i first.
Field* ClientDataSet::Impl::fieldObject(int i)
{
    while (int(fieldObjects.size()) <= i)
        fieldObjects.emplace_back(new Field(q, int(fieldObjects.size())));
    return fieldObjects[i].get();
}

// The name map is rebuilt first because requireField looks names up in it while active. Every
// unknown index, master or filter field name throws "Field not found".
void ClientDataSet::Impl::resolve()
{
    nameIndex.clear();
    for (int i = 0; i < defs.size(); ++i)
        nameIndex.insert(defs[i].name.toLower(), i);
    indexFields.clear();
    for (const QString& n : splitNames(indexNames))
        indexFields << requireField(n);
    detailKeyFields.clear();
    const QStringList mf = splitNames(masterNames);
    if (!mf.isEmpty()) {
        // When the index has at least as many fields as the master names, the detail key is the
        // leading index fields; otherwise the master names are looked up directly.
        if (indexFields.size() >= mf.size()) {
            detailKeyFields = indexFields.mid(0, mf.size());
        } else {
            for (const QString& n : mf)
                detailKeyFields << requireField(n);
        }
    }
    filterField = -1;
    if (filterOn && filterValid && !filterFieldName.isEmpty())
        filterField = requireField(filterFieldName);
}

// On any failure, undo restores the old settings and resolve runs again so the cached field
// numbers match them, and then the error is thrown again.
void ClientDataSet::Impl::resolveOrUndo(const std::function<void()>& undo, const std::function<void()>& also)
{
    try {
        q->checkBrowseMode();
        resolve();
        if (also)
            also();
    } catch (...) {
        undo();
        resolve();
        throw;
    }
}

void ClientDataSet::Impl::dataChanged()
{
    // Marks the sorted, key and visible caches stale so they are rebuilt on next use, and drops
    // the pending list.
    sortedDirty = keyDirty = visibleDirty = true;
    pending.clear();
}

// Const so that readers can call it, but it rebuilds the visible cache through self. With a range
// active the source is the byKey entry for rangeKey, or nothing when the key is null or absent;
// otherwise it is the sorted list. The filter is then applied.
void ClientDataSet::Impl::ensureVisible() const
{
    auto* self = const_cast<Impl*>(this);
    if (!visibleDirty)
        return;
    const std::vector<Rec*>* source = nullptr;
    static const std::vector<Rec*> none;
    if (rangeActive()) {
        ensureKeys();
        auto it = byKey.constFind(rangeKey);
        source = (rangeKey.isNull() || it == byKey.constEnd()) ? &none : &*it;
    } else {
        ensureSorted();
        source = &sorted;
    }
    if (filterOn && filterField >= 0) {
        self->visible.clear();
        for (Rec* r : *source) {
            if (passesFilter(r))
                self->visible.push_back(r);
        }
    } else {
        self->visible = *source;
    }
    self->visibleDirty = false;
    int p = -1;
    if (cur) {
        auto it = std::find(visible.begin(), visible.end(), cur);
        if (it != visible.end())
            p = int(it - visible.begin());
    }
    // Otherwise the cursor keeps its record, and only its position is updated to the record's new
    // place.
    if (p < 0) {
        // The current record left the visible records: start over at the first.
        self->cur = visible.empty() ? nullptr : visible.front();
        self->pos = visible.empty() ? -1 : 0;
        self->bof = true;
        self->eof = visible.empty();
    } else {
        self->pos = p;
    }
}

// Without a range or an active filter every stored record is visible, so the count comes from the
// store without rebuilding the cache.
int ClientDataSet::Impl::count() const
{
    if (!active)
        return 0;
    if (!visibleDirty)
        return int(visible.size());
    if (!rangeActive() && !(filterOn && filterField >= 0))
        return int(store.size());
    ensureVisible();
    return int(visible.size());
}

void ClientDataSet::Impl::setState(State s)
{
    if (state == s)
        return;
    state = s;
    if (notify())
        emit q->stateChanged();
}

void ClientDataSet::Impl::emitCursor()
{
    // An Insert has no row position, so -1 is sent.
    if (notify())
        emit q->cursorMoved(state == State::Insert ? -1 : pos);
}

void ClientDataSet::Impl::scrolled()
{
    if (q->afterScroll)
        q->afterScroll(*q);
}

void ClientDataSet::Impl::toFirst()
{
    ensureVisible();
    cur = visible.empty() ? nullptr : visible.front();
    pos = cur ? 0 : -1;
    bof = true;
    eof = visible.empty();
}

// With first set, the current record is dropped before the rebuild, and the cursor then goes to
// the first visible record.
void ClientDataSet::Impl::reset(bool first)
{
    visibleDirty = true;
    if (first)
        cur = nullptr;
    ensureVisible();
    if (first)
        toFirst();
    if (notify()) {
        emit q->dataSetChanged();
        emit q->cursorMoved(pos);
    }
}

// active is set before resolve because fieldIndex uses the name map only while active. A bad BCD
// definition or an unknown name puts the dataset back to closed and empty before rethrowing. After
// that the range key is taken from the master, the state becomes Browse, the cursor goes to the
// first record, afterScroll runs and the details are updated.
void ClientDataSet::Impl::openWith(std::vector<std::unique_ptr<Rec>> records)
{
    store = std::move(records);
    changedCount = 0;
    deletedCount = 0;
    active = true;
    editRec = nullptr;
    buffer = Row();
    try {
        for (const FieldDef& f : defs)
            checkBcdLimits(f);
        resolve();
    } catch (...) {
        active = false;
        store.clear();
        throw;
    }
    dataChanged();
    rangeKey = rangeActive() ? masterKey() : QString();
    cur = nullptr;
    setState(State::Browse);
    reset(true);
    scrolled();
    notifyDetails();
}

void ClientDataSet::Impl::requireEditing() const
{
    checkActive();
    if (state != State::Edit && state != State::Insert)
        throw DataSetError(NotEditingText);
}

const Row* ClientDataSet::Impl::currentRow() const
{
    if (!active)
        return nullptr;
    // While editing or inserting, reads see the edit buffer, so uncommitted values show before
    // they are posted.
    if (state == State::Edit || state == State::Insert)
        return &buffer;
    ensureVisible();
    return cur ? &cur->v : nullptr;
}

const Variant& ClientDataSet::Impl::currentValueRef(int field) const
{
    static const Variant none = Variant::null();
    const Row* r = currentRow();
    // Gives the shared Null when there is no current row or the field lies beyond the row.
    return r && field < r->size() ? (*r)[field] : none;
}

void ClientDataSet::Impl::setCurrentValue(int field, const Variant& v)
{
    requireEditing();
    // The value is coerced to the field's definition before it is stored; recordChanged is sent
    // only when editing a record that has a position.
    buffer[field] = detail::coerceValue(defs[field], v);
    modified = true;
    if (state == State::Edit && notify() && pos >= 0)
        emit q->recordChanged(pos);
}

// ---------------------------------------------------------------- ClientDataSet

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->q = this;
}

// Removes this dataset from its master's list of details, and detaches each detail: its
// master-destroyed connection is cut, and its caches are marked stale so its range is dropped.
ClientDataSet::~ClientDataSet()
{
    if (d->master)
        d->master->d->details.removeAll(QPointer<ClientDataSet>(this));
    for (auto& dt : d->details) {
        if (dt) {
            QObject::disconnect(dt->d->masterDestroyed);
            dt->d->master = nullptr;
            dt->d->keyDirty = dt->d->visibleDirty = true;   // no master: no range
        }
    }
}

QList<FieldDef>& ClientDataSet::fieldDefs()
{
    return d->defs;
}

const QList<FieldDef>& ClientDataSet::fieldDefs() const
{
    return d->defs;
}

void ClientDataSet::createDataSet()
{
    // Closes first, then opens empty with the current field definitions; open is a no-op when
    // already active.
    if (d->active)
        close();
    d->openWith({});
}

void ClientDataSet::open()
{
    if (d->active)
        return;
    d->openWith({});
}

// Clears the records, every cache and the cursor, and sets the state to Inactive before the
// signals and the detail updates.
void ClientDataSet::close()
{
    if (!d->active)
        return;
    d->buffer = Row();
    d->editRec = nullptr;
    d->store.clear();
    d->sorted.clear();
    d->pending.clear();
    d->byKey.clear();
    d->visible.clear();
    d->dataChanged();
    d->cur = nullptr;
    d->pos = -1;
    d->bof = d->eof = true;
    d->changedCount = 0;
    d->deletedCount = 0;
    d->active = false;
    d->setState(State::Inactive);
    if (d->notify()) {
        emit dataSetChanged();
        emit cursorMoved(-1);
    }
    d->notifyDetails();
}

bool ClientDataSet::active() const
{
    return d->active;
}

ClientDataSet::State ClientDataSet::state() const
{
    return d->state;
}

int ClientDataSet::fieldCount() const
{
    return int(d->defs.size());
}

Field* ClientDataSet::fields(int index)
{
    // Indexes outside the field definitions throw before any Field object is created.
    if (index < 0 || index >= d->defs.size())
        throw DataSetError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return d->fieldObject(index);
}

Field* ClientDataSet::findField(const QString& name)
{
    const int i = d->fieldIndex(name);
    return i < 0 ? nullptr : d->fieldObject(i);
}

Field* ClientDataSet::fieldByName(const QString& name)
{
    return d->fieldObject(d->requireField(name));
}

DataPacketPtr ClientDataSet::data() const
{
    d->checkActive();
    auto p = std::make_shared<DataPacket>();
    p->fields = d->defs;
    p->rows.reserve(qsizetype(d->store.size()));
    for (const auto& r : d->store)
        p->rows.append(r->v);
    return p;
}

void ClientDataSet::setData(DataPacketPtr packet)
{
    if (d->active)
        close();
    // A null packet opens an empty dataset with no fields.
    if (!packet)
        packet = std::make_shared<DataPacket>();
    d->defs = packet->fields;
    std::vector<std::unique_ptr<Rec>> records;
    records.reserve(std::size_t(packet->rows.size()));
    const int n = int(d->defs.size());
    for (const Row& row : packet->rows) {
        auto r = std::make_unique<Rec>();
        r->v = row;   // shares the packet's row until a field of it is written
        // Rows are padded with Null or cut to the field count: a row of 2 values under 3 fields
        // gets a Null third value.
        if (r->v.size() != n)
            r->v.resize(n, Variant::null());
        for (int i = 0; i < n; ++i) {
            const Variant& v = r->v.at(i);
            const Variant c = detail::coerceValue(d->defs[i], v);
            // A value is written back only when coercion changed its type or value, so unchanged
            // rows are not copied.
            if (!(c.type() == v.type() && c == v))
                r->v[i] = c;
        }
        records.push_back(std::move(r));
    }
    d->openWith(std::move(records));
}

void ClientDataSet::emptyDataSet()
{
    d->checkActive();
    // An edit or insert in progress is cancelled before the records are dropped.
    if (d->state != State::Browse)
        cancel();
    d->store.clear();
    d->changedCount = 0;
    d->deletedCount = 0;
    d->dataChanged();
    d->cur = nullptr;
    d->reset(true);
    d->scrolled();
    d->notifyDetails();
}

void ClientDataSet::loadFromFile(const QString& fileName)
{
    const QByteArray bytes = readFileWhole(fileName);
    DataPacketPtr packet;
    try {
        packet = packetFromXml(bytes);
    } catch (const DataSetError& e) {
        throw DataSetError(QStringLiteral("Cannot load file \"%1\". %2").arg(fileName, e.text()));
    }
    setData(packet);
}

QByteArray ClientDataSet::xmlData() const
{
    return packetToXml(*data());
}

int ClientDataSet::recordCount() const
{
    return d->count();
}

// One-based: 0 when inactive or with no visible record (pos -1), and -1 during an Insert.
int ClientDataSet::recNo() const
{
    if (!d->active)
        return 0;
    if (d->state == State::Insert)
        return -1;
    d->ensureVisible();
    return d->pos + 1;
}

void ClientDataSet::setRecNo(int recNo)
{
    d->checkActive();
    checkBrowseMode();
    d->ensureVisible();
    // A number outside 1..count is ignored and the cursor does not move.
    if (recNo < 1 || recNo > int(d->visible.size()))
        return;
    const int before = d->pos;
    d->pos = recNo - 1;
    d->cur = d->visible[d->pos];
    d->bof = d->eof = false;
    // cursorMoved is sent only when the position changes, but afterScroll and the detail update
    // always run.
    if (before != d->pos)
        d->emitCursor();
    d->scrolled();
    d->notifyDetails();
}

void ClientDataSet::first()
{
    d->checkActive();
    checkBrowseMode();
    const int before = d->pos;
    d->toFirst();
    if (before != d->pos)
        d->emitCursor();
    d->scrolled();
    d->notifyDetails();
}

void ClientDataSet::last()
{
    d->checkActive();
    checkBrowseMode();
    d->ensureVisible();
    const int before = d->pos;
    d->cur = d->visible.empty() ? nullptr : d->visible.back();
    d->pos = int(d->visible.size()) - 1;
    // eof is set while standing on the last record, so eof() is true right after last() even when
    // records exist; bof only when there are none.
    d->eof = true;
    d->bof = d->visible.empty();
    if (before != d->pos)
        d->emitCursor();
    d->scrolled();
    d->notifyDetails();
}

void ClientDataSet::next()
{
    d->checkActive();
    checkBrowseMode();
    d->ensureVisible();
    d->bof = false;
    // At the last record the cursor stays, eof is set and no signal is sent; prior mirrors this at
    // the first record with bof.
    if (d->pos + 1 < int(d->visible.size())) {
        ++d->pos;
        d->cur = d->visible[d->pos];
        d->eof = false;
        d->emitCursor();
        d->scrolled();
        d->notifyDetails();
    } else {
        d->eof = true;
    }
}

void ClientDataSet::prior()
{
    d->checkActive();
    checkBrowseMode();
    d->ensureVisible();
    d->eof = false;
    if (d->pos > 0) {
        --d->pos;
        d->cur = d->visible[d->pos];
        d->bof = false;
        d->emitCursor();
        d->scrolled();
        d->notifyDetails();
    } else {
        d->bof = true;
    }
}

bool ClientDataSet::eof() const
{
    if (!d->active)
        return true;
    d->ensureVisible();
    // No visible record means both eof() and bof() are true.
    return d->visible.empty() || d->eof;
}

bool ClientDataSet::bof() const
{
    if (!d->active)
        return true;
    d->ensureVisible();
    return d->visible.empty() || d->bof;
}

// row indexes the visible records, and anything out of range gives Null. In Edit state the record
// being edited shows its buffer, so grids see unposted changes.
Variant ClientDataSet::valueAt(int row, int field) const
{
    if (!d->active || field < 0 || field >= d->defs.size())
        return Variant::null();
    d->ensureVisible();
    if (row < 0 || row >= int(d->visible.size()))
        return Variant::null();
    const Rec* r = d->visible[std::size_t(row)];
    if (d->state == State::Edit && r == d->editRec)
        return d->buffer[field];
    return r->v[field];
}

QString ClientDataSet::displayTextAt(int row, int field) const
{
    if (field < 0 || field >= d->defs.size())
        return QString();
    return detail::displayTextOf(d->defs[field], valueAt(row, field));
}

void ClientDataSet::disableControls()
{
    // Calls nest: enableControls sends dataSetChanged only when the count returns to zero, and an
    // extra enable is ignored.
    ++d->disableCount;
}

void ClientDataSet::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0)
        emit dataSetChanged();
}

bool ClientDataSet::controlsDisabled() const
{
    return d->disableCount > 0;
}

} // namespace kd
