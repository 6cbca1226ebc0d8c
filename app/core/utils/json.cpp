#include "core/utils/json.h"
#include "core/utils/json_check.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace lapidor {

namespace {

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// key is nullptr for a whole value (a list element, a document).
[[noreturn]] void wrongType(const Json &value, const char *expected, const std::string_view *key)
{
    const QString got = jsonTypeName(value);
    if (key) {
        throw TypeError(QStringLiteral("Key \"%1\": expected %2, got %3")
                            .arg(keyText(*key), QLatin1String(expected), got));
    }
    throw TypeError(QStringLiteral("Expected %1, got %2").arg(QLatin1String(expected), got));
}

QString readString(const Json &value, const std::string_view *key)
{
    if (!value.is_string())
        wrongType(value, "string", key);
    const auto &text = value.get_ref<const Json::string_t &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint64 readInt(const Json &value, const std::string_view *key)
{
    if (value.is_number_unsigned()) {
        // Non-negative integers are parsed as unsigned; the largest of them do not fit.
        const auto unsignedValue = value.get<Json::number_unsigned_t>();
        if (unsignedValue > Json::number_unsigned_t(std::numeric_limits<qint64>::max())) {
            const QString where
                = key ? QStringLiteral("Key \"%1\": ").arg(keyText(*key)) : QString();
            throw TypeError(
                where % QStringLiteral("integer %1 is out of range").arg(unsignedValue));
        }
        return qint64(unsignedValue);
    }
    if (!value.is_number_integer())
        wrongType(value, "integer", key);
    return value.get<Json::number_integer_t>();
}

double readDouble(const Json &value, const std::string_view *key)
{
    if (!value.is_number_float())
        wrongType(value, "real", key);
    return value.get<double>();
}

double readNum(const Json &value, const std::string_view *key)
{
    if (!value.is_number())
        wrongType(value, "number", key);
    return value.get<double>();
}

bool readBool(const Json &value, const std::string_view *key)
{
    if (!value.is_boolean())
        wrongType(value, "boolean", key);
    return value.get<bool>();
}

const Json &readObject(const Json &value, const std::string_view *key)
{
    if (!value.is_object())
        wrongType(value, "object", key);
    return value;
}

const Json &readList(const Json &value, const std::string_view *key)
{
    if (!value.is_array())
        wrongType(value, "list", key);
    return value;
}

const Json *lookup(const Json &object, std::string_view key)
{
    if (!object.is_object())
        wrongType(object, "object", nullptr);
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A present, non-null key read with `read`; null falls through to read, which names it.
template <typename Read>
decltype(auto) required(const Json &object, std::string_view key, const char *expected, Read read)
{
    const Json *value = lookup(object, key);
    if (!value) {
        throw TypeError(QStringLiteral("Key \"%1\" is missing (expected %2)")
                            .arg(keyText(key), QLatin1String(expected)));
    }
    return read(*value, &key);
}

template <typename Read>
auto readOptional(const Json &object, std::string_view key, Read read)
    -> std::optional<decltype(read(object, &key))>
{
    const Json *value = lookup(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    return read(*value, &key);
}

const Json *optionalRef(const Json &object, std::string_view key,
    const Json &(*read)(const Json &, const std::string_view *))
{
    const Json *value = lookup(object, key);
    if (!value || value->is_null())
        return nullptr;
    return &read(*value, &key);
}

void appendString(std::string &out, const Json::string_t &text)
{
    // The library's escaping: quotes, backslashes and control characters; other characters are
    // kept as UTF-8. Bytes that are not UTF-8 (only possible in strings built from raw bytes)
    // become U+FFFD instead of failing the document.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Whether the library writes the text as it is between quotes: printable ASCII without quotes
// or backslashes (most keys).
bool isPlainAscii(const Json::string_t &text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// Writes a whole document with one serializer of the library for its leaves: making one per
// leaf (a locale query and a 512-byte buffer each) cost more than the writing itself.
class Writer
{
public:
    explicit Writer(std::string &out)
        : m_out(out)
        , m_leaves(nlohmann::detail::output_adapter<char>(out), ' ', Json::error_handler_t::replace)
    { }

    void write(const Json &value)
    {
        switch (value.type()) {
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            if (std::isfinite(number))
                appendDouble(m_out, number);
            else
                m_out += "null";
            break;
        }
        case Json::value_t::array: {
            m_out += '[';
            bool first = true;
            for (const Json &element : value) {
                if (!first)
                    m_out += ',';
                first = false;
                write(element);
            }
            m_out += ']';
            break;
        }
        case Json::value_t::object: {
            m_out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first)
                    m_out += ',';
                first = false;
                writeKey(it.key());
                m_out += ':';
                write(it.value());
            }
            m_out += '}';
            break;
        }
        default: // null, booleans, integers and strings exactly as the library writes them
            m_leaves.dump(value, false, false, 0);
            break;
        }
    }

private:
    void writeKey(const Json::string_t &key)
    {
        if (!isPlainAscii(key)) {
            appendString(m_out, key);
            return;
        }
        m_out += '"';
        m_out += key;
        m_out += '"';
    }

    std::string &m_out;
    nlohmann::detail::serializer<Json> m_leaves;
};

// The library's own document builder (the one Json::parse uses; nlohmann 3.10 and 3.11),
// stopped at the first list or object deeper than the limit. Parsing is iterative; the limit
// protects whatever recurses over the value later.
template <class Builder> class DepthLimited
{
public:
    template <class... Args>
    explicit DepthLimited(int maxDepth, Args &&...args)
        : m_builder(std::forward<Args>(args)...)
        , m_maxDepth(maxDepth)
    { }

    const Builder &builder() const { return m_builder; }

    bool tooDeep() const { return m_tooDeep; }

    bool null() { return m_builder.null(); }
    bool boolean(bool value) { return m_builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_builder.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &text)
    {
        return m_builder.number_float(value, text);
    }
    bool string(Json::string_t &value) { return m_builder.string(value); }
    bool binary(Json::binary_t &value) { return m_builder.binary(value); }
    bool key(Json::string_t &value) { return m_builder.key(value); }
    bool start_object(std::size_t size) { return enter() && m_builder.start_object(size); }
    bool end_object()
    {
        --m_depth;
        return m_builder.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_builder.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_builder.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &error)
    {
        return m_builder.parse_error(position, token, error);
    }

private:
    bool enter()
    {
        if (++m_depth <= m_maxDepth)
            return true;
        m_tooDeep = true;
        return false;
    }

    Builder m_builder;
    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
};

using DepthLimitedBuilder = DepthLimited<nlohmann::detail::json_sax_dom_parser<Json>>;

// Reads the events of a document and keeps only the kind of its top-level value; a parse error
// throws as the library's builder does.
class KindReader
{
public:
    Json::value_t kind() const { return m_kind; }

    bool null() { return top(Json::value_t::null); }
    bool boolean(bool) { return top(Json::value_t::boolean); }
    bool number_integer(Json::number_integer_t) { return top(Json::value_t::number_integer); }
    bool number_unsigned(Json::number_unsigned_t) { return top(Json::value_t::number_unsigned); }
    bool number_float(Json::number_float_t, const Json::string_t &)
    {
        return top(Json::value_t::number_float);
    }
    bool string(Json::string_t &) { return top(Json::value_t::string); }
    bool binary(Json::binary_t &) { return top(Json::value_t::binary); }
    bool key(Json::string_t &) { return true; }
    bool start_object(std::size_t) { return top(Json::value_t::object); }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return top(Json::value_t::array); }
    bool end_array() { return true; }
    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &error)
    {
        throw error;
    }

private:
    bool top(Json::value_t kind)
    {
        if (!m_seen) {
            m_seen = true;
            m_kind = kind;
        }
        return true;
    }

    bool m_seen = false;
    Json::value_t m_kind = Json::value_t::discarded;
};

// Runs a SAX pass; the errors are jsonParse's.
template <class Reader>
void saxRead(QByteArrayView text, DepthLimited<Reader> &reader, int maxDepth)
{
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &reader) && reader.tooDeep()) {
            throw FormatException(
                QStringLiteral("JSON nested deeper than %1 levels").arg(maxDepth));
        }
    } catch (const Json::parse_error &e) {
        throw FormatException(QStringLiteral("Invalid JSON at byte %1").arg(e.byte));
    } catch (const Json::out_of_range &) {
        // A number beyond the range of a double, such as 1e400.
        throw FormatException(QStringLiteral("Invalid JSON: number out of range"));
    }
}

