// The accounting server "Kelvra.BizApp" over one company database. Its calls come in this order:
// - createBizApp opens the session's database; IsLogin says whether a user is logged in to it.
// - DBManager.Execute runs the read-only lookups that verification makes (see Sql.cpp).
// - Posting a document: BizObjects.Find("SL_IV" or "SL_CN"), its DataSets found once, then per
//   document New, the header's fields put on "MainDataSet", per line Append on "cdsDocDetail"
//   and its fields put, then Save (checks, number and rows in one transaction). A refused Save
//   stores nothing; the next New starts the document afresh.
// - The options record: BizObjects.Find("System.Registry.OPF"), the parameter "RName", then
//   Open and Edit (or New), the fields of "Main", Save and Close.

#include "kelvra/Server.h"

#include "automation/DispatchObject.h"
#include "core/DocumentKind.h"
#include "core/Errors.h"
#include "core/Regional.h"
#include "kelvra/Session.h"
#include "kelvra/Sql.h"

#include <QFileInfo>
#include <QHash>
#include <sqlite3.h>

#include <utility>

namespace kd::kelvra {

namespace {

// Shared text of the refusal raised when setValue or post finds the dataset in Browse state;
// callers prefix it with the dataset's name.
const QString kNotInEditMode = QStringLiteral("Dataset not in edit or insert mode");

// ---------------------------------------------------------------------------------------------
// Values put into server fields take the field's type; a value that does not fit is refused.

Variant coerce(const FieldDef& f, const Variant& v)
{
    // Empty or null input always becomes null, for every field type, before any length, range or
    // date check is made.
    if (v.isEmptyOrNull())
        return Variant::null();
    const bool isText = v.type() == Variant::Type::String;
    // blankText lets numeric, boolean and date fields take whitespace-only text as null instead of
    // failing to convert it; String and Memo keep such text as it is.
    const bool blankText = isText && v.toString().trimmed().isEmpty();
    try {
        switch (f.type) {
        case FieldType::String: {
            const QString s = v.toString();
            // A size of 0 or less means no length limit; with size 10, an 11-character value is
            // refused here, at the put, and never reaches Save.
            if (f.size > 0 && s.size() > f.size)
                throw OleError(QStringLiteral("Value \"%1\" is too long for field \"%2\" (at most %3 characters)")
                                   .arg(s, f.name, QString::number(f.size)));
            return Variant(s);
        }
        case FieldType::Memo:
            return Variant(v.toString());
        case FieldType::Integer:
        case FieldType::SmallInt:
            if (blankText)
                return Variant::null();
            return Variant(std::int32_t(v.toInt()));
        case FieldType::LargeInt:
            if (blankText)
                return Variant::null();
            return Variant(std::int64_t(v.toInt64()));
        case FieldType::Bcd: {
            if (blankText)
                return Variant::null();
            // The value is rescaled to the field's scale first and only then checked against its
            // precision and scale, so for a scale-2 field an input like 12.345 is judged as a
            // 2-place value.
            const Decimal d = v.toDecimal().rescaled(f.scale);
            if (!d.fits(f.size, f.scale))
                throw OleError(QStringLiteral("Value %1 is out of range for field \"%2\"")
                                   .arg(d.toPlainString(), f.name));
            return Variant(d);
        }
        case FieldType::Currency:
            if (blankText)
                return Variant::null();
            return Variant(v.toCurrency());
        case FieldType::Float:
            if (blankText)
                return Variant::null();
            return Variant(v.toDouble());
        case FieldType::Boolean:
            if (blankText)
                return Variant::null();
            return Variant(v.toBool());
        case FieldType::Date:
        case FieldType::DateTime: {
            if (blankText)
                return Variant::null();
            QDate d;
            if (isText) {
                const QString t = v.toString().trimmed();
                // The ISO form is tried on the first ten characters only, so "yyyy-MM-dd" followed
                // by a time part still parses to its date; the regional format is the fallback.
                d = QDate::fromString(t.left(10), Qt::ISODate);
                if (!d.isValid())
                    d = Regional::current().parseDate(t);
                if (!d.isValid())
                    throw OleError(QStringLiteral("'%1' is not a valid date").arg(t));
            } else {
                d = v.toDate();
            }
            if (f.type == FieldType::Date)
                return Variant(d);
            // A DateTime field keeps the time of a non-text value; text that was parsed keeps only
            // its date.
            return isText ? Variant(d) : Variant(v.toDateTime());
        }
        case FieldType::Blob:
            return Variant(v.toBytes());
        }
    } catch (const OleError&) {
        // An OleError already carries its own message and passes through unchanged; any other
        // library Error is rewrapped with the field's name so the caller knows which field
        // refused.
        throw;
    } catch (const Error& e) {
        throw OleError(QStringLiteral("Invalid value for field \"%1\": %2").arg(f.name, e.text()));
    }
    // Reached only when f.type holds a value the switch does not list; the input is then returned
    // as it came.
    return v;
}

QString textOf(const Variant& v)
{
    // Null and empty both become an empty string, so callers test isEmpty() rather than checking
    // for null.
    return v.isEmptyOrNull() ? QString() : v.toString();
}

class ServerDataSet;

// A field of a dataset found by name once: its index, -1 when the dataset has no such field (a
// use of it then fails as a search by name would).
struct Column {
    Column() = default;
    Column(const ServerDataSet& ds, const char* fieldName);
    // Resolved once when the Column is built; -1 makes fieldIndex fall back to a search by name,
    // which throws the field-not-found error.
    int index = -1;
    // Holds the pointer it was given; every Column built here gets a string literal, which
    // outlives it.
    const char* name = "";
};

// ---------------------------------------------------------------------------------------------
// A business object's dataset: field definitions from its table, records, a cursor and the edit
// states of a dataset.

class ServerDataSet : public DispatchObject {
public:
    // Browse reads m_rows at the cursor; Edit and Insert read and write m_buffer until post copies
    // it into m_rows.
    enum class State { Browse, Edit, Insert };

