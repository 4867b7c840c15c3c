#pragma once
// How a column of a table shows on its editor's form, declared on the column's line of the rules'
// FieldTable: caption, box kind and name, type and width, when it may be typed into. The screen's
// FormBinder (FormBinding.h) builds the form from these lines, so a field is declared once.
#include "FieldTypes.h"

#include <QString>

enum class BoxKind { Line, Combo, EditableCombo };
// Typed into: in every editing state, only while a new row is typed, never (shown only), or not
// typed but filled by a button beside it (a folder chosen) and read like a typed one.
enum class Editable { Always, OnInsert, Never, ByButton };

template <class Row> struct Binding {
    const char* column = nullptr; // UTF-8: the column, the code table's key (the FieldTable's)
    QString caption;              // the label's text unless the code table gives one
    QString Row::*member = nullptr;
    BoxKind kind = BoxKind::Line;
    FieldType type = FieldType::Text;
    int width = 0;
    Editable editable = Editable::Always;
    const char* name = nullptr; // the box's object name; the column's when not given
    bool upper = false;         // read in capitals (identity numbers)
    bool labelled = true;       // false: the screen labels it (one end of a span); no label is made
    // The text shown for the row, when it is not the member as it stands (a masked identity).
    QString (*shownText)(const Row&, bool inserting) = nullptr;
};
