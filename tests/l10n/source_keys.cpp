#include "source_keys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace qv::test {
namespace {

struct Token
{
    enum Kind { Word, String, Template, Other } kind;
    // A word, a decoded string literal, the fixed parts of a JavaScript template (without its ${…}) or one
    // punctuation character.
    QString text;
    int line;
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class Tokenizer
{
public:
    Tokenizer(const QString& source, bool cpp) : _s(source), _cpp(cpp) {}

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        while (_i < _s.size()) {
            const QChar c = _s[_i];
            if (c == u'\n') {
                ++_line;
                ++_i;
            } else if (c.isSpace()) {
                ++_i;
            } else if (c == u'/' && peek(1) == u'/') {
                while (_i < _s.size() && _s[_i] != u'\n')
                    ++_i;
            } else if (c == u'/' && peek(1) == u'*') {
                _i += 2;
                while (_i < _s.size() && !(_s[_i] == u'*' && peek(1) == u'/'))
                    advance();
                _i += 2;
            } else if (c == u'"' || (c == u'\'' && !_cpp)) {
                const int line = _line;
                tokens.push_back({Token::String, quoted(c), line});
            } else if (c == u'\'') {
                quoted(c); // a C++ character literal
                tokens.push_back({Token::Other, QStringLiteral("'"), _line});
            } else if (c == u'`') {
                // A JavaScript template: composed at run time, never a key, but its fixed parts may be words
                // shown as they are.
                const int line = _line;
                tokens.push_back({Token::Template, templateText(), line});
            } else if (isWordStart(c) || c.isDigit()) {
                const int start = _i;
                while (_i < _s.size() && (isWordChar(_s[_i]) || (_cpp && _s[_i] == u'\'' && c.isDigit())))
                    ++_i;
                const QString word = _s.mid(start, _i - start);
                if (_cpp && _i < _s.size() && _s[_i] == u'"' && isLiteralPrefix(word)) {
                    const int line = _line;
                    tokens.push_back({Token::String, word.endsWith(u'R') ? raw() : quoted(u'"'), line});
                } else {
                    tokens.push_back({Token::Word, word, _line});
                }
            } else {
                tokens.push_back({Token::Other, QString(c), _line});
                ++_i;
            }
        }
        return tokens;
    }

private:
    static bool isLiteralPrefix(const QString& word)
    {
        static const QStringList prefixes{"u", "u8", "U", "L", "R", "uR", "u8R", "UR", "LR"};
        return prefixes.contains(word);
    }

    QChar peek(int offset) const { return _i + offset < _s.size() ? _s[_i + offset] : QChar(); }

    void advance()
    {
        if (_s[_i] == u'\n')
            ++_line;
        ++_i;
    }

    // Reads a literal delimited by `quote` from _i and returns its decoded text.
    QString quoted(QChar quote)
    {
        QString text;
        ++_i;
        while (_i < _s.size() && _s[_i] != quote) {
            if (_s[_i] == u'\\' && _i + 1 < _s.size()) {
                const QChar e = _s[_i + 1];
                _i += 2;
                if (e == u'n')
                    text += u'\n';
                else if (e == u't')
                    text += u'\t';
                else if (e == u'u' && _i + 4 <= _s.size()) {
                    bool ok = false;
                    const ushort unit = _s.mid(_i, 4).toUShort(&ok, 16);
                    text += ok ? QChar(unit) : e;
                    _i += ok ? 4 : 0;
                } else if (e == u'\n') {
                    ++_line; // a line continuation
                } else {
                    text += e;
                }
                continue;
            }
            text += _s[_i];
            advance();
        }
        ++_i;
        return text;
    }

