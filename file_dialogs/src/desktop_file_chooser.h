// The desktop's own file chooser, where the platform has one that answers (on Linux: the desktop portal on
// the session bus). The Qt picker asks it first and shows Qt's dialog when there is none.
#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qv::files {

class DesktopFileChooser {
public:
    // A row of the chooser's filter: its name and its patterns ("*.png").
    struct Filter
    {
        QString name;
        QStringList patterns;
    };

    virtual ~DesktopFileChooser() = default;
    // Whether the chooser answers now; asked before every dialog, never waiting long.
    virtual bool available() = 0;
    // The chosen paths (empty when the member cancels); none when the chooser failed, so that the caller
    // shows its own dialog instead.
    virtual QCoro::Task<std::optional<QStringList>> open(QString title, std::vector<Filter> filters, bool multiple) = 0;
    virtual QCoro::Task<std::optional<QStringList>> save(QString title, std::vector<Filter> filters,
                                                         QString fileName) = 0;
};

// The platform's chooser (the portal's on Linux); none where the platform has none.
std::unique_ptr<DesktopFileChooser> platformDesktopFileChooser();

} // namespace qv::files
