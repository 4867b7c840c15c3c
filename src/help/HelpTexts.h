#pragma once
// The help texts of a screen (and tab): the system text that comes with the template, which a
// system manager may edit, and the station's own notes in the working database.
#include <QString>

struct HelpTexts {
    QString system;
    QString notes;
    bool notesTable = false; // the working database has SYS_Help
};
HelpTexts ReadHelpTexts(const QString& helpId, const QString& jobScreen);
// Writes the system text into the working database (silently) and into the template (a failure
// told with the statement and "執行失敗"). Texts are bound as they are typed.
void SaveSystemHelp(const QString& helpId, const QString& jobScreen, const QString& text);
// Writes the station's notes; nothing when the working database has no SYS_Help.
void SaveHelpNotes(const QString& helpId, const QString& jobScreen, const QString& text);
