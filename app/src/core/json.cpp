#include "core/json.h"
#include "core/json_readers.h"
#include "core/json_document.h"

#include <QMetaType>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>
#include <limits>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#include <simdjson.h>
#include <string_view>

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

// The fast reader cannot tell the integer -0 from 0 once read (the reference reader keeps it signed), so a
// document that may hold one is left to the reference reader. A false alarm (such text inside a string)
// only costs speed.
bool mayHoldNegativeZeroInteger(const QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const char* at = begin;
    while ((at = static_cast<const char*>(std::memchr(at, '-', static_cast<std::size_t>(end - at))))) {
        const char before = at == begin ? ' ' : at[-1];
        const bool startsValue = before == '[' || before == ',' || before == ':' || before == ' '
                                 || before == '\n' || before == '\r' || before == '\t';
        if (startsValue && end - at >= 2 && at[1] == '0') {
            const char after = end - at >= 3 ? at[2] : ' ';
            if (after != '.' && after != 'e' && after != 'E')
                return true;
        }
        ++at;
    }
    return false;
}

bool convert(simdjson::dom::element element, Json& out, int depth);

// An object as the reference reader builds it, without the members named in `left` (when given).
bool convertObject(simdjson::dom::element element, Json& out, int depth, const std::vector<std::string>* left)
{
    if (depth >= kMaxJsonDepth / 2)
        return false;
    const simdjson::dom::object object = element.get_object().value_unsafe();
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(object.size());
    for (const simdjson::dom::key_value_pair member : object) {
        if (left && std::find(left->begin(), left->end(), member.key) != left->end())
            continue;
        auto same = members.begin();
        while (same != members.end() && std::string_view(same->first) != member.key)
            ++same;
        if (same == members.end()) {
            members.emplace_back(std::string(member.key), Json());
            if (!convert(member.value, members.back().second, depth + 1))
                return false;
        } else if (!convert(member.value, same->second, depth + 1)) {
            return false;
        }
    }
    return true;
}

// Builds the value the reference reader would: key order kept, a repeated key keeps its first place and its
// last value, non-negative integers unsigned and negative ones signed, floats as floats. False hands the
// document to the reference reader.
bool convert(simdjson::dom::element element, Json& out, int depth)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::ARRAY: {
        if (depth >= kMaxJsonDepth / 2)
            return false;
        const simdjson::dom::array array = element.get_array().value_unsafe();
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(array.size());
        for (const simdjson::dom::element item : array) {
            items.emplace_back();
            if (!convert(item, items.back(), depth + 1))
                return false;
        }
        return true;
    }
    case element_type::OBJECT:
        return convertObject(element, out, depth, nullptr);
    case element_type::STRING: {
        const std::string_view text = element.get_string().value_unsafe();
        out = std::string(text);
        return true;
    }
    case element_type::INT64: {
        const std::int64_t value = element.get_int64().value_unsafe();
        if (value >= 0)
            out = static_cast<std::uint64_t>(value);
        else
            out = value;
        return true;
    }
    case element_type::UINT64:
        out = element.get_uint64().value_unsafe();
        return true;
    case element_type::DOUBLE:
        out = element.get_double().value_unsafe();
        return true;
    case element_type::BOOL:
        out = element.get_bool().value_unsafe();
        return true;
    case element_type::NULL_VALUE:
        out = nullptr;
        return true;
    }
    return false;
}

} // namespace

namespace detail {

Json parseJsonReference(const QByteArray& bytes)
{
    return parseOrThrow(bytes);
}

Json parseJsonFast(const QByteArray& bytes)
{
    if (!mayHoldNegativeZeroInteger(bytes)) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        // Errors are not reported from here: the reference reader gives them, with its own wording.
        if (!parser.parse(bytes.constData(), static_cast<std::size_t>(bytes.size())).get(root)) {
            Json value;
            if (convert(root, value, 0))
                return value;
        }
    }
    return parseOrThrow(bytes);
}

} // namespace detail

// ---- The fast reader's document, kept for records read straight from it ----

namespace {

// A parser with its padded input buffer (used only for a document without room after its end to be read where it
// is). One for the process, not one per worker thread: the pool hands successive replies to different threads, and
// each kept reader holds a few megabytes. It is kept for the next document, whatever the size it grew to, because
// allocating and first touching its buffers again cost more than the parse itself (about 14 bytes per byte read:
// tape, structure indexes, strings; a hundred megabytes for a room read whole, a third of it touched). A reader
// grown past kKeptReaderBytes is given back by giveBackLargeReader, called once reading has rested a while (the
// transport's rest timer), with the allocator's free pages: freed in a worker's arena they would stay resident for
// the rest of the session. A reader up to that size keeps its buffers but not their pages between documents (see
// releasePages): a poll then touches again the few hundred pages its document uses (a 260 KB list, about 250).
struct DocumentReader {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> input;
    std::size_t inputCapacity = 0;