// ---- Reading with simdjson ----
// simdjson checks the text (UTF-8, escapes, numbers, the grammar as each value is taken) and
// the tree is built as it goes. Whatever it refuses is left to the library's parse above, which
// gives the exact error; so is a top-level value that is no list or object.

namespace ondemand = simdjson::ondemand;

// Texts up to this size are read by a parser kept per thread; a larger one gets a parser of its
// own, freed with its buffers once read.
constexpr qsizetype keptParserCapacity = 32 * 1024;

// Thrown while a text is read to leave it to the library's parse.
struct Refused
{ };

template <class T> T take(simdjson::simdjson_result<T> &&result)
{
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS)
        throw Refused {};
    return value;
}

// The members of an object in order, as the library keeps them.
using MemberList = std::vector<Json::object_t::value_type>;

// Objects up to this many members find their repeated keys with a filter; larger ones sort
// their keys once placed.
constexpr std::size_t filteredMembers = 32;

// Keys seen in one small object, by a byte of hash each: a key whose byte is new is no repeat,
// so the common object is built without a lookup per key.
class SeenKeys
{
public:
    static quint8 hashOf(std::string_view key)
    {
        const std::size_t size = key.size();
        quint64 mixed = size;
        if (size) {
            mixed |= quint64(quint8(key[0])) << 16 | quint64(quint8(key[size / 2])) << 24
                | quint64(quint8(key[size - 1])) << 32;
        }
        return quint8((mixed * 0x9E3779B97F4A7C15ULL) >> 56);
    }

