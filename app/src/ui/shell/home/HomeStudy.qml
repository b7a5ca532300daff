import QtQuick
import Quorvane.Study

// Section 6: study mode; an invitation handed over by the home is taken up once, then forgotten.
StudyModePanel {
    id: part
    required property Item shell
    initialInvite: shell.home.pendingStudyInvite
    onInviteHandled: invite => part.shell.home.studyInviteHandled(invite)
}
