#pragma once
// A list model whose rows carry a stable key. A new list is applied as a diff against the rows shown:
// rows whose key is gone are removed, new keys inserted, kept keys moved to their new place, and only the
// roles that changed in a kept row are reported through `dataChanged`. Views keep their scroll position,
// selection and delegates across a refresh instead of rebuilding the whole list.
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace qv {

// A role value that may be absent: none becomes an invalid QVariant (`undefined` in QML).
template<class T>
QVariant optionalVariant(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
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

    int count() const { return static_cast<int>(_rows.size()); }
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

signals:
    void countChanged();

protected:
    // Roles are numbered from Qt::UserRole + 1 in the order of `roles`; Qt::DisplayRole reads the key.
    explicit KeyedListModel(QList<QByteArray> roles, QObject* parent = nullptr);

private:
    QList<QByteArray> _roles;
    std::vector<Row> _rows;
};

} // namespace qv
