import QtQuick
import Quorvane.Servers

ProfileCropDialog {
    required property Item host
    model: ServerScreens.profileEditor.crop
}
