#pragma once
// Follows the routes of the main navigator, so that the what's-new dialog opens only while the home page is
// alone on it: no dialog, sheet, menu or page above.
#include "ui/foundation/qv_navigator.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace qv::shell {

class ReleaseNotesNavigatorObserver final : public QvNavigatorObserver {
public:
    explicit ReleaseNotesNavigatorObserver(std::function<void()> onChange) : _onChange(std::move(onChange)) {}

    void didPush(QvRoute* route, QvRoute* previous) override;
    void didPop(QvRoute* route, QvRoute* previous) override;
    void didRemove(QvRoute* route, QvRoute* previous) override;
    void didReplace(QvRoute* newRoute, QvRoute* oldRoute) override;

    // Exactly one route is known and it is the navigator's current one.
    bool unobstructed(const QvNavigator* navigator) const;
    // Starts over from the routes a navigator already holds (the observer moves to that navigator).
    void reset(const std::vector<QvRoute*>& routes) { _routes.assign(routes.begin(), routes.end()); }
    int routeCount() const { return int(_routes.size()); }

private:
    void changed();

    std::function<void()> _onChange;
    std::vector<QPointer<QvRoute>> _routes;
};

} // namespace qv::shell
