#include "data/ClientDataSet.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Regional.h"
#include "core/Text.h"
#include "data/FieldValue.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <utility>
#include <algorithm>

namespace kd {

namespace {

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
    const bool an = ta == T::Empty || ta == T::Null, bn = tb == T::Empty || tb == T::Null;
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (ta == tb) {
        switch (ta) {
        case T::String:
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
            return int(*a.peek<bool>()) - int(*b.peek<bool>());
        case T::Bytes:
            return threeWay(*a.peek<QByteArray>(), *b.peek<QByteArray>());
        default:
            return 0;   // objects have no order
        }
    }
    if (a.isNumeric() && b.isNumeric()) {
        if (ta == T::Double || tb == T::Double)
            return threeWay(a.toDouble(), b.toDouble());
        const auto c = a.toDecimal() <=> b.toDecimal();
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    try {
        return a.toString().compare(b.toString());
    } catch (const Error&) {
        return 0;
    }
}

QString numberKey(Decimal d)
{
    QString s = d.toPlainString();
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

// A text that is equal for two values exactly when the master/detail link counts them equal.
QString keyPart(const Variant& v)
{
    using T = Variant::Type;
    switch (v.type()) {
    case T::Empty:
    case T::Null:
        return QStringLiteral("\x01");
    case T::String:
        return u's' + v.toString();
    case T::Boolean:
        return v.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case T::Int8: case T::Int16: case T::Int32: case T::Int64:
        return u'n' + QString::number(v.toInt64());
    case T::Double:
    case T::Currency:
    case T::Decimal:
        try {
            return u'n' + numberKey(v.toDecimal());
        } catch (const Error&) {
            return u'd' + QString::number(v.toDouble(), 'g', 17);
        }
    case T::Date:
        return u't' + v.toDateTime().toString(Qt::ISODateWithMs);
    case T::Bytes:
        return u'x' + QString::fromLatin1(v.toBytes().toHex());
    case T::Object:
        return QStringLiteral("o");
    }
    return QString();
}

// Adds keyPart(v) and the separator; text, the usual key, without a text in between.
void appendKeyPart(QString& k, const Variant& v)
{
    if (const QString* text = v.peek<QString>()) {
        k += u's';
        k += *text;
    } else {
        k += keyPart(v);
    }
    k += u'\x1f';
}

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

const QString ClosedText = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString NotEditingText = QStringLiteral("Dataset not in edit or insert mode");

} // namespace

struct Rec {
    Row v;
    bool inserted = false;   // in the change log as new
    bool changed = false;    // in the change log as new or modified
};

struct ClientDataSet::Impl {
    ClientDataSet* q = nullptr;
    QList<FieldDef> defs;
    std::vector<std::unique_ptr<Field>> fieldObjects;   // never shrinks, so Field pointers stay valid
    QHash<QString, int> nameIndex;                     // lower-case name -> field, while open
    bool active = false;
    State state = State::Inactive;

    std::vector<std::unique_ptr<Rec>> store;           // record order
    std::vector<Rec*> sorted;                          // every record in index order, but `pending`
    bool sortedDirty = true;
    // New records not yet placed in `sorted`, in the order they came: a load appends thousands of
    // records while nobody looks, so one out of order is placed when the order is next needed.
    // Each of them came after every record of `sorted`.
    std::vector<Rec*> pending;
    QHash<QString, std::vector<Rec*>> byKey;           // detail key -> records in index order
    bool keyDirty = true;
    std::vector<Rec*> visible;
    bool visibleDirty = true;

    Rec* cur = nullptr;
    int pos = -1;
    bool bof = true;
    bool eof = true;

    Row buffer;
    Rec* editRec = nullptr;
    Rec* curBeforeInsert = nullptr;
    bool modified = false;

    int changedCount = 0;   // records marked changed
    int deletedCount = 0;

    QString filterText;
    bool filterOn = false;
    bool filterValid = true;
    bool filterUpper = false;
    QString filterFieldName;
    QString filterValue;
    int filterField = -1;

