#pragma once
#include <QString>
#include <QStringList>
#include <array>

// What the station knows about the class, lesson and IO type in hand, and its switches. The
// station window owns one; the rules read it and update it.
struct StationState {
    // Class in hand.
    bool classChosen = false;
    QString classKey;   // CourseId (trimmed) followed by the two-digit batch
    QString VINDEX_IO;  // lesson key of the chosen lesson (the class key while none is chosen)
    QString lessonText; // text of the lesson selector
    bool preBooking = false;
    QString signer;
    QString className;

    // IO type: "" none chosen, else "0".."5" or "9".
    QString chosenIoType;
    int dayIoTypeOffset = 0;
    QString typeMask = QStringLiteral("000000");
    QString daySlots = QString(24, QLatin1Char('0'));
    bool rollCallVisible = false;
    QString windowStarts, windowEnds; // six "HHMM" each

    // Automatic mode.
    bool autoMode = false;
    QString prevLessonCode, nextLessonCode, nextLessonText, autoEnd;
    QString prevInType = QStringLiteral("0"), prevOutType = QStringLiteral("1");

    // Identity kinds.
    QString manualInputKind = QStringLiteral("身分證末5碼");
    QString idnoCaption, storageKind, displayKind, displayExpression, saveColumn = QStringLiteral("IDNO");
    QStringList displayColumns; // the registrant's columns that displayExpression joins

    // Switches and settings.
    bool photoSwitch = false;
    bool faceCheck = true; // each photograph checked for one whole face, after the record
    bool soundSwitch = true;
    bool keyboardFocus = false;
    bool serverMode = false; // the working database is on a server (useNetDB)
    bool keypadLetters = false;
    QString ntpFlag = QStringLiteral("N");
    bool ntpReminder = true;
    QString stationNo = QStringLiteral("00");
    QString imgPath;
    QString photoSubPathRule = QStringLiteral("年月");
    QString photoSubPath;
    int jpegQuality = 15;
    QString minutesBefore = QStringLiteral("00:00"), minutesAfter = QStringLiteral("00:00");
    int switchLimit = 15;
    int swipeGapMs = 30;        // a card reader's keys come closer together than this
    QString readerPrefix;       // characters the card reader sends before an identity (";%")
    bool readerTabEnds = false; // the card reader ends an identity with Tab, not Enter
    int resultSeconds = 10;     // the banner shows an outcome this long, then "請刷卡"
    bool lockedDesk = false;    // "簽到專用模式": full screen, the screens behind the password

    std::array<int, 6> counters{};
    QString lastIoType; // IO type of the station's last check-in

    QString classNumber() const;
};
