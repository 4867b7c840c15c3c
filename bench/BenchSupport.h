#pragma once
// Shared by the benchmarks: timing of repeated calls and the floors that every figure is divided
// by. Figures are ratios against a floor measured in the same run, because the machines are
// shared and noisy.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <utility>
#include <vector>

struct Timing {
    double medianUs = 0;
    double p99Us = 0;
};

Timing measure(int iterations, const std::function<void(int)>& call);
// The floor and the call taken in turns, so both meet the same noise of the machine: (floor, call).
std::pair<Timing, Timing> measureBeside(int iterations, const std::function<void(int)>& floor,
                                        const std::function<void(int)>& call);
// The median of figures taken in a run.
double median(std::vector<double> v);

// A single-row insert with its commit: one record row, as every check-in writes it.
Timing floorInsert(QSqlDatabase db, int iterations);
void floorInsertRow(QSqlDatabase db, int i);
// A keyed scalar query (count of rows of one identity and date, served by an index).
Timing floorKeyedQuery(QSqlDatabase db, int iterations);

// Opens a fresh working database of the engine ("sqlite" or "postgres") under the connection
// name; PostgreSQL comes from PRESVO_TEST_PG_* (scripts/with-pg). Empty name when unavailable.
QString openBenchDatabase(const QString& engine, const QString& connectionName, const QString& folder);
// Opens a bench database of the test server again, at another address (a relay in front of it).
QString openBenchServer(const QString& connectionName, const QString& host, int port, const QString& dbName);

// A program folder in `folder` (ending in "/") with the built template, the application state
// pointing at it with the clock, its data folders below it and the working database open as Con1.
// Returns the error text, empty when the database is open.
class Clock;
QString openBenchProgram(const QString& folder, Clock* clock);

// Inserts `rows` generated records: `select` is the select list of one record (INDEX_KEY, IDNO,
// IODATE, IOTIME, IOTYPE, IOWay, DOOR, NET, NTP) in terms of x = 1 … rows; `pgSelect` replaces it
// on PostgreSQL when the engines need different texts.
void InsertGeneratedRecords(QSqlDatabase db, int rows, const QString& select, const QString& pgSelect = {});

// A station with the benchmarks' class (1130000000101, internal registrants by ID) and its morning
// lesson in hand, checking in.
struct StationState;
StationState BenchStation();

void printRow(const QString& engine, const QString& what, const Timing& t, const Timing& floor);