    // The fixed parts of a JavaScript template from its opening backquote at _i, without its ${…} (nested
    // braces included).
    QString templateText()
    {
        QString text;
        ++_i;
        while (_i < _s.size() && _s[_i] != u'`') {
            if (_s[_i] == u'\\' && _i + 1 < _s.size()) {
                text += _s[_i + 1];
                _i += 2;
            } else if (_s[_i] == u'$' && peek(1) == u'{') {
                ++_i;
                int depth = 0;
                do {
                    depth += _s[_i] == u'{' ? 1 : _s[_i] == u'}' ? -1 : 0;
                    advance();
                } while (_i < _s.size() && depth > 0);
            } else {
                text += _s[_i];
                advance();
            }
        }
        ++_i;
        return text;
    }

    // A C++ raw literal R"delimiter( … )delimiter", _i on its opening quote.
    QString raw()
    {
        const int open = _s.indexOf(u'(', _i);
        if (open < 0) {
            _i = _s.size();
            return {};
        }
        const QString end = u')' + _s.mid(_i + 1, open - _i - 1) + u'"';
        const int close = _s.indexOf(end, open);
        const int stop = close < 0 ? _s.size() : close;
        const QString text = _s.mid(open + 1, stop - open - 1);
        _line += text.count(u'\n');
        _i = close < 0 ? _s.size() : close + end.size();
        return text;
    }

    const QString& _s;
    const bool _cpp;
    int _i = 0;
    int _line = 1;
};

bool is(const Token& t, const char* text)
{
    return t.text == QLatin1String(text) && (t.kind == Token::Word || t.kind == Token::Other);
}

bool isTypographic(QChar c)
{
    static const QString marks = QStringLiteral("’…«»—·×");
    return (c.isLetter() && c.unicode() > 0x7F) || marks.contains(c);
}

// Words that only a French sentence holds, for the C++ literals without an accent ("Options du serveur",
// "Vous pouvez revenir dans Quorvane", "une adresse probable").
bool hasFrenchWord(const QString& text)
{
    static const QStringList words{"de",   "du",   "des",  "le",    "la",   "les",  "un",    "une", "et",
                                   "en",   "pour", "au",   "aux",   "sur",  "pas",  "ce",    "cette", "vos",
                                   "votre", "mes", "mon",  "ma",    "dans", "est",  "vous",  "nous", "avec",
                                   "par",  "ou",   "ne",   "qui",   "que",  "cet",  "tous",  "leur", "il",
                                   "elle", "sont", "notre", "nos",  "ses",  "sa"};
    static const QRegularExpression separators(QStringLiteral("[ ,.:;?!]+"));
    const QStringList parts = text.toLower().split(separators, Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (words.contains(part))
            return true;
    return false;
}

// The string literals of the first argument of a call whose opening parenthesis is at `open`.
void firstArgument(const std::vector<Token>& tokens, size_t open, const QString& file, QList<SourceKey>& out)
{
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (is(t, "(") || is(t, "[") || is(t, "{"))
            ++depth;
        else if (is(t, ")") || is(t, "]") || is(t, "}"))
            --depth;
        else if (depth == 1 && is(t, ","))
            return;
        else if (t.kind == Token::String)
            out.push_back({t.text, file, t.line});
        if (depth == 0)
            return;
    }
}

// A binding's expression ends at a semicolon, at the end of its block, or at a line break that neither an
// open bracket nor an operator carries over.
bool continues(const Token& previous, const Token& next)
{
    static const QString operators = QStringLiteral("?:+&|,(=");
    const bool previousOperator = previous.kind == Token::Other && operators.contains(previous.text);
    const bool nextOperator = next.kind == Token::Other && QStringLiteral("?:+&|.").contains(next.text);
    return next.line == previous.line || previousOperator || nextOperator;
}

void bindingLiterals(const std::vector<Token>& tokens, size_t colon, const QString& file, QList<SourceKey>& out)
{
    int depth = 0;
    for (size_t i = colon + 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (depth == 0 && (is(t, ";") || is(t, "}") || (i > colon + 1 && !continues(tokens[i - 1], t))))
            return;
        if (is(t, "(") || is(t, "[") || is(t, "{"))
            ++depth;
        else if (is(t, ")") || is(t, "]") || is(t, "}"))
            --depth;
        else if (t.kind == Token::String)
            out.push_back({t.text, file, t.line});
    }
}

// The `source` bindings of the QvText block whose opening brace is at `open`.
void qvTextSource(const std::vector<Token>& tokens, size_t open, const QString& file, QList<SourceKey>& out)
{
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (is(t, "{")) {
            ++depth;
        } else if (is(t, "}")) {
            if (--depth == 0)
                return;
        } else if (depth == 1 && t.kind == Token::Word && t.text == u"source" && i + 1 < tokens.size() &&
                   is(tokens[i + 1], ":") && !is(tokens[i - 1], ".")) {
            bindingLiterals(tokens, i + 1, file, out);
        }
    }
}

} // namespace

