#pragma once
#include <QString>

// Settings that the organisation deploys with the program ("deployment.ini" beside the program,
// readable by the program's user only). Never logged or shown.
struct Deployment {
    QString databasePassword;
    QString systemManagerCode;
    QString timeServer;
    QString serviceUrl;
    QString updateUrl;
    QString publisherKey;
    // A PEM bundle of further trusted roots for an organisation's own web service (empty: none).
    QString serviceCaFile;

    static QString fileName() { return QStringLiteral("deployment.ini"); }
    static Deployment load(const QString& programFolder);
};
