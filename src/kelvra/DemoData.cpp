// The demo company "Vesk Beverage Distributors".
//
// What the sample batches of the firm (Dovan) can use:
//
// Customers (AR_Customer), codes 300-A001 .. 300-A030; each remark holds the firm's outlet id:
//   300-A001 .. 300-A026  status "A", remarks "Dovan outlet DV10001" .. "Dovan outlet DV10026"
//   300-A027, 300-A028    status "I" (inactive),  outlets DV10027, DV10028
//   300-A029, 300-A030    status "S" (suspended), outlets DV10029, DV10030
//   The ids are all seven characters, so none is part of another. With "OutletIDAsCompCode" 0 a
//   header's outlet id DV100nn maps to 300-A0nn; with 1 the outlet column must hold the customer
//   code itself (300-A0nn).
//
// Items (ST_ITEM), 40 codes <flavour>-<size>, flavours COLA COLAZ LEMN ORNG GRAP SODA ROOT GING MANG
// APPL, sizes 250 330 500 1500 (COLA-250, COLA-330, COLA-500, COLA-1500, COLAZ-250, ...); the note
// of each holds the firm's item code DK10001 .. DK10040 in that order (COLA-250 DK10001, COLA-330
// DK10002, COLA-500 DK10003, COLA-1500 DK10004, COLAZ-250 DK10005, ... APPL-1500 DK10040).
//   Units (ST_ITEM_UOM): CTN and PCS, except the GING items (DK10029 .. DK10032): CTN only, and
//   the MANG items (DK10033 .. DK10036): PCS only.
//   Not active ("F"): the APPL items (DK10037 .. DK10040).
//   With "DovanCodeAsItemCode" 0 a line's DK100nn maps to the item; with 1 the item column must
//   hold the item code itself (COLA-330).
//
// Projects: P-NORTH, P-SOUTH, P-PROMO active; P-2019 not active.
// Locations: HQ, WH-NORTH, WH-SOUTH active; WH-OLD not active.
//
// Posted already: invoice IV-00001 (firm's number DVI-9001, customer 300-A001) and invoice DVI-9002
// (posted under the firm's own number, customer 300-A002); credit note CN-00001 (firm's number
// DVC-9001, customer 300-A001). A batch holding these numbers shows "Document Already Existed".
//
// Options record "zUtilities.Options.KelvraDovanTxtImp.exe": DocNoAsDocNo "0", OutletIDAsCompCode
// "0", DovanCodeAsItemCode "0", DovanUOMAsUOM "1", UOMList "CTN" CR LF "PCS".

#include "kelvra/DemoData.h"

#include "automation/Dispatch.h"
#include "core/CodePage.h"
#include "core/Errors.h"
#include "data/DataPacket.h"
#include "kelvra/Schema.h"
#include "kelvra/Server.h"
#include "kelvra/Sql.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kd::kelvra {

namespace {

const char* const kFlavours[][2] = {
    {"COLA", "Vesk Cola"},          {"COLAZ", "Vesk Cola Zero"},   {"LEMN", "Vesk Lemon"},
    {"ORNG", "Vesk Orange"},        {"GRAP", "Vesk Grape"},        {"SODA", "Vesk Soda Water"},
    {"ROOT", "Vesk Root Beer"},     {"GING", "Vesk Ginger Ale"},   {"MANG", "Vesk Mango"},
    {"APPL", "Vesk Apple Sparkle"},
};
const char* const kSizes[][2] = {{"250", "250ml can"}, {"330", "330ml can"}, {"500", "500ml PET"}, {"1500", "1.5l PET"}};

const char* const kCustomers[] = {
    "Ang Mini Market",      "Bright Star Provision", "Chong Kee Trading",    "Delima Cafe",
    "Everfresh Grocer",     "Fook Seng Store",       "Golden Leaf Canteen",  "Happy Mart",
    "Indah Sundry Shop",    "Jaya Supermarket",      "Kedai Runcit Ali",     "Lucky Corner",
    "Maju Jaya Enterprise", "New Horizon Mart",      "Orchid Food Court",    "Pasar Mini Sentosa",
    "Quick Stop 24",        "Rainbow Kiosk",         "Sunrise Provision",    "Tasty Bites Cafe",
    "Union Grocery",        "Village Store",         "Wah Lee Trading",      "Xin Fa Mart",
    "Yummy Corner",         "Zenith Minimart",       "Old Town Kiosk",       "Closed Cafe",
    "Harbour Canteen",      "Station Snack Bar",
};

void post(const DispatchPtr& app, const QString& type, const QString& docNo, const QString& docNoEx,
          const QDate& date, const QString& customer,
          const QList<std::tuple<QString, QString, qint64, qint64, qint64>>& lines)   // item, uom, qty, price, amount (cents)
{
    const Variant bizApp(app);
    const Variant bo = oleCall(oleGet(bizApp, QStringLiteral("BizObjects")), QStringLiteral("Find"), {type});
    const Variant main = oleCall(oleGet(bo, QStringLiteral("DataSets")), QStringLiteral("Find"), {"MainDataSet"});
    const Variant detail = oleCall(oleGet(bo, QStringLiteral("DataSets")), QStringLiteral("Find"), {"cdsDocDetail"});
    auto put = [](const Variant& ds, const char* field, const char* how, const Variant& v) {
        olePut(oleCall(ds, QStringLiteral("FindField"), {QString::fromLatin1(field)}), QString::fromLatin1(how), v);
    };
    oleCall(bo, QStringLiteral("New"));
    put(main, "DocKey", "Value", Variant(std::int8_t(-1)));
    put(main, "DocNo", "AsString", docNo);
    put(main, "DocDate", "Value", Variant(date));
    put(main, "Code", "AsString", customer);
    if (!docNoEx.isEmpty())
        put(main, "DocNoEx", "AsString", docNoEx);
    put(main, "Description", "AsString", type == u"SL_IV" ? "Sales" : "Sales Returned");
    for (const auto& [item, uom, qty, price, amount] : lines) {
        oleCall(detail, QStringLiteral("Append"));
        put(detail, "ItemCode", "AsString", item);
        put(detail, "Qty", "Value", Variant(Currency::fromRaw(qty * 10000)));
        put(detail, "UOM", "AsString", uom);
        put(detail, "UnitPrice", "Value", Variant(Currency::fromRaw(price * 100)));
        put(detail, "Tax", "AsString", "SR");
        put(detail, "TaxInclusive", "AsFloat", Variant(std::int32_t(0)));
        put(detail, "Amount", "Value", Variant(Currency::fromRaw(amount * 100)));
        oleCall(detail, QStringLiteral("Post"));
    }
    oleCall(bo, QStringLiteral("Save"));
    oleCall(bo, QStringLiteral("Close"));
}

} // namespace

