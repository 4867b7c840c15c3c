#include "ServerCheckIn.h"
#include "ServerLogins.h"

#include "common/Sql.h"
#include "common/SqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <utility>

namespace
{
// One check-in on the server in one statement: the partial identity, the name, the identity the
// record stores, the automatic type, the duplicate test under the same advisory lock as every
// other writer of the person's day and type, the insert, the temporary registrant and the shown
// identity, so a check-in costs one round trip and one commit however far away the server is.
// The station's rules decide the same things the same way when the database is a file.
const char* const kCheckIn = R"SQL(
CREATE OR REPLACE FUNCTION presvo_checkin(
    p_class text, p_pre_booking boolean, p_card text, p_tail_mode boolean, p_save_column text,
    p_show_columns text[], p_index_key text, p_io_type text, p_date text, p_time text,
    p_io_way text, p_station text, p_ntp text, p_auto boolean, p_prev_key text, p_next_key text,
    p_prev_in_type text, p_prev_out_type text, p_temporary boolean,
    OUT o_kind text, OUT o_card text, OUT o_name text, OUT o_saved_id text, OUT o_shown text,
    OUT o_index_key text, OUT o_io_type text, OUT o_rid integer, OUT o_first_time text,
    OUT o_first_way text, OUT o_prev_out text, OUT o_next_in text, OUT o_picks text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_space constant text := E' \t\n\r\f' || chr(11);
    v_tail text;
    v_ids text[];
    v_idno text;
    v_registered_as text;
    v_prev_in text;
    v_caller record;
BEGIN
    v_caller := presvo_caller(p_station); -- an expression, not a scan of the function's row
    IF NOT presvo_lesson_of_class(p_class, p_index_key) THEN
        RAISE EXCEPTION 'presvo: % is no lesson of class %', p_index_key, p_class USING ERRCODE = '22023';
    END IF;
    IF v_caller.o_mapped AND p_date IS DISTINCT FROM presvo_today() THEN
        RAISE EXCEPTION '本站的日期（%）與伺服器的日期（%）不同，請校正本站時間', p_date, presvo_today()
            USING ERRCODE = '22023';
    END IF;
    o_card := p_card;
    o_index_key := p_index_key;
    o_io_type := p_io_type;
    IF p_tail_mode THEN
        IF length(o_card) = 5 THEN
            v_tail := o_card;
        ELSIF length(o_card) = 10 THEN
            IF p_pre_booking THEN
                PERFORM 1 FROM booking b WHERE b.index_key = p_class AND b.id = o_card;
            ELSE
                PERFORM 1 FROM pspn s WHERE s.id = o_card;
            END IF;
            IF NOT FOUND THEN
                v_tail := substr(o_card, 6, 5);
            END IF;
        END IF;
        IF v_tail IS NOT NULL THEN
            IF p_pre_booking THEN
                v_ids := ARRAY(SELECT b.id FROM booking b
                               WHERE b.index_key = p_class AND substr(b.id, 6, 5) = v_tail LIMIT 2);
            ELSE
                v_ids := ARRAY(SELECT s.id FROM pspn s WHERE substr(s.id, 6, 5) = v_tail LIMIT 2);
            END IF;
            IF cardinality(v_ids) = 1 THEN
                o_card := v_ids[1];
            ELSIF cardinality(v_ids) > 1 THEN
                o_kind := 'pick';
                IF p_pre_booking THEN
                    o_picks := (SELECT json_agg(json_build_array(b.name, b.id) ORDER BY b.name, b.id)
                                FROM booking b
                                WHERE b.index_key = p_class AND substr(b.id, 6, 5) = v_tail)::text;
                ELSE
                    o_picks := (SELECT json_agg(json_build_array(s.name, s.id) ORDER BY s.name, s.id)
                                FROM pspn s WHERE substr(s.id, 6, 5) = v_tail)::text;
                END IF;
                RETURN;
            END IF;
        END IF;
    END IF;

    -- The registrant's row, read once: its name, its number, and the identity it is registered
    -- by (as the temporary registrant's test reads it).
    IF p_pre_booking THEN
        SELECT b.name, b.idno,
               CASE WHEN p_save_column = 'IDNO' AND trim(coalesce(b.idno, '')) <> '' THEN trim(b.idno)
                    ELSE trim(b.id) END
          INTO o_name, v_idno, v_registered_as
          FROM booking b WHERE b.index_key = p_class AND b.id = o_card LIMIT 1;
    END IF;
    IF btrim(coalesce(o_name, ''), v_space) = '' THEN
        o_kind := 'refused';
        RETURN;
    END IF;

    o_saved_id := o_card;
    IF p_save_column = 'IDNO' THEN
        o_saved_id := CASE WHEN btrim(coalesce(v_idno, ''), v_space) = '' THEN btrim(o_card, v_space)
                           ELSE btrim(v_idno, v_space) END;
        IF o_saved_id = '' THEN
            o_saved_id := o_card;
        END IF;
    END IF;

    IF p_auto THEN
        v_prev_in := (SELECT p.iotime FROM psio p WHERE p.iodate = p_date AND p.idno = o_saved_id
                      AND p.index_key = p_prev_key AND p.iotype = p_prev_in_type ORDER BY p.rid LIMIT 1);
        o_prev_out := (SELECT p.iotime FROM psio p WHERE p.iodate = p_date AND p.idno = o_saved_id
                       AND p.index_key = p_prev_key AND p.iotype = p_prev_out_type ORDER BY p.rid LIMIT 1);
        o_next_in := (SELECT p.iotime FROM psio p WHERE p.iodate = p_date AND p.idno = o_saved_id
                      AND p.index_key = p_next_key AND p.iotype = '0' ORDER BY p.rid LIMIT 1);
        IF length(btrim(coalesce(v_prev_in, ''), v_space)) = 6
           AND length(btrim(coalesce(o_prev_out, ''), v_space)) <> 6 THEN
            o_index_key := p_prev_key;
            o_io_type := p_prev_out_type;
        ELSIF length(btrim(coalesce(o_next_in, ''), v_space)) <> 6 THEN
            o_index_key := p_next_key;
            o_io_type := '0';
        ELSE
            o_kind := 'both';
            RETURN;
        END IF;
        IF NOT presvo_lesson_of_class(p_class, o_index_key) THEN
            RAISE EXCEPTION 'presvo: % is no lesson of class %', o_index_key, p_class USING ERRCODE = '22023';
        END IF;
    END IF;
    IF coalesce(o_io_type, '') !~ '^[0-9]$' THEN
        RAISE EXCEPTION 'presvo: no record type %', o_io_type USING ERRCODE = '22023';
    END IF;

    PERFORM pg_advisory_xact_lock(hashtextextended(o_saved_id || '|' || p_date || '|' || o_io_type, 0));
    SELECT p.rid, p.iotime, p.ioway INTO o_rid, o_first_time, o_first_way FROM psio p
     WHERE p.index_key >= o_index_key AND p.index_key < o_index_key || chr(65535)
       AND p.idno = o_saved_id AND p.iotype = o_io_type AND p.iodate = p_date
     ORDER BY p.rid LIMIT 1;
    IF FOUND AND o_io_type <> '9' THEN
        o_kind := 'duplicate';
    ELSE
        INSERT INTO psio (idno, iodate, iotime, iotype, index_key, ioway, door, net, ntp)
        VALUES (o_saved_id, p_date, p_time, o_io_type, o_index_key, p_io_way, v_caller.o_station, 'N', p_ntp)
        RETURNING rid INTO o_rid;
        o_kind := 'recorded';
        o_first_time := NULL;
        o_first_way := NULL;
    END IF;

    -- A person found registered by the identity the record carries is no temporary registrant.
    IF p_temporary AND o_io_type IN ('0', '2', '4')
       AND v_registered_as IS DISTINCT FROM btrim(o_saved_id, v_space) THEN
        IF presvo_takes_temporary(p_class) THEN
            PERFORM presvo_temporary_registrant(p_class, p_save_column, o_saved_id, o_name);
        END IF;
    END IF;

    IF cardinality(p_show_columns) > 0 THEN
        -- The columns by name from the row itself: one statement whose plan the session keeps
        -- (a statement made of the names would be planned at every check-in). A name that is no
        -- column shows as empty.
        IF cardinality(p_show_columns) = 1 THEN
            o_shown := (SELECT coalesce(to_jsonb(b) ->> p_show_columns[1], '') FROM booking b
                         WHERE b.id = o_card ORDER BY b.rid LIMIT 1);
        ELSE
            o_shown := (SELECT (SELECT string_agg(coalesce(x.j ->> u.c, ''), ':' ORDER BY u.n)
                                  FROM unnest(p_show_columns) WITH ORDINALITY AS u(c, n))
                          FROM (SELECT to_jsonb(b) AS j FROM booking b WHERE b.id = o_card
                                ORDER BY b.rid LIMIT 1) x);
        END IF;
    END IF;
END
$f$
)SQL";
// A record belongs to a class of the database: the class is there, and the record's lesson key is
// the class key itself (no lesson chosen yet) or begins with the class's number (the key without
// its two-digit batch). The class is looked for by its key's index first; a number stored with
// blanks around it is found by the trimmed comparison. Written in PL/pgSQL, whose statements keep
// their plans for the session (a SQL function's body is planned at every call); called only by the
// owner's functions, with their rights and path.
const char* const kLessonOfClass = R"SQL(
CREATE OR REPLACE FUNCTION presvo_lesson_of_class(p_class text, p_index_key text) RETURNS boolean
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    IF NOT (p_index_key = p_class OR starts_with(p_index_key, left(p_class, length(p_class) - 2))) THEN
        RETURN false;
    END IF;
    RETURN EXISTS (SELECT 1 FROM courses c WHERE c.courseid = left(p_class, length(p_class) - 2)
                   AND c.echelon = right(p_class, 2))
        OR EXISTS (SELECT 1 FROM courses c WHERE trim(c.courseid) || c.echelon = p_class);
END
$f$
)SQL";
// A class whose registrants may be joined at check-in by someone not registered (signer 內部 or
// 內外, with registration), and a registrant of a class by either identity.
const char* const kClassRules = R"SQL(
CREATE OR REPLACE FUNCTION presvo_takes_temporary(p_class text) RETURNS boolean
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    RETURN EXISTS (SELECT 1 FROM courses c WHERE c.courseid = left(p_class, length(p_class) - 2)
                   AND c.echelon = right(p_class, 2) AND c.bookin AND trim(c.signer) IN ('內部', '內外'))
        OR EXISTS (SELECT 1 FROM courses c WHERE trim(c.courseid) || c.echelon = p_class
                   AND c.bookin AND trim(c.signer) IN ('內部', '內外'));
END
$f$;
CREATE OR REPLACE FUNCTION presvo_registrant_of(p_class text, p_id text) RETURNS boolean
LANGUAGE plpgsql STABLE AS $f$
BEGIN
    RETURN EXISTS (SELECT 1 FROM booking b WHERE b.index_key = p_class
                   AND (btrim(b.id) = btrim(p_id) OR btrim(b.idno) = btrim(p_id)));
END
$f$;
)SQL";
// The recent panel's delete at a station that may not delete records itself: only a record of
// today made at the calling station, of a class not sent yet (the audit trigger keeps it).
const char* const kDeleteRecent = R"SQL(
CREATE OR REPLACE FUNCTION presvo_delete_recent(p_rid integer, p_station text, p_date text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_caller record;
    v_count integer;
BEGIN
    v_caller := presvo_caller(p_station);
    DELETE FROM psio p WHERE p.rid = p_rid AND p.door = v_caller.o_station
       AND p.iodate = CASE WHEN v_caller.o_mapped THEN presvo_today() ELSE p_date END
       AND NOT EXISTS (SELECT 1 FROM classseal s WHERE s.classno = presvo_audit_class(p.index_key));
    GET DIAGNOSTICS v_count = ROW_COUNT;
    RETURN v_count;
END
$f$
)SQL";
// Someone not registered for an internal class becomes a temporary registrant at check-in.
const char* const kTemporaryRegistrant = R"SQL(
CREATE OR REPLACE FUNCTION presvo_temporary_registrant(
    p_class text, p_save_column text, p_saved_id text, p_name text) RETURNS void
