/*
 * Runs the file helpers against real temporary folders and looks at what is left on disk:
 * archives, folders, permissions, version text and the order of durable writes. writeFile and
 * readFile set up and inspect contents with plain Qt calls, and makeZip builds archives directly
 * with libzip so that entry names can be chosen freely. QTemporaryDir removes its tree when a test
 * ends. The umask and the durability probe outlive a single call, so the tests that change them
 * also put them back.
 */
#include "common/Files.h"
#include "TestSupport.h"
#include "common/AppState.h"
#include "common/Confirm.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace
{
// Creates the parent folders first, since QFile does not, and replaces any content already there.
// The file is closed when f goes out of scope, so the bytes can be read back as soon as this
// returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of crashing.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An archive with the given entry names, made directly with libzip.
void makeZip(const QString& path, const QStringList& names)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // ASSERT leaves this helper but not the test that called it, and it compiles here because the
    // function returns void.
    ASSERT_NE(za, nullptr);
    for (const QString& n : names) {
        // Static because libzip does not copy the buffer and reads it as late as zip_close. The
        // length of 4 leaves out the terminating zero, and the final 0 tells libzip not to free
        // the memory.
        static const char data[] = "evil";
        zip_source_t* s = zip_source_buffer(za, data, 4, 0);
        zip_file_add(za, n.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk by this call, so a failure in an added entry can show up here
    // first.
    ASSERT_EQ(zip_close(za), 0);
}

TEST(Zip, RoundTripKeepsRelativePathsAndContent)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    // 5000 equal bytes shrink to almost nothing when compressed, which is what lets the size check
    // below tell a deflated archive from a stored one.
    writeFile(base + QStringLiteral("/班別01/照片/A123456789.jpg"), QByteArray(5000, 'x'));
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow: written in one piece, the "a" would become part of \xBF.
    writeFile(base + QStringLiteral("/班別01/簽到表.csv"), "\xEF\xBB\xBF"
                                                           "a,b\r\n");
    // An empty folder has no file to imply its path, so it survives the round trip only if the
    // archive has an entry for the folder itself.
    QDir().mkpath(base + QStringLiteral("/班別01/空的"));
    const QString zip = base + QStringLiteral("/out.zip");
    ASSERT_TRUE(ZipFolder(base, QStringLiteral("班別01"), zip));
    // The archive grows under the .part name and is renamed when complete; nothing of that name
    // may remain after success.
    EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".part")));
    EXPECT_LT(QFileInfo(zip).size(), 2000); // deflated

    ASSERT_TRUE(UnzipFile(base, QStringLiteral("out.zip"), QStringLiteral("back")));
    EXPECT_EQ(readFile(base + QStringLiteral("/back/班別01/照片/A123456789.jpg")), QByteArray(5000, 'x'));
    EXPECT_EQ(readFile(base + QStringLiteral("/back/班別01/簽到表.csv")), QByteArray("\xEF\xBB\xBF"
                                                                                     "a,b\r\n"));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/back/班別01/空的")).isDir());
    // Without a target the archive's base name is the folder.
    ASSERT_TRUE(UnzipFile(base, QStringLiteral("out.zip")));
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("/out/班別01/簽到表.csv")));
}

TEST(Zip, FailedZipLeavesTheOldArchive)
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/keep.zip");
    writeFile(zip, "old archive");
    // The source folder does not exist, so zipping must fail without having opened or shortened
    // the archive that already bears the target name.
    EXPECT_FALSE(ZipFolder(dir.path(), QStringLiteral("no-such-folder"), zip));
    EXPECT_EQ(readFile(zip), QByteArray("old archive"));
}

TEST(Zip, HostileArchiveIsRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    // The lists cover parent steps, a climb hidden behind a subfolder, an absolute path,
    // backslashes, a drive letter and a leading colon. Where the harmless ok.txt comes first, it
    // shows that the names are all checked before extraction starts: checking entry by entry would
    // already have written it.
    for (const QStringList& names :
         {QStringList{QStringLiteral("ok.txt"), QStringLiteral("../escape.txt")},
          QStringList{QStringLiteral("ok.txt"), QStringLiteral("a/../../escape.txt")},
          QStringList{QStringLiteral("/tmp/presvo-absolute.txt")},
          QStringList{QStringLiteral("..\\escape.txt")}, QStringList{QStringLiteral("C:/escape.txt")},
          // Qt takes a leading ":" as a path of its own, written into the working folder.
          QStringList{QStringLiteral(":escape.txt")}}) {
        // Clears the target between rounds, so a file found in it below can only come from the
        // current archive.
        QDir(base + QStringLiteral("/t")).removeRecursively();
        makeZip(base + QStringLiteral("/evil.zip"), names);
        EXPECT_FALSE(UnzipFile(base, QStringLiteral("evil.zip"), QStringLiteral("t")))
            << qPrintable(names.join(','));
        // From the target folder t, both "../escape.txt" and "a/../../escape.txt" would land here,
        // one level up.
        EXPECT_FALSE(QFile::exists(base + QStringLiteral("/escape.txt")));
        EXPECT_FALSE(QFile::exists(base + QStringLiteral("/t/ok.txt")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/presvo-absolute.txt")));
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("escape.txt"))));
        EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/:escape.txt")));
    }
    EXPECT_FALSE(UnzipFile(base, QStringLiteral("missing.zip"), QString()));
}

