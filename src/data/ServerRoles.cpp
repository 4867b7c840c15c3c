/*
 * Builds and runs the SQL that divides a PostgreSQL server between an owner role that cannot log
 * in, the stations' group and the administrator. SetUpServerRoles runs everything in one
 * transaction and in a fixed order: functions and the audit trigger, the venue's settings, roles
 * and ownership, then rights, because the later steps act on objects the earlier ones made. From
 * then on the trigger on psio writes the audit trail itself, as a chain of hashes for each class.
 * The yes/no functions at the end tell the client what its login may do; for a file database they
 * answer without a query.
 */
#include "ServerRoles.h"

#include "Schema.h"
#include "ServerCheckIn.h"
#include "ServerLogins.h"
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
// Takes the key first, as the SCRAM formulas write it, while Qt's hash() wants the message first.
// The result is 32 raw bytes, not hex; the callers hash or encode it further.
QByteArray hmac(const QByteArray& key, const QByteArray& text)
{
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256);
}

// The tables a station reads: everything but the audit trail.
QStringList stationReadable()
{
    // Lower case matters: PostgreSQL folds unquoted names, and these are compared as plain text
    // with pg_class.relname in rolesAndOwnership and with "classseal" in rights.
    QStringList out;
    // A table added to the schema lands here by itself, and with that gets SELECT for the stations
    // and write access for the administrator. One that stations must not read needs its own
    // exception, as the audit table has. Work tables left out here are also missing from
    // ownerTables, which is what lets the ownership step drop them.
    for (const schema::Table& t : schema::tables())
        if (!t.workTable && t.name.compare(QLatin1String("PSIO_Audit"), Qt::CaseInsensitive) != 0)
            out << t.name.toLower();
    return out;
}

// The audit rows that follow no change of a record: a record added by hand (its values are the
// record's own), a photograph's review and a sent class's reason, each checked for its shape; the
// station and the time are the server's.
const char* const kAuditNote = R"SQL(
CREATE OR REPLACE FUNCTION presvo_audit_note(p_rid integer, p_operation text, p_values text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_record psio;
    v_values jsonb;
    v_class text;
    v_keys text[];
BEGIN
    SELECT * INTO v_record FROM psio WHERE rid = p_rid;
    IF p_operation = '新增' THEN
        IF NOT FOUND OR EXISTS (SELECT 1 FROM psio_audit a WHERE a.recordrid = p_rid) THEN
            RAISE EXCEPTION 'presvo: record % was not added by hand', p_rid USING ERRCODE = '22023';
        END IF;
        v_values := jsonb_strip_nulls(presvo_psio_json(v_record));
        v_class := presvo_audit_class(v_record.index_key);
    ELSE
        v_values := p_values::jsonb;
        IF jsonb_typeof(v_values) <> 'object' OR length(p_values) > 1000 THEN
            RAISE EXCEPTION 'presvo: no audit values' USING ERRCODE = '22023';
        END IF;
        v_keys := ARRAY(SELECT k FROM jsonb_object_keys(v_values) k ORDER BY k);
        IF p_operation = '相片審查' AND FOUND AND v_keys = ARRAY['Review', 'ReviewNote']
           AND v_values ->> 'Review' IN ('本人', '存疑') THEN
            v_class := presvo_audit_class(v_record.index_key);
        ELSIF p_operation = '送件後更正' AND v_keys = ARRAY['Change', 'Reason']
              AND v_values ->> 'Change' IN ('修改', '刪除', '新增')
              AND btrim(coalesce(v_values ->> 'Reason', '')) <> '' THEN
            -- The reason follows the change's own row (a deleted record has only that).
            SELECT a.classno INTO v_class FROM psio_audit a WHERE a.recordrid = p_rid ORDER BY a.rid DESC LIMIT 1;
            IF NOT FOUND THEN
                RAISE EXCEPTION 'presvo: no change of record %', p_rid USING ERRCODE = '22023';
            END IF;
        ELSE
            RAISE EXCEPTION 'presvo: no audit row %', p_operation USING ERRCODE = '22023';
        END IF;
    END IF;
    PERFORM presvo_audit_row(presvo_now_text(), presvo_writer(), p_operation, p_rid, '{}', v_values::text,
                             v_class);
END
$f$
)SQL";