QList<SourceKey> qmlKeys(const QString& source, const QString& file)
{
    const std::vector<Token> tokens = Tokenizer(source, false).run();
    QList<SourceKey> keys;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind != Token::Word)
            continue;
        if (t.text == u"QvText" && is(tokens[i + 1], "{")) {
            qvTextSource(tokens, i + 1, file, keys);
        } else if ((t.text == u"QvTr" || t.text == u"AppLanguage") && i + 3 < tokens.size() &&
                   is(tokens[i + 1], ".") && is(tokens[i + 3], "(") &&
                   (tokens[i + 2].text == u"tr" || (t.text == u"QvTr" && tokens[i + 2].text == u"key"))) {
            firstArgument(tokens, i + 3, file, keys);
        }
    }
    return keys;
}

QList<SourceKey> cppKeys(const QString& source, const QString& file)
{
    const std::vector<Token> tokens = Tokenizer(source, true).run();
    QList<SourceKey> keys;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Word || tokens[i].text != u"QV_TR_KEY" || !is(tokens[i + 1], "("))
            continue;
        SourceKey key{{}, file, 0};
        bool literal = false;
        for (size_t j = i + 2; j < tokens.size() && tokens[j].kind == Token::String; ++j) {
            key.key += tokens[j].text;
            key.line = literal ? key.line : tokens[j].line;
            literal = true;
        }
        if (literal)
            keys.push_back(key);
    }
    return keys;
}

namespace {

const QStringList viewPatterns{"*.qml", "*.js", "*.mjs"};

// Calls `read(name, text, view)` for every source file under `folders` (QML and scripts, and the files of
// `cpp`) whose name from `root` `wanted(name, view)` accepts; gives the number of files read.
template <typename Wanted, typename Read>
int readSourceFiles(const QString& root, const QStringList& folders, const QStringList& cpp, Wanted wanted, Read read)
{
    int files = 0;
    const QDir base(root);
    for (const QString& folder : folders) {
        QDirIterator it(base.filePath(folder), viewPatterns + cpp, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = base.relativeFilePath(path);
            const bool view = QDir::match(viewPatterns, it.fileName());
            if (!wanted(name, view))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++files;
            read(name, QString::fromUtf8(file.readAll()), view);
        }
    }
    return files;
}

} // namespace

QList<SourceKey> treeKeys(const QString& root, const QStringList& folders, int* scannedFiles)
{
    QList<SourceKey> keys;
    const int files = readSourceFiles(
        root, folders, {"*.cpp", "*.h", "*.hpp", "*.cc"}, [](const QString&, bool) { return true; },
        [&keys](const QString& name, const QString& text, bool view) {
            keys += view ? qmlKeys(text, name) : cppKeys(text, name);
        });
    if (scannedFiles)
        *scannedFiles = files;
    return keys;
}

} // namespace qv::test

