// Editing a dataset: appending, editing, posting, cancelling and deleting records, and the change
// log that counts what was changed since the data was loaded.

#include "data/ClientDataSetImpl.h"

#include "data/FieldValue.h"

#include <algorithm>

namespace kd {

void ClientDataSet::append()
{
    d->checkActive();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    // The current record is only remembered here: its row (which may still be unknown after a load
    // of many records) is found when it is next asked.
    const int n = int(d->defs.size());
    // Fields without a default start Null; a default is converted to the field's type by
    // coerceValue before it enters the buffer.
    Row row(n, Variant::null());
    for (int i = 0; i < n; ++i) {
        if (!d->defs[i].defaultValue.isEmpty())
            row[i] = detail::coerceValue(d->defs[i], d->defs[i].defaultValue);
    }
    // The master's key values are copied pairwise by position: the k-th master field name fills
    // the k-th detail key field. With master fields "ID;Year" and detail key fields [2, 5], the
    // master's ID goes to field 2 and Year to field 5. A master name that is not found is skipped,
    // and any extra names on either side are ignored.
    if (d->rangeActive() && d->master) {
        // A new line belongs to the master's current record: it takes its key.
        const Impl& m = *d->master->d;
        const QStringList names = splitNames(d->masterNames);
        const Row* mr = m.currentRow();
        if (mr) {
            for (int k = 0; k < names.size() && k < d->detailKeyFields.size(); ++k) {
                const int mf = m.fieldIndex(names[k]);
                if (mf >= 0) {
                    const int f = d->detailKeyFields[k];
                    row[f] = detail::coerceValue(d->defs[f], (*mr)[mf]);
                }
            }
        }
    }
    // The new record exists only in the buffer until post(); nothing is stored, so cancel() only
    // has to drop the buffer.
    d->buffer = row;
    d->editRec = nullptr;
    // This is where cancel(), or a post whose new record ends up hidden, puts the cursor back.
    d->curBeforeInsert = d->cur;
    d->modified = false;
    d->setState(State::Insert);
    d->emitCursor();
    if (onNewRecord)
        onNewRecord(*this);
    d->notifyDetails();   // the details show the new record's (still empty) key
}

// Calling edit() while already editing keeps the buffer and its changes. On an empty visible set
// it becomes append(), so editing an empty dataset starts an insert.
void ClientDataSet::edit()
{
    d->checkActive();
    if (d->state == State::Edit || d->state == State::Insert)
        return;
    d->ensureVisible();
    if (!d->cur) {
        append();
        return;
    }
    // The buffer is a copy, and the stored record stays unchanged until post() moves the buffer
    // into it.
    d->buffer = d->cur->v;
    d->editRec = d->cur;
    d->modified = false;
    d->setState(State::Edit);
}

void ClientDataSet::post()
{
    d->requireEditing();
    // The required check runs before anything changes, so a failure leaves the state and buffer as
    // they were and the edit can go on.
    for (int i = 0; i < d->defs.size(); ++i) {
        if (d->defs[i].required && d->buffer[i].isEmptyOrNull())
            throw DataSetError(QStringLiteral("Field '%1' must have a value").arg(d->defs[i].name));
    }
    if (d->state == State::Insert) {
        auto rec = std::make_unique<Rec>();
        rec->v = std::move(d->buffer);   // moved, not shared: the next record gets a fresh buffer
        d->buffer = Row();
        // The inserted flag makes a later delete of this record not count as a deletion (see
        // removeRec).
        rec->inserted = rec->changed = true;
        ++d->changedCount;
        Rec* r = rec.get();
        d->store.push_back(std::move(rec));
        d->state = State::Browse;
        // placeNew returns a row (0 or more) when the record is visible and its row is known. It
        // returns -2 when the row is left unresolved because controls are disabled, and -1 when
        // the filter or range hides the record. In the -1 case the cursor returns to the record
        // that was current before the insert.
        const int row = d->placeNew(r);
        if (row >= 0 || row == -2) {
            d->cur = r;
            d->pos = row;
            if (row == -2)
                d->visibleDirty = true;   // the position is found when it is next asked
        } else {
            d->cur = d->curBeforeInsert;
            // When the visible order is up to date, the old current record's row is looked up
            // directly. If it is no longer visible, the order is marked for rebuilding.
            if (!d->visibleDirty) {
                auto it = std::find(d->visible.begin(), d->visible.end(), d->cur);
                if (it == d->visible.end())
                    d->visibleDirty = true;
                else
                    d->pos = int(it - d->visible.begin());
            }
            // The order is rebuilt now only when someone listens, so that cursorMoved carries a
            // real row; while controls are disabled the rebuild waits.
            if (d->visibleDirty && d->notify())
                d->ensureVisible();   // the row the cursor signal names
        }
        d->bof = d->eof = false;
        if (d->notify()) {
            emit stateChanged();
            if (row >= 0)
                emit recordInserted(row);
            emit cursorMoved(d->pos);
        }
    } else {
        Rec* r = d->editRec;
        // The old values are kept only to tell whether the record's index, key or filter value
        // moved.
        const Row old = std::exchange(r->v, std::move(d->buffer));
        d->buffer = Row();
        d->editRec = nullptr;
        d->state = State::Browse;
        // A record counts once in changedCount however often it is edited; an inserted record is
        // already counted.
        if (!r->changed) {
            r->changed = true;
            ++d->changedCount;
        }
        bool orderChanged = false;
        // A change of type alone also counts as a change, because the type is compared as well as
        // the value.
        for (int f : d->indexFields)
            orderChanged = orderChanged || !(old[f].type() == r->v[f].type() && old[f] == r->v[f]);
        for (int f : d->detailKeyFields)
            orderChanged = orderChanged || !(old[f].type() == r->v[f].type() && old[f] == r->v[f]);
        const bool filterChanged = d->filterField >= 0 && !(old[d->filterField] == r->v[d->filterField]);
        if (d->notify())
            emit stateChanged();
        // When an index, key or filter value changed, the record may move or leave the visible
        // set, so the whole set is rebuilt instead of one row being signalled.
        if (orderChanged || filterChanged) {
            if (orderChanged)
                d->dataChanged();
            d->visibleDirty = true;
            d->reset(false);
        } else if (d->notify() && d->pos >= 0) {
            emit recordChanged(d->pos);
        }
    }
    if (afterPost)
        afterPost(*this);
    d->notifyDetails();
}

// On a closed dataset this does nothing, and in Browse state it only clears the modified flag.
void ClientDataSet::cancel()
{
    if (!d->active)
        return;
    if (d->state == State::Insert) {
        d->buffer = Row();
        d->state = State::Browse;
        d->cur = d->curBeforeInsert;
        // The visible set is rebuilt so that pos matches the restored record.
        d->visibleDirty = true;
        d->ensureVisible();
        if (d->notify()) {
            emit stateChanged();
            emit cursorMoved(d->pos);
        }
        // append() switched the details to the new record's key, so they are told to follow the
        // restored record again.
        d->notifyDetails();
    } else if (d->state == State::Edit) {
        d->buffer = Row();
        d->editRec = nullptr;
        d->state = State::Browse;
        if (d->notify()) {
            emit stateChanged();
            if (d->pos >= 0)
                emit recordChanged(d->pos);
        }
    }
    d->modified = false;
}

void ClientDataSet::deleteRecord()
{
    d->checkActive();
    // A pending insert is only discarded and nothing stored is deleted. A pending edit is dropped
    // first, and then the stored record is deleted.
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit)
        cancel();
    d->ensureVisible();
    if (!d->cur)
        throw DataSetError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int row = d->pos;
    Rec* r = d->cur;
    d->removeRec(r);
    d->ensureVisible();
    const int n = int(d->visible.size());
    // The cursor keeps its row, which now holds the following record, or it moves to the new last
    // row. With 5 visible records, deleting row 1 leaves pos 1, while deleting row 4 leaves min(4,
    // 3) = 3.
    d->pos = n == 0 ? -1 : std::min(row, n - 1);
    d->cur = n == 0 ? nullptr : d->visible[d->pos];
    d->bof = d->eof = (n == 0);
    if (d->notify()) {
        emit recordRemoved(row);
        emit cursorMoved(d->pos);
    }
    d->scrolled();
    d->notifyDetails();
}

bool ClientDataSet::modified() const
{
    return (d->state == State::Edit || d->state == State::Insert) && d->modified;
}

// A modified buffer is posted, which can throw on a required field; an unmodified one is
// cancelled.
void ClientDataSet::checkBrowseMode()
{
    d->checkActive();
    if (d->state == State::Edit || d->state == State::Insert) {
        if (d->modified)
            post();
        else
            cancel();
    }
}

int ClientDataSet::changeCount() const
{
    // With the log merged, editing two loaded records (2), inserting one (3) and deleting another
    // loaded record (deleted 1) gives 4. Deleting a record inserted since the merge cancels out
    // its own count.
    return d->changedCount + d->deletedCount;
}

void ClientDataSet::mergeChangeLog()
{
    // Every record counts as loaded again, so a later delete counts as a deletion and a later edit
    // counts anew.
    for (const auto& r : d->store)
        r->inserted = r->changed = false;
    d->changedCount = 0;
    d->deletedCount = 0;
}

} // namespace kd
