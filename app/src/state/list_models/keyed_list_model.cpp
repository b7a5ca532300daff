/*
 * Serves rows made of a key and a list of values to Qt views, and hands each new list to the keyed
 * diff together with a comparison of role values. One offset ties ids to values everywhere here:
 * the value at position i answers role Qt::UserRole + 1 + i. Subclasses name the roles once and
 * must fill their rows in that same order.
 */
#include "state/list_models/keyed_list_model.h"

#include <algorithm>

namespace qv {

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QObject* parent)
    : KeyedRowsModel(parent), _roles(std::move(roles))
{
}

int KeyedListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = _rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.key;
    // Qt::UserRole + 3 gives column 2. A role below the range gives a negative column, and both
    // ends yield an invalid QVariant.
    const int column = role - Qt::UserRole - 1;
    if (column < 0 || column >= row.values.size())
        return {};
    return row.values[column];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < _roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, _roles[i]);
    return names;
}

int KeyedListModel::role(const QByteArray& name) const
{
    const int index = static_cast<int>(_roles.indexOf(name));
    return index < 0 ? -1 : Qt::UserRole + 1 + index;
}

void KeyedListModel::applyRows(std::vector<Row> next)
{
    applyKeyedRows(_rows, std::move(next), [](const Row& shown, const Row& wanted) {
        QList<int> changed;
        // A row handed back as it was shown (a list model that keeps the rows of unchanged records).
        if (shown.values.constData() == wanted.values.constData() && shown.values.size() == wanted.values.size())
            return changed;
        const qsizetype roles = std::max(shown.values.size(), wanted.values.size());
        for (qsizetype i = 0; i < roles; ++i) {
            const QVariant before = i < shown.values.size() ? shown.values[i] : QVariant();
            const QVariant after = i < wanted.values.size() ? wanted.values[i] : QVariant();
            // The type is compared too, since QVariant equality converts between numeric types: an
            // int 1 and a qint64 1 compare equal.
            if (before.typeId() != after.typeId() || before != after)
                changed.append(Qt::UserRole + 1 + static_cast<int>(i));
        }
        return changed;
    });
}

} // namespace qv
