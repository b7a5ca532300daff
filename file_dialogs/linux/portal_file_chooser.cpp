/*
 * Asks the desktop portal over D-Bus for an open or save dialog and turns its answer into local
 * paths. The open and save methods each fill an options map and hand it to request, which makes
 * the call and then waits in a coroutine for the separate Response signal carrying the member's
 * choice. The filter structures must be known to Qt's D-Bus type system before they travel in that
 * map, so both methods register them first. An empty list means the member cancelled and no value
 * means the portal failed; the picker opens Qt's dialog only for the latter.
 */
#include "portal_file_chooser.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(lcPortalChooser, "quorvane.files.portal", QtWarningMsg)

namespace qv::files {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal's filter: a name and its rules, each (0, glob pattern) — wire type (sa(us)).
struct PortalFilterRule
{
    uint kind = 0;
    QString pattern;
};
struct PortalFilter
{
    QString name;
    QList<PortalFilterRule> rules;
};

// The field order is the wire order: kind, then pattern, gives (us). Without the begin and end
// calls the two would go out as loose values instead of one structure.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilterRule& rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

// Reads in the order the writer uses. Registering the type with Qt D-Bus needs both directions,
// even though filters are only sent here.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilterRule& rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

// The rules list is written through the rule's own operator, which is how the nested a(us) part
// arises.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace qv::files

// The macro specialises a template of the global namespace, so the namespace is closed around it
// and opened again. It has to stand before the first QVariant::fromValue of these types.
Q_DECLARE_METATYPE(qv::files::PortalFilterRule)
Q_DECLARE_METATYPE(qv::files::PortalFilter)

namespace qv::files {

namespace {

void registerPortalTypes()
{
    // The static's initialiser runs once, so calling this before every dialog costs just a check
    // afterwards.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalFilterRule>();
        qDBusRegisterMetaType<QList<PortalFilterRule>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
}

// A filter "Images" with "*.png" and "*.jpg" becomes ("Images", [(0, "*.png"), (0, "*.jpg")]). The
// order of the filters is kept, and open relies on it when it preselects the first row.
QList<PortalFilter> portalFilters(const std::vector<DesktopFileChooser::Filter>& filters)
{
    QList<PortalFilter> rows;
    for (const DesktopFileChooser::Filter& filter : filters) {
        PortalFilter row{filter.name, {}};
        for (const QString& pattern : filter.patterns)
            row.rules.append(PortalFilterRule{0, pattern});
        rows.append(row);
    }
    return rows;
}

// The portal's answer to one request: its Response signal, kept when it comes before anyone waits.
class PortalResponse : public QObject
{
    Q_OBJECT
public:
    bool received = false;
    // Starts as neither 0 (chosen) nor 1 (cancelled), so an answer that was never filled in would
    // count as a failure.
    uint code = 2;
    QVariantMap results;

public slots:
    // The slot is found by its text signature in connectResponse, so a change to these parameter
    // types must be made there too.
    void take(uint responseCode, const QVariantMap& responseResults)
    {
        // One object may listen on two request paths; the first answer stands and later ones are
        // dropped.
        if (received)
            return;
        received = true;
        code = responseCode;
        results = responseResults;
        // Emitted last, because the waiting coroutine may resume inside this call and read the
        // code and results at once.
        emit done();
    }

signals:
    void done();
};

// The subscription ends when the response object is destroyed, so nothing has to disconnect it.
bool connectResponse(QDBusConnection& bus, const QString& path, PortalResponse* response)
{
    return bus.connect(kPortalService, path, kRequestInterface, QStringLiteral("Response"), response,
                       SLOT(take(uint, QVariantMap)));
}

} // namespace

PortalFileChooser::PortalFileChooser(QDBusConnection bus) : _bus(std::move(bus)) {}

PortalFileChooser::PortalFileChooser(std::function<QDBusConnection()> bus) : _connect(std::move(bus)) {}

// With a connection passed in, that one is used; otherwise the function is called once and its
// result kept. With neither, an unconnected bus results, and available answers false.
QDBusConnection& PortalFileChooser::bus()
{
    if (!_bus)
        _bus = _connect ? _connect() : QDBusConnection(QString());
    return *_bus;
}

bool PortalFileChooser::available()
{
    // The checks wait with the event loop running (as the dialog that follows does), so that a chooser
    // served by this very process, or one answering while the call waits, is heard.
    if (!bus().isConnected())
        return false;
    // The question goes to the bus itself, not to the portal: a message to the portal's own name
    // could start it.
    QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    owner << kPortalService;
    const QDBusMessage hasOwner = bus().call(owner, QDBus::BlockWithGui, kAskMs);
    // An error or a time-out counts as no owner, and so does a reply without arguments, whose
    // missing value reads as false.
    if (hasOwner.type() != QDBusMessage::ReplyMessage || hasOwner.arguments().value(0).toBool() != true)
        return false;
    // A running portal without a chooser back end has no such interface: its version tells.
    QDBusMessage version = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
    version << kChooserInterface << QStringLiteral("version");
    // The version number itself is not looked at; any proper reply means the interface exists.
    // Both checks together can take almost 1000 ms, 500 for each.
    return bus().call(version, QDBus::BlockWithGui, kAskMs).type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<std::optional<QStringList>> PortalFileChooser::open(QString title, std::vector<Filter> filters,
                                                               bool multiple)
{
    registerPortalTypes();
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), multiple);
    if (!filters.empty()) {
        const QList<PortalFilter> rows = portalFilters(filters);
        options.insert(QStringLiteral("filters"), QVariant::fromValue(rows));
        // The preselected filter must be one of the rows sent, hence the same list; first() is
        // allowed because the filters are not empty here.
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(rows.first()));
    }
    std::optional<QStringList> paths = co_await request(QStringLiteral("OpenFile"), title, options);
    co_return paths;
}

