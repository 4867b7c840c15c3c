#include "ServerLogins.h"

#include "ServerRoles.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace
{
const char* const kTables = R"SQL(
CREATE TABLE IF NOT EXISTS stationlogin (
    login text PRIMARY KEY, stationno varchar(2) NOT NULL UNIQUE,
    made timestamptz NOT NULL DEFAULT clock_timestamp(), revoked timestamptz);
CREATE TABLE IF NOT EXISTS stationloginevent (
    rid serial PRIMARY KEY, at timestamptz NOT NULL DEFAULT clock_timestamp(), login text NOT NULL,
    stationno varchar(2) NOT NULL, event text NOT NULL, by_login text NOT NULL DEFAULT session_user);
CREATE TABLE IF NOT EXISTS serversetting (key text PRIMARY KEY, value text NOT NULL);
CREATE TABLE IF NOT EXISTS refusalminute (
    stationno varchar(2) NOT NULL, minute timestamp NOT NULL, n integer NOT NULL,
    PRIMARY KEY (stationno, minute));
)SQL";

const char* const kSetting = R"SQL(
CREATE OR REPLACE FUNCTION presvo_setting(p_key text, p_default text) RETURNS text
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    RETURN (coalesce((SELECT s.value FROM serversetting s WHERE s.key = p_key), p_default));
END
$f$
)SQL";

// The venue's clock: the server's, in the venue's zone. "Today" may be set to a rehearsal day by
// the owner (venue_today, a ROC date); empty, it is the clock's.
const char* const kClock = R"SQL(
CREATE OR REPLACE FUNCTION presvo_now() RETURNS timestamp
LANGUAGE plpgsql VOLATILE AS $f$
BEGIN
    RETURN (clock_timestamp() AT TIME ZONE presvo_setting('venue_zone', 'Asia/Taipei'));
END
$f$;
CREATE OR REPLACE FUNCTION presvo_now_text() RETURNS text
LANGUAGE plpgsql VOLATILE AS $f$
BEGIN
    RETURN (to_char(presvo_now(), 'YYYY/MM/DD HH24:MI:SS'));
END
$f$;
CREATE OR REPLACE FUNCTION presvo_roc_date(p text) RETURNS date
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF p IS NULL OR p !~ '^[0-9]{7}$' THEN
        RETURN NULL;
    END IF;
    RETURN make_date(substr(p, 1, 3)::integer + 1911, substr(p, 4, 2)::integer, substr(p, 6, 2)::integer);
EXCEPTION WHEN OTHERS THEN
    RETURN NULL;
END
$f$;
CREATE OR REPLACE FUNCTION presvo_today() RETURNS text
LANGUAGE plpgsql VOLATILE AS $f$
BEGIN
    RETURN (coalesce(nullif(presvo_setting('venue_today', ''), ''),
                        lpad((extract(year FROM presvo_now())::integer - 1911)::text, 3, '0') ||
                        to_char(presvo_now(), 'MMDD')));
END
$f$;
)SQL";

// The calling station. A station's own login names it through the map. A login that owns the
// records (the database's owner, on a server without station logins) names its own, as it could
// write the row itself; o_mapped tells the two apart. Any other login is refused. Called only by
// the owner's functions (no login may call it), with their rights and their search path: no
// rights or path of its own to set at every call.
const char* const kCaller = R"SQL(
CREATE OR REPLACE FUNCTION presvo_caller(p_claimed text, OUT o_station text, OUT o_mapped boolean)
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    SELECT l.stationno INTO o_station FROM stationlogin l WHERE l.login = session_user AND l.revoked IS NULL;
    IF FOUND THEN
        o_mapped := true;
        RETURN;
    END IF;
    IF pg_has_role(session_user, (SELECT c.relowner FROM pg_class c WHERE c.oid = 'public.psio'::regclass),
                   'USAGE') THEN
        o_station := left(coalesce(p_claimed, ''), 2);
        o_mapped := false;
        RETURN;
    END IF;
    RAISE EXCEPTION '此資料庫登入（%）不是本伺服器的簽到站，請系統管理人員以 Presvo --add-station 設定',
        session_user USING ERRCODE = '42501';
END
$f$;
CREATE OR REPLACE FUNCTION presvo_writer() RETURNS text
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    RETURN (coalesce((SELECT l.stationno FROM stationlogin l WHERE l.login = session_user AND l.revoked IS NULL),
                        CASE WHEN session_user = 'presvo_admin' THEN '管理' ELSE '??' END));
END
$f$;
CREATE OR REPLACE FUNCTION presvo_audit_class(p_index_key text) RETURNS text
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    RETURN (left(btrim(coalesce(p_index_key, '')), presvo_setting('class_length', '11')::integer));
END
$f$;
CREATE OR REPLACE FUNCTION presvo_mask(p_id text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    RETURN (CASE WHEN length(btrim(coalesce(p_id, ''))) <= 5 THEN btrim(coalesce(p_id, ''))
                    ELSE '*****' || substr(btrim(p_id), 6, 5) END);
END
$f$;
)SQL";

// A refusal kept, at most refusals_per_minute a station and minute; the first one over the bound
// is kept as a notice of the flood, the rest are not kept. p_at NULL: the server's time, the one
// the minute is counted by.
const char* const kKeepRefusal = R"SQL(
CREATE OR REPLACE FUNCTION presvo_keep_refusal(p_at text, p_station text, p_index_key text, p_shown text,
                                               p_reason text) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_limit integer := presvo_setting('refusals_per_minute', '120')::integer;
    v_now timestamp := presvo_now();
    v_minute timestamp := date_trunc('minute', v_now);
    v_n integer;