TEST(TextHelpers, MergeMask)
{
    // The texts are merged position by position. A 0 or a blank in the second leaves the first as
    // it is, and another digit is carried over with its value: "0 9" on "100000" gives "109000".
    // Positions past the end of a shorter second text keep the first text's characters.
    EXPECT_EQ(MergeMask(QStringLiteral("100000"), QStringLiteral("001100")), QStringLiteral("101100"));
    EXPECT_EQ(MergeMask(QStringLiteral("100000"), QStringLiteral("0 9")), QStringLiteral("109000"));
}

TEST(Folders, ForceFolderAndDeleteFiles)
{
    QTemporaryDir dir;
    const QString deep = dir.path() + QStringLiteral("/a/b/查核資料檔案/d");
    EXPECT_TRUE(ForceFolder(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(ForceFolder(deep)); // already there
    writeFile(dir.path() + QStringLiteral("/a/b/x.jpg"), "1");
    writeFile(dir.path() + QStringLiteral("/a/b/x.csv"), "1");
    writeFile(deep + QStringLiteral("/y.jpg"), "1");
    // DeleteFiles must also remove files marked read-only.
    QFile::setPermissions(dir.path() + QStringLiteral("/a/b/x.jpg"), QFileDevice::ReadOwner);
    // The last argument decides whether subfolders are searched. With false, y.jpg further down
    // survives; the later call with true reaches it.
    DeleteFiles(dir.path() + QStringLiteral("/a/b"), QStringLiteral("*.jpg"), false);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/a/b/x.jpg")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/a/b/x.csv")));
    EXPECT_TRUE(QFile::exists(deep + QStringLiteral("/y.jpg")));
    DeleteFiles(dir.path() + QStringLiteral("/a"), QStringLiteral("*.jpg"), true);
    EXPECT_FALSE(QFile::exists(deep + QStringLiteral("/y.jpg")));
    EXPECT_TRUE(
        QFile::exists(dir.path() + QStringLiteral("/a/b/x.csv"))); // other files and their folder stay
    // A recursive "*" removes the subfolders too, unlike "*.jpg", which left them standing. The
    // difference matters to a caller that expects its folder tree to remain.
    DeleteFiles(dir.path() + QStringLiteral("/a"), QStringLiteral("*"), true);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/a/b")));
    // A file standing where a level should be: every level is tried once, then it gives up.
    writeFile(dir.path() + QStringLiteral("/file"), "x");
    EXPECT_FALSE(ForceFolder(dir.path() + QStringLiteral("/file/sub/deeper")));
}