    ServerDataSet(QString name, QList<FieldDef> defs) : m_name(std::move(name)), m_defs(std::move(defs))
    {
        // Field names match without regard to case; the first of two that differ only in case wins.
        for (int i = 0; i < m_defs.size(); ++i) {
            // Folded keys let "docno", "DOCNO" and "DocNo" all find the same index.
            const QString folded = m_defs[i].name.toCaseFolded();
            if (!m_indexByFoldedName.contains(folded))
                m_indexByFoldedName.insert(folded, i);
        }
        // FindField and FieldByName share one lookup, and both throw on an unknown name rather
        // than returning nothing.
        addMethod(QStringLiteral("FindField"), 1, [this](QList<Variant>& a) { return findField(a[0].toString()); });
        addMethod(QStringLiteral("FieldByName"), 1, [this](QList<Variant>& a) { return findField(a[0].toString()); });
        // Insert behaves exactly like Append: the new record always goes to the end of m_rows.
        addMethod(QStringLiteral("Append"), 0, [this](QList<Variant>&) { append(); return Variant(); });
        addMethod(QStringLiteral("Insert"), 0, [this](QList<Variant>&) { append(); return Variant(); });
        addMethod(QStringLiteral("Edit"), 0, [this](QList<Variant>&) { edit(); return Variant(); });
        addMethod(QStringLiteral("Post"), 0, [this](QList<Variant>&) { post(); return Variant(); });
        // Cancel leaves m_rows as they were and returns to Browse; the buffer's changes are simply
        // never posted.
        addMethod(QStringLiteral("Cancel"), 0, [this](QList<Variant>&) { m_state = State::Browse; return Variant(); });
        // On an empty dataset First leaves the cursor at -1 and Eof true.
        addMethod(QStringLiteral("First"), 0, [this](QList<Variant>&) { m_current = m_rows.isEmpty() ? -1 : 0; m_eof = m_rows.isEmpty(); return Variant(); });
        // Next posts any pending insert or edit first; at the last record it sets Eof and leaves
        // the cursor where it is.
        addMethod(QStringLiteral("Next"), 0, [this](QList<Variant>&) {
            checkBrowse();
            if (m_current + 1 < m_rows.size()) ++m_current; else m_eof = true;
            return Variant();
        });
        // Eof is true whenever there are no rows, whatever m_eof holds.
        addProperty(QStringLiteral("Eof"), [this] { return Variant(m_eof || m_rows.isEmpty()); });
        addProperty(QStringLiteral("RecordCount"), [this] { return Variant(std::int32_t(m_rows.size())); });
    }

    const QString& name() const { return m_name; }
    const QList<FieldDef>& defs() const { return m_defs; }
    int indexOf(const QString& field) const { return m_indexByFoldedName.value(field.toCaseFolded(), -1); }
    // A Column resolved at construction skips the hash lookup; an unresolved one searches by its
    // name and throws with that name.
    int fieldIndex(const Column& c) const { return c.index >= 0 ? c.index : fieldIndex(QString::fromLatin1(c.name)); }
    int fieldIndex(const QString& field) const
    {
        const int i = indexOf(field);
        if (i < 0)
            throw OleError(QStringLiteral("%1: Field '%2' not found").arg(m_name, field));
        return i;
    }

    // Clears records and cursor only: m_fieldObjects and m_fieldsByName survive, so field objects
    // found before a New stay usable afterwards.
    void reset()
    {
        m_rows.clear();
        m_current = -1;
        m_state = State::Browse;
        m_eof = true;
    }
    void append()
    {
        // A pending insert or edit is posted first, so an Append after filling one line stores
        // that line before the next starts all null.
        checkBrowse();
        m_buffer = Row(m_defs.size(), Variant::null());
        m_state = State::Insert;
    }
    void edit()
    {
        // An Edit while already editing or inserting keeps the current buffer and its unposted
        // changes.
        if (m_state != State::Browse)
            return;
        if (m_current < 0)
            throw OleError(QStringLiteral("%1: Cannot edit an empty dataset").arg(m_name));
        m_buffer = m_rows[m_current];
        m_state = State::Edit;
    }
    void post()
    {
        if (m_state == State::Browse)
            throw OleError(QStringLiteral("%1: %2").arg(m_name, kNotInEditMode));
        // An insert appends the buffer and moves the cursor onto it; an edit writes the buffer
        // back over the record at the cursor.
        if (m_state == State::Insert) {
            m_rows.append(m_buffer);
            m_current = int(m_rows.size()) - 1;
        } else {
            m_rows[m_current] = m_buffer;
        }
        m_state = State::Browse;
        m_eof = false;
    }
    void checkBrowse()
    {
        if (m_state != State::Browse)
            post();
    }
    // Adds a stored record (loading an existing one).
    void load(const Row& row)
    {
        m_rows.append(row);
        // The cursor goes to the first record, not the one just added; the only caller loads a
        // single record right after reset.
        m_current = 0;
        m_eof = false;
    }

    Variant value(int i) const
    {
        // While editing or inserting, reads see the unposted buffer, so a field read right after a
        // put returns the coerced value.
        if (m_state != State::Browse)
            return m_buffer[i];
        if (m_current < 0)
            return Variant::null();
        return m_rows[m_current][i];
    }
    void setValue(int i, const Variant& v)
    {
        if (m_state == State::Browse)
            throw OleError(QStringLiteral("%1: %2").arg(m_name, kNotInEditMode));
        // Every put goes through coerce, so a value that does not fit is refused now, at the put,
        // not later at Save.
        m_buffer[i] = coerce(m_defs[i], v);
    }
    // Writes without the edit-state rule: the server's own bookkeeping after a save. A field the
    // dataset lacks (index -1) is left out.
    void store(int row, int i, const Variant& v)
    {
        // Records outside the stored rows are skipped as well as missing fields, so store never
        // throws.
        if (i >= 0 && row >= 0 && row < m_rows.size())
            m_rows[row][i] = v;
    }
    const QVector<Row>& rows() const { return m_rows; }

private:
    Variant findField(const QString& field);