    // The index of an earlier member of this key, or -1.
    qsizetype find(const MemberList &members, std::string_view key, quint8 hash) const
    {
        if (!(m_bits[hash / 64] & (quint64(1) << (hash % 64))))
            return -1;
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_hashes[i] == hash && members[i].first == key)
                return qsizetype(i);
        }
        return -1;
    }

    void add(quint8 hash)
    {
        m_bits[hash / 64] |= quint64(1) << (hash % 64);
        m_hashes[m_count++] = hash;
    }

private:
    quint64 m_bits[4] = {};
    std::array<quint8, filteredMembers> m_hashes {};
    std::size_t m_count = 0;
};

// A large object placed with its repeats: each repeated key keeps its first place and takes
// its last value, as the library's parse keeps it.
void mergeRepeatedKeys(Json::object_t &object)
{
    MemberList &members = object;
    std::vector<std::pair<std::string_view, std::size_t>> keys;
    keys.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        keys.emplace_back(members[i].first, i);
    std::sort(keys.begin(), keys.end());
    std::vector<bool> repeat(members.size());
    bool any = false;
    for (std::size_t from = 0; from < keys.size();) {
        std::size_t to = from + 1;
        while (to < keys.size() && keys[to].first == keys[from].first)
            repeat[keys[to++].second] = true;
        if (to - from > 1) {
            any = true;
            members[keys[from].second].second = std::move(members[keys[to - 1].second].second);
        }
        from = to;
    }
    if (!any)
        return;
    Json::object_t kept;
    MemberList &keptMembers = kept;
    keptMembers.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!repeat[i])
            keptMembers.emplace_back(members[i].first, std::move(members[i].second));
    }
    object = std::move(kept);
}

