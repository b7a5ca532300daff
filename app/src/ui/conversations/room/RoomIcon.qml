import QtQuick
import Quorvane.Conversations

// One of the room views' icons (room/icons/<name>.svg), tinted.
MediaIcon {
    folder: "room"
}
