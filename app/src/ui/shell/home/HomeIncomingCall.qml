import QtQuick
import Quorvane.Calls

// The incoming-call banner near the top of the home, while a call rings and its banner is to be shown.
IncomingCallBanner {
    required property Item shell
    view: CallOverlays.incoming
    onAnswer: CallOverlays.answer()
    onDecline: CallOverlays.decline()
}