// Reads a document as simdjson takes it in, and builds its value unless Build is false (a check:
// every value is still read, so that the same texts are refused). Elements and members wait on
// stacks shared by all levels until their list or object ends, which then takes them at its
// exact size: growing the library's object would copy its keys, which are const.
template <bool Build> class TreeReader
{
public:
    // text: what simdjson reads, with its padding after the end.
    TreeReader(simdjson::padded_string_view text, int maxDepth)
        : m_end(text.data() + text.size())
        , m_maxDepth(maxDepth)
    { }

    // With a name, a check also keeps the text member of that name of the top-level object.
    TreeReader(simdjson::padded_string_view text, int maxDepth, std::string_view member)
        requires(!Build)
        : TreeReader(text, maxDepth)
    {
        m_member = member;
    }

    const std::optional<std::string> &memberText() const { return m_text; }

    // The value (a check gives an empty list or object of the document's kind).
    Json document(ondemand::document &document)
    {
        Json value;
        switch (take(document.type())) {
        case ondemand::json_type::array:
            list(value, take(document.get_array()), 1);
            break;
        case ondemand::json_type::object:
            object(value, take(document.get_object()), 1);
            break;
        default:
            throw Refused {};
        }
        // Nothing may follow the value.
        const char *rest = nullptr;
        if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
            throw Refused {};
        return value;
    }

private:
    void value(Json &target, ondemand::value value, int depth)
    {
        switch (take(value.type())) {
        case ondemand::json_type::array:
            list(target, take(value.get_array()), depth + 1);
            break;
        case ondemand::json_type::object:
            object(target, take(value.get_object()), depth + 1);
            break;
        case ondemand::json_type::number:
            number(target, value);
            break;
        case ondemand::json_type::string: {
            const std::string_view text = string(value);
            if constexpr (Build)
                target = Json::string_t(text);
            break;
        }
        case ondemand::json_type::boolean: {
            const bool truth = take(value.get_bool());
            if constexpr (Build)
                target = truth;
            break;
        }
        case ondemand::json_type::null:
            if (!take(value.is_null()))
                throw Refused {};
            break;
        }
    }

    // The text between the quotes when it has no escapes, else none. simdjson has checked every
    // text's bytes already (UTF-8, no control characters); only escapes are left to check.
    std::optional<std::string_view> plainText(const char *start) const
    {
        const void *quote = std::memchr(start, '"', std::size_t(m_end - start));
        if (!quote)
            throw Refused {};
        const std::size_t size = std::size_t(static_cast<const char *>(quote) - start);
        if (std::memchr(start, '\\', size))
            return std::nullopt;
        return std::string_view(start, size);
    }

    // A text value, taken from the document as it stands unless it has escapes: simdjson would
    // copy every text.
    std::string_view string(ondemand::value value) const
    {
        if (const auto plain = plainText(value.raw_json_token().data() + 1)) {
            take(value.get_raw_json_string());
            return *plain;
        }
        return take(value.get_string());
    }

    std::string_view key(ondemand::field &member) const
    {
        if (const auto plain = plainText(member.key().raw()))
            return *plain;
        return take(member.unescaped_key());
    }

    // The digits before the exponent of a number's text.
    static int mantissaDigits(std::string_view token)
    {
        int digits = 0;
        for (const char c : token) {
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c != '-' && c != '.')
                break;
        }
        return digits;
    }

    static void number(Json &target, ondemand::value value)
    {
        const bool negative = value.is_negative();
        const std::string_view token = value.raw_json_token();
        ondemand::number number = take(value.get_number());
        if constexpr (!Build)
            return;
        switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer:
            // The library reads a number without a sign as unsigned, and -0 as signed.
            if (negative)
                target = Json::number_integer_t(number.get_int64());
            else
                target = Json::number_unsigned_t(number.get_int64());
            break;
        case ondemand::number_type::unsigned_integer:
            target = Json::number_unsigned_t(number.get_uint64());
            break;
        case ondemand::number_type::floating_point_number:
            // simdjson's slow path for more digits than 19 misreads some: the library reads them.
            if (mantissaDigits(token) > 19)
                throw Refused {};
            target = Json::number_float_t(number.get_double());
            break;
        default:
            throw Refused {};
        }
    }

    void enter(int depth) const
    {
        if (depth > m_maxDepth)
            throw Refused {};
    }

    void list(Json &target, ondemand::array list, int depth)
    {
        enter(depth);
        const std::size_t first = m_elements.size();
        for (auto element : list) {
            Json item;
            value(item, take(std::move(element)), depth);
            if constexpr (Build)
                m_elements.push_back(std::move(item));
        }
        target = Json(Json::value_t::array);
        if constexpr (Build) {
            Json::array_t &elements = target.get_ref<Json::array_t &>();
            elements.reserve(m_elements.size() - first);
            std::move(m_elements.begin() + qsizetype(first), m_elements.end(),
                std::back_inserter(elements));
            m_elements.resize(first);
        }
    }

    void object(Json &target, ondemand::object object, int depth)
    {
        enter(depth);
        const std::size_t first = m_members.size();
        for (auto field : object) {
            ondemand::field member = take(std::move(field));
            // Valid until the document ends: in the text, or where simdjson unescaped it.
            const std::string_view key = this->key(member);
            Json item;
            if constexpr (!Build) {
                if (depth == 1 && !m_member.empty() && key == m_member) {
                    // The last one counts, as in the parsed value.
                    m_text.reset();
                    if (take(member.value().type()) == ondemand::json_type::string)
                        m_text.emplace(string(member.value()));
                }
            }
            value(item, member.value(), depth);
            if constexpr (Build)
                m_members.emplace_back(key, std::move(item));
        }
        target = Json(Json::value_t::object);
        if constexpr (Build) {
            place(target.get_ref<Json::object_t &>(), first);
            m_members.resize(first);
        }
    }

    // The members from first on into the object, each repeated key in its first place with its
    // last value.
    void place(Json::object_t &map, std::size_t first)
    {
        // Placed through the list itself: the map's own insert looks for the key first.
        MemberList &members = map;
        const std::size_t size = m_members.size() - first;
        members.reserve(size);
        if (size > filteredMembers) {
            for (std::size_t i = first; i < m_members.size(); ++i)
                members.emplace_back(m_members[i].first, std::move(m_members[i].second));
            mergeRepeatedKeys(map);
            return;
        }
        SeenKeys seen;
        for (std::size_t i = first; i < m_members.size(); ++i) {
            auto &[key, item] = m_members[i];
            const quint8 hash = SeenKeys::hashOf(key);
            const qsizetype earlier = seen.find(members, key, hash);
            if (earlier >= 0) {
                members[std::size_t(earlier)].second = std::move(item);
                continue;
            }
            seen.add(hash);
            members.emplace_back(key, std::move(item));
        }
    }

    const char *m_end;
    int m_maxDepth;
    std::string_view m_member;
    std::optional<std::string> m_text;
    std::vector<Json> m_elements;
    std::vector<std::pair<std::string_view, Json>> m_members;
};

