#include "kelvra/Schema.h"

namespace kd::kelvra {

namespace {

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
CREATE TABLE SL_IV (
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
CREATE TABLE SL_IVDTL (
  DtlKey        INTEGER PRIMARY KEY,
  DocKey        INTEGER NOT NULL REFERENCES SL_IV(DocKey),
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
CREATE TABLE SL_CN (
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
CREATE TABLE SL_CNDTL (
  DtlKey        INTEGER PRIMARY KEY,
  DocKey        INTEGER NOT NULL REFERENCES SL_CN(DocKey),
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
CREATE TABLE AR_IV (
  DocKey       INTEGER PRIMARY KEY,
  DocNo        VARCHAR(20) NOT NULL UNIQUE,
  DocNoEx      VARCHAR(20),
  DocDate      DATE NOT NULL,
  Code         VARCHAR(10) NOT NULL REFERENCES AR_Customer(Code),
  DocAmt       DECIMAL(18,2) NOT NULL DEFAULT 0,
  Description  VARCHAR(200)
);
CREATE TABLE AR_CN (
  DocKey       INTEGER PRIMARY KEY,
  DocNo        VARCHAR(20) NOT NULL UNIQUE,
  DocNoEx      VARCHAR(20),
  DocDate      DATE NOT NULL,
  Code         VARCHAR(10) NOT NULL REFERENCES AR_Customer(Code),
  DocAmt       DECIMAL(18,2) NOT NULL DEFAULT 0,
  Description  VARCHAR(200)
);
CREATE INDEX AR_IV_DocNoEx ON AR_IV(DocNoEx);
CREATE INDEX AR_CN_DocNoEx ON AR_CN(DocNoEx);
CREATE INDEX SL_IVDTL_DocKey ON SL_IVDTL(DocKey);
CREATE INDEX SL_CNDTL_DocKey ON SL_CNDTL(DocKey);
INSERT INTO SY_DOCNO VALUES ('SL_IV', 'IV-', 1, 5);
INSERT INTO SY_DOCNO VALUES ('SL_CN', 'CN-', 1, 5);
)SQL";

} // namespace

void createSchema(Db& db)
{
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Transaction t(db);
    db.exec(QString::fromUtf8(kSchema));
    t.commit();
}

} // namespace kd::kelvra