// Files of personal data are the program user's alone; paths built from data stay in their folder.
TEST(Folders, PrivateFilesAndPathsInside)
{
    QTemporaryDir dir;
    const QString csv = dir.path() + QStringLiteral("/a.csv");
    ASSERT_TRUE(WriteCsvFile(csv, {QStringLiteral("h")}, {{QStringLiteral("v")}}, QStringLiteral(",")));
    // All the permission bits that do not belong to the owner. Masking with them and comparing
    // with an empty set fails if even one is granted.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(csv) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(csv) & QFileDevice::ReadOwner);
    ASSERT_TRUE(ForceFolder(dir.path() + QStringLiteral("/pack")));
    ASSERT_TRUE(WriteTextFileBom(dir.path() + QStringLiteral("/pack/x.txt"), {QStringLiteral("x")}));
    const QString zip = dir.path() + QStringLiteral("/pack.zip");
    ASSERT_TRUE(ZipFolder(dir.path(), QStringLiteral("pack"), zip));
    EXPECT_EQ(QFile::permissions(zip) & others, QFileDevice::Permissions());

    // Created private whatever the umask: a copy, and any file made while a PrivateCreation lives;
    // the umask is the caller's again afterwards, and a copy never writes over a file already there.
    const mode_t callers = ::umask(0);
    const QString copy = dir.path() + QStringLiteral("/copy.csv");
    ASSERT_TRUE(CopyPrivate(csv, copy));
    EXPECT_EQ(QFile::permissions(copy) & others, QFileDevice::Permissions());
    // The target exists from the copy above, so this must be refused even though the source is a
    // different, readable file.
    EXPECT_FALSE(CopyPrivate(zip, copy));
    {
        // Works by its lifetime, so it needs a name: an unnamed temporary would end at the
        // semicolon, before the file is made.
        const PrivateCreation creation;
        writeFile(dir.path() + QStringLiteral("/made.txt"), "x");
    }
    EXPECT_EQ(QFile::permissions(dir.path() + QStringLiteral("/made.txt")) & others,
              QFileDevice::Permissions());
    // umask returns the mask it replaces. Getting 0 back proves that CopyPrivate and
    // PrivateCreation restored what they found, and the same call reinstates the mask the test
    // started with.
    EXPECT_EQ(::umask(callers), mode_t(0));

    const QString base = dir.path();
    EXPECT_EQ(PathInside(base, {QStringLiteral("11300000001"), QStringLiteral("PIC")}),
              base + QStringLiteral("/11300000001/PIC"));
    // One bad part voids the whole path: the result is an empty string, not a shortened path, so
    // callers must check for empty before using it. Separators of both kinds, dot names and
    // control characters such as a newline all count as bad.
    for (const char* bad : {"..", ".", "", "a/b", "a\\b", "/tmp/x", "x\ny"})
        EXPECT_EQ(PathInside(base, {QString::fromLatin1(bad)}), QString()) << bad;
    for (const char* n : {"11300000001", "A1", "z"})
        EXPECT_TRUE(IsPlainClassNumber(QString::fromLatin1(n))) << n;
    // Refused are a blank, dots, a slash, an inner space, a text of 21 characters and a letter
    // outside ASCII.
    for (const char* n : {"", "..", "a/b", "1130 0001", "A12345678901234567890", "一"})
        EXPECT_FALSE(IsPlainClassNumber(QString::fromUtf8(n))) << n;
}

TEST(Version, ReadFromTheExecutable)
{
    // Each 32-bit argument packs two parts of 16 bits, the higher one first: (1 << 16) | 2 reads
    // as 1.2 and (3 << 16) | 4 as 3.4.
    EXPECT_EQ(FormatVersion((1u << 16) | 2u, (3u << 16) | 4u), QStringLiteral("1.2.3.4"));
    const QString presvo = stageDir() + QStringLiteral("/Presvo");
    EXPECT_EQ(FileVersionText(presvo), BuiltVersion());
    EXPECT_EQ(BuiltVersion().count(QLatin1Char('.')), 3);

    QTemporaryDir dir;
    const QString none = dir.path() + QStringLiteral("/none");
    writeFile(none, QByteArray(1000, 'z'));
    const QString partial = dir.path() + QStringLiteral("/partial");
    // The marker is present but carries two numbers instead of four, so the error is "incomplete"
    // and not "not found". The zero byte that ends the text is added as its own QByteArray, since
    // inside a literal it would cut off everything after it.
    writeFile(partial, QByteArray("junk\x7f") + "PRESVO_VERSION:1.2" + QByteArray(1, '\0') + "tail");
    struct Case {
        QString path;
        const char* error;
    } cases[] = {{none, "找不到版本資訊"},
                 {dir.path() + QStringLiteral("/missing"), "找不到版本資訊"},
                 {partial, "檔案資訊不完整"}};
    // A file without the marker and a file that does not exist give the same message, so the text
    // does not tell a caller which of the two happened.
    for (const Case& c : cases) {
        try {
            FileVersionText(c.path);
            ADD_FAILURE() << "no error for " << qPrintable(c.path);
        } catch (const VersionError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.error));
        }
    }
}

