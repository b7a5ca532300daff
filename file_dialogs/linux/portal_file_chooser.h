// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on the session bus): the desktop's own
// open and save dialogs. Used only while a portal runs and offers the chooser: a portal that is merely
// activatable is never started here, since starting one without a working back end makes every call wait for
// the bus's time-out while the member looks at nothing.
#pragma once

#include "desktop_file_chooser.h"

#include <QDBusConnection>

#include <functional>
#include <optional>

namespace qv::files {

class PortalFileChooser : public DesktopFileChooser {
public:
    explicit PortalFileChooser(QDBusConnection bus);
    // The bus is asked for at the first use: the program's chooser is made at start-up, where connecting to
    // the session bus would delay the first frame for a dialog that may never open.
    explicit PortalFileChooser(std::function<QDBusConnection()> bus);

    // The portal's name has an owner and it answers for the chooser, each asked with a short time-out.
    bool available() override;
    QCoro::Task<std::optional<QStringList>> open(QString title, std::vector<Filter> filters, bool multiple) override;
    QCoro::Task<std::optional<QStringList>> save(QString title, std::vector<Filter> filters, QString fileName) override;

    // How long the presence checks and the call that opens the dialog may wait for the portal.
    static constexpr int kAskMs = 500;
    static constexpr int kOpenMs = 5000;

private:
    QCoro::Task<std::optional<QStringList>> request(QString method, QString title, QVariantMap options);

    QDBusConnection& bus();

    std::function<QDBusConnection()> _connect;
    std::optional<QDBusConnection> _bus;
};

} // namespace qv::files