static_assert(jsonReadRoom >= qsizetype(simdjson::SIMDJSON_PADDING));

// Reads the text with simdjson: read(document, the text with its padding); false when the text
// is left to the library's parse. simdjson reads a little past the end of the text: with `room`
// readable bytes there (of any value) the text is read where it is, else from a padded copy.
template <class Read> bool readFast(QByteArrayView text, qsizetype room, Read read)
{
    // The library skips a byte order mark; simdjson refuses it.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    thread_local ondemand::parser kept;
    std::optional<ondemand::parser> own;
    ondemand::parser &parser = text.size() <= keptParserCapacity ? kept : own.emplace();
    std::optional<simdjson::padded_string> copy;
    const simdjson::padded_string_view padded = room >= qsizetype(simdjson::SIMDJSON_PADDING)
        ? simdjson::padded_string_view(
              text.data(), std::size_t(text.size()), std::size_t(text.size() + room))
        : simdjson::padded_string_view(copy.emplace(text.data(), std::size_t(text.size())));
    try {
        ondemand::document document = take(parser.iterate(padded));
        read(document, padded);
        return true;
    } catch (const Refused &) {
        return false;
    }
}

// The readable bytes after a byte array's text, the terminating zero left aside.
qsizetype roomAfter(const QByteArray &text)
{
    // data_ptr() only reads here: it does not detach.
    return std::max<qsizetype>(const_cast<QByteArray &>(text).data_ptr().freeSpaceAtEnd() - 1, 0);
}

} // namespace

QString jsonTypeName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("integer");
    case Json::value_t::number_float:
        return QStringLiteral("real");
    case Json::value_t::string:
        return QStringLiteral("string");
    case Json::value_t::array:
        return QStringLiteral("list");
    case Json::value_t::object:
        return QStringLiteral("object");
    default:
        return QString::fromLatin1(value.type_name());
    }
}

QString asString(const Json &value)
{
    return readString(value, nullptr);
}
qint64 asInt(const Json &value)
{
    return readInt(value, nullptr);
}
double asDouble(const Json &value)
{
    return readDouble(value, nullptr);
}
double asNum(const Json &value)
{
    return readNum(value, nullptr);
}
bool asBool(const Json &value)
{
    return readBool(value, nullptr);
}
const Json &asObject(const Json &value)
{
    return readObject(value, nullptr);
}
const Json &asList(const Json &value)
{
    return readList(value, nullptr);
}

