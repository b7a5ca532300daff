#include "core/json.h"

#include <QMetaType>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <limits>

namespace qv {

namespace {

Json parseOrThrow(const QByteArray& bytes)
{
    const auto depthCheck = [](int depth, Json::parse_event_t event, Json&) {
        if (depth >= kMaxJsonDepth
            && (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)) {
            throw JsonError("JSON nested too deeply");
        }
        return true;
    };
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd(), depthCheck, true, false);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
}

} // namespace

Json parseJson(const QByteArray& bytes)
{
    return parseOrThrow(bytes);
}

std::optional<Json> tryParseJson(const QByteArray& bytes)
{
    try {
        return parseOrThrow(bytes);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

QByteArray dumpJson(const Json& value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray dumpJsonIndented(const Json& value, int indent)
{
    return QByteArray::fromStdString(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

QVariant jsonToVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QVariant::fromValue(nullptr);
    case Json::value_t::boolean:
        return QVariant(value.get<bool>());
    case Json::value_t::number_integer:
        return QVariant(static_cast<qint64>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return QVariant(static_cast<qint64>(u));
        }
        return QVariant(static_cast<quint64>(u));
    }
    case Json::value_t::number_float:
        return QVariant(value.get<double>());
    case Json::value_t::string:
        return QVariant(toQString(value));
    case Json::value_t::binary:
        return QVariant(QByteArray(reinterpret_cast<const char*>(value.get_binary().data()),
                                   static_cast<qsizetype>(value.get_binary().size())));
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const auto& item : value) {
            list.append(jsonToVariant(item));
        }
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (const auto& [key, item] : value.items()) {
            map.insert(QString::fromStdString(key), jsonToVariant(item));
        }
        return map;
    }
    }
    return {};
}

Json variantToJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        // A null QString or QByteArray is still a (empty) string, not JSON null.
        switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return Json(std::string());
        default:
            return Json(nullptr);
        }
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return Json(static_cast<std::int64_t>(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return Json(static_cast<std::uint64_t>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Json(value.toDouble());
    case QMetaType::QString:
        return Json(toStd(value.toString()));
    case QMetaType::QByteArray:
        return Json(value.toByteArray().toStdString());
    case QMetaType::QStringList: {
        Json array = Json::array();
        for (const auto& s : value.toStringList()) {
            array.push_back(toStd(s));
        }
        return array;
    }
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const auto& item : value.toList()) {
            array.push_back(variantToJson(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const auto map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object[toStd(it.key())] = variantToJson(it.value());
        }
        return object;
    }
    case QMetaType::QVariantHash: {
        // A hash has no order of its own: sort the keys so the output is stable.
        const auto hash = value.toHash();
        QStringList keys = hash.keys();
        keys.sort();
        Json object = Json::object();
        for (const auto& key : keys) {
            object[toStd(key)] = variantToJson(hash.value(key));
        }
        return object;
    }
    default:
        break;
    }
    // Values coming from QML (script values, arrays) convert through Qt's registered converters.
    if (value.canConvert<QVariantMap>() && !value.canConvert<QString>()) {
        return variantToJson(QVariant(value.toMap()));
    }
    if (value.canConvert<QVariantList>() && !value.canConvert<QString>()) {
        return variantToJson(QVariant(value.toList()));
    }
    if (value.canConvert<QString>()) {
        return Json(toStd(value.toString()));
    }
    return Json(nullptr);
}

QString toQString(const Json& value)
{
    if (!value.is_string()) {
        return {};
    }
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

} // namespace qv
