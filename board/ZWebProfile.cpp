#include "ZWebProfile.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

QWebEngineProfile* ZWebProfile::instance()
{
    // Parented to the application, so it outlives every page made on it.
    static QWebEngineProfile* profile = new QWebEngineProfile(QStringLiteral("Zelmor"), QCoreApplication::instance());
    return profile;
}