    QString indexNames;
    QVector<int> indexFields;

    QPointer<ClientDataSet> master;
    QMetaObject::Connection masterDestroyed;
    QString masterNames;
    QVector<int> detailKeyFields;
    QString rangeKey;
    QList<QPointer<ClientDataSet>> details;

    int disableCount = 0;

    bool notify() const { return disableCount == 0; }

    void checkActive() const
    {
        if (!active)
            throw DataSetError(ClosedText);
    }

    int fieldIndex(const QString& name) const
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

    [[noreturn]] void fieldNotFound(const QString& name) const
    {
        const QString ds = q->objectName();
        throw DataSetError(ds.isEmpty() ? QStringLiteral("Field '%1' not found").arg(name)
                                        : QStringLiteral("%1: Field '%2' not found").arg(ds, name));
    }

    int requireField(const QString& name) const
    {
        const int i = fieldIndex(name);
        if (i < 0)
            fieldNotFound(name);
        return i;
    }

    Field* fieldObject(int i)
    {
        while (int(fieldObjects.size()) <= i)
            fieldObjects.emplace_back(new Field(q, int(fieldObjects.size())));
        return fieldObjects[i].get();
    }

    bool rangeActive() const { return active && master && !masterNames.isEmpty(); }

    // Field numbers of the index, of the filter and of the detail key, from their names.
    void resolve()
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

    void dataChanged()
    {
        sortedDirty = keyDirty = visibleDirty = true;
        pending.clear();
    }

    bool less(const Rec* a, const Rec* b) const
    {
        for (int f : indexFields) {
            const int c = compareValues(a->v[f], b->v[f]);
            if (c != 0)
                return c < 0;
        }
        return false;
    }

    QString keyOf(const Row& r) const
    {
        QString k;
        k.reserve(32);
        for (int f : detailKeyFields)
            appendKeyPart(k, r[f]);
        return k;
    }

    // The key the master's current record selects, or a null text when it selects nothing.
    QString masterKey() const
    {
        if (!master || !master->d->active)
            return QString();
        const Impl& m = *master->d;
        const Row* row = nullptr;
        if (m.state == State::Edit || m.state == State::Insert)
            row = &m.buffer;
        else {
            m.ensureVisible();
            if (m.cur)
                row = &m.cur->v;
        }
        if (!row)
            return QString();
        QString k;
        for (const QString& n : splitNames(masterNames)) {
            const int f = m.fieldIndex(n);
            if (f < 0)
                m.fieldNotFound(n);
            appendKeyPart(k, (*row)[f]);
        }
        return k;
    }

    bool passesFilter(const Rec* r) const
    {
        if (!filterOn)
            return true;
        if (filterField < 0)
            return true;
        const Variant& v = r->v[filterField];
        QString text;
        if (!v.isEmptyOrNull())
            text = (v.type() == Variant::Type::Bytes) ? fromAnsi(v.toBytes()) : v.toString();
        if (filterUpper)
            text = upperAZ(text);
        return text == filterValue;
    }

    bool passesRange(const Rec* r) const
    {
        if (!rangeActive())
            return true;
        return !rangeKey.isNull() && keyOf(r->v) == rangeKey;
    }

    void ensureSorted() const
    {
        auto* self = const_cast<Impl*>(this);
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
        if (!indexFields.isEmpty())
            std::stable_sort(self->sorted.begin(), self->sorted.end(), [this](const Rec* a, const Rec* b) { return less(a, b); });
        self->sortedDirty = false;
        self->keyDirty = true;
    }

    void ensureKeys() const
    {
        auto* self = const_cast<Impl*>(this);
        ensureSorted();
        if (!keyDirty)
            return;
        self->byKey.clear();
        if (!detailKeyFields.isEmpty()) {
            for (Rec* r : sorted)
                self->byKey[keyOf(r->v)].push_back(r);
        }
        self->keyDirty = false;
    }

    void ensureVisible() const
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

    int count() const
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

