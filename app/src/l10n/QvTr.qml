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
    // Marks a French key handed to a view that translates it itself (a field's label, a tile's name) and
    // returns it unchanged, so that the translation coverage test finds it.
    function key(text) {
        return text
    }
    // Marks a text that stays as written in every language (a name, a brand) and returns it unchanged, so
    // that the translation coverage test lets it pass.
    function asWritten(text) {
        return text
    }
}
