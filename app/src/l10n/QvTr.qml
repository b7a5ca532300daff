pragma Singleton
import QtQml
import Quorvane.L10n

// tr() for QML: translates a French key into the interface language. Reading currentCode here makes every
// binding that calls tr() follow the language.
QtObject {
    function tr(key, params) {
        const code = AppLanguage.currentCode
        return code.length > 0 ? AppLanguage.tr(key, params === undefined ? {} : params) : key
    }
}
