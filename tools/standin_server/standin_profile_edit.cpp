// The member's own profile on the stand-in: "update_profile" keeps the form's fields (pseudo, e-mail with the
// current password when it changes, description, pronouns, custom status, links, connections, message font,
// Stoat pseudo, colour), the profile picture and banner uploads ("avatar" / "banner" under "image"), and the
// private birthday and location ("profile_personalization_status" / "set_profile_personalization").
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace qv::standin {

namespace {

// The keys kept as they were last saved, laid over the member's card.
constexpr const char* kEditedKeys[] = {"bio", "pronouns", "custom_status", "profile_links", "profile_connections",
                                       "message_font_family", "stoat_handle", "live_stream_enabled"};

// Used on two paths that must agree: applyProfileEdits drops card links that fail here, and
// storeProfileEdits refuses them. StrictMode rejects a malformed address instead of repairing it.
// QUrl lower-cases the scheme, so "HTTPS" passes too, while a mailto entry has neither the right
// scheme nor a host.
bool isHttpLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// A text field of at most `limit` code points, trimmed; none or empty gives null.
Json boundedText(const Json& body, const char* key, int limit)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return nullptr;
    if (!it->is_string())
        throw ApiError{422, invalidFieldText(key)};
    const QString text = toQString(*it).trimmed();
    // Counted in code points after trimming: an emoji outside the basic plane counts as one, where
    // QString::size() would count two, and surrounding spaces use up none of the limit.
    if (text.toUcs4().size() > limit)
        throw ApiError{422, invalidFieldText(key)};
    // Blank text becomes null, so sending only spaces clears a field just as an explicit null
    // does.
    return text.isEmpty() ? Json(nullptr) : Json(toStd(text));
}

} // namespace

