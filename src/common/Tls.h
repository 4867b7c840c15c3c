#pragma once
// The TLS settings of both HTTPS clients (the training web service and the update service).
#include <QSslConfiguration>
#include <QString>

// TLS 1.2 or later with the server's certificate always verified: against the system's roots and
// the further roots of caFile (PEM) when it is given. caError gets the text for the user when
// caFile names roots that cannot be read (empty otherwise).
QSslConfiguration VerifiedSslConfiguration(const QString& caFile, QString* caError);
