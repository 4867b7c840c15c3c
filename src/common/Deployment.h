#pragma once
#include <QString>

// Settings that the organisation deploys with the program ("deployment.ini" beside the program,
// readable by the program's user only). Never logged or shown.
struct Deployment {
    QString databasePassword;
    QString serverLoginPassword; // server mode: the station's own login (default: databasePassword)
    QString systemManagerCode;
    QString timeServer;
    QString serviceUrl;
    QString updateUrl;
    QString publisherKey; // the publisher's public key for update packages (Base64 or hex)
    // The system manager's machine only: the file holding the publisher's secret key, with which
    // update packages are signed. Never shipped.
    QString publisherSecretKeyFile;
    // The default of the package password of the updater ("PackagePassword" of Presvo.ini).
    QString packagePassword;
    // A PEM bundle of further trusted roots for an organisation's own web service (empty: none).
    QString serviceCaFile;
    // The venue's Ed25519 secret key (Presvo --new-venue-key): signs each evidence manifest.
    QString venueSecretKeyFile;

    static QString fileName() { return QStringLiteral("deployment.ini"); }
    static Deployment load(const QString& programFolder);
};
