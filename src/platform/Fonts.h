#pragma once

// The Traditional Chinese faces that screens and sheets name are mapped to the installed fonts:
// the sans face for screens, the regular-script face for sheets.
void InstallFontSubstitutions();