    std::size_t bytes() const { return std::max(parser.capacity(), inputCapacity); }
    // Calls `use(data, bytes)` for each of its buffers, with the bytes the allocator gave it: whatever sizes the
    // parsing library asks for, nothing past its own blocks is ever touched.
    template <class Use>
    void forEachBuffer(Use use) const
    {
#ifdef __GLIBC__
        const auto block = [&use](const void* data) {
            if (data)
                use(data, malloc_usable_size(const_cast<void*>(data)));
        };
        block(parser.doc.tape.get());
        block(parser.doc.string_buf.get());
        if (parser.implementation)
            block(parser.implementation->structural_indexes.get());
        block(input.get());
#else
        (void)use;
#endif
    }
};

#ifdef __linux__
std::uintptr_t pageBytes()
{
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return page;
}
#endif

// A small reader waits for the next poll with its buffers but without their pages: a poll's reply is read every
// few seconds to a minute, and those pages would otherwise stay resident between reads for a few hundred
// kilobytes of document. The whole pages inside each buffer go back to the system and read as zeros when next
// touched; reading writes every part of a buffer it uses before reading it back, so zeros are as good as the old
// contents. The allocator's own bookkeeping, outside those pages, is untouched.
void releasePages(const DocumentReader& reader)
{
#ifdef __linux__
    reader.forEachBuffer([](const void* data, std::size_t bytes) {
        if (!data)
            return;
        const std::uintptr_t page = pageBytes();
        const auto start = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t first = (start + page - 1) & ~(page - 1);
        const std::uintptr_t end = (start + bytes) & ~(page - 1);
        if (end > first)
            madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    });
#else
    (void)reader;
#endif
}

std::size_t residentBytes(const DocumentReader& reader)
{
    std::size_t resident = 0;
#ifdef __linux__
    reader.forEachBuffer([&resident](const void* data, std::size_t bytes) {
        if (!data)
            return;
        const std::uintptr_t page = pageBytes();
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
        std::vector<unsigned char> pages((end - first + page - 1) / page);
        if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) == 0)
            resident += std::size_t(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; })) * page;
    });
#else
    (void)reader;
#endif
    return resident;
}

constexpr std::size_t kKeptReaderBytes = 1024 * 1024;
static_assert(JsonDocument::kInputPadding >= static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
struct KeptReader {
    std::mutex lock;
    std::unique_ptr<DocumentReader> reader;
    // A large document was read since the allocator last gave its free pages back.
    bool readLarge = false;
};
// Never destroyed: a worker may still give its reader back while the process ends.
KeptReader& keptReader()
{
    static auto* const kept = new KeptReader;
    return *kept;
}

} // namespace

struct JsonDocument::Parsed {
    std::unique_ptr<DocumentReader> reader;
    simdjson::dom::element root;
};

namespace {

static_assert(sizeof(simdjson::dom::element) <= 16 && std::is_trivially_copyable_v<simdjson::dom::element>);

simdjson::dom::element docElement(const unsigned char* raw)
{
    simdjson::dom::element element;
    std::memcpy(static_cast<void*>(&element), raw, sizeof element);
    return element;
}

} // namespace

JsonDocument::JsonDocument() : _parsed(std::make_unique<Parsed>())
{
    {
        KeptReader& kept = keptReader();
        const std::lock_guard<std::mutex> lock(kept.lock);
        _parsed->reader = std::move(kept.reader);
    }
    if (!_parsed->reader)
        _parsed->reader = std::make_unique<DocumentReader>();
}

JsonDocument::~JsonDocument()
{
    // Before it is shared again: once kept, another thread may take it and read with it.
    if (_parsed->reader->bytes() <= kKeptReaderBytes)
        releasePages(*_parsed->reader);
    KeptReader& kept = keptReader();
    const std::lock_guard<std::mutex> lock(kept.lock);
    // Of two readers (documents read at once), the larger one is kept: it reads either next time. The other one
    // goes when _parsed does, after the lock.
    if (!kept.reader || kept.reader->bytes() < _parsed->reader->bytes())
        std::swap(kept.reader, _parsed->reader);
}

std::unique_ptr<JsonDocument> JsonDocument::read(const QByteArray& bytes)
{
    if (mayHoldNegativeZeroInteger(bytes))
        return nullptr;
    std::unique_ptr<JsonDocument> document(new JsonDocument);
    DocumentReader& reader = *document->_parsed->reader;
    const auto size = static_cast<std::size_t>(bytes.size());
    const char* input = bytes.constData();
    // The reader may read up to kInputPadding bytes past the end; a body received with that room (the HTTP
    // client's) is read where it is, without a copy. The strings are copied into the document: the bytes are not
    // needed once read.
    // (data_ptr has no const form in this Qt; reading the free space changes nothing.)
    if (const_cast<QByteArray&>(bytes).data_ptr().freeSpaceAtEnd() < kInputPadding) {
        if (reader.inputCapacity < size + std::size_t(kInputPadding)) {
            reader.input.reset();
            reader.inputCapacity = size + kInputPadding;
            reader.input = std::make_unique_for_overwrite<char[]>(reader.inputCapacity);
        }
        std::memcpy(reader.input.get(), input, size);
        std::memset(reader.input.get() + size, 0, kInputPadding);
        input = reader.input.get();
    }
    if (size > kKeptReaderBytes) {
        KeptReader& kept = keptReader();
        const std::lock_guard<std::mutex> lock(kept.lock);
        kept.readLarge = true;
    }
    if (reader.parser.parse(input, size, false).get(document->_parsed->root))
        return nullptr;
    return document;
}

