#pragma once
// Bug reports: the form (five bounded texts, a diagnostic block sent only with consent, an optional private
// screenshot uploaded first, a client-made report id so that a retry is the same report) and, below it, the
// member's reports or, for administrators, everyone's, with their status and follow-up note.
#include "core/json.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiChannel;

namespace qv::account {

// The whitelisted diagnostics: at most version, os, appRoute, view, width and height, in that order, each
// kept only when it passes its rule.
Json sanitizeBugReportDiagnostics(const Json& offered);
// A new version-4 UUID from the system's secure generator, in lower-case text form.
QString bugReportUuid();
// The five texts normalised (CR LF and CR as LF, trimmed) and checked; throws QvApiException (422).
Json bugReportTexts(const QStringList& values);
// Writes `bytes` as "screenshot.<kind>" in `folder`, creating the file exclusively (never over an existing
// file or link); the file's path, or none when it cannot be created.
std::optional<QString> writeScreenshotCopy(const QString& folder, const QString& kind, const QByteArray& bytes);

class BugReportPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 memberId READ memberId WRITE setMemberId NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin WRITE setAdmin NOTIFY changed)
    // The form.
    Q_PROPERTY(QVariantMap fields READ fields NOTIFY changed)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
    Q_PROPERTY(QString diagnosticsPreview READ diagnosticsPreview NOTIFY changed)
    Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY changed)
    Q_PROPERTY(bool hasScreenshot READ hasScreenshot NOTIFY changed)
    Q_PROPERTY(QUrl screenshotPreview READ screenshotPreview NOTIFY changed)
    Q_PROPERTY(bool reading READ reading NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QString submitText READ submitText NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // The list.
    Q_PROPERTY(QVariantList reports READ reports NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool adminView READ adminView NOTIFY changed)
    Q_PROPERTY(QString statusFilter READ statusFilter NOTIFY changed)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY changed)

public:
    static constexpr qint64 screenshotLimit = 3'145'728;
    static const QString failureMessage;

    explicit BugReportPanelModel(QObject* parent = nullptr);
    ~BugReportPanelModel() override;

    // What the panel works with; tests give their own (the view gets the access's).
    struct Services
    {
        std::shared_ptr<ApiChannel> client;
        std::function<QCoro::Task<std::optional<QString>>()> pickScreenshot;
        QString temporaryFolder;
    };
    void setServices(Services services, bool isAdmin);

    qint64 memberId() const { return _memberId; }
    void setMemberId(qint64 id);
    bool isAdmin() const { return _isAdmin; }
    void setAdmin(bool admin);

    // The diagnostics, computed once: the offered map over the window's own values.
    Q_INVOKABLE void resolveDiagnostics(const QVariantMap& offered, double windowWidth, double windowHeight);
    const Json& diagnostics() const { return _diagnostics; }

    QVariantMap fields() const;
    Q_INVOKABLE void setField(const QString& key, const QString& text);
    QString headerLine() const;
    QString diagnosticsPreview() const;
    bool consent() const { return _consent; }
    void setConsent(bool on);
    bool hasScreenshot() const { return _current != nullptr; }
    QUrl screenshotPreview() const;
    bool reading() const { return _reading; }
    bool submitting() const { return _submitting; }
    bool pending() const { return _pending.has_value(); }
    bool locked() const { return _submitting || _reading || _pending.has_value(); }
    QString submitText() const;
    const QString& notice() const { return _notice; }
    const std::optional<Json>& pendingReport() const { return _pending; }
    // The temporary copies the panel holds now.
    QStringList screenshotCopies() const;

    QVariantList reports() const;
    bool loading() const { return _loading; }
    bool adminView() const { return _adminView; }
    const QString& statusFilter() const { return _statusFilter; }
    bool hasOlder() const { return _cursor.has_value(); }
    std::shared_ptr<ApiChannel> client() const { return _client; }

    Q_INVOKABLE void pick();
    Q_INVOKABLE void removeScreenshot();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void abandon();
    Q_INVOKABLE void load(bool append = false);
    Q_INVOKABLE void toggleAdminView();
    Q_INVOKABLE void setStatusFilter(const QString& status);
    // The view is gone: outcomes are dropped and the copies deleted (but the one a submission uses).
    Q_INVOKABLE void dispose();

    QCoro::Task<void> picking();
    QCoro::Task<void> submitting_();
    QCoro::Task<void> loading_(bool append);

    static QString statusLabel(const QString& status);
    Q_INVOKABLE static QVariantList statusOptions();

