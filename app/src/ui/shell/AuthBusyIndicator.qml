import QtQuick
import QtQuick.Controls.Basic

// The sign-in button's busy sign, read when a login is first under way (the page itself loads no Quick
// Controls before its first frame).
BusyIndicator {
    width: 24
    height: 24
    running: true
}