LANGUAGE plpgsql AS $f$
DECLARE
    v_space constant text := E' \t\n\r\f' || chr(11);
    v_have integer;
BEGIN
    -- The exact identity first, by the indexes of either column; the rule's trimmed comparison
    -- (which no index serves) only when that finds nobody.
    IF btrim(p_saved_id, v_space) <> '' THEN
        IF p_save_column = 'IDNO' THEN
            PERFORM 1 FROM booking b WHERE b.index_key = p_class AND b.idno = p_saved_id;
            IF FOUND THEN RETURN; END IF;
            PERFORM 1 FROM booking b WHERE b.index_key = p_class AND b.id = p_saved_id
               AND trim(coalesce(b.idno, '')) = '';
        ELSE
            PERFORM 1 FROM booking b WHERE b.index_key = p_class AND b.id = p_saved_id;
        END IF;
        IF FOUND THEN RETURN; END IF;
    END IF;
    IF p_save_column = 'IDNO' THEN
        SELECT count(*) INTO v_have FROM booking b WHERE b.index_key = p_class
           AND (CASE WHEN trim(coalesce(b.idno, '')) = '' THEN trim(b.id) ELSE trim(b.idno) END)
               = btrim(p_saved_id, v_space);
    ELSE
        SELECT count(*) INTO v_have FROM booking b
         WHERE b.index_key = p_class AND trim(b.id) = btrim(p_saved_id, v_space);
    END IF;
    IF v_have = 0 THEN
        IF p_save_column = 'ID' THEN
            INSERT INTO booking (id, name, index_key, cr_type) VALUES (p_saved_id, p_name, p_class, '臨時');
        ELSE
            INSERT INTO booking (idno, name, index_key, cr_type) VALUES (p_saved_id, p_name, p_class, '臨時');
        END IF;
    END IF;
