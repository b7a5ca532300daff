import QtQuick
import Quorvane.L10n

// A text view showing its French source text in the interface language. Style, alignment, overflow and
// maximum lines are the usual Text properties (font, horizontalAlignment, elide, maximumLineCount).
Text {
    textFormat: Text.PlainText
    required property string source
    text: QvTr.tr(source)
}
