/*
 * Parses the command line against the program's options and Qt's together, answers help, version
 * and errors itself, and otherwise hands back the option chosen. ParseCommandLine only classifies
 * the arguments, while AnswerCommandLine prints and sets the exit status. Both parsing and the
 * help text get their option set from build, so they agree. OptionRefusedUnderSecureExecution
 * reads the raw arguments without the parser, because the parser accepts Qt's names too.
 */
#include "CommandLine.h"
#include "Files.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace
{
// Qt's own options of a graphical program (QGuiApplication, QApplication), with one dash or two.
const char* const kQtWithValue[] = {"platform",      "platformpluginpath",
                                    "platformtheme", "plugin",
                                    "display",       "style",
                                    "stylesheet",    "session",
                                    "name",          "title",
                                    "geometry",      "qwindowgeometry",
                                    "qwindowtitle",  "qwindowicon",
                                    "qmljsdebugger", "visual",
                                    "ncols",         "cmap"};
const char* const kQtSwitches[] = {"reverse", "sync", "nograb", "dograb", "widgetcount"};

void build(QCommandLineParser& p, const QList<ProgramOption>& options, const QString& startArguments)
{
    // By default the parser reads a single dash as a row of one-letter options, so "-platform"
    // would start with an unknown "-p" and be refused.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addHelpOption();
    p.addVersionOption();
    for (const ProgramOption& o : options)
        p.addOption(QCommandLineOption(o.name, o.description, o.valueName));
    // These are registered only so that parsing accepts them and takes the value along: in
    // "-platform offscreen" the second word is not left over as a start argument.
    for (const char* name : kQtWithValue) {
        QCommandLineOption q(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        q.setFlags(QCommandLineOption::HiddenFromHelp);
        p.addOption(q);
    }
    for (const char* name : kQtSwitches) {
        QCommandLineOption q(QString::fromLatin1(name));
        q.setFlags(QCommandLineOption::HiddenFromHelp);
        p.addOption(q);
    }
    if (!startArguments.isEmpty())
        p.addPositionalArgument(QStringLiteral("arguments"), startArguments, QStringLiteral("[arguments…]"));
}
} // namespace

CommandLine ParseCommandLine(const QStringList& arguments, const QList<ProgramOption>& options)
{
    QCommandLineParser p;
    build(p, options, QString());
    CommandLine out;
    // parse() reports a failure to the caller, where process() would print the message and end the
    // program itself.
    if (!p.parse(arguments)) {
        out.action = CommandLine::Action::Refused;
        out.error = p.errorText();
        return out;
    }
    // addHelpOption registers "help-all" as well; it gets the same answer. Help is tested before
    // version, so it wins when both are given.
    if (p.isSet(QStringLiteral("help")) || p.isSet(QStringLiteral("help-all"))) {
        out.action = CommandLine::Action::Help;
        return out;
    }
    if (p.isSet(QStringLiteral("version"))) {
        out.action = CommandLine::Action::Version;
        return out;
    }
    for (const ProgramOption& o : options)
        if (p.isSet(o.name)) {
            const QString value = o.valueName.isEmpty() ? QString() : p.value(o.name);
            // The order of `options` decides, not the order typed: with options a and b, "--b --a"
            // chooses a, while `given` holds both.
            if (out.chosen.isEmpty()) {
                out.chosen = o.name;
                out.value = value;
            }
            out.given.insert(o.name, value);
        }
    return out;
}

QString CommandLineHelp(const QString& program, const QString& description, const QString& startArguments,
                        const QList<ProgramOption>& options)
{
    QCommandLineParser p;
    p.setApplicationDescription(description);
    build(p, options, startArguments);
    // The usage line names the program as it is installed, whatever path started it.
    QString text = p.helpText();
    // The first line of the parser's text is its own usage line. The rest is kept from the line
    // break on, so the new usage line needs none of its own.
    const int end = text.indexOf(QLatin1Char('\n'));
    const QString usage = QStringLiteral("Usage: ") + program + QStringLiteral(" [options]") +
                          (startArguments.isEmpty() ? QString() : QStringLiteral(" [arguments…]"));
    return usage + text.mid(end);
}

CommandLineAnswer AnswerCommandLine(int argc, char* argv[], const ProgramHelp& help,
                                    const QList<ProgramOption>& options)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine c = ParseCommandLine(arguments, options);
    const auto text = [&] {
        // Qt allows one application object at a time. This one ends with the lambda, and it is
        // created only when the help text is needed, so a program that runs on can still create
        // its own.
        QCoreApplication core(argc, argv); // the parser's help asks the application
        return CommandLineHelp(help.program, help.description, help.startArguments, options).toUtf8();
    };
    CommandLineAnswer out;
    switch (c.action) {
    case CommandLine::Action::Help:
        std::fputs(text().constData(), stdout);
        out.done = 0;
        break;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", help.program.toUtf8().constData(), BuiltVersion().toUtf8().constData());
        out.done = 0;
        break;
    case CommandLine::Action::Refused:
        std::fprintf(stderr, "%s\n\n%s", c.error.toUtf8().constData(), text().constData());
        out.done = 2;
        break;
    case CommandLine::Action::Run:
        out.chosen = c.chosen;
        out.value = c.value;
        out.given = c.given;
        break;
    }
    return out;
}

QString OptionRefusedUnderSecureExecution(const QStringList& arguments, const QList<ProgramOption>& options)
{
    QStringList own{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("-v"),
                    QStringLiteral("--version")};
    QStringList valued;
    for (const ProgramOption& o : options) {
        own << QStringLiteral("--") + o.name;
        if (!o.valueName.isEmpty()) valued << QStringLiteral("--") + o.name;
    }
    // Starts at 1 because the first argument is the program's path.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!a.startsWith(QLatin1Char('-'))) continue; // a start argument
        // Cuts off an attached value, so "--name=x" is looked up as "--name".
        const QString name = a.section(QLatin1Char('='), 0, 0);
        // The list holds the program's options with two dashes only, so the one-dash spelling is
        // returned as refused, although ParseCommandLine would accept it.
        if (!own.contains(name)) return a;
        // A separate value is stepped over, or one such as "-1" would be judged as an option
        // itself.
        if (valued.contains(name) && !a.contains(QLatin1Char('='))) ++i; // its value follows
    }
    return {};
}