// A class sealed by its send: the seal point (the class's audit row and record number when the
// send began) must be one the server has; the head is that row's hash, the time the server's.
const char* const kSealClass = R"SQL(
CREATE OR REPLACE FUNCTION presvo_seal_class(p_class text, p_audit_rid integer, p_record_rid integer)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_head text := '';
BEGIN
    IF NOT EXISTS (SELECT 1 FROM courses c WHERE starts_with(trim(c.courseid) || c.echelon, btrim(p_class))
                   AND btrim(p_class) <> '') THEN
        RAISE EXCEPTION 'presvo: no class %', p_class USING ERRCODE = '22023';
    END IF;
    IF coalesce(p_audit_rid, 0) <> 0 THEN
        SELECT a.chainhash INTO v_head FROM psio_audit a WHERE a.rid = p_audit_rid AND a.classno = btrim(p_class);
        IF NOT FOUND THEN
            RAISE EXCEPTION 'presvo: audit row % is not of class %', p_audit_rid, p_class USING ERRCODE = '22023';
        END IF;
    END IF;
    IF coalesce(p_record_rid, 0) < 0 OR coalesce(p_record_rid, 0) > coalesce((SELECT max(rid) FROM psio), 0) THEN
        RAISE EXCEPTION 'presvo: no record %', p_record_rid USING ERRCODE = '22023';
    END IF;
    INSERT INTO classseal (classno, sealedat, stationno, auditrid, recordrid, chainhead)
    VALUES (btrim(p_class), presvo_now_text(), presvo_writer(), coalesce(p_audit_rid, 0),
            coalesce(p_record_rid, 0), coalesce(v_head, ''));
END
$f$
)SQL";

// The tables of the schema and the server's own, which the owner keeps.
QStringList ownerTables()
{
    // The audit table, held back from the stations above, is added again because the owner must
    // hold it too. The list is joined with commas and split again by string_to_array, so a name
    // with a comma or a space around it would not match its table.
    QStringList out = stationReadable();
    out << QStringLiteral("psio_audit") << QStringLiteral("stationlogin")
        << QStringLiteral("stationloginevent") << QStringLiteral("serversetting")
        << QStringLiteral("refusalminute");
    return out;
}

// The roles; the schema "public" and everything in it given to the owner; the reports' work
// tables (UNLOGGED, made again by every run) dropped from it, for the administrator makes them in
// a schema of its own that no function searches.
QString rolesAndOwnership(const QString& adminVerifier)
{
    return QStringLiteral(R"SQL(
DO $roles$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'presvo_owner') THEN
        CREATE ROLE presvo_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'presvo_station') THEN
        CREATE ROLE presvo_station NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'presvo_admin') THEN
        CREATE ROLE presvo_admin LOGIN;
    END IF;
    -- Every station logs in as itself: the shared login of an earlier release logs in no more.
    ALTER ROLE presvo_station NOLOGIN PASSWORD NULL;
    ALTER ROLE presvo_admin LOGIN PASSWORD '%1';
    IF NOT pg_has_role(current_user, 'presvo_owner', 'MEMBER') THEN
        EXECUTE format('GRANT presvo_owner TO %I', current_user);
    END IF;
    IF NOT pg_has_role(current_user, 'presvo_admin', 'MEMBER') THEN
        EXECUTE format('GRANT presvo_admin TO %I', current_user);
    END IF;
END
$roles$;
ALTER SCHEMA public OWNER TO presvo_owner;
CREATE SCHEMA IF NOT EXISTS presvo_work AUTHORIZATION presvo_admin;
DO $owner$
DECLARE
    r record;
BEGIN
    EXECUTE format('ALTER ROLE presvo_admin IN DATABASE %I SET search_path = presvo_work, public',
                   current_database());
    FOR r IN SELECT c.relname, c.relpersistence FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = 'public' AND c.relkind = 'r' LOOP
        IF r.relname = ANY (string_to_array('%2', ',')) THEN
            EXECUTE format('ALTER TABLE public.%I OWNER TO presvo_owner', r.relname);
        ELSIF r.relpersistence = 'u' THEN
            EXECUTE format('DROP TABLE public.%I', r.relname);
        END IF;
    END LOOP;
    FOR r IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
              WHERE n.nspname = 'public' LOOP
        EXECUTE format('ALTER FUNCTION %s OWNER TO presvo_owner', r.sig);
    END LOOP;
END
$owner$
)SQL")
        .arg(adminVerifier, ownerTables().join(QLatin1Char(',')));
}

// What a station's login may call, and the administrator's.
const char* const kStationFunctions = "presvo_checkin, presvo_catch_up, presvo_catch_up_many, "
                                      "presvo_refused, presvo_face_check, presvo_delete_recent";
// Both lists are pasted into a GRANT without argument types, so each name must exist exactly once
// in public; a second overload makes the GRANT ambiguous and the set-up fails. Helpers such as
// presvo_audit_row stay out of both lists: they are reached through the owner's SECURITY DEFINER
// functions, which run with the owner's rights.
const char* const kAdminFunctions = "presvo_audit_note, presvo_seal_class";