QString jsonString(const Json &object, std::string_view key)
{
    return required(object, key, "string", readString);
}
std::optional<QString> jsonOptString(const Json &object, std::string_view key)
{
    return readOptional(object, key, readString);
}
qint64 jsonInt(const Json &object, std::string_view key)
{
    return required(object, key, "integer", readInt);
}
std::optional<qint64> jsonOptInt(const Json &object, std::string_view key)
{
    return readOptional(object, key, readInt);
}
double jsonDouble(const Json &object, std::string_view key)
{
    return required(object, key, "real", readDouble);
}
std::optional<double> jsonOptDouble(const Json &object, std::string_view key)
{
    return readOptional(object, key, readDouble);
}
double jsonNum(const Json &object, std::string_view key)
{
    return required(object, key, "number", readNum);
}
std::optional<double> jsonOptNum(const Json &object, std::string_view key)
{
    return readOptional(object, key, readNum);
}
bool jsonBool(const Json &object, std::string_view key)
{
    return required(object, key, "boolean", readBool);
}
std::optional<bool> jsonOptBool(const Json &object, std::string_view key)
{
    return readOptional(object, key, readBool);
}
bool jsonIsTrue(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return false;
    const auto member = object.find(key);
    return member != object.end() && member->is_boolean() && member->get<bool>();
}
const Json &jsonObject(const Json &object, std::string_view key)
{
    return required(object, key, "object", readObject);
}
const Json *jsonOptObject(const Json &object, std::string_view key)
{
    return optionalRef(object, key, readObject);
}
const Json &jsonList(const Json &object, std::string_view key)
{
    return required(object, key, "list", readList);
}
const Json *jsonOptList(const Json &object, std::string_view key)
{
    return optionalRef(object, key, readList);
}

std::string jsonDumpUtf8(const Json &value)
{
    std::string out;
    Writer(out).write(value);
    return out;
}

QByteArray jsonDump(const Json &value)
{
    const std::string out = jsonDumpUtf8(value);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString jsonDumpString(const Json &value)
{
    const std::string out = jsonDumpUtf8(value);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

namespace {

Json parseWithRoom(QByteArrayView text, qsizetype room, int maxDepth)
{
    Json result;
    const bool read = readFast(text, room,
        [&result, maxDepth](ondemand::document &document, simdjson::padded_string_view padded) {
            result = TreeReader<true>(padded, maxDepth).document(document);
        });
    if (read)
        return result; // not through ?:, which would copy the whole tree
    return detail::jsonParseStepwise(text, maxDepth);
}

} // namespace

Json jsonParse(QByteArrayView text, int maxDepth)
{
    return parseWithRoom(text, 0, maxDepth);
}

namespace detail {

Json jsonParseInPlace(const QByteArray &text, int maxDepth)
{
    return parseWithRoom(text, roomAfter(text), maxDepth);
}

Json jsonParseStepwise(QByteArrayView text, int maxDepth)
{
    Json result;
    DepthLimitedBuilder builder(maxDepth, result);
    saxRead(text, builder, maxDepth);
    return result;
}

} // namespace detail

Json::value_t jsonCheck(QByteArrayView text, int maxDepth)
{
    Json::value_t kind = Json::value_t::discarded;
    const bool read = readFast(text, 0,
        [&kind, maxDepth](ondemand::document &document, simdjson::padded_string_view padded) {
            kind = TreeReader<false>(padded, maxDepth).document(document).type();
        });
    if (read)
        return kind;
    DepthLimited<KindReader> reader(maxDepth);
    saxRead(text, reader, maxDepth);
    return reader.builder().kind();
}

JsonCheckedMember jsonCheckMember(QByteArrayView text, std::string_view key, int maxDepth)
{
    JsonCheckedMember out { Json::value_t::discarded, std::nullopt };
    const bool read = readFast(text, 0, [&out, key, maxDepth](ondemand::document &document,
                                            simdjson::padded_string_view padded) {
        TreeReader<false> reader(padded, maxDepth, key);
        out.kind = reader.document(document).type();
        out.text = reader.memberText();
    });
    if (read)
        return out;
    const Json value = detail::jsonParseStepwise(text, maxDepth);
    out.kind = value.type();
    if (value.is_object()) {
        const auto it = value.find(key);
        if (it != value.end() && it->is_string())
            out.text = it->get<std::string>();
    }
    return out;
}

std::optional<QString> jsonNonEmptyText(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const Json::string_t &>().empty())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace lapidor