    // Merges the pending records into `sorted`. A later record goes after the equal ones before it,
    // as a stable sort of the records would place it.
    void placePending()
    {
        auto lessFn = [this](const Rec* a, const Rec* b) { return less(a, b); };
        if (pending.size() <= 16) {
            for (Rec* r : pending)
                sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), r, lessFn), r);
        } else {
            std::stable_sort(pending.begin(), pending.end(), lessFn);
            const auto middle = sorted.insert(sorted.end(), pending.begin(), pending.end());
            std::inplace_merge(sorted.begin(), middle, sorted.end(), lessFn);
        }
        pending.clear();
        pending.shrink_to_fit();
        keyDirty = true;
    }

    // Places r after the records of the list that do not sort after it; returns its position.
    std::size_t insertOrdered(std::vector<Rec*>& list, Rec* r) const
    {
        if (list.empty() || !less(r, list.back())) {
            list.push_back(r);
            return list.size() - 1;
        }
        auto it = std::upper_bound(list.begin(), list.end(), r, [this](const Rec* a, const Rec* b) { return less(a, b); });
        const std::size_t p = std::size_t(it - list.begin());
        list.insert(it, r);
        return p;
    }

    // Places a just-posted new record in the orders that are up to date; returns its visible row,
    // -1 when it is not visible, or -2 when its row is left to be found when it is next asked.
    int placeNew(Rec* r)
    {
        bool placed = false;
        if (!sortedDirty) {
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
            keyDirty = visibleDirty = true;
        } else if (!keyDirty && !detailKeyFields.isEmpty()) {
            insertOrdered(byKey[keyOf(r->v)], r);
        }
        if (!passesRange(r) || !passesFilter(r))
            return -1;
        if (!visibleDirty)
            return int(insertOrdered(visible, r));
        if (!notify())
            return -2;   // not known without sorting, and nobody listens
        ensureVisible();
        auto it = std::find(visible.begin(), visible.end(), r);
        return it == visible.end() ? -1 : int(it - visible.begin());
    }

    void removeRec(Rec* r)
    {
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
        if (r->changed)
            --changedCount;
        if (!r->inserted)
            ++deletedCount;
        auto st = std::find_if(store.begin(), store.end(), [r](const auto& p) { return p.get() == r; });
        if (st != store.end())
            store.erase(st);
    }

    void setState(State s)
    {
        if (state == s)
            return;
        state = s;
        if (notify())
            emit q->stateChanged();
    }

    void emitCursor()
    {
        if (notify())
            emit q->cursorMoved(state == State::Insert ? -1 : pos);
    }

    void scrolled()
    {
        if (q->afterScroll)
            q->afterScroll(*q);
    }

    void toFirst()
    {
        ensureVisible();
        cur = visible.empty() ? nullptr : visible.front();
        pos = cur ? 0 : -1;
        bof = true;
        eof = visible.empty();
    }

    // The whole visible set changed (data, order, filter or range).
    void reset(bool first)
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

    void notifyDetails()
    {
        for (int i = 0; i < details.size();) {
            ClientDataSet* dt = details[i];
            if (!dt) {
                details.removeAt(i);
                continue;
            }
            dt->d->masterMoved(false);
            ++i;
        }
    }

    // Follows the master: shows the records of its current key, from the first.
    void masterMoved(bool force)
    {
        if (!active || !master || masterNames.isEmpty())
            return;
        const QString key = masterKey();
        if (!force && key == rangeKey && key.isNull() == rangeKey.isNull())
            return;
        if (state == State::Edit || state == State::Insert)
            q->checkBrowseMode();
        rangeKey = key;
        reset(true);
        scrolled();
        notifyDetails();
    }

    void openWith(std::vector<std::unique_ptr<Rec>> records)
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

    void requireEditing() const
    {
        checkActive();
        if (state != State::Edit && state != State::Insert)
            throw DataSetError(NotEditingText);
    }

    const Row* currentRow() const
    {
        if (!active)
            return nullptr;
        if (state == State::Edit || state == State::Insert)
            return &buffer;
        ensureVisible();
        return cur ? &cur->v : nullptr;
    }

    Variant currentValue(int field) const
    {
        const Row* r = currentRow();
        return r && field < r->size() ? (*r)[field] : Variant::null();
    }

    void setCurrentValue(int field, const Variant& v)
    {
        requireEditing();
        buffer[field] = detail::coerceValue(defs[field], v);
        modified = true;
        if (state == State::Edit && notify() && pos >= 0)
            emit q->recordChanged(pos);
    }
};

