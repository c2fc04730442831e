#include "ZOsUser.h"

#include <QCryptographicHash>

#include <unistd.h>

QString ZOsUser::name()
{
    // The numeric id, not a login name: it cannot be changed by the
    // environment a client starts us with, and every process of the user
    // agrees on it.
    const QString uid = QString::number(::getuid());
    if (!uid.isEmpty())
        return uid;
    const QString userName = qEnvironmentVariable("USERNAME");
    if (!userName.isEmpty())
        return userName;
    return qEnvironmentVariable("USER");
}

QString ZOsUser::socketName(const QString& prefix, const QString& suffix)
{
    QString key = name();
    if (!suffix.isEmpty())
        key += QLatin1Char('\n') + suffix;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return prefix + QString::fromLatin1(digest.left(12));
}