    QString m_name;
    QList<FieldDef> m_defs;
    QHash<QString, int> m_indexByFoldedName;
    // One field object per field, found again by the name as the caller spells it: posting finds
    // every field it puts anew.
    QVector<DispatchPtr> m_fieldObjects;
    // Keyed by the exact spelling the caller used, so "DocNo" and "docno" are two entries pointing
    // to one shared field object.
    QHash<QString, DispatchPtr> m_fieldsByName;
    QVector<Row> m_rows;
    Row m_buffer;
    int m_current = -1;
    bool m_eof = true;
    State m_state = State::Browse;
};

Column::Column(const ServerDataSet& ds, const char* fieldName)
    : index(ds.indexOf(QString::fromLatin1(fieldName))), name(fieldName)
{
}

// A field of a server dataset, read and written on the dataset's current record.
class ServerField : public DispatchObject {
public:
    // Each property reads or writes through the dataset's current record or edit buffer, so the
    // same field object follows the cursor from record to record.
    ServerField(const std::shared_ptr<ServerDataSet>& dataSet, int index) : m_ds(dataSet), m_index(index)
    {
        auto put = [this](const Variant& v) { ds()->setValue(m_index, v); };
        addProperty(QStringLiteral("Value"), [this] { return ds()->value(m_index); }, put);
        addProperty(QStringLiteral("AsString"), [this] { return Variant(textOf(ds()->value(m_index))); },
                    [this](const Variant& v) { ds()->setValue(m_index, Variant(textOf(v))); });
        // The As... getters give 0, 0.0 or an empty Currency for null instead of failing; only
        // Value hands back the null itself.
        addProperty(QStringLiteral("AsFloat"), [this] {
            const Variant v = ds()->value(m_index);
            return Variant(v.isEmptyOrNull() ? 0.0 : v.toDouble());
        }, [this](const Variant& v) { ds()->setValue(m_index, Variant(v.toDouble())); });
        addProperty(QStringLiteral("AsInteger"), [this] {
            const Variant v = ds()->value(m_index);
            return Variant(std::int32_t(v.isEmptyOrNull() ? 0 : v.toInt()));
        }, [this](const Variant& v) { ds()->setValue(m_index, Variant(std::int32_t(v.toInt()))); });
        addProperty(QStringLiteral("AsCurrency"), [this] {
            const Variant v = ds()->value(m_index);
            return Variant(v.isEmptyOrNull() ? Currency() : v.toCurrency());
        }, [this](const Variant& v) { ds()->setValue(m_index, Variant(v.toCurrency())); });
        addProperty(QStringLiteral("IsNull"), [this] { return Variant(ds()->value(m_index).isEmptyOrNull()); });
        addProperty(QStringLiteral("FieldName"), [this] { return Variant(ds()->defs()[m_index].name); });
    }

private:
    // The dataset keeps its field objects; a field kept beyond its business object is refused.
    std::shared_ptr<ServerDataSet> ds() const
    {
        auto p = m_ds.lock();
        if (!p)
            throw OleError(QStringLiteral("The field's business object has been released"));
        return p;
    }

    std::weak_ptr<ServerDataSet> m_ds;
    int m_index;
};

Variant ServerDataSet::findField(const QString& field)
{
    // Three steps: the cache by spelling, then the index by folded name (which throws when
    // unknown), then one ServerField per index, made on first use.
    if (const auto it = m_fieldsByName.constFind(field); it != m_fieldsByName.constEnd())
        return Variant(*it);
    const int i = fieldIndex(field);
    // The per-index vector is sized lazily, on the first field looked up, from the definitions
    // that never change afterwards.
    if (m_fieldObjects.isEmpty())
        m_fieldObjects.resize(m_defs.size());
    if (!m_fieldObjects[i]) {
        // The field holds its dataset weakly: the dataset owns its field objects.
        m_fieldObjects[i] = std::make_shared<ServerField>(
            std::static_pointer_cast<ServerDataSet>(shared_from_this()), i);
    }
    m_fieldsByName.insert(field, m_fieldObjects[i]);
    return Variant(m_fieldObjects[i]);
}

// ---------------------------------------------------------------------------------------------
// Parameters and the collections of a business object

class ServerParam : public DispatchObject {
public:
    // A free-standing value with no field definition: puts are stored as given, with no coercion
    // or length check.
    explicit ServerParam(QString name) : m_name(std::move(name))
    {
        auto put = [this](const Variant& v) { m_value = v; };
        addProperty(QStringLiteral("Value"), [this] { return m_value; }, put);
        addProperty(QStringLiteral("AsString"), [this] { return Variant(textOf(m_value)); },
                    [this](const Variant& v) { m_value = Variant(textOf(v)); });
        addProperty(QStringLiteral("AsInteger"), [this] { return Variant(std::int32_t(m_value.isEmptyOrNull() ? 0 : m_value.toInt())); },
                    [this](const Variant& v) { m_value = Variant(std::int32_t(v.toInt())); });
        addProperty(QStringLiteral("Name"), [this] { return Variant(m_name); });
    }
    const Variant& value() const { return m_value; }

private:
    QString m_name;
    Variant m_value;
};

template <class T>
class NamedCollection : public DispatchObject {
public:
    // items and names are parallel lists: names[i] is the name by which Find returns items[i].
    NamedCollection(QString what, QList<std::shared_ptr<T>> items, QStringList names)
        : m_what(std::move(what)), m_items(std::move(items)), m_names(std::move(names))
    {
        addMethod(QStringLiteral("Find"), 1, [this](QList<Variant>& a) {
            const QString n = a[0].toString();
            // A linear, case-insensitive search in which the first match wins; the lists here hold
            // one or two entries.
            for (int i = 0; i < m_names.size(); ++i)
                if (m_names[i].compare(n, Qt::CaseInsensitive) == 0)
                    return Variant(DispatchPtr(m_items[i]));
            throw OleError(QStringLiteral("%1 \"%2\" not found").arg(m_what, n));
        });
        addProperty(QStringLiteral("Count"), [this] { return Variant(std::int32_t(m_items.size())); });
    }

private:
    QString m_what;
    QList<std::shared_ptr<T>> m_items;
    QStringList m_names;
};

// ---------------------------------------------------------------------------------------------
// Business objects

class BizObject : public DispatchObject {
public:
    BizObject(std::shared_ptr<Db> db, QString name) : m_db(std::move(db)), m_name(std::move(name))
    {
        // Each read of DataSets or Params builds a new collection over the same shared datasets
        // and parameters, so the objects found through any of them are the same.
        addProperty(QStringLiteral("DataSets"), [this] { return Variant(DispatchPtr(dataSets())); });
        addProperty(QStringLiteral("Params"), [this] { return Variant(DispatchPtr(params())); });
        addMethod(QStringLiteral("New"), 0, [this](QList<Variant>&) { doNew(); return Variant(); });
        addMethod(QStringLiteral("Open"), 0, [this](QList<Variant>&) { doOpen(); return Variant(); });
        addMethod(QStringLiteral("Edit"), 0, [this](QList<Variant>&) { doEdit(); return Variant(); });
        addMethod(QStringLiteral("Save"), 0, [this](QList<Variant>&) { doSave(); return Variant(); });
        addMethod(QStringLiteral("Close"), 0, [this](QList<Variant>&) { doClose(); return Variant(); });
        // Cancel is wired to doClose, so cancelling a business object discards its records just as
        // Close does.
        addMethod(QStringLiteral("Cancel"), 0, [this](QList<Variant>&) { doClose(); return Variant(); });
        addProperty(QStringLiteral("Name"), [this] { return Variant(m_name); });
    }

protected:
    // Idle after Close, Inserting after New, Open after a load or a Save, Editing after Edit
    // (reached only by the registry object).
    enum class Mode { Idle, Inserting, Open, Editing };