// ---------------------------------------------------------------- Field

const FieldDef& Field::def() const
{
    const auto& defs = m_dataSet->d->defs;
    if (m_index < 0 || m_index >= defs.size())
        throw DataSetError(QStringLiteral("Field index %1 out of range").arg(m_index));
    return defs[m_index];
}

QString Field::displayLabel() const
{
    return def().displayLabel.isEmpty() ? def().name : def().displayLabel;
}

bool Field::isNull() const
{
    return value().isEmptyOrNull();
}

Variant Field::value() const
{
    def();
    return m_dataSet->d->currentValue(m_index);
}

void Field::setValue(const Variant& v)
{
    def();
    m_dataSet->d->setCurrentValue(m_index, v);
}

void Field::clear()
{
    setValue(Variant::null());
}

QString Field::asString() const
{
    const Variant v = value();
    if (v.isEmptyOrNull())
        return QString();
    if (v.type() == Variant::Type::Bytes)
        return fromAnsi(v.toBytes());
    return v.toString();
}

void Field::setAsString(const QString& s)
{
    const FieldType t = dataType();
    if (t == FieldType::Blob)
        setValue(Variant(toAnsi(s)));
    else if (s.isEmpty() && t != FieldType::String && t != FieldType::Memo)
        clear();
    else
        setValue(Variant(s));
}

std::int32_t Field::asInteger() const
{
    const Variant v = value();
    return v.isEmptyOrNull() ? 0 : v.toInt();
}

void Field::setAsInteger(std::int32_t v)
{
    setValue(Variant(v));
}

double Field::asFloat() const
{
    const Variant v = value();
    return v.isEmptyOrNull() ? 0.0 : v.toDouble();
}

void Field::setAsFloat(double v)
{
    setValue(Variant(v));
}

Currency Field::asCurrency() const
{
    const Variant v = value();
    return v.isEmptyOrNull() ? Currency() : v.toCurrency();
}

void Field::setAsCurrency(Currency v)
{
    setValue(Variant(v));
}

Decimal Field::asBcd() const
{
    const Variant v = value();
    return v.isEmptyOrNull() ? Decimal() : v.toDecimal();
}

void Field::setAsBcd(const Decimal& v)
{
    setValue(Variant(v));
}

QDateTime Field::asDateTime() const
{
    const Variant v = value();
    return v.isEmptyOrNull() ? QDateTime() : v.toDateTime();
}

void Field::setAsDateTime(const QDateTime& v)
{
    setValue(v.isValid() ? Variant(v) : Variant::null());
}

QByteArray Field::asBytes() const
{
    const Variant v = value();
    return v.isEmptyOrNull() ? QByteArray() : v.toBytes();
}

void Field::setAsBytes(const QByteArray& v)
{
    setValue(Variant(v));
}

QString Field::displayText() const
{
    return detail::displayTextOf(def(), value());
}

