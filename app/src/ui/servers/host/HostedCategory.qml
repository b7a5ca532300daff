import QtQuick
import Quorvane.Servers

ServerCategoryDialog {
    required property Item host
    model: ServerScreens.categoryDialog
    onDismissed: ServerScreens.closeCategoryDialog()
}
