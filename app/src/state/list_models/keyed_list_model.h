#pragma once
// A list model whose rows carry a stable key. A new list is applied as a diff against the rows shown:
// rows whose key is gone are removed, new keys inserted, kept keys moved to their new place, and only the
// roles that changed in a kept row are reported through `dataChanged`. Views keep their scroll position,
// selection and delegates across a refresh instead of rebuilding the whole list.
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

// A role value that may be absent: none becomes an invalid QVariant (`undefined` in QML).
template<class T>
QVariant optionalVariant(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The keyed diff for models that keep rows of their own: `R` has a `key` (a text or a number). A new list is applied
// against the rows shown (removed keys removed, new keys inserted, kept keys moved into place), and a kept
// row reports the role ids `changedRoles(shown, wanted)` gives before the wanted row replaces it.
class KeyedRowsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    using QAbstractListModel::QAbstractListModel;

    template<class R, class ChangedRoles>
    void applyKeyedRows(std::vector<R>& shown, std::vector<R> next, ChangedRoles changedRoles);
};

class KeyedListModel : public KeyedRowsModel
{
    Q_OBJECT
public:
    // One row: its key and one value per role, in the order of the role names.
    struct Row
    {
        QString key;
        QList<QVariant> values;
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The role id of a role name, -1 for none.
    int role(const QByteArray& name) const;
    const QString& keyAt(int row) const { return _rows.at(static_cast<std::size_t>(row)).key; }

    // Makes the rows equal to `next`. A key repeated in `next` keeps its first row only.
    void applyRows(std::vector<Row> next);
    // The same, with one row made by `rowOf` from each record.
    template<class Records, class RowOf>
    void applyRecords(const Records& records, RowOf rowOf)
    {
        std::vector<Row> rows;
        rows.reserve(records.size());
        for (const auto& record : records)
            rows.push_back(rowOf(record));
        applyRows(std::move(rows));
    }
    void clear() { applyRows({}); }

protected:
    // Roles are numbered from Qt::UserRole + 1 in the order of `roles`; Qt::DisplayRole reads the key.
    explicit KeyedListModel(QList<QByteArray> roles, QObject* parent = nullptr);

private:
    QList<QByteArray> _roles;
    std::vector<Row> _rows;
};

template<class R, class ChangedRoles>
void KeyedRowsModel::applyKeyedRows(std::vector<R>& shown, std::vector<R> next, ChangedRoles changedRoles)
{
    const auto size = [&shown] { return static_cast<int>(shown.size()); };
    const int countBefore = size();
    // Repeated keys would make rows ambiguous; the first one stands.
    QSet<std::decay_t<decltype(std::declval<R>().key)>> nextKeys;
    nextKeys.reserve(static_cast<qsizetype>(next.size()));
    bool repeated = false;
    for (const R& row : next) {
        const qsizetype before = nextKeys.size();
        nextKeys.insert(row.key);
        repeated = repeated || nextKeys.size() == before;
    }
    if (repeated) {
        QSet<std::decay_t<decltype(std::declval<R>().key)>> seen;
        std::erase_if(next, [&seen](const R& row) {
            if (seen.contains(row.key))
                return true;
            seen.insert(row.key);
            return false;
        });
    }

    // The same keys in the same order (the usual refresh, a selection): only the changed roles of changed rows.
    if (!repeated && shown.size() == next.size()
        && std::equal(shown.begin(), shown.end(), next.begin(), [](const R& a, const R& b) { return a.key == b.key; })) {
        for (std::size_t row = 0; row < next.size(); ++row) {
            const QList<int> changed = changedRoles(std::as_const(shown[row]), std::as_const(next[row]));
            shown[row] = std::move(next[row]);
            if (!changed.isEmpty()) {
                const QModelIndex at = index(static_cast<int>(row));
                emit dataChanged(at, at, changed);
            }
        }
        return;
    }

    if (shown.empty() && !next.empty()) {
        beginInsertRows(QModelIndex(), 0, static_cast<int>(next.size()) - 1);
        shown = std::move(next);
        endInsertRows();
        emit countChanged();
        return;
    }

    // Removals, a run of neighbouring rows at a time, from the end so the indexes ahead stay valid.
    for (int end = size() - 1; end >= 0;) {
        if (nextKeys.contains(shown[static_cast<std::size_t>(end)].key)) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !nextKeys.contains(shown[static_cast<std::size_t>(first - 1)].key))
            --first;
        beginRemoveRows(QModelIndex(), first, end);
        shown.erase(shown.begin() + first, shown.begin() + end + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Every row left is in `next`: walk the new order, moving or inserting what is not in place yet.
    for (int target = 0; target < static_cast<int>(next.size()); ++target) {
        R& wanted = next[static_cast<std::size_t>(target)];
        const auto here = static_cast<std::size_t>(target);
        if (here >= shown.size() || shown[here].key != wanted.key) {
            int found = -1;
            for (int i = target + 1; i < size(); ++i) {
                if (shown[static_cast<std::size_t>(i)].key == wanted.key) {
                    found = i;
                    break;
                }
            }
            if (found < 0) {
                beginInsertRows(QModelIndex(), target, target);
                shown.insert(shown.begin() + target, std::move(wanted));
                endInsertRows();
                continue;
            }
            beginMoveRows(QModelIndex(), found, found, QModelIndex(), target);
            R moved = std::move(shown[static_cast<std::size_t>(found)]);
            shown.erase(shown.begin() + found);
            shown.insert(shown.begin() + target, std::move(moved));
            endMoveRows();
        }
        // The row is in place: report the roles whose value changed, nothing when none did.
        const QList<int> changed = changedRoles(std::as_const(shown[here]), std::as_const(wanted));
        shown[here] = std::move(wanted);
        if (!changed.isEmpty()) {
            const QModelIndex at = index(target);
            emit dataChanged(at, at, changed);
        }
    }
    if (size() != countBefore)
        emit countChanged();
}

} // namespace qv