    virtual DispatchPtr dataSets() = 0;
    virtual DispatchPtr params() = 0;
    virtual void doNew() = 0;
    virtual void doOpen() = 0;
    virtual void doEdit() = 0;
    virtual void doSave() = 0;
    virtual void doClose() = 0;

    bool exists(const QString& table, const QString& column, const QString& value)
    {
        // table and column are spliced into the SQL text; only value is bound as a parameter.
        Stmt st(*m_db, QStringLiteral("SELECT 1 FROM %1 WHERE %2=?1").arg(table, column));
        st.bind(1, value);
        // True as soon as one matching row exists; the rest are never read.
        return st.step();
    }

    std::shared_ptr<Db> m_db;
    QString m_name;
    Mode m_mode = Mode::Idle;
};

// "SL_IV" (sales invoice) and "SL_CN" (credit note): a header in "MainDataSet", lines in
// "cdsDocDetail"; Save stores both and the customer-ledger row in one transaction.
class SalesDocument : public BizObject {
public:
    SalesDocument(std::shared_ptr<Db> db, const DocumentKind& kind)
        : BizObject(std::move(db), kind.bizType), m_ledger(kind.ledgerTable), m_kind(kind.serverName)
    {
        const QString& type = kind.bizType;
        // The datasets take their fields from the kind's tables (SL_IV and SL_IVDTL for an
        // invoice), so the schema decides which fields a caller can put.
        m_main = std::make_shared<ServerDataSet>(QStringLiteral("MainDataSet"), tableFields(*m_db, type));
        m_detail = std::make_shared<ServerDataSet>(QStringLiteral("cdsDocDetail"), tableFields(*m_db, type + QStringLiteral("DTL")));
        m_docKey = std::make_shared<ServerParam>(QStringLiteral("DocKey"));
        // The insert statements are built once, from the same field lists the datasets use, so a
        // field index in a Row is also the index the insert binds.
        m_headerInsert = insertFor(type, m_main->defs(), QStringLiteral("DocKey"));
        m_lineInsert = insertFor(type + QStringLiteral("DTL"), m_detail->defs(), QStringLiteral("DtlKey"));
        // Columns are resolved only after both datasets exist; a field a table lacks keeps index
        // -1 and fails only when Save reaches it.
        m_h = HeaderColumns(*m_main);
        m_l = LineColumns(*m_detail);
        // The ledger row keeps only the header's summary columns, in this fixed bind order.
        m_ledgerInsert = QStringLiteral("INSERT INTO %1 (DocKey, DocNo, DocNoEx, DocDate, Code, DocAmt, Description) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)").arg(m_ledger);
    }

protected:
    DispatchPtr dataSets() override
    {
        return std::make_shared<NamedCollection<ServerDataSet>>(
            QStringLiteral("Dataset"), QList<std::shared_ptr<ServerDataSet>>{m_main, m_detail},
            QStringList{m_main->name(), m_detail->name()});
    }
    DispatchPtr params() override
    {
        return std::make_shared<NamedCollection<ServerParam>>(QStringLiteral("Parameter"),
                                                              QList<std::shared_ptr<ServerParam>>{m_docKey},
                                                              QStringList{QStringLiteral("DocKey")});
    }
    void doNew() override
    {
        // Both datasets are emptied first, so a document refused by Save is dropped here and the
        // next one starts from nothing.
        m_main->reset();
        m_detail->reset();
        m_main->append();
        // The -1 is never stored: the header insert leaves DocKey out and the database assigns the
        // key.
        m_main->setValue(m_main->fieldIndex(m_h.docKey), Variant(std::int32_t(-1)));
        // Leaving "<<New>>" in place asks Save for the next number of the kind's numbering; a
        // number the caller puts replaces it.
        m_main->setValue(m_main->fieldIndex(m_h.docNo), Variant(QStringLiteral("<<New>>")));
        m_mode = Mode::Inserting;
    }
    void doOpen() override
    {
        // Only new documents are posted through this object; Open and Edit always refuse.
        throw OleError(QStringLiteral("%1: a posted document cannot be opened through this server").arg(m_name));
    }
    void doEdit() override
    {
        throw OleError(QStringLiteral("%1: a posted document cannot be edited through this server").arg(m_name));
    }
    void doClose() override
    {
        m_main->reset();
        m_detail->reset();
        m_mode = Mode::Idle;
    }
    void doSave() override;

private:
    // An insert of every column but the key, which the database assigns.
    struct Insert {
        QString sql;
        QList<int> columns;     // the field index bound to ?1, ?2, ...
    };
    // With fields DocKey, DocNo, DocDate the key is skipped (matched without regard to case),
    // giving "INSERT INTO SL_IV (DocNo,DocDate) VALUES (?1,?2)" with columns [1,2].
    static Insert insertFor(const QString& table, const QList<FieldDef>& defs, const QString& key)
    {
        Insert ins;
        QStringList cols, marks;
        for (int i = 0; i < defs.size(); ++i) {
            if (defs[i].name.compare(key, Qt::CaseInsensitive) == 0)
                continue;
            cols << defs[i].name;
            // The marks count only the columns kept, so ?1 matches columns[0] whichever position
            // the key held.
            marks << QStringLiteral("?%1").arg(ins.columns.size() + 1);
            ins.columns << i;
        }
        ins.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), marks.join(u','));
        return ins;
    }
    QString nextNumber();