EXCEPTION WHEN OTHERS THEN
    NULL; -- the record stands; a registrant that cannot be added is not a failed check-in
END
$f$
)SQL";

// A record a station kept while the server was away, sent when it is back: stored once however
// often it is sent (its RecordUid), and not at all when a record of the same identity, lesson,
// type and day is there already (roll call excepted), decided under the same advisory lock as a
// check-in. o_kind: 'recorded', 'sent' (stored before) or 'duplicate'; o_rid the record stored
// or found.
const char* const kCatchUp = R"SQL(
CREATE OR REPLACE FUNCTION presvo_catch_up(
    p_uid text, p_saved_id text, p_date text, p_time text, p_io_type text, p_index_key text,
    p_io_way text, p_station text, p_ntp text, p_class text, p_temporary boolean,
    p_save_column text, p_name text, OUT o_kind text, OUT o_rid integer)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_caller record;
    v_day date;
    v_refusal text;
BEGIN
    v_caller := presvo_caller(p_station);
    IF NOT presvo_lesson_of_class(p_class, p_index_key) THEN
        RAISE EXCEPTION 'presvo: % is no lesson of class %', p_index_key, p_class USING ERRCODE = '22023';
    END IF;
    IF coalesce(p_io_type, '') !~ '^[0-9]$' THEN
        RAISE EXCEPTION 'presvo: no record type %', p_io_type USING ERRCODE = '22023';
    END IF;
    -- A station's own login sends only its registrants' records of the last days.
    IF v_caller.o_mapped THEN
        v_day := presvo_roc_date(p_date);
        IF v_day IS NULL OR v_day > presvo_roc_date(presvo_today())
           OR v_day < presvo_roc_date(presvo_today()) - presvo_setting('catch_up_days', '7')::integer THEN
            v_refusal := '離線紀錄的日期超出可補送的天數，未匯入';
        ELSIF NOT presvo_registrant_of(p_class, p_saved_id) THEN
            v_refusal := '離線紀錄的人員非本講習學員，未匯入';
        END IF;
        IF v_refusal IS NOT NULL THEN
            PERFORM presvo_keep_refusal(NULL, v_caller.o_station, p_index_key,
                                        presvo_mask(p_saved_id), v_refusal);
            o_kind := 'refused';
            RETURN;
        END IF;
    END IF;
    PERFORM pg_advisory_xact_lock(hashtextextended(p_saved_id || '|' || p_date || '|' || p_io_type, 0));
    SELECT p.rid INTO o_rid FROM psio p WHERE p.recorduid = p_uid;
    IF FOUND THEN
        o_kind := 'sent';
        RETURN;
    END IF;
    IF p_io_type <> '9' THEN
        SELECT p.rid INTO o_rid FROM psio p
         WHERE p.index_key >= p_index_key AND p.index_key < p_index_key || chr(65535)
           AND p.idno = p_saved_id AND p.iotype = p_io_type AND p.iodate = p_date
         ORDER BY p.rid LIMIT 1;
        IF FOUND THEN
            o_kind := 'duplicate';
            INSERT INTO setaside (attime, door, index_key, idno, iodate, iotime, iotype, firstdoor,
                                  firsttime, recorduid)
            SELECT presvo_now_text(), v_caller.o_station, p_index_key, p_saved_id, p_date,
                   p_time, p_io_type, p.door, p.iotime, p_uid
              FROM psio p WHERE p.rid = o_rid
               AND NOT EXISTS (SELECT 1 FROM setaside s WHERE s.recorduid = p_uid);
            RETURN;
        END IF;
    END IF;
    INSERT INTO psio (idno, iodate, iotime, iotype, index_key, ioway, door, net, ntp, recorduid)
    VALUES (p_saved_id, p_date, p_time, p_io_type, p_index_key, p_io_way, v_caller.o_station, 'N', p_ntp, p_uid)
    RETURNING rid INTO o_rid;
    o_kind := 'recorded';
    IF p_temporary AND p_io_type IN ('0', '2', '4') AND presvo_takes_temporary(p_class) THEN
        PERFORM presvo_temporary_registrant(p_class, p_save_column, p_saved_id, p_name);
    END IF;
