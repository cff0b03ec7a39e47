// The field picker and the marking of every record.

#include "support/ExAppUtils.h"

#include "core/Errors.h"
#include "data/ClientDataSet.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStringList>

namespace kd {

namespace {

const QChar kQuote = u'"';

// A quoted item starting at `pos` (on its opening quote); leaves `pos` just past the closing quote, or at
// the end when the quote is never closed.
QString readQuotedItem(const QString& text, qsizetype& pos)
{
    QString item;
    qsizetype from = pos + 1;
    for (;;) {
        const qsizetype quote = text.indexOf(kQuote, from);
        if (quote < 0) {
            item += QStringView(text).mid(from);
            pos = text.size();
            return item;
        }
        item += QStringView(text).mid(from, quote - from);
        if (quote + 1 < text.size() && text[quote + 1] == kQuote) {
            item += kQuote;
            from = quote + 2;
            continue;
        }
        pos = quote + 1;
        return item;
    }
}

} // namespace

QString ValueOfStr(const QString& value, int index, QChar delimiter)
{
    if (index < 0)
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));

    // A character of code 0 ends the text.
    QString text = value;
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);

    QStringList items;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text[pos] == kQuote) {
            items.append(readQuotedItem(text, pos));
        } else {
            qsizetype end = text.indexOf(delimiter, pos);
            if (end < 0)
                end = text.size();
            items.append(text.mid(pos, end - pos));
            pos = end;
        }
        if (pos < text.size() && text[pos] == delimiter) {
            if (pos == text.size() - 1)
                items.append(QString());
            ++pos;
        }
        // Anything else right after a closing quote starts the next item there.
    }
    return index < items.size() ? items[index] : QString();
}

void MarkAllRows(const QString& value, ClientDataSet* dataSource)
{
    if (!dataSource || !dataSource->active())
        return;

    const bool withCursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    dataSource->disableControls();
    const int savedRecNo = dataSource->recNo();
    if (withCursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));

    auto restore = [&] {
        dataSource->setRecNo(savedRecNo);
        dataSource->enableControls();
        if (withCursor)
            QGuiApplication::restoreOverrideCursor();
    };
    try {
        dataSource->first();
        while (!dataSource->eof()) {
            dataSource->edit();
            dataSource->fieldByName(QStringLiteral("CHECKED"))->setValue(Variant(value));
            dataSource->post();
            dataSource->next();
        }
    } catch (...) {
        // A refused record ends the loop; the records before it stay marked.
        try {
            if (dataSource->state() == ClientDataSet::State::Edit || dataSource->state() == ClientDataSet::State::Insert)
                dataSource->cancel();
        } catch (...) {
        }
        restore();
        throw;
    }
    restore();
}

} // namespace kd