    // The steps of Save (see doSave).
    struct Saved {
        // The rowids the inserts got: the header's key and, in line order, one key per line.
        qint64 docKey = 0;
        QList<qint64> dtlKeys;
    };
    // The fields that Save reads and writes, found by name once for the business object's life.
    struct HeaderColumns {
        HeaderColumns() = default;
        explicit HeaderColumns(const ServerDataSet& ds)
            : docKey(ds, "DocKey"), docNo(ds, "DocNo"), docNoEx(ds, "DocNoEx"), docDate(ds, "DocDate"),
              code(ds, "Code"), companyName(ds, "CompanyName"), project(ds, "Project"),
              description(ds, "Description"), docAmt(ds, "DocAmt") {}
        Column docKey, docNo, docNoEx, docDate, code, companyName, project, description, docAmt;
    };
    struct LineColumns {
        LineColumns() = default;
        explicit LineColumns(const ServerDataSet& ds)
            : docKey(ds, "DocKey"), dtlKey(ds, "DtlKey"), seq(ds, "Seq"), itemCode(ds, "ItemCode"), uom(ds, "UOM"),
              description(ds, "Description"), project(ds, "Project"), location(ds, "Location"), qty(ds, "Qty"),
              unitPrice(ds, "UnitPrice"), amount(ds, "Amount"), taxInclusive(ds, "TaxInclusive") {}
        Column docKey, dtlKey, seq, itemCode, uom, description, project, location, qty, unitPrice, amount, taxInclusive;
    };
    // Indexes a copied Row by the Column's resolved index, throwing if the dataset lacks the
    // field.
    Variant& headerValue(Row& h, const Column& c) const { return h[m_main->fieldIndex(c)]; }
    const Variant& headerValue(const Row& h, const Column& c) const { return h[m_main->fieldIndex(c)]; }
    Variant& lineValue(Row& l, const Column& c) const { return l[m_detail->fieldIndex(c)]; }
    QString checkHeader(Row& h);
    Decimal checkLines(QVector<Row>& lines);
    void checkLine(Row& l, int lineNo);
    // What the company holds of an item and one of its units.
    struct ItemAnswer {
        bool found = false;
        QString description;
        // hasUnit is set only when the item is found; an unknown item gives found and hasUnit both
        // false.
        bool hasUnit = false;
    };
    const ItemAnswer& itemAnswer(const QString& item, const QString& uom);
    void forgetItemsIfChanged();
    QString documentNumber(const Row& h);
    Saved writeDocument(const Row& h, QVector<Row>& lines, const QString& docNo, const QString& code);
    void showSaved(const Row& h, const Saved& saved, const QString& docNo, const Decimal& total, int lineCount);

    Insert m_headerInsert, m_lineInsert;
    QString m_ledgerInsert;
    std::shared_ptr<ServerDataSet> m_main, m_detail;
    std::shared_ptr<ServerParam> m_docKey;
    HeaderColumns m_h;
    LineColumns m_l;
    QString m_ledger, m_kind;
    // The answers of the item check, kept from one Save to the next while no other connection has
    // committed anything (PRAGMA data_version): a day's batch names the same few thousand items and
    // units on every line. This connection itself never writes items or units.
    QHash<std::pair<QString, QString>, ItemAnswer> m_itemAnswers;
    // -1 is never a version read from the database, so the first Save always starts with an empty
    // cache.
    qint64 m_itemAnswersVersion = -1;
};

// Called inside Save's transaction: no other connection can commit until it ends.
void SalesDocument::forgetItemsIfChanged()
{
    // data_version changes when another connection commits to the file but not for this
    // connection's own commits, so the cache survives the Saves this object makes itself.
    Stmt st(*m_db, QStringLiteral("PRAGMA data_version"));
    const qint64 version = st.step() ? st.int64(0) : -1;
    // Also cleared when the version cannot be read, and once the cache holds more than 100000
    // answers, which bounds its memory.
    if (version != m_itemAnswersVersion || version < 0 || m_itemAnswers.size() > 100000)
        m_itemAnswers.clear();
    m_itemAnswersVersion = version;
}

const SalesDocument::ItemAnswer& SalesDocument::itemAnswer(const QString& item, const QString& uom)
{
    const std::pair<QString, QString> key{item, uom};
    // Misses are cached too: an unknown item is queried once per data version and then refused
    // from the cache.
    if (const auto it = m_itemAnswers.constFind(key); it != m_itemAnswers.constEnd())
        return *it;
    // The item and its unit in one question.
    Stmt st(*m_db, QStringLiteral("SELECT Description, EXISTS (SELECT 1 FROM ST_ITEM_UOM WHERE CODE=?1 AND UOM=?2) "
                                  "FROM ST_ITEM WHERE Code=?1"));
    st.bind(1, item).bind(2, uom);
    ItemAnswer a;
    if (st.step()) {
        a.found = true;
        a.description = st.text(0);
        a.hasUnit = st.int64(1) != 0;
    }
    // The returned reference points into m_itemAnswers and stays valid only until the hash changes
    // again; checkLine uses it before its next lookup.
    return *m_itemAnswers.insert(key, a);
}

QString SalesDocument::nextNumber()
{
    // Numbering is looked up by the business object's name, the DocType seeded in SY_DOCNO.
    Stmt st(*m_db, QStringLiteral("SELECT Prefix, NextNumber, Digits FROM SY_DOCNO WHERE DocType=?1"));
    st.bind(1, m_name);
    if (!st.step())
        throw OleError(QStringLiteral("%1: no document numbering is set up").arg(m_name));
    const QString prefix = st.text(0);
    qint64 n = st.int64(1);
    const int digits = int(st.int64(2));
    QString no;
    // A number typed in by hand may already be there: take the next free one.
    do {
        // arg pads with zeros to the width: prefix "IV-", n 42 and digits 5 give "IV-00042"; a
        // number wider than digits is kept whole, never cut.
        no = prefix + QStringLiteral("%1").arg(n, digits, 10, QChar(u'0'));
        ++n;
    } while (exists(m_name, QStringLiteral("DocNo"), no) || exists(m_ledger, QStringLiteral("DocNo"), no));
    Stmt up(*m_db, QStringLiteral("UPDATE SY_DOCNO SET NextNumber=?1 WHERE DocType=?2"));
    // NextNumber becomes one past the number handed out: after IV-00042 it holds 43, or more if
    // taken numbers were skipped.
    up.bind(1, n).bind(2, m_name).run();
    return no;
}

// Save runs its steps in this order, all in one transaction: the header's checks, the lines'
// checks, the document number, then the rows. Nothing is written before every check has passed;
// a refusal rolls back the number taken too.
void SalesDocument::doSave()
{
    // Only allowed after New: a successful Save sets mode Open, so saving the same document twice
    // is refused.
    if (m_mode != Mode::Inserting)
        throw OleError(QStringLiteral("%1: there is no new document to save").arg(m_name));
    // Pending puts are posted first, so a header or line still being filled counts as part of the
    // document.
    m_main->checkBrowse();
    m_detail->checkBrowse();
    // Save works on a copy of the header; the dataset itself changes only through showSaved, after
    // the commit.
    Row h = m_main->rows().value(0);

    Transaction t(*m_db);
    // Run before any check so that an item answer cached before another connection's commit is
    // never used.
    forgetItemsIfChanged();
    const QString code = checkHeader(h);
    // The lines are copied too; checkLines fills defaults, descriptions and Seq in the copy, which
    // writeDocument then stores.
    QVector<Row> lines = m_detail->rows();
    const Decimal total = checkLines(lines);
    const QString docNo = documentNumber(h);
    // Number and total go into the copied header before writing, so the stored header row holds
    // them.
    headerValue(h, m_h.docNo) = Variant(docNo);
    headerValue(h, m_h.docAmt) = Variant(total);
    const Saved saved = writeDocument(h, lines, docNo, code);
    t.commit();

    // Runs only after the commit, so the dataset shows keys only for a document that was actually
    // stored.
    showSaved(h, saved, docNo, total, int(lines.size()));
    m_mode = Mode::Open;
}