// Run at the start of each method here that uses these tables; IF NOT EXISTS makes repeated calls
// harmless. The primary key on user_id is what lets INSERT OR REPLACE keep a single row per
// member.
void StandinService::ensureProfileEditTables()
{
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS member_profile_edits (user_id INTEGER PRIMARY KEY, fields TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS member_banners (user_id INTEGER PRIMARY KEY, path TEXT NOT NULL)"));
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS member_personalization (user_id INTEGER PRIMARY KEY, record TEXT NOT NULL)"));
}

// Lays the layers over the caller's object in place, and the order matters: card fields, then the
// link filter, then the saved edits, then the banner. A member with no row in a table keeps what
// `user` already held for that layer.
void StandinService::applyProfileEdits(qint64 userId, Json& user)
{
    ensureProfileEditTables();
    ensureMemberProfileTables();
    // The form's fields of a demo card come first, so that "me" holds what the profile shows and the form does not
    // start empty and wipe them on its first save; what the member saved stands over them.
    if (const auto row = _db->one(QStringLiteral("SELECT details FROM member_profile_details WHERE user_id = ?"), {userId})) {
        // With exceptions turned off, broken JSON gives a discarded value that is not an object,
        // so a bad row is skipped instead of failing the whole profile.
        const Json card = Json::parse(row->value(0).toString().toStdString(), nullptr, false);
        if (card.is_object())
            for (const char* key : kEditedKeys)
                if (const auto it = card.find(key); it != card.end())
                    user[key] = *it;
        // A card may show links the form refuses (an e-mail address): "me" carries only those a save takes back,
        // or every save of the whole profile (the theme choice, say) would be refused for them.
        if (const auto links = user.find("profile_links"); links != user.end() && links->is_array()) {
            // The passing links go into a new array in their old order, because erasing from
            // *links inside the loop would upset its iteration. Entries that are not strings are
            // dropped as well.
            Json kept = Json::array();
            for (const Json& link : *links)
                if (link.is_string() && isHttpLink(QString::fromStdString(link.get<std::string>())))
                    kept.push_back(link);
            *links = std::move(kept);
        }
    }
    // Saved nulls are copied too: a bio the member cleared stays cleared instead of falling back
    // to the card's text. No key filter is needed here, since storeProfileEdits prunes unknown
    // keys before it writes.
    if (const auto row = _db->one(QStringLiteral("SELECT fields FROM member_profile_edits WHERE user_id = ?"), {userId})) {
        const Json fields = Json::parse(row->value(0).toString().toStdString(), nullptr, false);
        if (fields.is_object())
            for (const auto& [key, value] : fields.items())
                user[key] = value;
    }
    if (const auto banner = _db->one(QStringLiteral("SELECT path FROM member_banners WHERE user_id = ?"), {userId}))
        user["banner_path"] = toStd(banner->value(0).toString());
}

// Every check runs before the first UPDATE, with the new values held in locals, so a refused field
// leaves the stored profile untouched. Editing is a merge: `kept` starts from the saved row, and a
// body holding only "pronouns" leaves the saved bio and links as they were.
void StandinService::storeProfileEdits(ActionContext& ctx)
{
    ensureProfileEditTables();
    const qint64 userId = ctx.session->userId;
    const Json& body = ctx.body;
    const auto account = _db->one(QStringLiteral("SELECT username, email, password_hash FROM users WHERE id = ?"), {userId});
    if (!account)
        throw ApiError{401, kSignedOut};
    Json kept = Json::object();
    if (const auto row = _db->one(QStringLiteral("SELECT fields FROM member_profile_edits WHERE user_id = ?"), {userId})) {
        // An unreadable saved row is treated as empty, so the member can still save over it.
        kept = Json::parse(row->value(0).toString().toStdString(), nullptr, false);
        if (!kept.is_object())
            kept = Json::object();
    }

    // Starts as the current name because the final UPDATE writes username and email every time;
    // without a new value it writes the old one back.
    QString username = account->value(0).toString();
    if (const std::optional<QString> given = optionalText(body, "username")) {
        username = given->trimmed();
        // The bounds are inclusive and apply to the trimmed name: two characters between spaces
        // pass, one does not.
        if (username.toUcs4().size() < 2 || username.toUcs4().size() > 40)
            throw ApiError{422, QStringLiteral("Le pseudo doit compter de 2 à 40 caractères.")};
        // Excluding the member's own id lets the form send the unchanged name back without a
        // conflict.
        if (_db->one(QStringLiteral("SELECT 1 FROM users WHERE username = ? AND id <> ?"), {username, userId}))
            throw ApiError{409, QStringLiteral("Ce pseudo est déjà pris.")};
    }
    QString email = account->value(1).toString();
    // Only an address that differs from the stored one asks for the password, so a form that
    // resends the same e-mail saves without it. The comparison is exact, so changing just the
    // letter case counts as a change.
    if (const std::optional<QString> given = optionalText(body, "email"); given && given->trimmed() != email) {
        const QString password = optionalText(body, "current_password").value_or(QString());
        if (password.isEmpty())
            throw ApiError{422, QStringLiteral("Indiquez votre mot de passe actuel pour changer d’adresse e-mail.")};
        if (!verifyPassword(password, account->value(2).toString()))
            throw ApiError{403, QStringLiteral("Mot de passe actuel incorrect.")};
        email = given->trimmed();
        // The anchored pattern must cover the whole text: exactly one @, no white space, and a dot
        // after the @ with at least one character on each side.
        static const QRegularExpression mail(QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")));
        if (!mail.match(email).hasMatch())
            throw ApiError{422, QStringLiteral("Adresse e-mail invalide.")};
        if (_db->one(QStringLiteral("SELECT 1 FROM users WHERE email = ? AND id <> ?"), {email, userId}))
            throw ApiError{409, QStringLiteral("Cette adresse e-mail est déjà utilisée.")};
    }
    // Stays empty when no colour is sent, which the end of the method reads as "leave the column
    // alone". The colour lives in the users table, not in the saved JSON fields.
    QString color;
    if (const std::optional<QString> given = optionalText(body, "profile_color")) {
        // Only lower-case digits match: "#a1b2c3" passes and "#A1B2C3" is refused.
        static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-f]{6}")));
        if (!hex.match(*given).hasMatch())
            throw ApiError{422, invalidFieldText("profile_color")};
        color = *given;
    }
    // Presence is tested before reading because boundedText gives null for a missing key as well;
    // without the test, a save that leaves out the bio would erase it.
    if (body.contains("bio"))
        kept["bio"] = boundedText(body, "bio", 280);
    if (body.contains("pronouns"))
        kept["pronouns"] = boundedText(body, "pronouns", 64);
    if (body.contains("custom_status"))
        kept["custom_status"] = boundedText(body, "custom_status", 120);
    if (body.contains("stoat_handle"))
        kept["stoat_handle"] = boundedText(body, "stoat_handle", 64);
    if (const std::optional<QString> font = optionalText(body, "message_font_family"))
        kept["message_font_family"] = toStd(*font);
    if (body.contains("profile_links")) {
        const QStringList links = optionalTextList(body, "profile_links");
        // One bad link refuses the whole list. An empty list passes, since all_of is true for no
        // elements, and that is how a member removes all links.
        if (links.size() > 5 || !std::all_of(links.begin(), links.end(), isHttpLink))
            throw ApiError{422, invalidFieldText("profile_links")};
        Json list = Json::array();
        for (const QString& link : links)
            list.push_back(toStd(link));
        kept["profile_links"] = std::move(list);
    }
    if (const auto connections = body.find("profile_connections"); connections != body.end()) {
        if (!connections->is_array() || connections->size() > 19)
            throw ApiError{422, invalidFieldText("profile_connections")};
        Json list = Json::array();
        // Names already taken in this request, so that a second entry for the same platform is
        // refused.
        QStringList platforms;
        for (const Json& entry : *connections) {
            // value() with a null default turns a missing key into a failed is_string(). This has
            // to come before the reads below, because operator[] on a const object requires the
            // key to exist.
            if (!entry.is_object() || !entry.value("platform", Json()).is_string() || !entry.value("url", Json()).is_string())
                throw ApiError{422, invalidFieldText("profile_connections")};
            const QString platform = toQString(entry["platform"]);
            const QString url = toQString(entry["url"]);
            const QUrl parsed(url, QUrl::StrictMode);
            // The length is measured in UTF-8 bytes here, not code points, and unlike
            // profile_links plain http is not accepted.
            if (platforms.contains(platform) || url.toUtf8().size() > 500 || !parsed.isValid() || parsed.scheme() != u"https" ||
                parsed.host().isEmpty())
                throw ApiError{422, invalidFieldText("profile_connections")};
            platforms << platform;
            // The entry is rebuilt from its two checked fields, so extra keys sent by the client
            // are not stored.
            list.push_back(Json{{"platform", toStd(platform)}, {"url", toStd(url)}});
        }
        kept["profile_connections"] = std::move(list);
    }
    if (const auto live = body.find("live_stream_enabled"); live != body.end()) {
        if (!live->is_boolean())
            throw ApiError{422, invalidFieldText("live_stream_enabled")};
        kept["live_stream_enabled"] = live->get<bool>();
    }
    // Removes keys from the saved row that are not in kEditedKeys, since applyProfileEdits would
    // copy them over the member's JSON. The loop header has no increment because erase() already
    // returns the next iterator.
    for (auto it = kept.begin(); it != kept.end();) {
        const bool known = std::any_of(std::begin(kEditedKeys), std::end(kEditedKeys), [&](const char* key) { return it.key() == key; });
        it = known ? std::next(it) : kept.erase(it);
    }
    // The action runs inside its own transaction.
    _db->exec(QStringLiteral("UPDATE users SET username = ?, email = ? WHERE id = ?"), {username, email, userId});
    if (!color.isEmpty())
        _db->exec(QStringLiteral("UPDATE users SET profile_color = ? WHERE id = ?"), {color, userId});
    // Replaces the whole row, which is why `kept` had to be loaded from it first.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO member_profile_edits (user_id, fields) VALUES (?, ?)"),
              {userId, QString::fromStdString(kept.dump())});
}

