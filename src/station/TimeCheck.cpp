#include "TimeCheck.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Sql.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <ctime>

namespace
{
constexpr quint64 kNtpToUnix = 2208988800ULL; // seconds from 1900 to 1970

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

std::optional<QDateTime> ParseSntpReply(const QByteArray& reply, quint64 origin)
{
    if (reply.size() < 48) return std::nullopt;
    const auto* b = reinterpret_cast<const uchar*>(reply.constData());
    const int leap = b[0] >> 6;
    const int mode = b[0] & 0x7;
    const int stratum = b[1];
    const quint64 echoed = qFromBigEndian<quint64>(b + 24);
    const quint32 seconds = qFromBigEndian<quint32>(b + 40);
    const quint32 fraction = qFromBigEndian<quint32>(b + 44);
    // Only a sane server answer to this request counts (stratum 0 is a "kiss of death", leap 3 an
    // unsynchronised server); anything else is ignored as a silent server is.
    if (mode != 4 || stratum < 1 || stratum > 15 || leap == 3 || echoed != origin) return std::nullopt;
    const qint64 ms = (static_cast<qint64>(seconds) - static_cast<qint64>(kNtpToUnix)) * 1000 +
                      static_cast<qint64>((static_cast<quint64>(fraction) * 1000) >> 32);
    if (ms < QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

namespace
{
// One request in flight: the name lookup, the datagram and the time-outs. It ends itself after
// answering once.
class SntpRequest : public QObject
{
public:
    SntpRequest(QObject* context, TimeServer::Answer done, int timeoutMs)
        : context_(context), done_(std::move(done)), timeoutMs_(timeoutMs)
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        connect(&socket_, &QUdpSocket::readyRead, this, [this] {
            while (socket_.hasPendingDatagrams()) {
                QByteArray reply(static_cast<int>(qMax<qint64>(socket_.pendingDatagramSize(), 0)), '\0');
                QHostAddress from;
                quint16 fromPort = 0;
                socket_.readDatagram(reply.data(), reply.size(), &from, &fromPort);
                // Only the server asked, from its port, may answer.
                if (!from.isEqual(server_, QHostAddress::ConvertV4MappedToIPv4) || fromPort != port_)
                    continue;
                if (const std::optional<QDateTime> t = ParseSntpReply(reply, origin_)) {
                    finish(t);
                    return;
                }
            }
        });
    }

    void start(const QString& name, quint16 port)
    {
        port_ = port;
        const QHostAddress address(name);
        if (!address.isNull()) {
            send(address);
            return;
        }
        timer_.start(timeoutMs_); // the lookup gets the same short time-out as the answer
        lookupId_ = QHostInfo::lookupHost(name, this, [this](const QHostInfo& info) {
            lookupId_ = -1;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
                finish(std::nullopt);
            else
                send(info.addresses().first());
        });
    }

private:
    void send(const QHostAddress& address)
    {
        QByteArray request(48, '\0');
        request[0] = 0x23; // no leap warning, version 4, client
        // A transmit time nobody can guess: the answer must echo it.
        origin_ = QRandomGenerator::system()->generate64();
        qToBigEndian<quint64>(origin_, reinterpret_cast<uchar*>(request.data()) + 40);
        server_ = address;
        if (socket_.writeDatagram(request, address, port_) != request.size()) {
            finish(std::nullopt);
            return;
        }
        timer_.start(timeoutMs_);
    }

    void finish(const std::optional<QDateTime>& answer)
    {
        if (finished_) return;
        finished_ = true;
        timer_.stop();
        if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
        socket_.close();
        // Answered from the event loop, never from inside the request call.
        QTimer::singleShot(0, this, [this, answer] {
            if (context_) done_(answer);
            deleteLater();
        });
    }

    QPointer<QObject> context_;
    TimeServer::Answer done_;
    int timeoutMs_;
    quint16 port_ = 123;
    QHostAddress server_;
    quint64 origin_ = 0;
    int lookupId_ = -1;
    bool finished_ = false;
    QUdpSocket socket_;
    QTimer timer_;
};
} // namespace

SntpAddress SntpHostAndPort(const QString& text)
{
    const QString t = text.trimmed();
    SntpAddress a{t, 123};
    const auto portOf = [](const QString& p) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        return ok && n > 0 && n <= 65535 ? static_cast<quint16>(n) : quint16(123);
    };
    if (t.startsWith(QLatin1Char('['))) { // "[v6]" or "[v6]:port"
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0) return a;
        a.host = t.mid(1, close - 1);
        if (t.mid(close + 1).startsWith(QLatin1Char(':'))) a.port = portOf(t.mid(close + 2));
        return a;
    }
    if (t.count(QLatin1Char(':')) == 1) { // "name:port" or "v4:port"; a bare v6 has several
        a.host = t.section(QLatin1Char(':'), 0, 0);
        a.port = portOf(t.section(QLatin1Char(':'), 1));
    }
    return a;
}

void SntpTimeServer::requestTime(QObject* context, Answer done)
{
    const SntpAddress at = SntpHostAndPort(host_);
    auto* request = new SntpRequest(context, std::move(done), timeoutMs_);
    // The request lives with its context: a station that goes away takes its request along.
    request->setParent(context);
    request->start(at.host, at.port);
}

bool TimedatedClockSetter::setClock(const QDateTime& to)
{
    QDBusInterface timedated(QStringLiteral("org.freedesktop.timedate1"),
                             QStringLiteral("/org/freedesktop/timedate1"),
                             QStringLiteral("org.freedesktop.timedate1"), QDBusConnection::systemBus());
    if (!timedated.isValid()) return false;
    timedated.setTimeout(10000);
    // Microseconds since the epoch, absolute, and no interactive authorisation at the desk.
    const QDBusMessage reply =
        timedated.call(QStringLiteral("SetTime"), qint64(to.toMSecsSinceEpoch()) * 1000, false, false);
    return reply.type() == QDBusMessage::ReplyMessage;
}

TimeCheckOutcome set_SNTP(StationState& st, const QString& seType, const QDateTime& askedAt,
                          const std::optional<QDateTime>& serverTime, ClockSetter& setter)
{
    TimeCheckOutcome out;
    const QDateTime a = askedAt;
    bool ok = serverTime.has_value();
    if (ok && !setter.setClock(*serverTime)) {
        // The clock could not be set: records may only claim a synchronised clock when the
        // station's clock already agrees with the server.
        ok = qAbs(a.secsTo(*serverTime)) <= 60;
    }
    if (ok) {
        const QDateTime b = Now();
        const qint64 minutes = qAbs(a.secsTo(b)) / 60;
        if (minutes > 3) log(stamp(a), seType + QString::number(1000 + minutes).right(3));
        log(stamp(b), seType + QStringLiteral("OK"));
        st.ntpFlag = QStringLiteral("Y");
        st.ntpReminder = true;
        out.succeeded = true;
        return out;
    }
    st.ntpFlag = QStringLiteral("N");
    const QString current = stamp(Now());
    const QString newest =
        QueryScalar(QStringLiteral("select TimeStr from TimeLog order by RID desc limit 1")).toString();
    out.clockBackWarning = newest > current;
    log(current, seType + QStringLiteral("ERR"));
    out.askReminder = st.ntpReminder;
    return out;
}