QString SalesDocument::checkHeader(Row& h)
{
    // The date and the customer are required; a blank code is refused here, an unknown one at the
    // lookup below.
    if (headerValue(h, m_h.docDate).isEmptyOrNull())
        throw OleError(QStringLiteral("%1: the document date is required").arg(m_kind));
    const QString code = textOf(headerValue(h, m_h.code));
    if (code.trimmed().isEmpty())
        throw OleError(QStringLiteral("%1: the customer code is required").arg(m_kind));
    QString customerName;
    {
        Stmt st(*m_db, QStringLiteral("SELECT CompanyName FROM AR_Customer WHERE Code=?1"));
        st.bind(1, code);
        if (!st.step())
            throw OleError(QStringLiteral("Customer \"%1\" not found").arg(code));
        customerName = st.text(0);
    }
    // An empty CompanyName is filled from the customer record; a name the caller put is kept as
    // given.
    if (textOf(headerValue(h, m_h.companyName)).isEmpty())
        headerValue(h, m_h.companyName) = Variant(customerName);
    const QString project = textOf(headerValue(h, m_h.project));
    // The project is optional, but a non-empty code must exist in PROJECT.
    if (!project.isEmpty() && !exists(QStringLiteral("PROJECT"), QStringLiteral("Code"), project))
        throw OleError(QStringLiteral("Project \"%1\" not found").arg(project));
    return code;
}

Decimal SalesDocument::checkLines(QVector<Row>& lines)
{
    // The total is kept at scale 2: each Amount is rescaled to 2 places before adding, so lines of
    // 10.5 and 2.25 total 12.75.
    Decimal total(0, 2);
    for (int i = 0; i < lines.size(); ++i) {
        // checkLine runs first, so a null Amount is already zero when it is added.
        checkLine(lines[i], i + 1);
        total = total + lineValue(lines[i], m_l.amount).toDecimal().rescaled(2);
        // Seq is renumbered 1, 2, 3 in line order, whatever the caller put there.
        lineValue(lines[i], m_l.seq) = Variant(std::int32_t(i + 1));
    }
    // The range is checked once, after every line has been summed, against the 18,2 shape of
    // DocAmt.
    if (!total.fits(18, 2))
        throw OleError(QStringLiteral("%1: the document total is out of range").arg(m_kind));
    return total;
}

// One line's codes against the database; its empty amounts become zero.
void SalesDocument::checkLine(Row& l, int lineNo)
{
    const QString item = textOf(lineValue(l, m_l.itemCode));
    const QString uom = textOf(lineValue(l, m_l.uom));
    // The line's place, for a refusal only: a good line costs no text.
    const auto where = [&] { return QStringLiteral("%1 line %2: ").arg(m_kind, QString::number(lineNo)); };
    if (item.trimmed().isEmpty())
        throw OleError(where() + QStringLiteral("the item code is required"));
    {
        // The block ends the reference's life before any later lookup can change m_itemAnswers.
        const ItemAnswer& a = itemAnswer(item, uom);
        if (!a.found)
            throw OleError(where() + QStringLiteral("item \"%1\" not found").arg(item));
        // An empty line description takes the item's description from ST_ITEM.
        if (textOf(lineValue(l, m_l.description)).isEmpty())
            lineValue(l, m_l.description) = Variant(a.description);
        // An empty UOM is looked up like any other code, so it passes only if the item has a unit
        // stored under that code.
        if (!a.hasUnit)
            throw OleError(where() + QStringLiteral("item \"%1\" has no unit of measure \"%2\"").arg(item, uom));
    }
    const QString lp = textOf(lineValue(l, m_l.project));
    if (!lp.isEmpty() && !exists(QStringLiteral("PROJECT"), QStringLiteral("Code"), lp))
        throw OleError(where() + QStringLiteral("project \"%1\" not found").arg(lp));
    const QString loc = textOf(lineValue(l, m_l.location));
    if (!loc.isEmpty() && !exists(QStringLiteral("ST_LOCATION"), QStringLiteral("Code"), loc))
        throw OleError(where() + QStringLiteral("location \"%1\" not found").arg(loc));
    const QList<FieldDef>& ldefs = m_detail->defs();
    // Null Qty, UnitPrice, Amount and TaxInclusive become zero in each field's own type; Amount is
    // taken as given and never computed from Qty and UnitPrice.
    for (const Column* c : {&m_l.qty, &m_l.unitPrice, &m_l.amount, &m_l.taxInclusive})
        if (Variant& v = lineValue(l, *c); v.isEmptyOrNull())
            v = coerce(ldefs[m_detail->fieldIndex(*c)], Variant(std::int32_t(0)));
}

// "<<New>>" takes the next number of the kind's numbering; a number given must be free.
QString SalesDocument::documentNumber(const Row& h)
{
    QString docNo = textOf(headerValue(h, m_h.docNo));
    // Only the exact text "<<New>>" asks for numbering; any other non-blank number is kept as
    // typed and must be free.
    if (docNo == u"<<New>>") {
        docNo = nextNumber();
    } else if (docNo.trimmed().isEmpty()) {
        throw OleError(QStringLiteral("%1: the document number is required").arg(m_kind));
    } else if (exists(m_name, QStringLiteral("DocNo"), docNo) || exists(m_ledger, QStringLiteral("DocNo"), docNo)) {
        throw OleError(QStringLiteral("%1 number \"%2\" already exists").arg(m_kind, docNo));
    }
    return docNo;
}

