#include "ServerRoles.h"

#include "Schema.h"
#include "ServerCheckIn.h"
#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace
{
QByteArray hmac(const QByteArray& key, const QByteArray& text)
{
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256);
}

// The tables a station reads: everything but the audit trail.
QStringList stationReadable()
{
    QStringList out;
    for (const schema::Table& t : schema::tables())
        if (!t.workTable && t.name.compare(QLatin1String("PSIO_Audit"), Qt::CaseInsensitive) != 0)
            out << t.name.toLower();
    return out;
}

QString rolesAndOwnership(const QString& stationVerifier, const QString& adminVerifier)
{
    return QStringLiteral(R"SQL(
DO $roles$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'presvo_owner') THEN
        CREATE ROLE presvo_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'presvo_station') THEN
        CREATE ROLE presvo_station LOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'presvo_admin') THEN
        CREATE ROLE presvo_admin LOGIN;
    END IF;
    ALTER ROLE presvo_station PASSWORD '%1';
    ALTER ROLE presvo_admin PASSWORD '%2';
    IF NOT pg_has_role(current_user, 'presvo_owner', 'MEMBER') THEN
        EXECUTE format('GRANT presvo_owner TO %I', current_user);
    END IF;
END
$roles$;
DO $owner$
DECLARE
    r record;
BEGIN
    -- The schema's tables and the functions go to the owner; other tables are the reports' work
    -- tables, dropped and made again by every run of an administrator.
    FOR r IN SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = 'public' AND c.relkind = 'r' LOOP
        IF r.relname = ANY (string_to_array('%3', ',')) THEN
            EXECUTE format('ALTER TABLE public.%I OWNER TO presvo_owner', r.relname);
        ELSE
            EXECUTE format('ALTER TABLE public.%I OWNER TO presvo_admin', r.relname);
        END IF;
    END LOOP;
    FOR r IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
              WHERE n.nspname = 'public' LOOP
        EXECUTE format('ALTER FUNCTION %s OWNER TO presvo_owner', r.sig);
    END LOOP;
END
$owner$
)SQL")
        .arg(stationVerifier, adminVerifier,
             QStringList(stationReadable() << QStringLiteral("psio_audit")).join(QLatin1Char(',')));
}

QStringList rights()
{
    QStringList out{
        QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC"),
        QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO presvo_owner"),
        QStringLiteral("GRANT USAGE ON SCHEMA public TO presvo_station, presvo_admin"),
        QStringLiteral("GRANT CREATE ON SCHEMA public TO presvo_admin"),
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, presvo_station"),
        QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA public TO presvo_station, presvo_admin"),
        // The audit trigger's own writer hangs any row it is given on the chain: no login calls it.
        QStringLiteral(
            "REVOKE EXECUTE ON FUNCTION presvo_audit_row(text, text, text, integer, text, text, text)"
            " FROM presvo_station, presvo_admin"),
        QStringLiteral(
            "GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO presvo_station, presvo_admin"),
        QStringLiteral("GRANT INSERT ON timelog TO presvo_station"),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO presvo_admin"),
        // The audit trail: read and added to, never changed or deleted by a login.
        QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON psio_audit FROM presvo_admin")};
    for (const QString& t : stationReadable())
        out << QStringLiteral("GRANT SELECT ON %1 TO presvo_station").arg(t);
    return out;
}
} // namespace

namespace database
{
QString ScramVerifier(const QString& password, const QByteArray& saltIn)
{
    QByteArray salt = saltIn;
    if (salt.isEmpty()) {
        salt.resize(16);
        for (char& c : salt)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    const int iterations = 4096;
    const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                                 password.toUtf8(), salt, iterations, 32);
    const QByteArray stored =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray server = hmac(salted, "Server Key");
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(stored.toBase64()),
             QString::fromLatin1(server.toBase64()));
}