TEST(Confirmations, TextsCaptionsAndDecline)
{
    TestProgram p(false);
    // Two answers for three questions: Yes goes to ConfirmDelete, No to ConfirmDeleteNamed, and
    // ConfirmChoice finds none left.
    p.dialogs.answers = {Dialogs::Yes, Dialogs::No};
    EXPECT_TRUE(ConfirmDelete());
    EXPECT_FALSE(ConfirmDeleteNamed(QStringLiteral("行政程序法")));
    EXPECT_FALSE(
        ConfirmChoice(QStringLiteral("確定?"), QStringLiteral("是"), QStringLiteral("否"))); // default No
    ASSERT_EQ(p.dialogs.shown.size(), 3u);
    EXPECT_EQ(p.dialogs.shown[0].text, QStringLiteral("是否確定刪除此筆資料?"));
    EXPECT_EQ(p.dialogs.shown[0].captions, (QStringList{QStringLiteral("刪除"), QStringLiteral("取消")}));
    EXPECT_EQ(p.dialogs.shown[1].text, QStringLiteral("刪除這筆 行政程序法 ??"));
    EXPECT_EQ(p.dialogs.shown[2].captions, (QStringList{QStringLiteral("是"), QStringLiteral("否")}));
}
// Every file the program writes is put in place one durable way: written and flushed beside its
// name, renamed over the old one (still there until then), and its folder flushed after the
// rename. The probe sees the steps; a writer that forgot the folder, or removed the old file
// first, fails here.
TEST(Durability, EveryWriterPutsItsFileInPlaceDurably)
{
    QTemporaryDir dir;
    TestProgram program(false);
    program.pointDataFolders();
    QStringList steps;
    SetDurabilityProbe(
        [&](const QString& step, const QString& path) { steps << step + QLatin1Char(' ') + path; });
    // The steps are compared as whole strings, so the folder is brought to its clean form before
    // paths are built from it.
    const QString folder = QDir::cleanPath(dir.path());
    writeFile(folder + QStringLiteral("/pack/x.txt"), "x");
    const QString zip = folder + QStringLiteral("/pack.zip");
    writeFile(zip, "the old archive");
    QByteArray oldAtSync;
    SetDurabilityProbe([&](const QString& step, const QString& path) {
        steps << step + QLatin1Char(' ') + path;
        // At this moment the new archive is being flushed under its .part name and the rename is
        // still to come. Reading the target now captures what a crash at this point would leave
        // behind.
        if (step == QLatin1String("sync") && path.endsWith(QLatin1String(".part"))) {
            QFile old(zip);
            old.open(QIODevice::ReadOnly);
            oldAtSync = old.readAll();
        }
    });
    const struct {
        const char* what;
        std::function<bool()> write;
        QString path;
        const char* placed; // "commit" (a QSaveFile) or "rename" (a file made beside its name)
    } writers[] = {
        {"the settings",
         [] { return WriteIni(QStringLiteral("Base"), QStringLiteral("ComputerNo"), QStringLiteral("05")); },
         QDir::cleanPath(appState().settingsPath()), "commit"},
        {"a CSV",
         [&] {
             return WriteCsvFile(folder + QStringLiteral("/a.csv"), {QStringLiteral("h")}, {},
                                 QStringLiteral(","));
         },
         folder + QStringLiteral("/a.csv"), "commit"},
        {"a text", [&] { return WriteTextFileBom(folder + QStringLiteral("/t.txt"), {QStringLiteral("x")}); },
         folder + QStringLiteral("/t.txt"), "commit"},
        {"an archive", [&] { return ZipFolder(folder, QStringLiteral("pack"), zip); }, zip, "rename"},
    };
    for (const auto& w : writers) {
        // Starts from an empty list, so a step left by the previous writer cannot satisfy the
        // checks for this one.
        steps.clear();
        ASSERT_TRUE(w.write()) << w.what;
        // Gives -1 if the step never happened with exactly this path; the ASSERT then stops and
        // prints the steps that did.
        const qsizetype placed = steps.indexOf(QString::fromLatin1(w.placed) + QLatin1Char(' ') + w.path);
        ASSERT_GE(placed, 0) << w.what << ": " << steps.join(QStringLiteral(" | ")).toStdString();
        // The folder flush must be the very next step, because a rename is not durable until its
        // folder has reached the disk. value() returns an empty string past the end, so a writer
        // that stops after placing its file fails here without an invalid index.
        EXPECT_EQ(steps.value(placed + 1), QStringLiteral("flush-folder ") + QFileInfo(w.path).absolutePath())
            << w.what;
        const bool madeBeside = QByteArray(w.placed) == "rename";
        // Reads as "if made beside its name, then synced before the rename": mid(0, placed) looks
        // at the earlier steps alone. For the "commit" writers the condition holds at once.
        EXPECT_TRUE(!madeBeside ||
                    steps.mid(0, placed).contains(QStringLiteral("sync ") + w.path + QStringLiteral(".part")))
            << w.what;
    }
    EXPECT_EQ(oldAtSync, QByteArray("the old archive")); // the old archive stayed until the new one was whole
    // A new folder is flushed into its parent.
    steps.clear();
    ASSERT_TRUE(ForceFolder(folder + QStringLiteral("/new/deeper")));
    // Outer level first: "new" is made durable in its parent before "deeper" is made durable in
    // "new". The full list is compared, so an extra or missing flush also fails.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("flush-folder ") + folder,
                                  QStringLiteral("flush-folder ") + folder + QStringLiteral("/new")}));
    // The probe refers to local variables of this test, so it must be gone before they are
    // destroyed; a later write would otherwise call into dead references.
    SetDurabilityProbe({});
}
} // namespace