BEGIN
    INSERT INTO refusalminute AS r (stationno, minute, n) VALUES (p_station, v_minute, 1)
    ON CONFLICT (stationno, minute) DO UPDATE SET n = r.n + 1 RETURNING r.n INTO v_n;
    IF v_n = 1 THEN
        DELETE FROM refusalminute r WHERE r.minute < v_minute - interval '1 hour';
    END IF;
    IF v_n > v_limit + 1 THEN
        RETURN;
    END IF;
    INSERT INTO swiperefusal (attime, door, index_key, idshown, reason)
    VALUES (left(coalesce(p_at, to_char(v_now, 'YYYY/MM/DD HH24:MI:SS')), 19), p_station, left(coalesce(p_index_key, ''), 25),
            left(coalesce(p_shown, ''), 20),
            CASE WHEN v_n > v_limit THEN format('本分鐘拒絕已逾 %s 筆，其餘未記錄', v_limit)
                 ELSE left(coalesce(p_reason, ''), 255) END);
END
$f$;
)SQL";

const QRegularExpression& stationNumber()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{2}$"));
    return re;
}

QString refusalOf(QSqlDatabase db, const QString& stationNo)
{
    if (!SqlDialect::of(db).isPostgres()) return QStringLiteral("簽到站的登入只用於伺服器模式（PostgreSQL）");
    if (!stationNumber().match(stationNo).hasMatch()) return QStringLiteral("簽到站編號須為兩位數字");
    if (!TableExistsOn(QStringLiteral("stationlogin"), db))
        return QStringLiteral("伺服器尚未設定角色，請先執行 Presvo --server-setup");
    return {};
}
} // namespace

namespace database
{
QString StationLoginName(const QString& stationNo)
{
    return kStationRole + QLatin1Char('_') + stationNo;
}

bool IsStationLogin(const QString& user)
{
    return user == kStationRole || user.startsWith(kStationRole + QLatin1Char('_'));
}

QStringList serverCallerStatements()
{
    return {QString::fromUtf8(kTables), QString::fromUtf8(kSetting), QString::fromUtf8(kClock),
            QString::fromUtf8(kCaller), QString::fromUtf8(kKeepRefusal)};
}

QStringList serverVenueStatements(const ServerVenue& venue)
{
    const auto set = [](const char* key, const QString& value) {
        QString quoted = value;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QStringLiteral("INSERT INTO serversetting (key, value) VALUES ('%1', '%2')"
                              " ON CONFLICT (key) DO UPDATE SET value = excluded.value")
            .arg(QLatin1String(key), quoted);
    };
    // A zone the server does not know keeps the one it has.
    QString zone = venue.timeZone;
    zone.replace(QLatin1Char('\''), QStringLiteral("''"));
    return {QStringLiteral(
                "INSERT INTO serversetting (key, value) SELECT 'venue_zone', name FROM pg_timezone_names"
                " WHERE name = '%1' LIMIT 1 ON CONFLICT (key) DO UPDATE SET value = excluded.value")
                .arg(zone),
            set("class_length", QString::number(venue.classNoLength)),
            set("catch_up_days", QString::number(venue.catchUpDays)),
            set("refusals_per_minute", QString::number(venue.refusalsPerMinute))};
}

QString AddStationLogin(QSqlDatabase db, const QString& stationNo, const QString& password)
{
    if (const QString refusal = refusalOf(db, stationNo); !refusal.isEmpty()) return refusal;
    if (password.size() < 12) return QStringLiteral("簽到站登入的密碼至少 12 個字元");
    const QString login = StationLoginName(stationNo);
    try {
        Transaction tx(db);
        ExecOrThrow(QStringLiteral(R"SQL(
DO $add$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN
        CREATE ROLE %1 LOGIN IN ROLE presvo_station;
    ELSIF NOT pg_has_role('%1', 'presvo_station', 'MEMBER') THEN
        GRANT presvo_station TO %1;
    END IF;
    ALTER ROLE %1 LOGIN PASSWORD '%2';
END
$add$)SQL")
                        .arg(login, ScramVerifier(password)),
                    db);
        ExecOrThrow(
            QStringLiteral("INSERT INTO stationlogin (login, stationno) VALUES (?, ?)"
                           " ON CONFLICT (login) DO UPDATE SET made = clock_timestamp(), revoked = NULL"),
            db, {login, stationNo});
        ExecOrThrow(
            QStringLiteral("INSERT INTO stationloginevent (login, stationno, event) VALUES (?, ?, '新增')"),
            db, {login, stationNo});
        tx.commit();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

QString RemoveStationLogin(QSqlDatabase db, const QString& stationNo)
{
    if (const QString refusal = refusalOf(db, stationNo); !refusal.isEmpty()) return refusal;
    const QString login = StationLoginName(stationNo);
    try {
        Transaction tx(db);
        if (QueryScalarOn(
                QStringLiteral("SELECT count(*) FROM stationlogin WHERE login = ? AND revoked IS NULL"), db,
                {login})
                .toInt() == 0)
            return QStringLiteral("第 %1 站沒有使用中的登入").arg(stationNo);
        ExecOrThrow(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(login), db);
        ExecOrThrow(QStringLiteral("UPDATE stationlogin SET revoked = clock_timestamp() WHERE login = ?"), db,
                    {login});
        ExecOrThrow(
            QStringLiteral("INSERT INTO stationloginevent (login, stationno, event) VALUES (?, ?, '停用')"),
            db, {login, stationNo});
        tx.commit();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

QString NewStationPassword()
{
    static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 24; ++i)
        out += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet) - 1)]);
    return out;
}
} // namespace database