QStringList rights()
{
    // The revokes come first, so a table or function right dropped from this list disappears at
    // the next set-up. PostgreSQL gives PUBLIC the right to execute each new function; the
    // default-privileges line stops that for functions presvo_owner makes later. The sequences are
    // needed because an INSERT that fills a serial column calls nextval with the caller's rights.
    QStringList out{
        QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC, presvo_station, presvo_admin"),
        QStringLiteral("GRANT USAGE ON SCHEMA public TO presvo_station, presvo_admin"),
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, presvo_station, presvo_admin"),
        QStringLiteral(
            "REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC, presvo_station, presvo_admin"),
        QStringLiteral(
            "ALTER DEFAULT PRIVILEGES FOR ROLE presvo_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO presvo_station")
            .arg(QLatin1String(kStationFunctions)),
        QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO presvo_admin").arg(QLatin1String(kAdminFunctions)),
        QStringLiteral(
            "GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO presvo_station, presvo_admin"),
        QStringLiteral("GRANT INSERT ON timelog TO presvo_station"),
        // The audit trail and the seals: read, written only by the owner's trigger and functions.
        QStringLiteral("GRANT SELECT ON psio_audit, classseal TO presvo_admin")};
    // Stations get SELECT alone here, so apart from inserting into timelog they change data
    // through the granted functions. The administrator may write these tables too, except
    // classseal, whose rows come from presvo_seal_class.
    for (const QString& t : stationReadable()) {
        out << QStringLiteral("GRANT SELECT ON %1 TO presvo_station").arg(t);
        if (t != QLatin1String("classseal"))
            out << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO presvo_admin").arg(t);
    }
    return out;
}
} // namespace

namespace database
{
// PostgreSQL stores a password given in this form as it is, so the plain password never appears in
// an ALTER ROLE statement or in a log of it. The same password and salt give the same verifier; an
// empty salt asks for a random one.
QString ScramVerifier(const QString& password, const QByteArray& saltIn)
{
    QByteArray salt = saltIn;
    if (salt.isEmpty()) {
        salt.resize(16);
        // The upper bound is exclusive, so each byte is drawn from 0 to 255, from the system's
        // generator.
        for (char& c : salt)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    // The count is written into the verifier, so changing it affects only passwords set
    // afterwards; the existing ones keep working with their own.
    const int iterations = 4096;
    const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                                 password.toUtf8(), salt, iterations, 32);
    // The server keeps the hash of the client key, not the key itself, and can still check a login
    // against it. "Client Key" and "Server Key" are fixed by the SCRAM standard; any other
    // spelling yields a verifier that no password matches.
    const QByteArray stored =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray server = hmac(salted, "Server Key");
    // The layout is the one PostgreSQL recognises: SCRAM-SHA-256$4096:salt$stored:server, where
    // each 32-byte key becomes 44 base64 characters and a 16-byte salt becomes 24. Base64 has no
    // quote, so the callers can put the result between single quotes.
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(stored.toBase64()),
             QString::fromLatin1(server.toBase64()));
}

