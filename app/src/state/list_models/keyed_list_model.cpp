#include "state/list_models/keyed_list_model.h"

#include <QSet>

#include <algorithm>

namespace qv {

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), _roles(std::move(roles))
{
}

int KeyedListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = _rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.key;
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
    const int countBefore = count();
    // Repeated keys would make rows ambiguous; the first one stands.
    QSet<QString> nextKeys;
    nextKeys.reserve(static_cast<qsizetype>(next.size()));
    std::erase_if(next, [&nextKeys](const Row& row) {
        if (nextKeys.contains(row.key))
            return true;
        nextKeys.insert(row.key);
        return false;
    });

    if (_rows.empty() && !next.empty()) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(next.size()) - 1);
        _rows = std::move(next);
        endInsertRows();
        emit countChanged();
        return;
    }

    // Removals, a run of neighbouring rows at a time, from the end so the indexes ahead stay valid.
    for (int end = count() - 1; end >= 0;) {
        if (nextKeys.contains(_rows[static_cast<std::size_t>(end)].key)) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !nextKeys.contains(_rows[static_cast<std::size_t>(first - 1)].key))
            --first;
        beginRemoveRows(QModelIndex(), first, end);
        _rows.erase(_rows.begin() + first, _rows.begin() + end + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Every row left is in `next`: walk the new order, moving or inserting what is not in place yet.
    for (int target = 0; target < static_cast<int>(next.size()); ++target) {
        Row& wanted = next[static_cast<std::size_t>(target)];
        const auto here = static_cast<std::size_t>(target);
        if (here >= _rows.size() || _rows[here].key != wanted.key) {
            int found = -1;
            for (int i = target + 1; i < count(); ++i) {
                if (_rows[static_cast<std::size_t>(i)].key == wanted.key) {
                    found = i;
                    break;
                }
            }
            if (found < 0) {
                beginInsertRows(QModelIndex(), target, target);
                _rows.insert(_rows.begin() + target, std::move(wanted));
                endInsertRows();
                continue;
            }
            beginMoveRows(QModelIndex(), found, found, QModelIndex(), target);
            Row moved = std::move(_rows[static_cast<std::size_t>(found)]);
            _rows.erase(_rows.begin() + found);
            _rows.insert(_rows.begin() + target, std::move(moved));
            endMoveRows();
        }
        // The row is in place: report the roles whose value changed, nothing when none did.
        QList<int> changed;
        const QList<QVariant>& shown = _rows[here].values;
        const qsizetype roles = std::max(shown.size(), wanted.values.size());
        for (qsizetype i = 0; i < roles; ++i) {
            const QVariant before = i < shown.size() ? shown[i] : QVariant();
            const QVariant after = i < wanted.values.size() ? wanted.values[i] : QVariant();
            if (before.typeId() != after.typeId() || before != after)
                changed.append(Qt::UserRole + 1 + static_cast<int>(i));
        }
        if (!changed.isEmpty()) {
            _rows[here].values = std::move(wanted.values);
            const QModelIndex at = index(target);
            emit dataChanged(at, at, changed);
        }
    }
    if (count() != countBefore)
        emit countChanged();
}

} // namespace qv
