#pragma once

#include "core/Variant.h"
#include "data/DataPacket.h"

#include <QList>
#include <QString>
#include <unordered_map>

namespace kd {

// Runs one read-only SQL statement through an accounting server object: reads its DBManager anew
// and calls Execute with the text by reference. The rows come back as a data packet.
DataPacketPtr executeSql(const Variant& server, const QString& sql);

// The answers of one verification run, each kept under the exact SQL text and the server object it
// was sent to, so that a question asked again in the run is answered without the server. Made at
// the run's start and dropped at its end: the next run asks afresh. A failing query keeps nothing.
class QueryAnswers {
public:
    // The answer kept for the question, or nullptr.
    struct Answer {
        bool rows = false;     // at least one row came back
        QString value;         // the first row's value of the column asked for
    };
    const Answer* find(const Variant& server, const QString& sql, const QString& column) const;
    void keep(const Variant& server, const QString& sql, const QString& column, Answer answer);

    // While it lives, owner's answers are these (none: every question goes to the server); the
    // answers it had before come back at its end (runs of different windows nest).
    class Use {
    public:
        Use(QueryAnswers*& owner, QueryAnswers* answers) : m_owner(owner), m_before(owner) { owner = answers; }
        ~Use() { m_owner = m_before; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    private:
        QueryAnswers*& m_owner;
        QueryAnswers* m_before;
    };

private:
    struct Key {
        const void* server;
        QString column;
        QString sql;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept
        {
            return qHash(k.sql) ^ qHash(k.column) ^ std::hash<const void*>()(k.server);
        }
    };
    std::unordered_map<Key, Answer, KeyHash> m_answers;
    QList<Variant> m_servers;   // the objects the keys name stay alive with the answers
};

// The rows of a query are held in a dataset of their own that is released on return, also when
// the query fails. With answers, a question already asked of this server in the run is answered
// from them and a new answer is kept.
// True when the query gave at least one row.
bool queryHasRows(const Variant& server, const QString& sql, QueryAnswers* answers = nullptr);
// The first row's value of a column as text; false (and value untouched) when no row came back.
bool queryFirstValue(const Variant& server, const QString& sql, const QString& column, QString& value,
                     QueryAnswers* answers = nullptr);

// A value as a string literal of the accounting database's SQL: in single quotes, every single
// quote inside doubled. A NUL inside the value is joined in as char(0), in parentheses:
// 'AB' || char(0) || 'CD'.
QString quotedSql(const QString& value);

} // namespace kd
