#pragma once
// The open room's messages as the list shows them: one row per message, keyed by the card key
// ("message-" + message scope + "-" + message id), with its grouped flag and what the card reads.
// A row keeps only the message, its key and its grouped flag; every other role is made when a card reads
// it, so opening a long room costs one pass over the times and no values for the rows never shown.
// A new list is applied as a diff by message id, so delegates and the scroll position survive a refresh;
// a new message scope gives new keys and is one reset: the old room's cards all go.
#include "models/qv_message.h"

#include "state/list_models/keyed_list_model.h"

#include <QUrl>
#include <functional>
#include <vector>

namespace qv::conversations {

class ConversationMessageModel : public qv::KeyedRowsModel
{
    Q_OBJECT
public:
    // Turns a server media path into an address the view may load (the image provider), empty when none.
    using MediaSource = std::function<QUrl(const QString&)>;

    struct Context
    {
        QString scope;          // the message scope
        bool privateRoom = false;
        bool memberIsAdmin = false;
        MediaSource media;
    };

    explicit ConversationMessageModel(QObject* parent = nullptr);
    void setMessages(const std::vector<QvMessage>& messages, const Context& context);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The role id of a role name, -1 for none.
    int role(const QByteArray& name) const;
    QString keyAt(int row) const;

    static QString cardKey(const QString& scope, qint64 messageId);

private:
    struct Row
    {
        qint64 key = 0; // the message id: every row has the model's one message scope
        QvMessage message;
        bool grouped = false;
    };

    // One role of a row, made from its message and the context.
    QVariant value(const Row& row, int column) const;
    // The roles whose value differs between two rows of one key, as role ids.
    QList<int> changedRoles(const Row& before, const Row& after) const;

    std::vector<Row> _rows;
    Context _context;
};

} // namespace qv::conversations
