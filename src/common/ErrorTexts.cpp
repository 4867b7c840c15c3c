/*
 * Turns Qt network errors and libzip codes into Chinese lines for the user. For a network failure,
 * plainLine picks the advice and WithoutSecrets masks the technical text that follows it; a reply
 * that timed out gets its own line with the address. Archive codes go through a separate table
 * that falls back on libzip's own wording.
 */
#include "ErrorTexts.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>
#include <zip.h>

namespace
{
// The error code is tried first and the HTTP status only when no case matches, so a 404 that Qt
// reports as ContentNotFoundError gets its own advice.
QString plainLine(int error, int status)
{
    using E = QNetworkReply::NetworkError;
    switch (static_cast<E>(error)) {
    case E::HostNotFoundError:
        return QStringLiteral("找不到網站主機，請檢查網路連線與連線網址設定");
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
        return QStringLiteral("網站拒絕連線或中斷連線，請稍後再試");
    case E::TimeoutError:
    case E::OperationCanceledError:
        return QStringLiteral("連線逾時，網站沒有回應，請稍後再試");
    case E::SslHandshakeFailedError:
        return QStringLiteral("網站憑證無法驗證，連線已中止，請洽系統管理員");
    case E::InsecureRedirectError:
        return QStringLiteral("網站把連線轉到不安全的網址 (http://)，已拒絕，請洽系統管理員修正網址");
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
    case E::UnknownNetworkError:
        return QStringLiteral("網路無法連線，請檢查網路線或無線網路後再試");
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError:
        return QStringLiteral("連線網址不是 https:// 開頭，未連線，請洽系統管理員修正連線網址");
    case E::ContentNotFoundError:
        return QStringLiteral("網站找不到要求的資料 (HTTP 404)，請確認連線網址設定或洽系統管理員");
    case E::AuthenticationRequiredError:
    case E::ContentAccessDenied:
        return QStringLiteral("網站拒絕存取 (HTTP %1)，請重新驗證後再試").arg(status);
    default:
        break;
    }
    // The 500 test must come first, as those values also pass the 400 test. A status of 0, when no
    // HTTP answer came, reaches the last line.
    if (status >= 500) return QStringLiteral("網站發生錯誤 (HTTP %1)，請稍後再試").arg(status);
    if (status >= 400) return QStringLiteral("網站拒絕要求 (HTTP %1)，請洽系統管理員").arg(status);
    return QStringLiteral("網路連線失敗，請檢查網路後再試");
}
} // namespace

QString WithoutSecrets(const QString& text, const QStringList& secrets)
{
    QString t = text;
    for (const QString& s : secrets) {
        // Replacing an empty text would insert "***" between all characters.
        if (s.isEmpty()) continue;
        t.replace(s, QStringLiteral("***"));
        // In an address the secret appears encoded, "a+b" as "a%2Bb", which the plain replacement
        // misses.
        t.replace(QString::fromLatin1(QUrl::toPercentEncoding(s)), QStringLiteral("***"));
    }
    // The group keeps the address up to its "?"; everything from there to the next blank is
    // dropped.
    static const QRegularExpression query(QStringLiteral("(\\w+://[^\\s?]*)\\?\\S*"));
    t.replace(query, QStringLiteral("\\1"));
    return t;
}

QString NetworkErrorText(int networkError, int httpStatus, const QString& technical,
                         const QStringList& secrets)
{
    return plainLine(networkError, httpStatus) + QLatin1Char('\n') + WithoutSecrets(technical, secrets);
}

QString NetworkErrorText(QNetworkReply* reply, const QStringList& secrets)
{
    // A request given up after its time-out names the address (without its query or a secret).
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError)
        return QStringLiteral("連線逾時，網站沒有回應：") +
               WithoutSecrets(reply->url().toString(QUrl::RemoveQuery), secrets);
    // Without an HTTP answer the attribute is missing and toInt gives 0, which plainLine treats as
    // no status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return NetworkErrorText(reply->error(), status, reply->errorString(), secrets);
}

// Several codes share a line where the user's remedy is the same, such as checking disk space and
// folder rights for the write failures.
QString ZipErrorText(int libzipCode)
{
    switch (libzipCode) {
    case ZIP_ER_CRC:
        return QStringLiteral("壓縮檔內容已損毀 (CRC 檢查不符)");
    case ZIP_ER_NOZIP:
        return QStringLiteral("不是 ZIP 壓縮檔");
    case ZIP_ER_INCONS:
        return QStringLiteral("壓縮檔結構不一致，檔案已損毀");
    case ZIP_ER_NOENT:
        return QStringLiteral("找不到檔案");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
        return QStringLiteral("無法讀取壓縮檔");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
    case ZIP_ER_TMPOPEN:
        return QStringLiteral("無法寫入檔案，請檢查磁碟空間與資料夾權限");
    case ZIP_ER_MEMORY:
        return QStringLiteral("記憶體不足");
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("壓縮檔需要密碼");
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("壓縮檔密碼不符");
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("不支援的壓縮或加密方式");
    case ZIP_ER_EOF:
        return QStringLiteral("壓縮檔不完整 (提前結束)");
    default:
        break;
    }
    zip_error_t e;
    zip_error_init_with_code(&e, libzipCode);
    const QString text =
        QStringLiteral("壓縮檔處理錯誤 (") + QString::fromUtf8(zip_error_strerror(&e)) + QLatin1Char(')');
    // The message belongs to the zip_error_t, so it is copied into the QString before this call
    // releases it.
    zip_error_fini(&e);
    return text;
}