namespace qv::test {
namespace {

// Plain words ("Membre", "Version disponible : ") with one of `vocabulary`: a capitalised word or several
// words, with no mark a name of the code holds (_ - / @ = { …), so that slugs and kinds ("bienvenue",
// "note-vocale-") pass.
bool hasVocabularyWord(const QString& text, const QSet<QString>& vocabulary)
{
    static const QRegularExpression plain(QStringLiteral("\\A *(?:[A-Z][A-Za-z]*|[A-Za-z]+ [A-Za-z])[A-Za-z ,.:?!’]*\\z"));
    if (vocabulary.isEmpty() || !plain.match(text).hasMatch())
        return false;
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z]+"));
    for (const QString& word : text.toLower().split(separators, Qt::SkipEmptyParts))
        if (vocabulary.contains(word))
            return true;
    return false;
}

// Whether a literal reads as words shown to a member rather than a name the code uses (an id, a path, a
// colour, a property). `capitalisedWord` also takes a single capitalised word ("Permissions").
bool looksLikeInterfaceText(const QString& text, bool capitalisedWord, bool frenchWords,
                            const QSet<QString>& vocabulary = {})
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.contains(u"://") || t.startsWith(u"qrc:") || t.startsWith(u"image:") ||
        t.startsWith(u"data:") || t.startsWith(u'#'))
        return false;
    static const QRegularExpression file(QStringLiteral("\\.(svg|png|jpe?g|webp|gif|qml|js|mjs|json|ico|wav|mp3|ogg)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (file.match(t).hasMatch())
        return false;
    bool letter = false;
    for (QChar c : t) {
        if (isTypographic(c) && (c.isLetter() || letter || t.size() > 1))
            return t.size() > 1 || c.isLetter();
        letter = letter || c.isLetter();
    }
    if (!letter)
        return false;
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}[ ,.:?!']+[A-Za-z]{2,}"));
    static const QRegularExpression capitalised(QStringLiteral("^[A-Z][a-z]{2,} ?[.!?:]?$"));
    if (frenchWords) {
        // A sentence or a piece of one, whatever its first character ("10 secondes et 2 Mo…", " est
        // disponible."), or a joining word between two pieces (" et ").
        const bool piece = text.front().isSpace() && text.back().isSpace() && !t.contains(u' ');
        return ((words.match(t).hasMatch() || piece) && hasFrenchWord(t)) || hasVocabularyWord(t, vocabulary);
    }
    return words.match(t).hasMatch() || (capitalisedWord && capitalised.match(t).hasMatch());
}

// The word before the innermost call that holds the token at `index` ("log" for console.log(…)), if any.
QString enclosingCall(const std::vector<Token>& tokens, size_t index, size_t stop)
{
    int depth = 0;
    for (size_t i = index; i-- > stop;) {
        const Token& t = tokens[i];
        if (is(t, ")") || is(t, "]") || is(t, "}"))
            ++depth;
        else if (is(t, "[") || is(t, "{")) {
            if (--depth < 0)
                return {};
        } else if (is(t, "(") && --depth < 0)
            return i > 0 && tokens[i - 1].kind == Token::Word ? tokens[i - 1].text : QString();
    }
    return {};
}

bool isComparison(const std::vector<Token>& tokens, size_t i)
{
    const auto at = [&](long j) -> const Token* {
        return j >= 0 && size_t(j) < tokens.size() ? &tokens[size_t(j)] : nullptr;
    };
    const long k = long(i);
    const Token* before = at(k - 1);
    const Token* before2 = at(k - 2);
    const Token* after = at(k + 1);
    const Token* after2 = at(k + 2);
    const bool left = before && before2 && is(*before, "=") && (is(*before2, "=") || is(*before2, "!"));
    const bool right = after && after2 && (is(*after, "=") || is(*after, "!")) && is(*after2, "=");
    return left || right;
}

} // namespace

