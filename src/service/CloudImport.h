#pragma once
// Classes, registrants and lessons from the web service into the local database.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the class list panel. A class that ended a year ago or earlier is an empty row.
struct ListedClass {
    int element = -1; // position in the class array
    QString classNo, name, dateStart, dateEnd, hours;
    bool empty() const { return classNo.isEmpty(); }
};
QList<ListedClass> ListClasses(const QJsonArray& classes, const QDate& today);
// "YYYMMDD" (ROC) as "YYYY/MM/DD"; empty when it is no date.
QString RocToDateText(const QString& roc);

// The registrant document, read. Not a document at all (an empty body, an error page, a header
// without "sno") gives the error text and no rows.
struct RegistrantDoc {
    int sno = -1, name = -1, address = -1, mobile = -1, tel = -1, tel2 = -1, email = -1;
    QList<QStringList> rows;
    QString error;
};
RegistrantDoc ParseRegistrantDoc(const QString& text);

QString ImportQuestion(const ListedClass& c); // "匯入編號: N 講習名稱:M ??"

struct ImportOutcome {
    int registrants = 0; // lines processed
    int lessons = 0;
    QString error;           // nothing was written when set
    QString message() const; // "匯入課程編號 :" N " 及學員 " n "筆"
    QString classNo;
};
// The import of one listed class: the class row, its registrants (stamped), the removal of the
// class's registrants the service no longer lists, its lessons and their teachers. All in one
// transaction. `listDocument` is the class list response the row came from.
ImportOutcome ImportClass(const ListedClass& c, const RegistrantDoc& doc, const QByteArray& listDocument,
                          const QDateTime& now);