END
$f$
)SQL";
// A swipe the desk refused, kept for the board (a station's login writes no table itself), at
// the server's time for a station's own login.
const char* const kRefused = R"SQL(
CREATE OR REPLACE FUNCTION presvo_refused(p_at text, p_station text, p_index_key text, p_shown text,
                                          p_reason text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_caller record;
BEGIN
    v_caller := presvo_caller(p_station);
    PERFORM presvo_keep_refusal(CASE WHEN v_caller.o_mapped THEN NULL ELSE p_at END,
                                v_caller.o_station, p_index_key, p_shown, p_reason);
END
$f$
)SQL";

// What the face check found in a record's photograph, set by the station that took it, today.
const char* const kFaceCheck = R"SQL(
CREATE OR REPLACE FUNCTION presvo_face_check(p_rid integer, p_station text, p_code text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_caller record;
BEGIN
    v_caller := presvo_caller(p_station);
    IF p_code IS NULL OR p_code NOT IN ('0', '1', '2', 'S', 'C') THEN
        RAISE EXCEPTION 'presvo: no face check %', p_code USING ERRCODE = '22023';
    END IF;
    UPDATE psio SET facecheck = p_code WHERE rid = p_rid AND door = v_caller.o_station
       AND (NOT v_caller.o_mapped OR iodate = presvo_today());
END
$f$
)SQL";

