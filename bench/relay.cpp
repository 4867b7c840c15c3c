// A TCP relay on loopback in front of the database server's Unix socket that holds every chunk
// for a while in each direction, as a link to a distant server does.
// Usage: latency_relay SOCKET_PATH DELAY_MS; prints the port it listens on, then relays until killed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <deque>

namespace
{
// Bytes of one direction, each chunk written once its delay has passed, in the order read.
class DelayedPipe : public QObject
{
public:
    DelayedPipe(QIODevice* from, QIODevice* to, int delayMs, QObject* parent)
        : QObject(parent), from_(from), to_(to), delayMs_(delayMs)
    {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &DelayedPipe::flush);
        connect(from, &QIODevice::readyRead, this, [this] {
            chunks_.push_back({clock_.elapsed() + delayMs_, from_->readAll()});
            if (!timer_.isActive()) timer_.start(delayMs_);
        });
    }

private:
    void flush()
    {
        while (!chunks_.empty() && chunks_.front().due <= clock_.elapsed()) {
            if (to_) to_->write(chunks_.front().bytes);
            chunks_.pop_front();
        }
        if (!chunks_.empty())
            timer_.start(static_cast<int>(std::max<qint64>(0, chunks_.front().due - clock_.elapsed())));
    }

    struct Chunk {
        qint64 due;
        QByteArray bytes;
    };
    QPointer<QIODevice> from_, to_;
    int delayMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::deque<Chunk> chunks_;
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: latency_relay SOCKET_PATH DELAY_MS\n");
        return 2;
    }
    const QString socketPath = QString::fromLocal8Bit(argv[1]);
    const int delay = QString::fromLocal8Bit(argv[2]).toInt();
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            auto* upstream = new QLocalSocket(client);
            upstream->connectToServer(socketPath);
            new DelayedPipe(client, upstream, delay, client);
            new DelayedPipe(upstream, client, delay, client);
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(upstream, &QLocalSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        }
    });
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}
