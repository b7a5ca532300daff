import QtQuick
import Quorvane.Servers
import Quorvane.Communities

// Section 2: the community page.
CommunityPage {
    required property Item shell
    session: ServerScreens.controller
}