// Every board and list listens on "presvo_board": a change of the records, the registrants, the
// classes, the lessons, a refusal or a set-aside record tells them, as "<table>|<key>": the class
// key, the lesson key the row carries, or for the classes their number. A row trigger costs a
// check-in least; a notice repeated in one transaction reaches the listeners once.
const char* const kBoardNotify = R"SQL(
CREATE OR REPLACE FUNCTION presvo_board_notify() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_row record;
    v_key text;
BEGIN
    IF TG_OP = 'DELETE' THEN
        v_row := OLD;
    ELSE
        v_row := NEW;
    END IF;
    IF TG_TABLE_NAME = 'courses' THEN
        v_key := v_row.courseid;
    ELSE
        v_key := v_row.index_key;
    END IF;
    PERFORM pg_notify('presvo_board', TG_TABLE_NAME || '|' || coalesce(v_key, ''));
    RETURN NULL;
END
$f$
)SQL";

// Many kept records in one statement (a JSON array of objects with the arguments of
// presvo_catch_up by name), in their order; the kinds come back in the same order.
const char* const kCatchUpMany = R"SQL(
CREATE OR REPLACE FUNCTION presvo_catch_up_many(p_rows text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
DECLARE
    v_row json;
    v_kinds text[] := ARRAY[]::text[];
    v_kind text;
BEGIN
    FOR v_row IN SELECT value FROM json_array_elements(p_rows::json) LOOP
        SELECT o_kind INTO v_kind FROM presvo_catch_up(
            v_row->>'uid', v_row->>'idno', v_row->>'date', v_row->>'time', v_row->>'type',
            v_row->>'key', v_row->>'way', v_row->>'door', v_row->>'ntp', v_row->>'class',
            (v_row->>'temporary')::boolean, v_row->>'column', v_row->>'name');
        v_kinds := v_kinds || v_kind;
    END LOOP;
    RETURN array_to_json(v_kinds)::text;
END
$f$
)SQL";
} // namespace

