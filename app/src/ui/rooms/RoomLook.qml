pragma Singleton
import QtQuick

// The room views' icons.
QtObject {
    function icon(name) { return "qrc:/quorvane/rooms/icons/" + name + ".svg" }
}
