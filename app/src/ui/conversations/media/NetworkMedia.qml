import QtQuick
import Quorvane.Conversations

// The GIF of a message: an image grid of that one address; nothing for an empty address.
MessageImageGrid {
    property string address: ""
    objectName: "gif"
    addresses: address !== "" ? [address] : []
}
