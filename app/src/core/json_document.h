#pragma once
// A large reply kept as the fast reader's document, for the readers that build thousands of records straight
// from it: the tree of a long list costs more to build than the records themselves. Whatever is read from
// here equals what the tree parseJson gives would hold (key order, a repeated key's last value, 5 against
// 5.0); what cannot be given exactly so throws DocNotExact, and the reply is then read from its tree.
#include "core/json.h"

#include <QByteArray>

#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

class DocNotExact : public std::exception {
public:
    const char* what() const noexcept override { return "value not exact in the fast reader's document"; }
};

// One value of a JsonDocument; valid while the document lives, cheap to copy.
class DocValue {
public:
    bool isObject() const;
    bool isArray() const;
    bool isNull() const;
    // The text of a string value; none for any other kind.
    std::optional<std::string_view> text() const;
    // The value as the tree holds it. Throws DocNotExact.
    Json toJson() const;
    // An array's items in order; empty for any other kind.
    std::vector<DocValue> items() const;
    // An object's members in order, repeated keys included; empty for any other kind.
    std::vector<std::pair<std::string_view, DocValue>> members() const;

private:
    friend class JsonDocument;
    alignas(void*) unsigned char _element[16] = {};
    int _depth = 0;
};

class JsonDocument {
public:
    // The bytes the reader may read past a document's end. Bytes with at least this room free after their end in
    // their own allocation are read where they are; others are copied first.
    static constexpr qsizetype kInputPadding = 64;

    // None when the fast reader cannot read the bytes exactly as parseJson would (see core/json_readers.h).
    static std::unique_ptr<JsonDocument> read(const QByteArray& bytes);
    // The reader of the last document is kept for the next one. One grown for a document over a megabyte (a room
    // read whole) is given back here, with the allocator's free pages (the first time, its thresholds are fixed:
    // json.cpp); call it once large replies have stopped coming for a while (any thread). A reader still reading is
    // kept by its document, and kept after it.
    static void giveBackLargeReader();
    // The size the kept reader is made for, 0 when there is none.
    static std::size_t keptReaderBytes();
    // How much of the kept reader's buffers is resident now (Linux; 0 elsewhere).
    static std::size_t keptReaderResidentBytes();
    ~JsonDocument();

    DocValue root() const;
    // The document's tree without the root object's members named in `left` (their places are simply gone).
    // Throws DocNotExact.
    Json treeWithout(const std::vector<std::string>& left) const;

private:
    JsonDocument();
    struct Parsed;
    std::unique_ptr<Parsed> _parsed;
};

} // namespace qv
