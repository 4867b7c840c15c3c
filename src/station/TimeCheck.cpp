#include "TimeCheck.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Sql.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>
#include <QHostInfo>
#include <QUdpSocket>
#include <QtEndian>
#include <ctime>

namespace {
constexpr quint64 kNtpToUnix = 2208988800ULL; // seconds from 1900 to 1970

QDateTime now()
{
    return appState().clock ? appState().clock->now() : QDateTime::currentDateTime();
}

QString stamp(const QDateTime& t)
{
    return FormatDateText(QStringLiteral("YYMMDDHHMMSS"), t);
}

void log(const QString& timeStr, const QString& status)
{
    ExecSilently(QStringLiteral("insert into TimeLog (TimeStr, STATUS) values (?, ?)"), {timeStr, status});
}
} // namespace

SntpTimeServer::SntpTimeServer(QString host, int timeoutMs) : host_(std::move(host)), timeoutMs_(timeoutMs) {}

std::optional<QDateTime> SntpTimeServer::queryTime()
{
    QString name = host_;
    quint16 port = 123;
    const int colon = host_.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !host_.contains(QLatin1Char(']'))) {
        name = host_.left(colon);
        port = static_cast<quint16>(host_.mid(colon + 1).toUInt());
    }
    QHostAddress address(name);
    if (address.isNull()) {
        // The name lookup gets the same short time-out as the answer: the desk never waits long.
        QEventLoop loop;
        QTimer::singleShot(timeoutMs_, &loop, &QEventLoop::quit);
        QObject context;
        QHostInfo::lookupHost(name, &context, [&](const QHostInfo& info) {
            if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
                address = info.addresses().first();
            loop.quit();
        });
        loop.exec();
        if (address.isNull())
            return std::nullopt;
    }
    QUdpSocket socket;
    QByteArray request(48, '\0');
    request[0] = 0x23; // no leap warning, version 4, client
    if (socket.writeDatagram(request, address, port) != request.size())
        return std::nullopt;
    if (!socket.waitForReadyRead(timeoutMs_))
        return std::nullopt;
    QByteArray reply(static_cast<int>(qMax<qint64>(socket.pendingDatagramSize(), 0)), '\0');
    QHostAddress from;
    socket.readDatagram(reply.data(), reply.size(), &from);
    if (reply.size() < 48)
        return std::nullopt;
    const auto* b = reinterpret_cast<const uchar*>(reply.constData());
    const int mode = b[0] & 0x7;
    const int stratum = b[1];
    const quint32 seconds = qFromBigEndian<quint32>(b + 40);
    const quint32 fraction = qFromBigEndian<quint32>(b + 44);
    // Only a server's answer with a time counts (stratum 0 is a "kiss of death").
    if (mode != 4 || stratum == 0 || seconds == 0)
        return std::nullopt;
    const qint64 ms = (static_cast<qint64>(seconds) - static_cast<qint64>(kNtpToUnix)) * 1000 +
                      static_cast<qint64>((static_cast<quint64>(fraction) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(ms);
}

bool SystemClockSetter::setClock(const QDateTime& to)
{
    const qint64 ms = to.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

TimeCheckOutcome set_SNTP(StationState& st, const QString& seType, TimeServer& server, ClockSetter& setter)
{
    TimeCheckOutcome out;
    const QDateTime a = now();
    const std::optional<QDateTime> serverTime = server.queryTime();
    bool ok = serverTime.has_value();
    if (ok && !setter.setClock(*serverTime)) {
        // The clock could not be set: records may only claim a synchronised clock when the
        // station's clock already agrees with the server.
        ok = qAbs(a.secsTo(*serverTime)) <= 60;
    }
    if (ok) {
        const QDateTime b = now();
        const qint64 minutes = qAbs(a.secsTo(b)) / 60;
        if (minutes > 3)
            log(stamp(a), seType + QString::number(1000 + minutes).right(3));
        log(stamp(b), seType + QStringLiteral("OK"));
        st.ntpFlag = QStringLiteral("Y");
        st.ntpReminder = true;
        out.succeeded = true;
        return out;
    }
    st.ntpFlag = QStringLiteral("N");
    const QString current = stamp(now());
    const QString newest = QueryScalar(QStringLiteral("select TimeStr from TimeLog order by RID desc")).toString();
    out.clockBackWarning = newest > current;
    log(current, seType + QStringLiteral("ERR"));
    out.askReminder = st.ntpReminder;
    return out;
}
