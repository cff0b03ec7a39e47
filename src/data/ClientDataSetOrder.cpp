// The index order of a dataset: how two values compare, the records kept sorted by the index
// fields, new records placed in it as they come, and setting the index fields.

#include "data/ClientDataSetImpl.h"

#include <algorithm>

namespace kd {

namespace {

// Only < and > are needed; a NaN is neither, so it compares equal to everything.
template <class T>
int threeWay(const T& x, const T& y)
{
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The index order of two values. Values of one field share its type, so that case compares the
// held values directly; mixed kinds (a value set before the field's type was known) take the
// general rules.
int compareValues(const Variant& a, const Variant& b)
{
    using T = Variant::Type;
    const T ta = a.type(), tb = b.type();
    // Null and Empty sort before every other value and equal each other.
    const bool an = ta == T::Empty || ta == T::Null, bn = tb == T::Empty || tb == T::Null;
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (ta == tb) {
        switch (ta) {
        case T::String:
            // The comparison is case-sensitive, by UTF-16 code unit, so "B" sorts before "a".
            return a.peek<QString>()->compare(*b.peek<QString>());
        case T::Int8: case T::Int16: case T::Int32: case T::Int64:
            return threeWay(a.toInt64(), b.toInt64());
        case T::Currency:
            return threeWay(a.peek<Currency>()->raw(), b.peek<Currency>()->raw());
        case T::Decimal: {
            const auto c = *a.peek<Decimal>() <=> *b.peek<Decimal>();
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case T::Double:
            return threeWay(*a.peek<double>(), *b.peek<double>());
        case T::Date:
            return threeWay(*a.peek<QDateTime>(), *b.peek<QDateTime>());
        case T::Boolean:
            // false sorts before true.
            return int(*a.peek<bool>()) - int(*b.peek<bool>());
        case T::Bytes:
            return threeWay(*a.peek<QByteArray>(), *b.peek<QByteArray>());
        default:
            return 0;   // objects have no order
        }
    }
    // In a mixed numeric pair, a double on either side makes both compare as doubles; otherwise
    // both are compared exactly as decimals, so Int32 3 against Decimal 2.5 gives 1.
    if (a.isNumeric() && b.isNumeric()) {
        if (ta == T::Double || tb == T::Double)
            return threeWay(a.toDouble(), b.toDouble());
        const auto c = a.toDecimal() <=> b.toDecimal();
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Any other mix compares as text, and a failed conversion counts as equal.
    try {
        return a.toString().compare(b.toString());
    } catch (const Error&) {
        return 0;
    }
}

} // namespace

bool ClientDataSet::Impl::less(const Rec* a, const Rec* b) const
{
    // The first index field that differs decides. All equal gives false, so stable sorts and
    // upper_bound keep equal records in arrival order; with no index fields every pair is equal.
    for (int f : indexFields) {
        const int c = compareValues(a->v[f], b->v[f]);
        if (c != 0)
            return c < 0;
    }
    return false;
}

void ClientDataSet::Impl::ensureSorted() const
{
    auto* self = const_cast<Impl*>(this);
    // A clean order only needs the pending records merged in.
    if (!sortedDirty) {
        if (!pending.empty())
            self->placePending();
        return;
    }
    self->pending.clear();
    self->sorted.clear();
    self->sorted.reserve(store.size());
    for (const auto& r : store)
        self->sorted.push_back(r.get());
    // stable_sort keeps records with equal keys in store order, the same order that upper_bound
    // placement keeps for later records.
    if (!indexFields.isEmpty())
        std::stable_sort(self->sorted.begin(), self->sorted.end(), [this](const Rec* a, const Rec* b) { return less(a, b); });
    self->sortedDirty = false;
    // The byKey buckets are built from `sorted`, so they must be rebuilt too.
    self->keyDirty = true;
}

void ClientDataSet::Impl::placePending()
{
    auto lessFn = [this](const Rec* a, const Rec* b) { return less(a, b); };
    // Up to 16 records are each inserted after their equals. A larger batch is sorted stably,
    // appended and merged once; inplace_merge puts the existing records before equal new ones,
    // which is right because pending records came after every record of `sorted`.
    if (pending.size() <= 16) {
        for (Rec* r : pending)
            sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), r, lessFn), r);
    } else {
        std::stable_sort(pending.begin(), pending.end(), lessFn);
        const auto middle = sorted.insert(sorted.end(), pending.begin(), pending.end());
        std::inplace_merge(sorted.begin(), middle, sorted.end(), lessFn);
    }
    pending.clear();
    // Releases the memory of a large load batch.
    pending.shrink_to_fit();
    keyDirty = true;
}

std::size_t ClientDataSet::Impl::insertOrdered(std::vector<Rec*>& list, Rec* r) const
{
    // The fast path appends a record that is not less than the last one, as in a load in index
    // order or with no index.
    if (list.empty() || !less(r, list.back())) {
        list.push_back(r);
        return list.size() - 1;
    }
    auto it = std::upper_bound(list.begin(), list.end(), r, [this](const Rec* a, const Rec* b) { return less(a, b); });
    const std::size_t p = std::size_t(it - list.begin());
    list.insert(it, r);
    return p;
}

int ClientDataSet::Impl::placeNew(Rec* r)
{
    bool placed = false;
    if (!sortedDirty) {
        // Appending is allowed only with nothing pending, which keeps the rule that pending
        // records came after all of `sorted`. While controls are disabled, the record joins
        // `pending` instead of being placed now.
        if (pending.empty() && (sorted.empty() || !less(r, sorted.back()))) {
            sorted.push_back(r);
            placed = true;
        } else if (notify()) {
            // Somebody wants its row now.
            ensureSorted();
            insertOrdered(sorted, r);
            placed = true;
        } else {
            pending.push_back(r);
        }
    }
    if (!placed) {
        // byKey and visible are built from `sorted`, so they are stale while it is.
        keyDirty = visibleDirty = true;
    } else if (!keyDirty && !detailKeyFields.isEmpty()) {
        insertOrdered(byKey[keyOf(r->v)], r);
    }
    if (!passesRange(r) || !passesFilter(r))
        return -1;
    // visible is in index order, so the ordered insert also gives the row.
    if (!visibleDirty)
        return int(insertOrdered(visible, r));
    if (!notify())
        return -2;   // not known without sorting, and nobody listens
    ensureVisible();
    auto it = std::find(visible.begin(), visible.end(), r);
    return it == visible.end() ? -1 : int(it - visible.begin());
}

void ClientDataSet::Impl::removeRec(Rec* r)
{
    // Only the caches that are current are edited; stale ones are rebuilt from store. The byKey
    // lookup uses the record's present values, which must be the ones it was bucketed under.
    if (!sortedDirty) {
        auto it = std::find(sorted.begin(), sorted.end(), r);
        if (it != sorted.end())
            sorted.erase(it);
        auto pt = std::find(pending.begin(), pending.end(), r);
        if (pt != pending.end())
            pending.erase(pt);
    }
    if (!keyDirty && !detailKeyFields.isEmpty()) {
        auto it = byKey.find(keyOf(r->v));
        if (it != byKey.end()) {
            auto jt = std::find(it->begin(), it->end(), r);
            if (jt != it->end())
                it->erase(jt);
        }
    }
    if (!visibleDirty) {
        auto it = std::find(visible.begin(), visible.end(), r);
        if (it != visible.end())
            visible.erase(it);
    }
    // Deleting a record inserted since the merge only takes back its change. A changed loaded
    // record moves from changed to deleted, and an unchanged loaded one only adds a deletion.
    if (r->changed)
        --changedCount;
    if (!r->inserted)
        ++deletedCount;
    // Erasing the owner destroys the record, so the caller must stop pointing at it, as
    // deleteRecord does by resetting cur.
    auto st = std::find_if(store.begin(), store.end(), [r](const auto& p) { return p.get() == r; });
    if (st != store.end())
        store.erase(st);
}

void ClientDataSet::setIndexFieldNames(const QString& names)
{
    if (names == d->indexNames)
        return;
    const QString before = d->indexNames;
    d->indexNames = names;
    // While closed, the names are only stored and take effect on open.
    if (!d->active)
        return;
    d->resolveOrUndo([&] { d->indexNames = before; });
    d->dataChanged();
    if (d->rangeActive())
        d->rangeKey = d->masterKey();
    // With an active range the cursor goes to the first record of the range; otherwise reset is
    // called with false.
    d->reset(d->rangeActive());
    d->notifyDetails();
}

QString ClientDataSet::indexFieldNames() const
{
    return d->indexNames;
}

} // namespace kd
