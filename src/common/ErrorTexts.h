#pragma once
// Texts of network and archive failures as a clerk reads them: a Chinese line with what to do,
// then the technical text for the technician. No secret (a service token) ever appears in them.
#include <QString>
#include <QStringList>

class QNetworkReply;

// "<what happened, what to do>\n<the transfer's own text>": the address is shown without its
// query, and every text of `secrets` is blotted out. A request given up after its time-out gives
// "連線逾時，網站沒有回應：" and the address.
QString NetworkErrorText(QNetworkReply* reply, const QStringList& secrets = {});
// The same for an error code and text already taken from a finished reply.
QString NetworkErrorText(int networkError, int httpStatus, const QString& technical,
                         const QStringList& secrets = {});
// The technical text with every secret (also in its percent-encoded form) and every address
// query blotted out.
QString WithoutSecrets(const QString& text, const QStringList& secrets);

// A libzip error code in words.
QString ZipErrorText(int libzipCode);