namespace
{
QStringList boardTriggers()
{
    QStringList out;
    for (const char* table : {"psio", "booking", "courses", "course", "swiperefusal", "setaside"}) {
        const QString t = QLatin1String(table);
        out << QStringLiteral("DROP TRIGGER IF EXISTS presvo_board ON %1").arg(t)
            << QStringLiteral(
                   "CREATE TRIGGER presvo_board AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW"
                   " EXECUTE FUNCTION presvo_board_notify()")
                   .arg(t);
    }
    return out;
}
} // namespace

namespace database
{
QStringList serverFunctionStatements()
{
    return serverCallerStatements()
           << QStringList{QString::fromUtf8(kLessonOfClass), QString::fromUtf8(kClassRules),
                          QString::fromUtf8(kDeleteRecent),  QString::fromUtf8(kTemporaryRegistrant),
                          QString::fromUtf8(kCheckIn),       QString::fromUtf8(kCatchUp),
                          QString::fromUtf8(kCatchUpMany),   QString::fromUtf8(kRefused),
                          QString::fromUtf8(kFaceCheck),     QString::fromUtf8(kBoardNotify)}
           << boardTriggers();
}

bool createServerFunctions(QSqlDatabase db)
{
    if (!SqlDialect::of(db).isPostgres()) return false;
    const auto run = [&db](const QString& sql) {
        QSqlQuery q(db);
        return q.exec(sql);
    };
    const QString version = QString::fromLatin1(kFunctionsVersion);
    const auto current = [&db, &version] {
        QSqlQuery q(db);
        return q.exec(QStringLiteral(
                   "select obj_description(to_regproc('presvo_catch_up_many')::oid, 'pg_proc')")) &&
               q.next() && q.value(0).toString() == version;
    };
    // Replaced only when missing or of another version, by one station at a time: stations that
    // start together do not rewrite them under each other.
    if (current()) return true;
    if (!run(QStringLiteral("begin"))) return false;
    // The board's triggers are dropped before they are made: no notice for one not there yet.
    bool ok = run(QStringLiteral("set local client_min_messages = warning")) &&
              run(QStringLiteral("select pg_advisory_xact_lock(hashtextextended('presvo functions', 0))"));
    if (ok && !current()) {
        for (const QString& s : serverFunctionStatements())
            ok = ok && run(s);
        ok = ok && run(QStringLiteral("COMMENT ON FUNCTION presvo_catch_up_many(text) IS '%1'").arg(version));
    }
    run(ok ? QStringLiteral("commit") : QStringLiteral("rollback"));
    return ok;
}
} // namespace database
