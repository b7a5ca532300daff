#pragma once
// The global search (QML `GlobalSearchState`): one request for messages, members, servers and gallery images,
// narrowed by kind and age from the held answer without asking again; a message opens its conversation, a
// member a private conversation.
#include "ui/conversations/room/room_tools_rules.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace qv::conversations {

class GlobalSearchModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GlobalSearchState)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(int ageDays READ ageDays WRITE setAgeDays NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // A first search succeeded: the result list shows.
    Q_PROPERTY(bool held READ held NOTIFY changed)
    // [{key, label, rows: [...]}] in order, only the non-empty ones.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool noResults READ noResults NOTIFY changed)

public:
    explicit GlobalSearchModel(QObject* parent = nullptr);

    const QString& kind() const { return _kind; }
    void setKind(const QString& kind);
    int ageDays() const { return _ageDays; }
    // 0, 7 or 30; anything else counts as 0.
    void setAgeDays(int days);
    bool loading() const { return _loading; }
    QString error() const { return _error.value_or(QString()); }
    bool held() const { return _held; }
    QVariantList sections() const;
    bool noResults() const;

    Q_INVOKABLE void search(const QString& text);
    // The index within the filtered messages or members.
    Q_INVOKABLE void openMessage(int index);
    Q_INVOKABLE void openMember(int index);
    // The member profile of a member result (its avatar), shown from `context` without a server scope.
    Q_INVOKABLE void openMemberProfile(int index, QObject* context);

    QCoro::Task<void> searchTask(QString text);

signals:
    void changed();
    void closeRequested();

private:
    SearchResults shown() const;

    QString _kind = QStringLiteral("all");
    int _ageDays = 0;
    bool _loading = false;
    bool _held = false;
    std::optional<QString> _error;
    SearchResults _results;
    // Only the answer of the latest query is kept.
    qint64 _sequence = 0;
};

} // namespace qv::conversations