QStringList auditTriggerStatements()
{
    QStringList pairs;
    // The face check is the station's note on the photograph, not a change of the record.
    for (const schema::Column& c : schema::table(QStringLiteral("PSIO"))->columns)
        if (c.name != QLatin1String("RID") && c.name != QLatin1String("FaceCheck"))
            pairs << QStringLiteral("'%1', p.%2").arg(c.name, c.name.toLower());
    return {QStringLiteral(
                "CREATE OR REPLACE FUNCTION presvo_psio_json(p psio) RETURNS jsonb LANGUAGE sql IMMUTABLE"
                " SET search_path = pg_catalog, public AS $f$ SELECT jsonb_build_object(%1) $f$")
                .arg(pairs.join(QStringLiteral(", "))),
            QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION presvo_audit_row(p_time text, p_station text, p_operation text, p_rid integer,
                                            p_old text, p_new text, p_class text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $f$
DECLARE
    v_prev text;
BEGIN
    -- The class's chain: one writer at a time hangs its row on the last hash (as the client does).
    PERFORM pg_advisory_xact_lock(hashtextextended('audit|' || p_class, 0));
    SELECT chainhash INTO v_prev FROM psio_audit WHERE classno = p_class ORDER BY rid DESC LIMIT 1;
    INSERT INTO psio_audit (audittime, stationno, operation, recordrid, oldvalues, newvalues, classno, chainhash)
    VALUES (p_time, p_station, p_operation, p_rid, p_old, p_new, p_class,
            encode(sha256(convert_to(coalesce(v_prev, '') || E'\n' || p_time || E'\n' || p_station || E'\n' ||
                                     p_operation || E'\n' || p_rid::text || E'\n' || p_old || E'\n' || p_new,
                                     'UTF8')), 'hex'));
END
$f$
)SQL"),
            QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION presvo_psio_audit() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $f$
DECLARE
    v_time text := coalesce(nullif(current_setting('presvo.audit_time', true), ''),
                            to_char(now(), 'YYYY/MM/DD HH24:MI:SS'));
    v_station text := coalesce(nullif(current_setting('presvo.station', true), ''), '??');
    v_old jsonb := presvo_psio_json(OLD);
    v_new jsonb;
    v_before jsonb;
    v_after jsonb;
    v_class text := left(coalesce(OLD.index_key, ''),
                         coalesce(nullif(current_setting('presvo.class_length', true), '')::integer, 11));
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM presvo_audit_row(v_time, v_station, '刪除', OLD.rid, v_old::text, '{}', v_class);
        RETURN OLD;
    END IF;
    v_new := presvo_psio_json(NEW);
    SELECT coalesce(jsonb_object_agg(o.key, o.value), '{}') INTO v_before
      FROM jsonb_each(v_old) o WHERE o.value IS DISTINCT FROM v_new -> o.key;
    SELECT coalesce(jsonb_object_agg(n.key, n.value), '{}') INTO v_after
      FROM jsonb_each(v_new) n WHERE n.value IS DISTINCT FROM v_old -> n.key;
    IF v_before <> '{}' OR v_after <> '{}' THEN
        PERFORM presvo_audit_row(v_time, v_station, '修改', NEW.rid, v_before::text, v_after::text, v_class);
    END IF;
    RETURN NEW;
END
$f$
)SQL"),
            QStringLiteral("DROP TRIGGER IF EXISTS presvo_psio_audit ON psio"),
            QStringLiteral("CREATE TRIGGER presvo_psio_audit AFTER UPDATE OR DELETE ON psio"
                           " FOR EACH ROW EXECUTE FUNCTION presvo_psio_audit()")};
}

QString SetUpServerRoles(QSqlDatabase db, const QString& stationPassword, const QString& adminPassword)
{
    if (!SqlDialect::of(db).isPostgres()) return QStringLiteral("資料庫角色只用於伺服器模式（PostgreSQL）");
    if (stationPassword.isEmpty() || adminPassword.isEmpty())
        return QStringLiteral("簽到站與管理的資料庫密碼都不可空白");
    if (!createServerFunctions(db)) return QStringLiteral("無法建立伺服器函式：") + db.lastError().text();
    try {
        Transaction tx(db);
        for (const QString& s : auditTriggerStatements())
            ExecOrThrow(s, db);
        ExecOrThrow(rolesAndOwnership(ScramVerifier(stationPassword), ScramVerifier(adminPassword)), db);
        for (const QString& s : rights())
            ExecOrThrow(s, db);
        tx.commit();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}
bool OnServer(const QSqlDatabase& db)
{
    return SqlDialect::of(db).isPostgres();
}

bool ServerAuditsRecords(const QSqlDatabase& db)
{
    return OnServer(db) && ConnectionFact(db, QStringLiteral("presvo_psio_audit"), [&db] {
               return QueryScalarOn(
                          QStringLiteral(
                              "select exists (select 1 from pg_trigger where tgname = 'presvo_psio_audit')"),
                          db)
                   .toBool();
           });
}

bool LoginMayDeleteRecords(const QSqlDatabase& db)
{
    return !OnServer(db) || ConnectionFact(db, QStringLiteral("delete psio"), [&db] {
        return QueryScalarOn(QStringLiteral("select has_table_privilege('psio', 'DELETE')"), db).toBool();
    });
}

bool ServerHasCheckIn(const QSqlDatabase& db)
{
    return OnServer(db) && ConnectionFact(db, QStringLiteral("presvo_checkin"), [&db] {
               return QueryScalarOn(QStringLiteral("select to_regproc('presvo_checkin') is not null"), db)
                   .toBool();
           });
}
} // namespace database