// The header, its lines (each given the header's key) and the customer-ledger row.
SalesDocument::Saved SalesDocument::writeDocument(const Row& h, QVector<Row>& lines, const QString& docNo,
                                                  const QString& code)
{
    const QList<FieldDef>& hdefs = m_main->defs();
    const QList<FieldDef>& ldefs = m_detail->defs();
    // Binds each kept column with its field definition, runs the insert and returns the rowid it
    // got.
    auto insert = [&](const Insert& ins, const QList<FieldDef>& defs, const Row& row) {
        Stmt st(*m_db, ins.sql);
        for (int k = 0; k < ins.columns.size(); ++k)
            st.bind(k + 1, defs[ins.columns[k]], row[ins.columns[k]]);
        st.run();
        // The last insert rowid belongs to this connection, so it is the key just assigned to the
        // table's INTEGER PRIMARY KEY.
        return qint64(sqlite3_last_insert_rowid(m_db->handle()));
    };
    Saved saved;
    saved.docKey = insert(m_headerInsert, hdefs, h);
    const int lineDocKey = m_detail->fieldIndex(m_l.docKey);
    for (Row& l : lines) {
        // Each line gets the header's new key before its insert, which the DocKey reference to the
        // header table needs.
        l[lineDocKey] = Variant(std::int64_t(saved.docKey));
        saved.dtlKeys << insert(m_lineInsert, ldefs, l);
    }
    // The ledger row reuses the header's key, so a document's SL_ and AR_ rows share one DocKey.
    Stmt st(*m_db, m_ledgerInsert);
    st.bind(1, saved.docKey).bind(2, docNo);
    st.bind(3, hdefs[m_main->fieldIndex(m_h.docNoEx)], headerValue(h, m_h.docNoEx));
    st.bind(4, hdefs[m_main->fieldIndex(m_h.docDate)], headerValue(h, m_h.docDate));
    // The customer code checked by checkHeader, bound as plain text.
    st.bind(5, code);
    st.bind(6, hdefs[m_main->fieldIndex(m_h.docAmt)], headerValue(h, m_h.docAmt));
    st.bind(7, hdefs[m_main->fieldIndex(m_h.description)], headerValue(h, m_h.description));
    st.run();
    return saved;
}

// The saved document shows its keys and number, as the accounting system gives them back.
void SalesDocument::showSaved(const Row& h, const Saved& saved, const QString& docNo, const Decimal& total, int lineCount)
{
    // store skips fields with index -1, so a header table lacking any of these columns still shows
    // the others.
    m_main->store(0, m_h.docKey.index, Variant(std::int64_t(saved.docKey)));
    m_main->store(0, m_h.docNo.index, Variant(docNo));
    m_main->store(0, m_h.docAmt.index, Variant(total));
    // The name may have been filled in by checkHeader, so it is copied back from the saved header.
    m_main->store(0, m_h.companyName.index, headerValue(h, m_h.companyName));
    // Line i of the copy is record i of the dataset, since the lines were copied in order and none
    // were added or removed.
    for (int i = 0; i < lineCount; ++i) {
        m_detail->store(i, m_l.docKey.index, Variant(std::int64_t(saved.docKey)));
        m_detail->store(i, m_l.dtlKey.index, Variant(std::int64_t(saved.dtlKeys[i])));
        m_detail->store(i, m_l.seq.index, Variant(std::int32_t(i + 1)));
    }
}

// "System.Registry.OPF": one SY_REGISTRY row in "Main", chosen by the parameter "RName".
class RegistryObject : public BizObject {
public:
    explicit RegistryObject(std::shared_ptr<Db> db) : BizObject(std::move(db), QStringLiteral("System.Registry.OPF"))
    {
        // The "Main" dataset takes its fields from SY_REGISTRY; the record shown is chosen by the
        // RName parameter.
        m_main = std::make_shared<ServerDataSet>(QStringLiteral("Main"), tableFields(*m_db, QStringLiteral("SY_REGISTRY")));
        m_rname = std::make_shared<ServerParam>(QStringLiteral("RName"));
    }

protected:
    DispatchPtr dataSets() override
    {
        return std::make_shared<NamedCollection<ServerDataSet>>(
            QStringLiteral("Dataset"), QList<std::shared_ptr<ServerDataSet>>{m_main}, QStringList{m_main->name()});
    }
    DispatchPtr params() override
    {
        return std::make_shared<NamedCollection<ServerParam>>(QStringLiteral("Parameter"),
                                                              QList<std::shared_ptr<ServerParam>>{m_rname},
                                                              QStringList{QStringLiteral("RName")});
    }
    void doNew() override
    {
        m_main->reset();
        m_main->append();
        // No open name makes Save insert, merging into an existing row of the same name rather
        // than updating a named one.
        m_openName.clear();
        m_mode = Mode::Inserting;
    }
    void doOpen() override
    {
        const QString name = textOf(m_rname->value());
        const QList<FieldDef>& defs = m_main->defs();
        Stmt st(*m_db, QStringLiteral("SELECT RName, RType, RValue, RData FROM SY_REGISTRY WHERE RName=?1"));
        st.bind(1, name);
        // A missing record throws before reset, leaving the dataset as it was.
        if (!st.step())
            throw OleError(QStringLiteral("Registry record \"%1\" not found").arg(name));
        Row row(defs.size(), Variant::null());
        for (const char* f : {"RName", "RType", "RValue", "RData"}) {
            const int i = m_main->fieldIndex(QString::fromLatin1(f));
            // col is f's position in the SELECT list, so the two name lists must stay in the same
            // order.
            const int col = QStringList{"RName", "RType", "RValue", "RData"}.indexOf(QString::fromLatin1(f));
            // st.value converts the column by the field's definition, so the row holds the same
            // types a put would give.
            row[i] = st.value(col, defs[i]);
        }
        m_main->reset();
        m_main->load(row);
        m_openName = name;
        m_mode = Mode::Open;
    }
    void doEdit() override
    {
        // Edit needs an opened record; from Idle or Inserting it always throws.
        if (m_mode == Mode::Idle || m_mode == Mode::Inserting)
            throw OleError(QStringLiteral("%1: open a record before editing it").arg(m_name));
        // edit does nothing if the dataset is already editing, keeping changes put before.
        m_main->edit();
        m_mode = Mode::Editing;
    }
    void doClose() override
    {
        m_main->reset();
        m_openName.clear();
        m_mode = Mode::Idle;
    }
    void doSave() override
    {
        if (m_mode != Mode::Inserting && m_mode != Mode::Editing)
            throw OleError(QStringLiteral("%1: there is no new or edited record to save").arg(m_name));
        m_main->checkBrowse();
        const QList<FieldDef>& defs = m_main->defs();
        // Only the first record is saved; the dataset holds at most one after New or Open.
        const Row row = m_main->rows().value(0);
        auto at = [&](const char* f) { return m_main->fieldIndex(QString::fromLatin1(f)); };
        const QString name = textOf(row[at("RName")]);
        if (name.trimmed().isEmpty())
            throw OleError(QStringLiteral("%1: the registry name (RName) is required").arg(m_name));
        Transaction t(*m_db);
        // Renaming happens only when editing; a new record under an existing name is merged by the
        // upsert instead of refused.
        const bool renamed = m_mode == Mode::Editing && name != m_openName;
        // Renaming onto a name already in SY_REGISTRY is refused before anything is written.
        if (renamed && (exists(QStringLiteral("SY_REGISTRY"), QStringLiteral("RName"), name)))
            throw OleError(QStringLiteral("Registry record \"%1\" already exists").arg(name));
        // An edit updates the row under its old name, bound as ?5, so the record may be renamed in
        // the same statement.
        QString sql = m_mode == Mode::Editing
                          ? QStringLiteral("UPDATE SY_REGISTRY SET RName=?1, RType=?2, RValue=?3, RData=?4 WHERE RName=?5")
                          : QStringLiteral("INSERT INTO SY_REGISTRY (RName, RType, RValue, RData) VALUES (?1, ?2, ?3, ?4) "
                                           "ON CONFLICT(RName) DO UPDATE SET RType=excluded.RType, "
                                           "RValue=excluded.RValue, RData=excluded.RData");
        Stmt st(*m_db, sql);
        int k = 1;
        for (const char* f : {"RName", "RType", "RValue", "RData"})
            st.bind(k++, defs[at(f)], row[at(f)]);
        if (m_mode == Mode::Editing)
            st.bind(5, m_openName);
        st.run();
        t.commit();
        // The saved name becomes the open one, so a later Edit and Save updates this same row.
        m_openName = name;
        m_mode = Mode::Open;
    }

private:
    std::shared_ptr<ServerDataSet> m_main;
    std::shared_ptr<ServerParam> m_rname;
    QString m_openName;
};

