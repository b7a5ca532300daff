/*
 * Keeps a list of the routes reported to it, in order, and calls its owner back after each report,
 * so that the owner can ask again whether one route stands alone.
 */
#include "ui/shell/release_notes_navigator_observer.h"

#include <algorithm>

namespace qv::shell {

void ReleaseNotesNavigatorObserver::didPush(QvRoute* route, QvRoute*)
{
    _routes.emplace_back(route);
    changed();
}

void ReleaseNotesNavigatorObserver::didPop(QvRoute* route, QvRoute*)
{
    std::erase(_routes, QPointer<QvRoute>(route));
    changed();
}

void ReleaseNotesNavigatorObserver::didRemove(QvRoute* route, QvRoute*)
{
    std::erase(_routes, QPointer<QvRoute>(route));
    changed();
}

void ReleaseNotesNavigatorObserver::didReplace(QvRoute* newRoute, QvRoute* oldRoute)
{
    // An old route that is null or not in the list makes the new one an addition, so it is still
    // counted.
    auto it = oldRoute ? std::find(_routes.begin(), _routes.end(), QPointer<QvRoute>(oldRoute)) : _routes.end();
    if (it != _routes.end()) {
        *it = newRoute;
    } else {
        _routes.emplace_back(newRoute);
    }
    changed();
}

bool ReleaseNotesNavigatorObserver::unobstructed(const QvNavigator* navigator) const
{
    // An entry whose route was destroyed reads as null but still counts in the size, hence the
    // test on front().
    return navigator && _routes.size() == 1 && _routes.front() && _routes.front() == navigator->currentRoute();
}

void ReleaseNotesNavigatorObserver::changed()
{
    if (_onChange) {
        _onChange();
    }
}

} // namespace qv::shell
