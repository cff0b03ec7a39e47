// The master/detail link of a dataset: the key of a record's link fields, the detail's range of
// records that follows the master's current record, and setting the master and its fields.

#include "data/ClientDataSetImpl.h"


namespace kd {

namespace {

// Equal numbers of different scale get one key: "12.500" becomes "12.5", "3.00" becomes "3", and
// "-0.0" becomes "-0" and then "0".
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
        // Empty and Null share one key, so they match each other. The type letter in front of
        // every other key keeps, for example, a text from equalling a number.
        return QStringLiteral("\x01");
    case T::String:
        return u's' + v.toString();
    case T::Boolean:
        return v.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    // Integers and exact numbers share the 'n' prefix, so Int32 5 and Decimal 5.00 both give "n5"
    // and link to each other.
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
    // peek yields the text only when a QString is held. This gives the same result as keyPart for
    // text without building a temporary.
    if (const QString* text = v.peek<QString>()) {
        k += u's';
        k += *text;
    } else {
        k += keyPart(v);
    }
    // The separator ends each part, so ("ab","c") and ("a","bc") give different keys.
    k += u'\x1f';
}

} // namespace

QString ClientDataSet::Impl::keyOf(const Row& r) const
{
    QString k;
    k.reserve(32);
    for (int f : detailKeyFields)
        appendKeyPart(k, r[f]);
    return k;
}

QString ClientDataSet::Impl::masterKey() const
{
    if (!master || !master->d->active)
        return QString();
    const Impl& m = *master->d;
    const Row* row = nullptr;
    // While the master is being edited or inserted, its buffer is read, so details follow key
    // values that are not yet posted; append() relies on this.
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
        // An unknown master field throws, because fieldNotFound never returns.
        if (f < 0)
            m.fieldNotFound(n);
        appendKeyPart(k, (*row)[f]);
    }
    return k;
}

bool ClientDataSet::Impl::passesRange(const Rec* r) const
{
    if (!rangeActive())
        return true;
    // A null rangeKey, meaning the master has no current record, hides every record.
    return !rangeKey.isNull() && keyOf(r->v) == rangeKey;
}

void ClientDataSet::Impl::ensureKeys() const
{
    auto* self = const_cast<Impl*>(this);
    ensureSorted();
    if (!keyDirty)
        return;
    self->byKey.clear();
    if (!detailKeyFields.isEmpty()) {
        // Buckets are filled from `sorted`, so each keeps index order; ensureSorted runs first
        // because a rebuild of it sets keyDirty.
        for (Rec* r : sorted)
            self->byKey[keyOf(r->v)].push_back(r);
    }
    self->keyDirty = false;
}

void ClientDataSet::Impl::notifyDetails()
{
    for (int i = 0; i < details.size();) {
        ClientDataSet* dt = details[i];
        // Destroyed details leave null pointers behind; they are removed here, and the index only
        // advances past kept entries.
        if (!dt) {
            details.removeAt(i);
            continue;
        }
        dt->d->masterMoved(false);
        ++i;
    }
}

void ClientDataSet::Impl::masterMoved(bool force)
{
    if (!active || !master || masterNames.isEmpty())
        return;
    const QString key = masterKey();
    // Null and empty texts are equal under ==, so a change between them is caught by comparing
    // nullness as well.
    if (!force && key == rangeKey && key.isNull() == rangeKey.isNull())
        return;
    // The detail's pending edit is posted or dropped before its records change under it.
    if (state == State::Edit || state == State::Insert)
        q->checkBrowseMode();
    rangeKey = key;
    reset(true);
    scrolled();
    // Each detail in turn tells its own details, so chains of links follow down.
    notifyDetails();
}

void ClientDataSet::setMasterSource(ClientDataSet* master)
{
    if (d->master == master)
        return;
    if (d->master) {
        // The dataset is unregistered from the old master and its destroyed hook, so that master
        // no longer moves this range.
        d->master->d->details.removeAll(QPointer<ClientDataSet>(this));
        QObject::disconnect(d->masterDestroyed);
    }
    d->master = master;
    if (master) {
        master->d->details.append(QPointer<ClientDataSet>(this));
        // Once the master is gone, rangeActive() is false, so the reset shows every record.
        d->masterDestroyed = connect(master, &QObject::destroyed, this, [this] {
            d->master = nullptr;
            if (d->active && !d->masterNames.isEmpty())
                d->reset(true);
        });
    }
    if (d->active && !d->masterNames.isEmpty()) {
        // rangeKey must be current before reset, because passesRange compares each record against
        // it.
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
    // The key is computed after resolve, so it uses the new master field names; on failure the old
    // names return.
    d->resolveOrUndo([&] { d->masterNames = before; },
                     [&] { d->rangeKey = d->rangeActive() ? d->masterKey() : QString(); });
    // The byKey buckets were built from the old detail key fields.
    d->keyDirty = true;
    d->reset(true);
    d->scrolled();
    d->notifyDetails();
}

QString ClientDataSet::masterFields() const
{
    return d->masterNames;
}

} // namespace kd