#ifdef __GLIBC__
namespace {

// Once a document over a megabyte was read, glibc has raised its thresholds to the largest mapped block freed (the
// reader's buffers, 10 to 24 MB for a room read whole) and twice that for trimming: from then on every thread's pool
// keeps that much free top, and the network thread, which receives the open room's whole reply at every refresh,
// keeps one reply's worth of free pages between two refreshes. Both are fixed back once, here: blocks of 128 KiB and
// more (glibc's first value) mapped on their own, free top past 1 MiB given back as blocks are freed (lower, the
// pools' tops go back and come again at every poll). Not at start: left to move until then, they spare the start
// the mappings of its short-lived blocks.
void settleAllocatorThresholds()
{
    static std::once_flag settled;
    std::call_once(settled, [] {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    });
}

} // namespace
#endif

void JsonDocument::giveBackLargeReader()
{
    std::unique_ptr<DocumentReader> large;
    bool trim = false;
    {
        KeptReader& kept = keptReader();
        const std::lock_guard<std::mutex> lock(kept.lock);
        if (kept.reader && kept.reader->bytes() > kKeptReaderBytes)
            large = std::move(kept.reader);
        trim = std::exchange(kept.readLarge, false);
    }
    large.reset();
#ifdef __GLIBC__
    if (trim) {
        settleAllocatorThresholds();
        malloc_trim(0);
    }
#endif
}

std::size_t JsonDocument::keptReaderResidentBytes()
{
    KeptReader& kept = keptReader();
    const std::lock_guard<std::mutex> lock(kept.lock);
    return kept.reader ? residentBytes(*kept.reader) : 0;
}

std::size_t JsonDocument::keptReaderBytes()
{
    KeptReader& kept = keptReader();
    const std::lock_guard<std::mutex> lock(kept.lock);
    return kept.reader ? kept.reader->bytes() : 0;
}

DocValue JsonDocument::root() const
{
    DocValue value;
    std::memcpy(value._element, static_cast<const void*>(&_parsed->root), sizeof _parsed->root);
    return value;
}

Json JsonDocument::treeWithout(const std::vector<std::string>& left) const
{
    Json tree;
    const bool exact = _parsed->root.is_object() ? convertObject(_parsed->root, tree, 0, &left)
                                                 : convert(_parsed->root, tree, 0);
    if (!exact)
        throw DocNotExact();
    return tree;
}

bool DocValue::isObject() const
{
    return docElement(_element).is_object();
}

bool DocValue::isArray() const
{
    return docElement(_element).is_array();
}

bool DocValue::isNull() const
{
    return docElement(_element).is_null();
}

std::optional<std::string_view> DocValue::text() const
{
    std::string_view text;
    if (docElement(_element).get_string().get(text))
        return std::nullopt;
    return text;
}

Json DocValue::toJson() const
{
    Json value;
    if (!convert(docElement(_element), value, _depth))
        throw DocNotExact();
    return value;
}

std::vector<DocValue> DocValue::items() const
{
    std::vector<DocValue> out;
    simdjson::dom::array array;
    if (docElement(_element).get_array().get(array))
        return out;
    out.reserve(array.size());
    for (const simdjson::dom::element item : array) {
        DocValue& value = out.emplace_back();
        std::memcpy(value._element, static_cast<const void*>(&item), sizeof item);
        value._depth = _depth + 1;
    }
    return out;
}

std::vector<std::pair<std::string_view, DocValue>> DocValue::members() const
{
    std::vector<std::pair<std::string_view, DocValue>> out;
    simdjson::dom::object object;
    if (docElement(_element).get_object().get(object))
        return out;
    out.reserve(object.size());
    for (const simdjson::dom::key_value_pair member : object) {
        auto& [key, value] = out.emplace_back();
        key = member.key;
        std::memcpy(value._element, static_cast<const void*>(&member.value), sizeof member.value);
        value._depth = _depth + 1;
    }
    return out;
}

Json parseJson(const QByteArray& bytes)
{
    return bytes.size() >= detail::kFastJsonBytes ? detail::parseJsonFast(bytes) : parseOrThrow(bytes);
}

std::optional<Json> tryParseJson(const QByteArray& bytes)
{
    try {
        return parseJson(bytes);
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