QCoro::Task<std::optional<QStringList>> PortalFileChooser::save(QString title, std::vector<Filter> filters,
                                                               QString fileName)
{
    registerPortalTypes();
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    // Without a proposed name the option is left out, rather than sent as an empty name.
    if (!fileName.isEmpty())
        options.insert(QStringLiteral("current_name"), fileName);
    if (!filters.empty())
        options.insert(QStringLiteral("filters"), QVariant::fromValue(portalFilters(filters)));
    std::optional<QStringList> paths = co_await request(QStringLiteral("SaveFile"), title, options);
    co_return paths;
}

// Arguments are taken by value because the coroutine outlives the caller's statement: they must
// still exist after each wait.
QCoro::Task<std::optional<QStringList>> PortalFileChooser::request(QString method, QString title, QVariantMap options)
{
    // The request's object path is known before the call (sender and token), so its answer is listened to
    // before it can come.
    const QString token = QStringLiteral("quorvane%1").arg(QRandomGenerator::system()->generate());
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = bus().baseService();
    // A sender ":1.42" becomes "1_42", so with token "quorvane7" the expected path is
    // /org/freedesktop/portal/desktop/request/1_42/quorvane7.
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto response = std::make_unique<PortalResponse>();
    connectResponse(bus(), expected, response.get());

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kChooserInterface, method);
    // No owner window: the chooser stands alone, as the dialogs of the other platforms do.
    call << QString() << title << options;
    // The time limit covers only the reply that names the request, not the time the member takes
    // to choose.
    QDBusPendingCall pending = bus().asyncCall(call, kOpenMs);
    const QDBusMessage answer = co_await pending;
    const QDBusReply<QDBusObjectPath> reply(answer);
    // Covers an error reply, a time-out and a reply of another type; no value is returned, so the
    // picker can show Qt's dialog.
    if (!reply.isValid()) {
        qCWarning(lcPortalChooser) << "the portal refused the chooser:" << reply.error().name();
        co_return std::nullopt;
    }
    // An older portal names another request path: its answer comes there.
    const QString handle = reply.value().path();
    if (handle != expected && !response->received)
        connectResponse(bus(), handle, response.get());
    // The answer may have come while the call was awaited, and waiting for its signal then would
    // never end. The event loop does not run between this test and the wait, so no answer slips
    // through; the wait itself has no time limit.
    if (!response->received)
        co_await qCoro(response.get(), &PortalResponse::done);
    // Cancelling is a valid answer: an empty list, not a missing one, keeps a second dialog from
    // opening.
    if (response->code == 1)
        co_return QStringList();
    if (response->code != 0)
        co_return std::nullopt;
    QStringList paths;
    for (const QString& uri : response->results.value(QStringLiteral("uris")).toStringList()) {
        const QUrl url(uri);
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    co_return paths;
}

std::unique_ptr<DesktopFileChooser> platformDesktopFileChooser()
{
    // The function passed here connects to the session bus when bus() is first called, not when
    // the chooser is made.
    return std::make_unique<PortalFileChooser>([] { return QDBusConnection::sessionBus(); });
}

} // namespace qv::files

#include "portal_file_chooser.moc"