// ---------------------------------------------------------------- ClientDataSet

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->q = this;
}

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
    if (!packet)
        packet = std::make_shared<DataPacket>();
    d->defs = packet->fields;
    std::vector<std::unique_ptr<Rec>> records;
    records.reserve(std::size_t(packet->rows.size()));
    const int n = int(d->defs.size());
    for (const Row& row : packet->rows) {
        auto r = std::make_unique<Rec>();
        r->v = row;   // shares the packet's row until a field of it is written
        if (r->v.size() != n)
            r->v.resize(n, Variant::null());
        for (int i = 0; i < n; ++i) {
            const Variant& v = r->v.at(i);
            const Variant c = detail::coerceValue(d->defs[i], v);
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
    if (recNo < 1 || recNo > int(d->visible.size()))
        return;
    const int before = d->pos;
    d->pos = recNo - 1;
    d->cur = d->visible[d->pos];
    d->bof = d->eof = false;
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
    return d->visible.empty() || d->eof;
}

bool ClientDataSet::bof() const
{
    if (!d->active)
        return true;
    d->ensureVisible();
    return d->visible.empty() || d->bof;
}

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

void ClientDataSet::append()
{
    d->checkActive();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    // The current record is only remembered here: its row (which may still be unknown after a load
    // of many records) is found when it is next asked.
    const int n = int(d->defs.size());
    Row row(n, Variant::null());
    for (int i = 0; i < n; ++i) {
        if (!d->defs[i].defaultValue.isEmpty())
            row[i] = detail::coerceValue(d->defs[i], d->defs[i].defaultValue);
    }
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
    d->buffer = row;
    d->editRec = nullptr;
    d->curBeforeInsert = d->cur;
    d->modified = false;
    d->setState(State::Insert);
    d->emitCursor();
    if (onNewRecord)
        onNewRecord(*this);
    d->notifyDetails();   // the details show the new record's (still empty) key
}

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
    d->buffer = d->cur->v;
    d->editRec = d->cur;
    d->modified = false;
    d->setState(State::Edit);
}

void ClientDataSet::post()
{
    d->requireEditing();
    for (int i = 0; i < d->defs.size(); ++i) {
        if (d->defs[i].required && d->buffer[i].isEmptyOrNull())
            throw DataSetError(QStringLiteral("Field '%1' must have a value").arg(d->defs[i].name));
    }
    if (d->state == State::Insert) {
        auto rec = std::make_unique<Rec>();
        rec->v = std::move(d->buffer);   // moved, not shared: the next record gets a fresh buffer
        d->buffer = Row();
        rec->inserted = rec->changed = true;
        ++d->changedCount;
        Rec* r = rec.get();
        d->store.push_back(std::move(rec));
        d->state = State::Browse;
        const int row = d->placeNew(r);
        if (row >= 0 || row == -2) {
            d->cur = r;
            d->pos = row;
            if (row == -2)
                d->visibleDirty = true;   // the position is found when it is next asked
        } else {
            d->cur = d->curBeforeInsert;
            if (!d->visibleDirty) {
                auto it = std::find(d->visible.begin(), d->visible.end(), d->cur);
                if (it == d->visible.end())
                    d->visibleDirty = true;
                else
                    d->pos = int(it - d->visible.begin());
            }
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
        const Row old = std::exchange(r->v, std::move(d->buffer));
        d->buffer = Row();
        d->editRec = nullptr;
        d->state = State::Browse;
        if (!r->changed) {
            r->changed = true;
            ++d->changedCount;
        }
        bool orderChanged = false;
        for (int f : d->indexFields)
            orderChanged = orderChanged || !(old[f].type() == r->v[f].type() && old[f] == r->v[f]);
        for (int f : d->detailKeyFields)
            orderChanged = orderChanged || !(old[f].type() == r->v[f].type() && old[f] == r->v[f]);
        const bool filterChanged = d->filterField >= 0 && !(old[d->filterField] == r->v[d->filterField]);
        if (d->notify())
            emit stateChanged();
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

void ClientDataSet::cancel()
{
    if (!d->active)
        return;
    if (d->state == State::Insert) {
        d->buffer = Row();
        d->state = State::Browse;
        d->cur = d->curBeforeInsert;
        d->visibleDirty = true;
        d->ensureVisible();
        if (d->notify()) {
            emit stateChanged();
            emit cursorMoved(d->pos);
        }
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
    return d->changedCount + d->deletedCount;
}

void ClientDataSet::mergeChangeLog()
{
    for (const auto& r : d->store)
        r->inserted = r->changed = false;
    d->changedCount = 0;
    d->deletedCount = 0;
}

void ClientDataSet::setFilter(const QString& expression)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:(upper)\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*\)|([A-Za-z_][A-Za-z0-9_]*))\s*=\s*'((?:[^']|'')*)'\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString fieldName, value;
    bool upper = false;
    if (!expression.trimmed().isEmpty()) {
        const auto m = re.match(expression);
        if (!m.hasMatch())
            throw DataSetError(QStringLiteral("Invalid filter expression: %1").arg(expression));
        upper = !m.captured(1).isEmpty();
        fieldName = upper ? m.captured(2) : m.captured(3);
        value = m.captured(4).replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    const auto keep = std::make_tuple(d->filterText, d->filterUpper, d->filterFieldName, d->filterValue, d->filterField);
    d->filterText = expression;
    d->filterUpper = upper;
    d->filterFieldName = fieldName;
    d->filterValue = value;
    if (d->active && d->filterOn) {
        try {
            checkBrowseMode();
            d->resolve();
        } catch (...) {
            std::tie(d->filterText, d->filterUpper, d->filterFieldName, d->filterValue, d->filterField) = keep;
            throw;
        }
        d->reset(true);
        d->scrolled();
        d->notifyDetails();
    }
}