QByteArray indentXml(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartDocument:
            w.writeStartDocument(r.documentVersion().isEmpty() ? QStringLiteral("1.0") : r.documentVersion().toString(),
                                 r.isStandaloneDocument());
            break;
        case QXmlStreamReader::StartElement:
            w.writeStartElement(r.name().toString());
            w.writeAttributes(r.attributes());
            break;
        case QXmlStreamReader::EndElement:
            w.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (!r.isWhitespace())
                w.writeCharacters(r.text().toString());
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        throw DataSetError(QStringLiteral("Invalid XML text: %1").arg(r.errorString()));
    w.writeEndDocument();
    QByteArray text = out.trimmed();
    text.replace("\r\n", "\n");
    text.replace('\n', "\r\n");
    text += "\r\n";
    return text;
}

QByteArray demoOptionsXml()
{
    DataPacket p;
    p.fields = {FieldDef::of(QStringLiteral("SEQ"), FieldType::Integer), FieldDef::string(QStringLiteral("TYPE"), 10),
                FieldDef::string(QStringLiteral("DESCRIPTION"), 200), FieldDef::of(QStringLiteral("CONTENT"), FieldType::Blob)};
    const QList<std::tuple<const char*, const char*, const char*>> options = {
        {"String", "DocNoAsDocNo", "0"},
        {"String", "OutletIDAsCompCode", "0"},
        {"String", "DovanCodeAsItemCode", "0"},
        {"String", "DovanUOMAsUOM", "1"},
        {"Memo", "UOMList", "CTN\r\nPCS"},
    };
    std::int32_t seq = 1;
    for (const auto& [type, key, value] : options)
        p.rows.append(Row{Variant(seq++), Variant(type), Variant(key), Variant(toAnsi(QString::fromLatin1(value)))});
    return indentXml(packetToXml(p));
}

