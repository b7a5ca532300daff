import QtQuick
import Quorvane.Conversations

// Section 3: the gallery.
GalleryPage {
    required property Item shell
}
