/*
 * Builds on Qt's default SSL configuration and adds the roots of caFile to it; when none load,
 * caError gets a text and peer verification stays on.
 */
#include "Tls.h"

#include <QSslCertificate>
#include <QSslSocket>

QSslConfiguration VerifiedSslConfiguration(const QString& caFile, QString* caError)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    caError->clear();
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> roots = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (roots.isEmpty()) *caError = QStringLiteral("無法讀取信任的憑證檔：") + caFile;
        ssl.addCaCertificates(roots);
    }
    return ssl;
}