// ---------------------------------------------------------------------------------------------
// The server object and its managers

class DBManager : public DispatchObject {
public:
    explicit DBManager(std::shared_ptr<Db> db) : m_db(std::move(db))
    {
        addMethod(QStringLiteral("Execute"), 1, [this](QList<Variant>& a) {
            // Execute runs the text through executeQuery on this object's connection and returns
            // the result as a data packet.
            return packetVariant(executeQuery(*m_db, a[0].toString()));
        });
    }

private:
    std::shared_ptr<Db> m_db;
};

class BizObjectsManager : public DispatchObject {
public:
    explicit BizObjectsManager(std::shared_ptr<Db> db) : m_db(std::move(db))
    {
        addMethod(QStringLiteral("Find"), 1, [this](QList<Variant>& a) {
            const QString name = a[0].toString();
            // A document kind's business type is tried first, then the registry name, which
            // matches without regard to case; each Find makes a new object with its own datasets
            // and item cache.
            if (const DocumentKind* kind = DocumentKind::byBizType(name))
                return Variant(DispatchPtr(std::make_shared<SalesDocument>(m_db, *kind)));
            if (name.compare(QStringLiteral("System.Registry.OPF"), Qt::CaseInsensitive) == 0)
                return Variant(DispatchPtr(std::make_shared<RegistryObject>(m_db)));
            throw OleError(QStringLiteral("Business object \"%1\" not found").arg(name));
        });
    }

private:
    std::shared_ptr<Db> m_db;
};

class BizApp : public DispatchObject {
public:
    // openError: why the session's database did not open (empty when there is no session).
    BizApp(std::shared_ptr<Db> db, bool fromSession, QString openError = {})
        : m_db(std::move(db)), m_fromSession(fromSession), m_openError(std::move(openError))
    {
        addProperty(QStringLiteral("IsLogin"), [this] { return Variant(isLogin()); });
        // The managers hold no state of a call: each object keeps one of each.
        addProperty(QStringLiteral("DBManager"), [this] {
            // Made on first use only, so reading IsLogin alone never calls connection() and never
            // throws for a missing database.
            if (!m_dbManager)
                m_dbManager = std::make_shared<DBManager>(connection());
            return Variant(m_dbManager);
        });
        addProperty(QStringLiteral("BizObjects"), [this] {
            if (!m_bizObjects)
                m_bizObjects = std::make_shared<BizObjectsManager>(connection());
            return Variant(m_bizObjects);
        });
    }

private:
    bool isLogin() const
    {
        // A session naming a database that does not open is no plain "not logged in": the
        // caller hears why, with the file's name.
        if (!m_openError.isEmpty())
            throw OleError(m_openError);
        if (!m_db)
            return false;
        // A connection given directly, not from a session, counts as logged in as long as it
        // exists.
        if (!m_fromSession)
            return true;
        // The session may have ended since this object was made.
        const Session s = readSession();
        // Absolute paths are compared, so relative and absolute names of one file match; a session
        // now naming another file counts as logged out.
        return s.isSet() && QFileInfo(s.database).absoluteFilePath() == QFileInfo(m_db->path()).absoluteFilePath();
    }
    std::shared_ptr<Db> connection() const
    {
        // The open error is checked first, so a session whose database failed to open reports that
        // failure, not "not logged in".
        if (!m_openError.isEmpty())
            throw OleError(m_openError);
        if (!m_db)
            throw OleError(QStringLiteral("No user is logged in to Kelvra"));
        return m_db;
    }

    std::shared_ptr<Db> m_db;
    bool m_fromSession;
    QString m_openError;
    DispatchPtr m_dbManager, m_bizObjects;
};

} // namespace

namespace {

// The server's settings beside the session: KELVRA_QUERY_TIME_LIMIT, the seconds an Execute
// statement may run (a whole number above zero; anything else keeps the default).
QueryLimits configuredLimits()
{
    QueryLimits limits;
    bool ok = false;
    // ok is false when the variable is unset or not a whole number; zero and negative values are
    // ignored by the test below as well.
    const int seconds = qEnvironmentVariableIntValue("KELVRA_QUERY_TIME_LIMIT", &ok);
    if (ok && seconds > 0)
        limits.seconds = seconds;
    return limits;
}

} // namespace

DispatchPtr createBizApp()
{
    // With no session, db stays null and openError empty: IsLogin then answers false, and
    // DBManager and BizObjects throw "No user is logged in".
    const Session s = readSession();
    std::shared_ptr<Db> db;
    QString openError;
    if (s.isSet()) {
        try {
            db = std::make_shared<Db>(s.database, false);
            // Query limits are applied to a session's connection only; the overload taking a
            // connection does not set them.
            db->setQueryLimits(configuredLimits());
        } catch (const Error& e) {
            // The error is kept rather than thrown, so the object is still created and the message
            // surfaces at IsLogin or at the first manager reached.
            openError = e.text();     // IsLogin tells the caller
        }
    }
    return std::make_shared<BizApp>(std::move(db), true, std::move(openError));
}

DispatchPtr createBizApp(std::shared_ptr<Db> db)
{
    // Wraps a connection opened elsewhere; IsLogin then skips the session check entirely.
    return std::make_shared<BizApp>(std::move(db), false);
}

} // namespace kd::kelvra
