// The programs' command lines: help, version, their own options, refusals.
#include "common/CommandLine.h"
#include "TestSupport.h"
#include "common/Files.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace
{
// A status of -1 means that the program did not finish; the exit codes checked here are 0 and 2.
struct Ran {
    int status = -1;
    QString out, err;
};

// Runs a staged program and blocks until it ends, for 30 seconds at most. If it cannot be started
// or does not end in time, the default Ran comes back, so the status checks fail instead of the
// test hanging.
Ran run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(stageDir() + QLatin1Char('/') + program, arguments);
    Ran r;
    if (!p.waitForFinished(30000)) return r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(CommandLine, HelpVersionAndUnknownOptions)
{
    const Ran help = run(QStringLiteral("Presvo"), {QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--help", "--version", "--verify-evidence <FILE.zip>", "--set-admin-password",
                               "--server-setup", "--board"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage: Presvo [options]")));
    EXPECT_EQ(run(QStringLiteral("Presvo"), {QStringLiteral("--version")}).out,
              QStringLiteral("Presvo ") + BuiltVersion() + QLatin1Char('\n'));

    // Exit code 2 stands for a refused command line. The list of options follows the error on
    // stderr, and an option without its required value is refused with the same code.
    const Ran unknown = run(QStringLiteral("Presvo"), {QStringLiteral("--colour")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.startsWith(QLatin1String("Unknown option 'colour'.")));
    EXPECT_TRUE(unknown.err.contains(QLatin1String("--verify-evidence")));
    EXPECT_EQ(run(QStringLiteral("Presvo"), {QStringLiteral("--verify-evidence")}).status, 2);

    const Ran updater = run(QStringLiteral("update"), {QStringLiteral("-h")});
    EXPECT_EQ(updater.status, 0);
    EXPECT_TRUE(updater.out.contains(QLatin1String("--new-publisher-key <FILE>")));
    EXPECT_TRUE(updater.out.contains(QLatin1String("BASEURL")));
    EXPECT_EQ(run(QStringLiteral("update"), {QStringLiteral("--nope")}).status, 2);
}

// Qt's own options and the start arguments pass to the program as they stand.
TEST(CommandLine, QtOptionsAndStartArgumentsPass)
{
    // With no options of the program's own, whatever is accepted below is known to the parser
    // itself.
    const QList<ProgramOption> none;
    const auto parse = [&](const QStringList& a) {
        return ParseCommandLine(QStringList{"Presvo"} + a, none);
    };
    // "offscreen" is the value of -platform, and the two words after it are start arguments; none
    // of them may cause a refusal.
    EXPECT_EQ(parse({"-platform", "offscreen", "one", "two"}).action, CommandLine::Action::Run);
    EXPECT_EQ(parse({"--style=fusion", "-reverse"}).action, CommandLine::Action::Run);
    EXPECT_EQ(parse({"--help-all"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"--x"}).action, CommandLine::Action::Refused);
}
} // namespace