void loadDemoData(Db& db)
{
    {
        Transaction t(db);
        Stmt prof(db, QStringLiteral("INSERT INTO SY_PROFILE (CompanyName, Remark, Address1, Address2, Phone) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5)"));
        prof.bind(1, QStringLiteral("Vesk Beverage Distributors"))
            .bind(2, QStringLiteral("Demo company"))
            .bind(3, QStringLiteral("12 Harbour Road"))
            .bind(4, QStringLiteral("Port Vesk"))
            .bind(5, QStringLiteral("03-5550 1200"))
            .run();

        Stmt cust(db, QStringLiteral("INSERT INTO AR_Customer (Code, CompanyName, CurrencyCode, Status, Remark, Area, Agent) "
                                     "VALUES (?1, ?2, '----', ?3, ?4, ?5, ?6)"));
        for (int i = 1; i <= 30; ++i) {
            const QString status = i <= 26 ? QStringLiteral("A") : i <= 28 ? QStringLiteral("I") : QStringLiteral("S");
            cust.bind(1, QStringLiteral("300-A%1").arg(i, 3, 10, QChar(u'0')))
                .bind(2, QString::fromLatin1(kCustomers[i - 1]))
                .bind(3, status)
                .bind(4, QStringLiteral("Dovan outlet DV1%1").arg(i, 4, 10, QChar(u'0')))
                .bind(5, i % 2 ? QStringLiteral("NORTH") : QStringLiteral("SOUTH"))
                .bind(6, QStringLiteral("AG%1").arg(1 + i % 3));
            cust.run();
            cust.reset();
        }

        Stmt item(db, QStringLiteral("INSERT INTO ST_ITEM (Code, Description, StockGroup, BALSQTY, IsActive, NOTE) "
                                     "VALUES (?1, ?2, 'DRINKS', ?3, ?4, ?5)"));
        Stmt uom(db, QStringLiteral("INSERT INTO ST_ITEM_UOM (CODE, UOM, Rate) VALUES (?1, ?2, ?3)"));
        int n = 0;
        for (const auto& fl : kFlavours) {
            for (const auto& sz : kSizes) {
                ++n;
                const QString flavour = QString::fromLatin1(fl[0]);
                const QString code = flavour + u'-' + QString::fromLatin1(sz[0]);
                item.bind(1, code)
                    .bind(2, QString::fromLatin1(fl[1]) + u' ' + QString::fromLatin1(sz[1]))
                    .bind(3, qint64((n * 37) % 500) * 10000)     // whole pieces, in units of 0.0001
                    .bind(4, flavour == u"APPL" ? QStringLiteral("F") : QStringLiteral("T"))
                    .bind(5, QStringLiteral("DK1%1").arg(n, 4, 10, QChar(u'0')));
                item.run();
                item.reset();
                const int perCarton = QString::fromLatin1(sz[0]) == u"1500" ? 12 : 24;
                if (flavour != u"MANG") {
                    uom.bind(1, code).bind(2, QStringLiteral("CTN")).bind(3, qint64(perCarton) * 10000).run();
                    uom.reset();
                }
                if (flavour != u"GING") {
                    uom.bind(1, code).bind(2, QStringLiteral("PCS")).bind(3, qint64(10000)).run();
                    uom.reset();
                }
            }
        }

        db.exec(QStringLiteral(
            "INSERT INTO PROJECT (Code, Description, IsActive) VALUES "
            "('P-NORTH', 'Northern region', 'T'), ('P-SOUTH', 'Southern region', 'T'), "
            "('P-PROMO', 'Festive promotion', 'T'), ('P-2019', 'Campaign 2019', 'F');"
            "INSERT INTO ST_LOCATION (Code, Description, Attention, IsActive) VALUES "
            "('HQ', 'Head office store', 'Mr. Tan', 'T'), ('WH-NORTH', 'North warehouse', 'Ms. Lim', 'T'), "
            "('WH-SOUTH', 'South warehouse', 'Mr. Rahman', 'T'), ('WH-OLD', 'Old warehouse', '', 'F');"));

        Stmt reg(db, QStringLiteral("INSERT INTO SY_REGISTRY (RName, RType, RValue, RData) VALUES (?1, 10, '', ?2)"));
        reg.bind(1, QStringLiteral("zUtilities.Options.KelvraDovanTxtImp.exe"))
            .bind(2, QString::fromUtf8(demoOptionsXml()))
            .run();
        t.commit();
    }

    // Documents go in as any posting does, through the business objects.
    std::shared_ptr<Db> shared(&db, [](Db*) {});
    const DispatchPtr app = createBizApp(shared);
    post(app, QStringLiteral("SL_IV"), QStringLiteral("<<New>>"), QStringLiteral("DVI-9001"), QDate(2024, 1, 8),
         QStringLiteral("300-A001"),
         {{QStringLiteral("COLA-330"), QStringLiteral("CTN"), 2, 2400, 4800},
          {QStringLiteral("LEMN-330"), QStringLiteral("PCS"), 12, 110, 1320}});
    post(app, QStringLiteral("SL_IV"), QStringLiteral("DVI-9002"), QString(), QDate(2024, 1, 9),
         QStringLiteral("300-A002"), {{QStringLiteral("ORNG-500"), QStringLiteral("CTN"), 1, 3150, 3150}});
    post(app, QStringLiteral("SL_CN"), QStringLiteral("<<New>>"), QStringLiteral("DVC-9001"), QDate(2024, 1, 15),
         QStringLiteral("300-A001"), {{QStringLiteral("COLA-330"), QStringLiteral("PCS"), 3, 100, 300}});
}

void createCompany(const QString& path, bool demo)
{
    if (QFileInfo::exists(path))
        throw OleError(QStringLiteral("Cannot create the company database \"%1\": the file exists already").arg(path));
    try {
        Db db(path, true);
        createSchema(db);
        if (demo)
            loadDemoData(db);
    } catch (...) {
        // No half-made company is left behind.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QString::fromLatin1(suffix));
        throw;
    }
}

} // namespace kd::kelvra
