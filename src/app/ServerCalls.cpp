#include "app/ServerCalls.h"

#include "automation/Dispatch.h"
#include "data/ClientDataSet.h"

#include <algorithm>

namespace kd {

DataPacketPtr executeSql(const Variant& server, const QString& sql)
{
    QList<Variant> args{Variant(sql)};
    return variantPacket(oleCallRef(oleGet(server, QStringLiteral("DBManager")), QStringLiteral("Execute"), args));
}

const QueryAnswers::Answer* QueryAnswers::find(const Variant& server, const QString& sql, const QString& column) const
{
    if (!server.isObject())
        return nullptr;
    const auto it = m_answers.find(Key{server.toObject().get(), column, sql});
    return it == m_answers.end() ? nullptr : &it->second;
}

void QueryAnswers::keep(const Variant& server, const QString& sql, const QString& column, Answer answer)
{
    if (!server.isObject())
        return;
    const void* object = server.toObject().get();
    if (std::none_of(m_servers.cbegin(), m_servers.cend(),
                     [object](const Variant& s) { return s.toObject().get() == object; }))
        m_servers.append(server);
    m_answers.insert_or_assign(Key{object, column, sql}, std::move(answer));
}

namespace {

// Asks the server (or the run's answers) for the rows of sql; column empty: only whether any came.
QueryAnswers::Answer ask(const Variant& server, const QString& sql, const QString& column, QueryAnswers* answers)
{
    if (answers) {
        if (const QueryAnswers::Answer* kept = answers->find(server, sql, column))
            return *kept;
    }
    QueryAnswers::Answer answer;
    {
        ClientDataSet rows;
        rows.setData(executeSql(server, sql));
        answer.rows = !rows.isEmpty();
        if (answer.rows && !column.isEmpty()) {
            rows.first();
            answer.value = rows.fieldByName(column)->asString();
        }
    }
    if (answers)
        answers->keep(server, sql, column, answer);
    return answer;
}

} // namespace

bool queryHasRows(const Variant& server, const QString& sql, QueryAnswers* answers)
{
    return ask(server, sql, QString(), answers).rows;
}

bool queryFirstValue(const Variant& server, const QString& sql, const QString& column, QString& value,
                     QueryAnswers* answers)
{
    const QueryAnswers::Answer answer = ask(server, sql, column, answers);
    if (!answer.rows)
        return false;
    value = answer.value;
    return true;
}

QString quotedSql(const QString& value)
{
    auto literal = [](QStringView piece) {
        QString text = piece.toString();
        text.replace(u'\'', QStringLiteral("''"));
        return u'\'' + text + u'\'';
    };
    if (!value.contains(QChar(0)))
        return literal(value);
    // SQLite ends the statement's text at a NUL: a NUL of the value goes in as char(0), joined to
    // the pieces around it, so that the query still means what the value says.
    QStringList pieces;
    for (QStringView piece : QStringView(value).split(QChar(0)))
        pieces << literal(piece);
    return u'(' + pieces.join(QStringLiteral(" || char(0) || ")) + u')';
}

} // namespace kd
