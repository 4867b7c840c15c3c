#pragma once
// A disk that forgets, at a power cut, what was not made durable: tests/support/forgetfs.py
// mounted through FUSE in a folder of the test's own. A file's bytes come back as of its last
// flush, a folder's names as of its last flush; a cut falls on the n-th change from a moment the
// test chooses. Needs /dev/fuse and python3-fusepy (./test installs it).
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

class ForgetfulDisk
{
public:
    ForgetfulDisk()
    {
        QFile fuse(QStringLiteral("/dev/fuse"));
        if (!fuse.open(QIODevice::ReadWrite)) {
            why_ = QStringLiteral("/dev/fuse cannot be opened: ") + fuse.errorString();
            return;
        }
        fuse.close();
        QDir().mkpath(root());
        fs_.setProcessChannelMode(QProcess::MergedChannels);
        fs_.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(PRESVO_TEST_SOURCE_DIR "/support/forgetfs.py"), root(), control()});
        for (QDeadlineTimer deadline(15000); !deadline.hasExpired(); QThread::msleep(20)) {
            if (fs_.state() == QProcess::NotRunning) break;
            if (mounted() && QFile::exists(control())) return;
        }
        why_ = QStringLiteral("the forgetful disk did not start: ") + QString::fromLocal8Bit(fs_.readAll());
    }
    ~ForgetfulDisk()
    {
        if (fs_.state() == QProcess::NotRunning) return;
        QProcess::execute(QStringLiteral("umount"), {root()});
        if (!fs_.waitForFinished(5000)) fs_.kill();
        fs_.waitForFinished(2000);
    }
    ForgetfulDisk(const ForgetfulDisk&) = delete;
    ForgetfulDisk& operator=(const ForgetfulDisk&) = delete;

    bool ok() const { return why_.isEmpty(); }
    QString why() const { return why_; }
    QString root() const { return dir_.filePath(QStringLiteral("disk")); }

    // Everything written so far is on the disk.
    bool settle() { return ask("settle") == "ok"; }
    // The power goes just before the (n+1)-th change from now.
    bool cutAfter(int n) { return ask("cut-after " + QByteArray::number(n)) == "ok"; }
    // The power goes now.
    bool cut() { return ask("cut") == "ok"; }
    // Power again: what came back is what the disk holds.
    bool revive() { return ask("revive") == "ok"; }
    // Changes since the last settle, revive or cut-after.
    int changes() { return ask("changes").toInt(); }

private:
    QString control() const { return dir_.filePath(QStringLiteral("control")); }
    bool mounted() const
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(QFile::encodeName(root()) + ' ');
    }
    QByteArray ask(const QByteArray& command)
    {
        QLocalSocket s;
        s.connectToServer(control());
        if (!s.waitForConnected(5000)) return {};
        s.write(command + '\n');
        s.waitForBytesWritten(5000);
        while (!s.canReadLine() && s.waitForReadyRead(10000)) {
        }
        return s.readLine().trimmed();
    }

    QTemporaryDir dir_;
    QProcess fs_;
    QString why_;
};