signals:
    void changed();

private:
    struct Screenshot
    {
        QString path;
        QByteArray bytes;
        QString folder;
    };
    using ScreenshotPtr = std::shared_ptr<Screenshot>;

    Json snapshot() const;
    void deleteCopy(const ScreenshotPtr& copy);
    void setNoticeFrom(std::exception_ptr failure);

    std::shared_ptr<ApiChannel> _client;
    std::function<QCoro::Task<std::optional<QString>>()> _pickScreenshot;
    QString _temporaryFolder;
    qint64 _memberId = 0;
    bool _isAdmin = false;
    bool _alive = true;
    bool _diagnosticsResolved = false;
    Json _diagnostics = Json::object();
    QStringList _values{QString(), QString(), QString(), QString(), QString()};
    bool _consent = false;
    std::vector<ScreenshotPtr> _copies;
    ScreenshotPtr _current;
    ScreenshotPtr _inUse;
    std::optional<Json> _pending;
    bool _reading = false;
    bool _submitting = false;
    int _generation = 0;
    QString _notice;

    std::vector<Json> _reports;
    bool _loading = false;
    bool _reloadPending = false;
    bool _adminView = false;
    QString _statusFilter;
    std::optional<qint64> _cursor;
};

// The administrators' follow-up of one report: its status and note, saved through the panel's client.
class BugReportFollowUpModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* panel READ panelObject WRITE setPanelObject NOTIFY changed)
    Q_PROPERTY(QVariantMap report READ report WRITE setReport NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit BugReportFollowUpModel(QObject* parent = nullptr);
    ~BugReportFollowUpModel() override;

    QObject* panelObject() const { return _panel.data(); }
    void setPanelObject(QObject* panel);
    const QVariantMap& report() const { return _report; }
    void setReport(const QVariantMap& report);
    QString title() const;
    const QString& status() const { return _status; }
    void setStatus(const QString& status);
    const QString& note() const { return _note; }
    void setNote(const QString& note);
    bool saving() const { return _saving; }
    const QString& error() const { return _error; }

    Q_INVOKABLE void save();
    // The dialog closed: a save still running finishes on the server but changes nothing here.
    Q_INVOKABLE void close();
    QCoro::Task<void> saving_();

signals:
    void changed();
    void saved();

private:
    QPointer<BugReportPanelModel> _panel;
    QVariantMap _report;
    QString _status = QStringLiteral("new");
    QString _note;
    bool _saving = false;
    bool _open = true;
    QString _error;
};

// The private screenshot of a report, fetched for the viewer.
class BugReportCaptureModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* panel READ panelObject WRITE setPanelObject NOTIFY changed)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    // "loading", "shown", "unreadable" or "failed".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QImage image READ image NOTIFY changed)

public:
    explicit BugReportCaptureModel(QObject* parent = nullptr);
    ~BugReportCaptureModel() override;
    QObject* panelObject() const { return _panel.data(); }
    void setPanelObject(QObject* panel);
    const QString& path() const { return _path; }
    void setPath(const QString& path);
    const QString& state() const { return _state; }
    const QImage& image() const { return _image; }
    QCoro::Task<void> fetching();

signals:
    void changed();

private:
    void start();
    QPointer<BugReportPanelModel> _panel;
    QString _path;
    QString _state = QStringLiteral("loading");
    QImage _image;
    bool _started = false;
    bool _alive = true;
};

// Draws an image scaled to the item's width, keeping its proportions.
class BugReportImageItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit BugReportImageItem(QQuickItem* parent = nullptr);
    const QImage& image() const { return _image; }
    void setImage(const QImage& image);
    void paint(QPainter* painter) override;

signals:
    void imageChanged();

private:
    QImage _image;
};

} // namespace qv::account