QString ClientDataSet::filter() const
{
    return d->filterText;
}

void ClientDataSet::setFiltered(bool on)
{
    if (d->filterOn == on)
        return;
    d->filterOn = on;
    if (!d->active) {
        d->filterField = -1;
        return;
    }
    try {
        checkBrowseMode();
        d->resolve();
    } catch (...) {
        d->filterOn = !on;
        d->resolve();
        throw;
    }
    d->reset(true);
    d->scrolled();
    d->notifyDetails();
}

bool ClientDataSet::filtered() const
{
    return d->filterOn;
}

void ClientDataSet::setIndexFieldNames(const QString& names)
{
    if (names == d->indexNames)
        return;
    const QString before = d->indexNames;
    d->indexNames = names;
    if (!d->active)
        return;
    try {
        checkBrowseMode();
        d->resolve();
    } catch (...) {
        d->indexNames = before;
        d->resolve();
        throw;
    }
    d->dataChanged();
    if (d->rangeActive())
        d->rangeKey = d->masterKey();
    d->reset(d->rangeActive());
    d->notifyDetails();
}

QString ClientDataSet::indexFieldNames() const
{
    return d->indexNames;
}

void ClientDataSet::setMasterSource(ClientDataSet* master)
{
    if (d->master == master)
        return;
    if (d->master) {
        d->master->d->details.removeAll(QPointer<ClientDataSet>(this));
        QObject::disconnect(d->masterDestroyed);
    }
    d->master = master;
    if (master) {
        master->d->details.append(QPointer<ClientDataSet>(this));
        d->masterDestroyed = connect(master, &QObject::destroyed, this, [this] {
            d->master = nullptr;
            if (d->active && !d->masterNames.isEmpty())
                d->reset(true);
        });
    }
    if (d->active && !d->masterNames.isEmpty()) {
        d->rangeKey = d->rangeActive() ? d->masterKey() : QString();
        d->reset(true);
        d->notifyDetails();
    }
}

ClientDataSet* ClientDataSet::masterSource() const
{
    return d->master;
}

void ClientDataSet::setMasterFields(const QString& names)
{
    if (names == d->masterNames)
        return;
    const QString before = d->masterNames;
    d->masterNames = names;
    if (!d->active)
        return;
    try {
        checkBrowseMode();
        d->resolve();
        d->rangeKey = d->rangeActive() ? d->masterKey() : QString();
    } catch (...) {
        d->masterNames = before;
        d->resolve();
        throw;
    }
    d->keyDirty = true;
    d->reset(true);
    d->scrolled();
    d->notifyDetails();
}

QString ClientDataSet::masterFields() const
{
    return d->masterNames;
}

void ClientDataSet::disableControls()
{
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