// The trigger writes only the fields that differ: changing one column gives one key in the old
// values and the same key in the new, and an update of FaceCheck alone writes no row. It files the
// row under the class of the old key, so a record moved to another class is noted in the chain it
// leaves. Inserts do not fire it; presvo_audit_note covers those made by hand.
QStringList auditTriggerStatements()
{
    // Each column becomes a key in the schema's spelling and a lower-case field: Abc gives 'Abc',
    // p.abc. The function must be made anew when the columns of PSIO change, or the trail misses
    // the new ones. A standard PostgreSQL build takes at most 100 arguments in a call, which is 50
    // columns.
    QStringList pairs;
    // The face check is the station's note on the photograph, not a change of the record.
    for (const schema::Column& c : schema::table(QStringLiteral("PSIO"))->columns)
        if (c.name != QLatin1String("RID") && c.name != QLatin1String("FaceCheck"))
            pairs << QStringLiteral("'%1', p.%2").arg(c.name, c.name.toLower());
    return {QStringLiteral(
                "CREATE OR REPLACE FUNCTION presvo_psio_json(p psio) RETURNS jsonb LANGUAGE plpgsql IMMUTABLE"
                " SET search_path = pg_catalog, public, pg_temp AS $f$ BEGIN RETURN jsonb_build_object(%1); "
                "END $f$")
                .arg(pairs.join(QStringLiteral(", "))),
            QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION presvo_audit_row(p_time text, p_station text, p_operation text, p_rid integer,
                                            p_old text, p_new text, p_class text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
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
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_time text := presvo_now_text();
    v_station text := presvo_writer();
    v_old jsonb := presvo_psio_json(OLD);
    v_new jsonb;
    v_before jsonb;
    v_after jsonb;
    v_class text := presvo_audit_class(OLD.index_key);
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
            QString::fromUtf8(kAuditNote),
            QString::fromUtf8(kSealClass),
            QStringLiteral("DROP TRIGGER IF EXISTS presvo_psio_audit ON psio"),
            QStringLiteral("CREATE TRIGGER presvo_psio_audit AFTER UPDATE OR DELETE ON psio"
                           " FOR EACH ROW EXECUTE FUNCTION presvo_psio_audit()")};
}

QString SetUpServerRoles(QSqlDatabase db, const QString& adminPassword, const ServerVenue& venue)
{
    if (!SqlDialect::of(db).isPostgres()) return QStringLiteral("資料庫角色只用於伺服器模式（PostgreSQL）");
    // Checked here because the server sees only the verifier and could not tell that it was made
    // from an empty password.
    if (adminPassword.isEmpty()) return QStringLiteral("管理的資料庫密碼不可空白");
    try {
        Transaction tx(db);
        // Holds until the transaction ends and silences the notices that IF NOT EXISTS and DROP
        // ... IF EXISTS raise when the set-up is repeated.
        ExecOrThrow(QStringLiteral("set local client_min_messages = warning"), db);
        // Two set-ups at once would replace the same functions and one would fail on the catalog
        // rows; the second waits here instead. The lock goes with the transaction.
        ExecOrThrow(QStringLiteral("select pg_advisory_xact_lock(hashtextextended('presvo functions', 0))"),
                    db);
        for (const QString& s : serverFunctionStatements() + auditTriggerStatements())
            ExecOrThrow(s, db);
        // The argument type is part of the function's identity, so changing the parameters of
        // presvo_catch_up_many means changing this line. Replacing a function keeps its old
        // comment, so the version has to be written each time.
        ExecOrThrow(QStringLiteral("COMMENT ON FUNCTION presvo_catch_up_many(text) IS '%1'")
                        .arg(QLatin1String(kFunctionsVersion)),
                    db);
        // Needs the table serversetting, so it cannot move ahead of the functions' statements.
        for (const QString& s : serverVenueStatements(venue))
            ExecOrThrow(s, db);
        // Must follow the functions: the ownership loop takes only what exists, and a SECURITY
        // DEFINER function it missed would run with the rights of the login that made it.
        ExecOrThrow(rolesAndOwnership(ScramVerifier(adminPassword)), db);
        for (const QString& s : rights())
            ExecOrThrow(s, db);
        // Functions, owners and rights become visible together; an error before this point returns
        // its text with nothing committed.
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
    // Looks for the trigger by name alone, so renaming it in auditTriggerStatements means renaming
    // it here. The catalog is readable by every login, so a station gets the same answer as the
    // administrator.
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
    // A file has no table rights, so the answer there is yes. On a server set up by rights() a
    // station's login gets no, as it holds no DELETE on psio.
    return !OnServer(db) || ConnectionFact(db, QStringLiteral("delete psio"), [&db] {
        return QueryScalarOn(QStringLiteral("select has_table_privilege('psio', 'DELETE')"), db).toBool();
    });
}

bool LoginOwnsRecords(const QSqlDatabase& db)
{
    // Without a psio table to_regclass gives NULL, and coalesce turns that into true, so a login
    // on a still empty database counts as the owner. 'USAGE' asks for rights the login has without
    // SET ROLE; mere membership that is not inherited does not count.
    return !OnServer(db) ||
           QueryScalarOn(
               QStringLiteral("select coalesce(pg_has_role(current_user, (select relowner from pg_class"
                              " where oid = to_regclass('psio')), 'USAGE'), true)"),
               db)
               .toBool();
}

bool ServerHasCheckIn(const QSqlDatabase& db)
{
    return OnServer(db) && ConnectionFact(db, QStringLiteral("presvo_checkin"), [&db] {
               // to_regproc gives NULL instead of an error when the name is missing or has several
               // overloads, and coalesce makes that false. A missing function and a missing right
               // therefore look the same to the caller, and a second presvo_checkin would turn the
               // answer to false.
               return QueryScalarOn(QStringLiteral("select coalesce(has_function_privilege("
                                                   "to_regproc('presvo_checkin')::oid, 'EXECUTE'), false)"),
                                    db)
                   .toBool();
           });
}
} // namespace database
