/*
 * Builds the tables of an empty company database. kSchema holds the fixed tables (profile,
 * registry, document numbering, customers, items and their units, projects, locations) and seeds
 * numbering rows for SL_IV and SL_CN. kDocumentTables is a template filled once with "IV" and once
 * with "CN", giving each kind a header table, a line table and a customer-ledger table of the same
 * shape. createSchema sets write-ahead logging first, then runs all the table statements inside
 * one transaction and commits only after both template passes have run.
 */
#include "kelvra/Schema.h"

namespace kd::kelvra {

namespace {

// The two SY_DOCNO rows key numbering by the business object's name: each starts at NextNumber 1
// with 5 digits, so with prefix 'IV-' the first invoice number comes out as IV-00001 (see
// nextNumber in Server.cpp).
const char* const kSchema = R"SQL(
CREATE TABLE SY_PROFILE (
  CompanyName  VARCHAR(100) NOT NULL,
  Remark       VARCHAR(200),
  Address1     VARCHAR(60),
  Address2     VARCHAR(60),
  Phone        VARCHAR(30)
);
CREATE TABLE SY_REGISTRY (
  RName   VARCHAR(200) NOT NULL PRIMARY KEY,
  RType   INTEGER,
  RValue  VARCHAR(200),
  RData   TEXT
);
CREATE TABLE SY_DOCNO (
  DocType     VARCHAR(10) NOT NULL PRIMARY KEY,
  Prefix      VARCHAR(10) NOT NULL,
  NextNumber  INTEGER NOT NULL,
  Digits      INTEGER NOT NULL
);
CREATE TABLE AR_Customer (
  Code          VARCHAR(10) NOT NULL PRIMARY KEY,
  CompanyName   VARCHAR(100) NOT NULL,
  CurrencyCode  VARCHAR(6) NOT NULL DEFAULT '----',
  Status        VARCHAR(1) NOT NULL DEFAULT 'A',
  Remark        VARCHAR(200),
  Address1      VARCHAR(40),
  Phone1        VARCHAR(30),
  Area          VARCHAR(10),
  Agent         VARCHAR(10)
);
CREATE TABLE ST_ITEM (
  Code         VARCHAR(30) NOT NULL PRIMARY KEY,
  Description  VARCHAR(200),
  StockGroup   VARCHAR(20),
  BALSQTY      DECIMAL(18,4) NOT NULL DEFAULT 0,
  IsActive     VARCHAR(1) NOT NULL DEFAULT 'T',
  NOTE         VARCHAR(200)
);
CREATE TABLE ST_ITEM_UOM (
  CODE   VARCHAR(30) NOT NULL REFERENCES ST_ITEM(Code),
  UOM    VARCHAR(10) NOT NULL,
  Rate   DECIMAL(18,4) NOT NULL DEFAULT 10000,
  PRIMARY KEY (CODE, UOM)
);
CREATE TABLE PROJECT (
  Code         VARCHAR(20) NOT NULL PRIMARY KEY,
  Description  VARCHAR(200),
  IsActive     VARCHAR(1) NOT NULL DEFAULT 'T'
);
CREATE TABLE ST_LOCATION (
  Code         VARCHAR(20) NOT NULL PRIMARY KEY,
  Description  VARCHAR(200),
  Attention    VARCHAR(70),
  IsActive     VARCHAR(1) NOT NULL DEFAULT 'T'
);
INSERT INTO SY_DOCNO VALUES ('SL_IV', 'IV-', 1, 5);
INSERT INTO SY_DOCNO VALUES ('SL_CN', 'CN-', 1, 5);
)SQL";

// Invoices and credit notes keep the same shape: %1 is "IV" or "CN".
const char* const kDocumentTables = R"SQL(
CREATE TABLE SL_%1 (
  DocKey        INTEGER PRIMARY KEY,
  DocNo         VARCHAR(20) NOT NULL UNIQUE,
  DocNoEx       VARCHAR(20),
  DocDate       DATE NOT NULL,
  Code          VARCHAR(10) NOT NULL REFERENCES AR_Customer(Code),
  CompanyName   VARCHAR(100),
  DeliveryTerm  VARCHAR(200),
  Project       VARCHAR(20) REFERENCES PROJECT(Code),
  Description   VARCHAR(200),
  DocAmt        DECIMAL(18,2) NOT NULL DEFAULT 0
);
CREATE TABLE SL_%1DTL (
  DtlKey        INTEGER PRIMARY KEY,
  DocKey        INTEGER NOT NULL REFERENCES SL_%1(DocKey),
  Seq           INTEGER NOT NULL,
  ItemCode      VARCHAR(30) NOT NULL REFERENCES ST_ITEM(Code),
  Project       VARCHAR(20) REFERENCES PROJECT(Code),
  Location      VARCHAR(20) REFERENCES ST_LOCATION(Code),
  Description   VARCHAR(200),
  Description2  VARCHAR(200),
  Qty           DECIMAL(18,4) NOT NULL DEFAULT 0,
  UOM           VARCHAR(10) NOT NULL,
  UnitPrice     DECIMAL(18,4) NOT NULL DEFAULT 0,
  Disc          VARCHAR(20),
  Tax           VARCHAR(10),
  TaxInclusive  SMALLINT NOT NULL DEFAULT 0,
  Amount        DECIMAL(18,2) NOT NULL DEFAULT 0,
  FOREIGN KEY (ItemCode, UOM) REFERENCES ST_ITEM_UOM(CODE, UOM)
);
CREATE TABLE AR_%1 (
  DocKey       INTEGER PRIMARY KEY,
  DocNo        VARCHAR(20) NOT NULL UNIQUE,
  DocNoEx      VARCHAR(20),
  DocDate      DATE NOT NULL,
  Code         VARCHAR(10) NOT NULL REFERENCES AR_Customer(Code),
  DocAmt       DECIMAL(18,2) NOT NULL DEFAULT 0,
  Description  VARCHAR(200)
);
CREATE INDEX AR_%1_DocNoEx ON AR_%1(DocNoEx);
CREATE INDEX SL_%1DTL_DocKey ON SL_%1DTL(DocKey);
)SQL";

} // namespace

void createSchema(Db& db)
{
    // The journal mode is set before the transaction opens, because SQLite does not switch into
    // WAL mode inside an open transaction.
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Transaction t(db);
    db.exec(QString::fromUtf8(kSchema));
    // Each pass fills every %1 of the template: "IV" yields SL_IV, SL_IVDTL, AR_IV and their two
    // indexes, and "CN" yields the same names with CN.
    for (const char* type : {"IV", "CN"})
        db.exec(QString::fromUtf8(kDocumentTables).arg(QLatin1String(type)));
    // Only this commit makes the tables permanent; an exception thrown by any exec above means it
    // is never reached.
    t.commit();
}

} // namespace kd::kelvra
