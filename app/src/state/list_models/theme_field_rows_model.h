#pragma once
// The colour fields of a theme editor, keyed by colour name, in the editor's order. Roles: fieldKey, fieldLabel
// (as the editor hands it to its view), fieldValue (the text as typed) and fieldValid (a "#RRGGBB" colour).
// A keystroke changes that field's value alone, so the view keeps the field being typed in, its cursor and the
// keyboard.
#include "state/list_models/keyed_list_model.h"

namespace qv {

class ThemeFieldRowsModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit ThemeFieldRowsModel(QObject* parent = nullptr);
};

} // namespace qv