// Writes the file first, then the database rows, and removes the file if the rows fail, so that no
// row points to a file that was never written. The extension is expected without its dot.
Json StandinService::storeProfilePicture(qint64 userId, bool avatar, const QByteArray& bytes, const QString& extension,
                                         const QByteArray& mime)
{
    ensureProfileEditTables();
    if (bytes.size() > _options.chatImageMaxBytes)
        throw ApiError{413, kFileTooLarge};
    const QString suffix = extension == u"jpeg" ? QStringLiteral("jpg") : extension;
    // The stored name is the server's own random choice, kept with the members' pictures.
    const QString fileName = randomHex(24) + QLatin1Char('.') + suffix;
    // The database holds this path relative to the data directory; it is joined to dataDir only to
    // reach the file on disk.
    const QString path = QStringLiteral("uploads/chat/") + fileName;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or short
    // write leaves no partial picture under the final name.
    QSaveFile out(QDir(_options.dataDir).filePath(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ApiError{500, QStringLiteral("Le fichier n’a pas pu être enregistré.")};
    try {
        // Both rows go in together, so a member's picture cannot point to a path that has no
        // uploads row.
        _db->transaction([&] {
            _db->insert(QStringLiteral("INSERT INTO uploads (path, file_name, owner_id, kind, original_name, mime_type, size, created_at) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        {path, fileName, userId, avatar ? QStringLiteral("avatar") : QStringLiteral("banner"), fileName,
                         QString::fromLatin1(mime), bytes.size(), nowText()});
            _db->exec(avatar ? QStringLiteral("INSERT OR REPLACE INTO member_avatars (user_id, path) VALUES (?, ?)")
                             : QStringLiteral("INSERT OR REPLACE INTO member_banners (user_id, path) VALUES (?, ?)"),
                      {userId, path});
            return 0;
        });
    } catch (...) {
        QFile::remove(QDir(_options.dataDir).filePath(path));
        throw;
    }
    // Read after the transaction, so the answer already reflects the new picture.
    Json user = userJson(userId, true);
    user["profile_theme"] = storedProfileTheme(userId);
    return Json{{"user", std::move(user)}};
}

// Matches current banners only: once a member uploads another, the replaced row no longer holds
// the old path and this gives false for it.
bool StandinService::isMemberBanner(const QString& path)
{
    ensureProfileEditTables();
    return _db->one(QStringLiteral("SELECT 1 FROM member_banners WHERE path = ?"), {path}).has_value();
}


namespace {

// The full set of keys with nothing filled in. It answers for members without a record and is the
// base of each new one, so readers find the same keys in both cases.
Json emptyPersonalization()
{
    return Json{{"birth_date", nullptr}, {"birthday_enabled", false}, {"country_code", ""}, {"region", ""},
                {"municipality", ""}, {"show_country", false}, {"show_region", false}, {"show_municipality", false}};
}

} // namespace

// A member without a readable record gives an empty object. Otherwise a hidden field is left out
// altogether: with show_country true and show_region false, the result has country_code but no
// region key.
Json StandinService::personalizationShown(qint64 userId)
{
    ensureProfileEditTables();
    const auto row = _db->one(QStringLiteral("SELECT record FROM member_personalization WHERE user_id = ?"), {userId});
    Json record = row ? Json::parse(row->value(0).toString().toStdString(), nullptr, false) : Json();
    if (!record.is_object())
        return Json::object();
    // What others may see: each location field with its own permission, and the birthday as today's decoration
    // only; never the date itself.
    Json shown = Json::object();
    for (const char* flag : {"show_country", "show_region", "show_municipality"})
        shown[flag] = record.value(flag, false);
    if (record.value("show_country", false))
        shown["country_code"] = record.value("country_code", "");
    if (record.value("show_region", false))
        shown["region"] = record.value("region", "");
    if (record.value("show_municipality", false))
        shown["municipality"] = record.value("municipality", "");
    bool today = false;
    if (record.value("birthday_enabled", false) && record.value("birth_date", Json()).is_string()) {
        const QDate born = QDate::fromString(toQString(record["birth_date"]), Qt::ISODate);
        // Today is the server's local date. Only month and day are compared: a birth date of
        // 1990-05-12 gives true on 2024-05-12.
        const QDate now = QDate::currentDate();
        today = born.isValid() && born.month() == now.month() && born.day() == now.day();
    }
    shown["birthday_today"] = today;
    return shown;
}

void StandinService::actionProfilePersonalizationStatus(ActionContext& ctx)
{
    ensureProfileEditTables();
    const auto row = _db->one(QStringLiteral("SELECT record FROM member_personalization WHERE user_id = ?"), {ctx.session->userId});
    Json record = row ? Json::parse(row->value(0).toString().toStdString(), nullptr, false) : Json();
    ctx.reply.body["available"] = true;
    // The owner gets the whole record back, birth date and hidden fields included, unlike
    // personalizationShown.
    ctx.reply.body["personalization"] = record.is_object() ? record : emptyPersonalization();
}

// Replaces the record instead of merging into it: the base is emptyPersonalization(), so a request
// without birth_date erases the one saved before.
void StandinService::actionSetProfilePersonalization(ActionContext& ctx)
{
    ensureProfileEditTables();
    const auto given = ctx.body.find("personalization");
    if (given == ctx.body.end() || !given->is_object())
        throw ApiError{422, invalidFieldText("personalization")};
    Json record = emptyPersonalization();
    const Json& in = *given;
    if (const auto birth = in.find("birth_date"); birth != in.end() && !birth->is_null()) {
        // A value that is not a string becomes an invalid QDate and so meets the same refusal as a
        // malformed date. Today is accepted, tomorrow is not.
        const QDate date = birth->is_string() ? QDate::fromString(toQString(*birth), Qt::ISODate) : QDate();
        if (!date.isValid() || date > QDate::currentDate())
            throw ApiError{422, invalidFieldText("birth_date")};
        record["birth_date"] = toStd(date.toString(Qt::ISODate));
    }
    // Checks the form only, two capital letters, so "fr" is refused. Empty is allowed and means no
    // country.
    static const QRegularExpression code(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}")));
    const QString country = optionalText(in, "country_code").value_or(QString());
    if (!country.isEmpty() && !code.match(country).hasMatch())
        throw ApiError{422, invalidFieldText("country_code")};
    record["country_code"] = toStd(country);
    for (const char* key : {"region", "municipality"}) {
        const QString text = optionalText(in, key).value_or(QString()).trimmed();
        if (text.toUcs4().size() > 80)
            throw ApiError{422, invalidFieldText(key)};
        record[key] = toStd(text);
    }
    for (const char* key : {"birthday_enabled", "show_country", "show_region", "show_municipality"})
        record[key] = optionalBool(in, key, false);
    // A birthday cannot be switched on without a date; the flag is turned off quietly instead of
    // refusing the request.
    if (record["birth_date"].is_null())
        record["birthday_enabled"] = false;
    // Must stay before the reply below, which moves `record` away.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO member_personalization (user_id, record) VALUES (?, ?)"),
              {ctx.session->userId, QString::fromStdString(record.dump())});
    ctx.reply.body["personalization"] = std::move(record);
}

} // namespace qv::standin
