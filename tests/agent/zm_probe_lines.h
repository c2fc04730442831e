// What the agent probe programs share: one JSON request per line on standard
// input, one compact JSON line per request on standard output, under the
// program's own names so the program's settings file is the one read.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace ProbeLines {

// The reply to a request whose op the probe knows; none for an unknown op.
using Answer = std::function<std::optional<QJsonObject>(const QString& op, const QJsonObject& request)>;

inline QByteArray answerLine(const QByteArray& line, const Answer& answer)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    QJsonObject reply;
    if (!doc.isObject()) {
        reply.insert("error", QStringLiteral("not a JSON object: %1").arg(error.errorString()));
    } else {
        const QString op = doc.object().value("op").toString();
        if (std::optional<QJsonObject> known = answer(op, doc.object()))
            reply = *known;
        else
            reply.insert("error", QStringLiteral("unknown op: %1").arg(op));
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}

// The probe's main: answers every non-blank line until standard input ends.
inline int serve(int argc, char** argv, const Answer& answer)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelmor"));
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    while (true) {
        const QByteArray line = in.readLine();
        if (line.isEmpty())
            break;
        if (line.trimmed().isEmpty())
            continue;
        out.write(answerLine(line.trimmed(), answer));
        out.flush();
    }
    return 0;
}

} // namespace ProbeLines
