#pragma once
#include <QString>

// The Traditional Chinese faces that screens and sheets name are mapped to the installed fonts:
// the sans face for screens, the regular-script face for sheets.
void InstallFontSubstitutions();

// The installed face that prints a face named by a sheet: 標楷體 (also its vertical form
// "@標楷體") the regular-script face, Arial the metric-compatible sans face.
QString PrintFamily(const QString& family);
