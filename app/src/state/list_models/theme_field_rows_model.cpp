/*
 * Fixes the four role names and their order; the base model does the rest.
 */
#include "state/list_models/theme_field_rows_model.h"

namespace qv {

ThemeFieldRowsModel::ThemeFieldRowsModel(QObject* parent)
    : KeyedListModel({"fieldKey", "fieldLabel", "fieldValue", "fieldValid"}, parent)
{
}

} // namespace qv
