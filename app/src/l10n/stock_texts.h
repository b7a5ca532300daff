#pragma once

class AppLanguage;

namespace qv::l10n {

// The toolkit's own windows (the file dialog's labels and buttons, its standard buttons) speak the
// member's language: the toolkit's translation for the chosen language is installed now and replaced
// whenever the language changes. Where the toolkit has no translation for it, its English stays.
void followWithStockTexts(AppLanguage& language);

} // namespace qv::l10n
