#pragma once
// Marks a French literal that is translated elsewhere, at display time: a field message the view passes to
// AppLanguage, a label handed to a view that translates it. The macro is the literal itself (usable in
// constant tables and in QStringLiteral); the translation coverage test collects every marked literal and
// requires its translations in the tables. Literals given straight to QvText or QvTr.tr in QML need no mark.
#define QV_TR_KEY(text) text

// Marks a literal a view-model shows as written in every language (a name, a brand): the coverage test
// requires every other French literal of a view-model to be a key.
#define QV_AS_WRITTEN(text) text
