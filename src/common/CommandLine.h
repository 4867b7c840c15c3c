#pragma once
// The programs' own options on the command line (QCommandLineParser): --help and --version,
// the program's options, and Qt's own display options, which pass through to Qt untouched, as
// the start arguments (positional) do.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct ProgramOption {
    QString name;      // without the dashes
    QString valueName; // empty for a switch
    QString description;
};

struct CommandLine {
    enum class Action { Run, Help, Version, Refused };
    Action action = Action::Run;
    QString chosen;                // the program option given (at most one is taken), empty for none
    QString value;                 // its value
    QString error;                 // Refused: why
    QHash<QString, QString> given; // every program option given, with its value (a switch: empty)
};

// Under secure execution Qt's own options (-platformpluginpath, -platform, -style, …) could load a
// library of the caller's choice: the first argument that is an option and not one of the
// program's own (or --help, --version), empty when there is none.
QString OptionRefusedUnderSecureExecution(const QStringList& arguments, const QList<ProgramOption>& options);

// Reads argv. `synopsis` is the usage line's tail (the start arguments); `options` the program's own.
CommandLine ParseCommandLine(const QStringList& arguments, const QList<ProgramOption>& options);
// The help text: usage, description, every option with one line, the start arguments.
QString CommandLineHelp(const QString& program, const QString& description, const QString& startArguments,
                        const QList<ProgramOption>& options);

struct ProgramHelp {
    QString program;
    QString description;
    QString startArguments;
};
// Reads argv and answers --help and --version on standard output, and a refused command line with
// its reason and the help on standard error. `done` is the exit status then, else -1 (the program
// runs, with the option chosen, if any, in `chosen` and `value`).
struct CommandLineAnswer {
    int done = -1;
    QString chosen;
    QString value;
    QHash<QString, QString> given;
};
CommandLineAnswer AnswerCommandLine(int argc, char* argv[], const ProgramHelp& help,
                                    const QList<ProgramOption>& options);