QList<SourceKey> qmlTexts(const QString& source, const QString& file)
{
    const std::vector<Token> tokens = Tokenizer(source, false).run();
    QSet<QPair<int, QString>> keys;
    for (const SourceKey& k : qmlKeys(source, file))
        keys.insert({k.line, k.key});
    // qsTr() is no translation here: the client ships no Qt translation files, so its texts stay French.
    static const QStringList codeCalls{"log", "warn", "error", "debug", "info", "resolvedUrl", "indexOf",
                                       "startsWith", "endsWith", "includes", "split", "replace", "asWritten",
                                       "key", "findChild"};
    static const QStringList codeProperties{"objectName", "family", "name", "role", "kind", "iconName",
                                            "textRole", "valueRole", "state", "when", "part"};
    QList<SourceKey> texts;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const bool literal = t.kind == Token::String || t.kind == Token::Template;
        if (!literal || keys.contains({t.line, t.text}) || !looksLikeInterfaceText(t.text, true, false))
            continue;
        const Token* before = i > 0 ? &tokens[i - 1] : nullptr;
        const Token* after = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        // A code property's value; Accessible.name is read aloud, so it is no code name.
        const bool accessible = i > 3 && is(tokens[i - 3], ".") && tokens[i - 4].text == u"Accessible";
        if (before && is(*before, ":") && i > 1 && tokens[i - 2].kind == Token::Word &&
            codeProperties.contains(tokens[i - 2].text) && !accessible)
            continue;
        if (isComparison(tokens, i) || (before && before->kind == Token::Word && before->text == u"case"))
            continue;
        // An object literal's key: {"public-room": …}.
        if (after && is(*after, ":") && before && (is(*before, "{") || is(*before, ",")))
            continue;
        if (codeCalls.contains(enclosingCall(tokens, i, 0)))
            continue;
        texts.push_back({t.text, file, t.line});
    }
    return texts;
}

namespace {

// A table of accented letters that the code folds or looks up ("àáâ…", "œ"): no word of any language.
bool isCharacterTable(const QString& text)
{
    for (QChar c : text)
        if (!c.isLetter() || c.unicode() <= 0x7F)
            return false;
    return !text.isEmpty();
}

} // namespace

QList<SourceKey> cppTexts(const QString& source, const QString& file, const QSet<QString>& frenchWords)
{
    const std::vector<Token> tokens = Tokenizer(source, true).run();
    static const QStringList logs{"qCWarning", "qCDebug", "qCInfo", "qCCritical", "qWarning", "qDebug", "qInfo",
                                  "qCritical", "startQuietly", "Q_ASSERT", "Q_ASSERT_X"};
    QList<SourceKey> texts;
    size_t statement = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (is(t, ";") || is(t, "{") || is(t, "}"))
            statement = i + 1;
        if (t.kind != Token::String || !looksLikeInterfaceText(t.text, false, true, frenchWords) ||
            (i > 0 && tokens[i - 1].kind == Token::Word && tokens[i - 1].text == u"include") || isCharacterTable(t.text))
            continue;
        const QString call = enclosingCall(tokens, i, statement);
        if (call == u"QV_TR_KEY" || call == u"QV_AS_WRITTEN")
            continue;
        bool code = false;
        for (size_t j = statement; j < i && !code; ++j)
            code = tokens[j].kind == Token::Word && logs.contains(tokens[j].text);
        if (!code)
            texts.push_back({t.text, file, t.line});
    }
    return texts;
}

QList<SourceKey> treeTexts(const QString& root, const QStringList& folders, int* scannedFiles,
                           const QSet<QString>& frenchWords)
{
    QList<SourceKey> texts;
    const int files = readSourceFiles(
        root, folders, {"*.cpp", "*.h"},
        [](const QString& name, bool view) {
            // The preview tools and the screenshot kit show sample member content, not interface texts.
            if (name.contains(u"/preview/") || name.contains(u"/screenshot/"))
                return false;
            // C++ texts reach the screens from the view-models and from the models, stores and services
            // that hand them their statuses, errors and labels.
            // The redacting log helper writes only into logs; the emoji search's French keywords are matched
            // against what the member types, never shown.
            static const QRegularExpression shown(QStringLiteral("^app/src/(ui|models|state|services|core)/"));
            return view || (shown.match(name).hasMatch() && !name.startsWith(u"app/src/core/log.") &&
                            !name.startsWith(u"app/src/models/emoji_keywords."));
        },
        [&texts, &frenchWords](const QString& name, const QString& text, bool view) {
            texts += view ? qmlTexts(text, name) : cppTexts(text, name, frenchWords);
        });
    if (scannedFiles)
        *scannedFiles = files;
    return texts;
}

} // namespace qv::test
