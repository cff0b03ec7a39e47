#pragma once

// The inside of a ClientDataSet, shared by its units: the records, the orders kept of them, the
// cursor and edit buffer, and the settings of the index, the filter and the master/detail link.
// Only the dataset's own units include it.

#include "data/ClientDataSet.h"

#include "core/Errors.h"

#include <QHash>
#include <QPointer>
#include <QVector>
#include <memory>
#include <vector>

namespace kd {

// The field names of a ';'-separated list, without blanks.
QStringList splitNames(const QString& names);

inline const QString ClosedText = QStringLiteral("Cannot perform this operation on a closed dataset");
inline const QString NotEditingText = QStringLiteral("Dataset not in edit or insert mode");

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

    bool rangeActive() const { return active && master && !masterNames.isEmpty(); }

    // Fields, state, cursor and edit buffer (ClientDataSet.cpp)
    void checkActive() const;
    int fieldIndex(const QString& name) const;
    [[noreturn]] void fieldNotFound(const QString& name) const;
    int requireField(const QString& name) const;
    Field* fieldObject(int i);
    // Field numbers of the index, of the filter and of the detail key, from their names.
    void resolve();
    // After a setting of the index, filter or link changed: posts a pending edit and finds the
    // fields again, and `also` after that; when any of it fails, `undo` puts the setting back and
    // the fields are found as before, and the failure goes on to the caller.
    void resolveOrUndo(const std::function<void()>& undo, const std::function<void()>& also = {});
    void dataChanged();
    void ensureVisible() const;
    int count() const;
    void setState(State s);
    void emitCursor();
    void scrolled();
    void toFirst();
    // The whole visible set changed (data, order, filter or range).
    void reset(bool first);
    void openWith(std::vector<std::unique_ptr<Rec>> records);
    void requireEditing() const;
    const Row* currentRow() const;
    Variant currentValue(int field) const { return currentValueRef(field); }
    const Variant& currentValueRef(int field) const;   // valid until the dataset next changes
    void setCurrentValue(int field, const Variant& v);

    // Index order (ClientDataSetOrder.cpp)
    bool less(const Rec* a, const Rec* b) const;
    void ensureSorted() const;
    // Merges the pending records into `sorted`. A later record goes after the equal ones before it,
    // as a stable sort of the records would place it.
    void placePending();
    // Places r after the records of the list that do not sort after it; returns its position.
    std::size_t insertOrdered(std::vector<Rec*>& list, Rec* r) const;
    // Places a just-posted new record in the orders that are up to date; returns its visible row,
    // -1 when it is not visible, or -2 when its row is left to be found when it is next asked.
    int placeNew(Rec* r);
    void removeRec(Rec* r);

    // Master/detail link (ClientDataSetLink.cpp)
    QString keyOf(const Row& r) const;
    // The key the master's current record selects, or a null text when it selects nothing.
    QString masterKey() const;
    bool passesRange(const Rec* r) const;
    void ensureKeys() const;
    void notifyDetails();
    // Follows the master: shows the records of its current key, from the first.
    void masterMoved(bool force);

    // Filter (ClientDataSetFilter.cpp)
    bool passesFilter(const Rec* r) const;
};

} // namespace kd
