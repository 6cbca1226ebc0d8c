#include "core/utils/json.h"
#include "core/utils/json_check.h"

#include "core/async/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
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

// A validating pass over JSON text that builds nothing, far lighter than the library's lexer.
// It accepts only what the library accepts; what it cannot vouch for (an error, a nesting
// deeper than the limit, a number that may overflow, escapes where a member is read) it leaves
// to the library, which then gives the exact value or error.
class FastScan
{
public:
    // Where the elements of a list lie in the text: the top-level list, or a list that is a
    // member of the top-level object.
    struct ListSpans
    {
        bool topLevel = false;
        std::string_view key; // the member's name
        bool keyEscaped = false;
        const unsigned char *open = nullptr; // at its '['
        const unsigned char *close = nullptr; // past its ']'
        std::vector<std::pair<const unsigned char *, const unsigned char *>> elements;
    };

    // With findLists, run() also notes the longest such list (largestList()).
    FastScan(QByteArrayView text, int maxDepth, std::string_view member, bool findLists = false)
        : m_at(reinterpret_cast<const unsigned char *>(text.data()))
        , m_end(m_at + text.size())
        , m_maxDepth(maxDepth)
        , m_member(member)
        , m_findLists(findLists)
    { }

    // Whether the text was read to its end and found valid.
    bool run()
    {
        if (m_end - m_at >= 3 && m_at[0] == 0xEF && m_at[1] == 0xBB && m_at[2] == 0xBF)
            m_at += 3;
        std::string stack; // '{' or '[' per open level
        bool memberValue = false; // the next value is the wanted top-level member's
        for (;;) {
            // A value.
            skipSpace();
            if (m_at == m_end)
                return false;
            const unsigned char c = *m_at;
            const bool top = stack.empty();
            if (top)
                m_kind = kindOf(c);
            if (m_findLists && isListLevel(stack))
                m_list.elements.emplace_back(m_at, nullptr);
            // Only a text is read as the member; any other value replaces an earlier one.
            const bool forMember = memberValue;
            memberValue = false;
            if (forMember)
                m_text.reset();
            if (c == '{' || c == '[') {
                if (int(stack.size()) >= m_maxDepth)
                    return false;
                stack += char(c);
                if (m_findLists && c == '[' && isListLevel(stack))
                    beginList(stack);
                ++m_at;
                skipSpace();
                if (m_at == m_end)
                    return false;
                if (*m_at == (c == '{' ? '}' : ']')) {
                    ++m_at;
                    closeLevel(stack);
                } else if (c == '{') {
                    if (!key(stack.size() == 1, memberValue))
                        return false;
                    continue;
                } else {
                    continue;
                }
            } else if (c == '"') {
                const unsigned char *start = m_at + 1;
                bool escaped = false;
                if (!string(escaped))
                    return false;
                if (forMember) {
                    if (escaped)
                        return false;
                    m_text.emplace(reinterpret_cast<const char *>(start), m_at - 1 - start);
                }
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (!number(top))
                    return false;
            } else if (!literal()) {
                return false;
            }
            // After a value: the next member or element, or the end of levels.
            valueEnded(stack);
            for (;;) {
                skipSpace();
                if (stack.empty())
                    return m_at == m_end;
                if (m_at == m_end)
                    return false;
                const unsigned char next = *m_at++;
                const char open = stack.back();
                if (next == ',') {
                    if (open == '{' && !key(stack.size() == 1, memberValue))
                        return false;
                    break;
                }
                if (next != (open == '{' ? '}' : ']'))
                    return false;
                closeLevel(stack);
                valueEnded(stack);
            }
        }
    }

    Json::value_t kind() const { return m_kind; }
    const std::optional<std::string> &memberText() const { return m_text; }
    const ListSpans &largestList() const { return m_largest; }
    // How many times the top-level object has a member of that name (unescaped).
    qsizetype topKeyCount(std::string_view key) const
    {
        return std::count(m_topKeys.begin(), m_topKeys.end(), key);
    }

private:
    // The levels whose elements run() notes: the top-level list and a list in the top-level
    // object.
    static bool isListLevel(const std::string &stack)
    {
        return (stack.size() == 1 && stack[0] == '[')
            || (stack.size() == 2 && stack[0] == '{' && stack[1] == '[');
    }

    void beginList(const std::string &stack)
    {
        m_list = {};
        m_list.open = m_at;
        m_list.topLevel = stack.size() == 1;
        if (!m_list.topLevel) {
            m_list.key = m_topKey;
            m_list.keyEscaped = m_topKeyEscaped;
        }
    }

    // The value just read, up to m_at, ended within the level on top of stack.
    void valueEnded(const std::string &stack)
    {
        if (m_findLists && isListLevel(stack))
            m_list.elements.back().second = m_at;
    }

    // The level on top of stack has just closed, m_at past its bracket.
    void closeLevel(std::string &stack)
    {
        if (m_findLists && isListLevel(stack)) {
            m_list.close = m_at;
            if (m_list.elements.size() > m_largest.elements.size())
                m_largest = std::move(m_list);
            m_list = {};
        }
        stack.pop_back();
    }

    static Json::value_t kindOf(unsigned char c)
    {
        switch (c) {
        case '{':
            return Json::value_t::object;
        case '[':
            return Json::value_t::array;
        case '"':
            return Json::value_t::string;
        case 't':
        case 'f':
            return Json::value_t::boolean;
        case 'n':
            return Json::value_t::null;
        default:
            return Json::value_t::discarded; // a number: its kind is known once it is read
        }
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // A member's key and its colon; top tells whether it is a member of the top-level object.
    bool key(bool top, bool &memberValue)
    {
        skipSpace();
        if (m_at == m_end || *m_at != '"')
            return false;
        const unsigned char *start = m_at + 1;
        bool escaped = false;
        if (!string(escaped))
            return false;
        memberValue = false;
        if (top && m_findLists) {
            m_topKey
                = std::string_view(reinterpret_cast<const char *>(start), size_t(m_at - 1 - start));
            m_topKeyEscaped = escaped;
            m_topKeys.push_back(m_topKey);
        }
        if (top && !m_member.empty()) {
            // A key with escapes may spell the member's name: the library decides.
            if (escaped)
                return false;
            memberValue
                = std::string_view(reinterpret_cast<const char *>(start), size_t(m_at - 1 - start))
                == m_member;
        }
        skipSpace();
        if (m_at == m_end || *m_at != ':')
            return false;
        ++m_at;
        return true;
    }

    static bool isHex(unsigned char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // Four hex digits after "\u", as a code unit.
    bool codeUnit(unsigned &unit)
    {
        if (m_end - m_at < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = m_at[i];
            if (!isHex(c))
                return false;
            unit = unit * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        m_at += 4;
        return true;
    }

    // Past the printable ASCII of a text other than quotes and backslashes, eight bytes at a
    // time where it can.
    void skipPlainText()
    {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        while (m_end - m_at >= 8) {
            quint64 word;
            std::memcpy(&word, m_at, sizeof word);
            // A byte below 0x20, a quote, a backslash or a byte from 0x80 sets its high bit.
            const quint64 quotes = word ^ (ones * '"');
            const quint64 slashes = word ^ (ones * '\\');
            const quint64 special
                = ((word - ones * 0x20) | (quotes - ones) | (slashes - ones) | word) & highs;
            if (special)
                break;
            m_at += 8;
        }
        while (m_at != m_end && *m_at >= 0x20 && *m_at < 0x80 && *m_at != '"' && *m_at != '\\')
            ++m_at;
    }

    // From the opening quote to past the closing one: escapes as the library reads them, no
    // control characters, well-formed UTF-8.
    bool string(bool &escaped)
    {
        ++m_at;
        for (;;) {
            skipPlainText();
            if (m_at == m_end)
                return false;
            const unsigned char c = *m_at;
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80 && c != '\\') {
                ++m_at;
                continue;
            }
            if (c == '\\') {
                escaped = true;
                if (m_end - m_at < 2)
                    return false;
                const unsigned char e = m_at[1];
                m_at += 2;
                if (e == 'u') {
                    unsigned unit = 0;
                    if (!codeUnit(unit))
                        return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF)
                        return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        unsigned low = 0;
                        if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                            return false;
                        m_at += 2;
                        if (!codeUnit(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                    }
                    continue;
                }
                if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n'
                    && e != 'r' && e != 't')
                    return false;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
    }

    // One multi-byte UTF-8 character, as RFC 3629 (and the library) allows them.
    bool utf8Sequence()
    {
        const unsigned char c = *m_at;
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_at <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            const unsigned char next = m_at[i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
        }
        m_at += more + 1;
        return true;
    }

    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

    // The number's grammar; a number that could be beyond the range of a double is left to
    // the library, which reads it with its own conversion.
    bool number(bool top)
    {
        bool real = false;
        const bool negative = *m_at == '-';
        if (negative)
            ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return false;
        int integerDigits = 0;
        if (*m_at == '0') {
            ++m_at;
            integerDigits = 1;
        } else {
            while (m_at != m_end && isDigit(*m_at)) {
                ++m_at;
                ++integerDigits;
            }
        }
        if (m_at != m_end && *m_at == '.') {
            real = true;
            ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                return false;
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        }
        int exponent = 0;
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            real = true;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                return false;
            int digits = 0;
            while (m_at != m_end && isDigit(*m_at)) {
                if (++digits > 4)
                    return false;
                exponent = exponent * 10 + (*m_at - '0');
                ++m_at;
            }
        }
        // Whole numbers beyond 64 bits become reals as well; below 10^300 every one is finite.
        if (integerDigits + exponent >= 300)
            return false;
        if (top) {
            if (!real && integerDigits > 18)
                return false; // integer or real: the library's conversion tells
            m_kind = real  ? Json::value_t::number_float
                : negative ? Json::value_t::number_integer
                           : Json::value_t::number_unsigned;
        }
        return true;
    }

    bool literal()
    {
        for (const std::string_view word :
            { std::string_view("true"), std::string_view("false"), std::string_view("null") }) {
            if (size_t(m_end - m_at) >= word.size()
                && std::memcmp(m_at, word.data(), word.size()) == 0) {
                m_at += word.size();
                return true;
            }
        }
        return false;
    }

    const unsigned char *m_at;
    const unsigned char *m_end;
    int m_maxDepth;
    std::string_view m_member;
    bool m_findLists;
    Json::value_t m_kind = Json::value_t::discarded;
    std::optional<std::string> m_text;
    std::string_view m_topKey;
    bool m_topKeyEscaped = false;
    std::vector<std::string_view> m_topKeys;
    ListSpans m_list; // the one being read
    ListSpans m_largest;
};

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

Json jsonParse(QByteArrayView text, int maxDepth)
{
    Json result;
    DepthLimitedBuilder builder(maxDepth, result);
    saxRead(text, builder, maxDepth);
    return result;
}

Json jsonParseInParallel(QByteArrayView text, int threads, int maxDepth)
{
    // Below these, the scan and the threads cost more than they save.
    constexpr qsizetype leastText = 256 * 1024;
    constexpr qsizetype leastRun = 100;
    if (threads < 2 || text.size() < leastText)
        return jsonParse(text, maxDepth);
    // A text the scan does not vouch for is the library's to read, with its exact error.
    FastScan scan(text, maxDepth, {}, true);
    if (!scan.run())
        return jsonParse(text, maxDepth);
    const FastScan::ListSpans &list = scan.largestList();
    const qsizetype count = qsizetype(list.elements.size());
    const int runs = int(std::min<qsizetype>(count / leastRun, threads));
    // A member named with escapes or named twice is left to the library's own rules.
    if (runs < 2 || (!list.topLevel && (list.keyEscaped || scan.topKeyCount(list.key) != 1)))
        return jsonParse(text, maxDepth);

    Json::array_t elements(static_cast<std::size_t>(count));
    std::atomic_bool failed = false;
    const auto parseRun = [&](int run) {
        const qsizetype end = count * (run + 1) / runs;
        try {
            for (qsizetype i = count * run / runs; i < end && !failed; ++i) {
                const auto &[from, to] = list.elements[std::size_t(i)];
                elements[std::size_t(i)] = jsonParse(
                    QByteArrayView(reinterpret_cast<const char *>(from), to - from), maxDepth);
            }
        } catch (...) {
            failed = true;
        }
    };
    runSideBySide(runs, parseRun);
    if (failed)
        return jsonParse(text, maxDepth);
    Json parsedList(Json::value_t::array);
    parsedList.get_ref<Json::array_t &>() = std::move(elements);
    if (list.topLevel)
        return parsedList;
    // The rest of the object, with an empty list in the long one's place.
    const auto *begin = reinterpret_cast<const unsigned char *>(text.data());
    QByteArray rest;
    rest.reserve(text.size() - (list.close - list.open) + 2);
    rest.append(text.first(list.open - begin)).append("[]").append(text.sliced(list.close - begin));
    Json whole = jsonParse(rest, maxDepth);
    whole[std::string(list.key)] = std::move(parsedList);
    return whole;
}

Json::value_t jsonCheck(QByteArrayView text, int maxDepth)
{
    FastScan scan(text, maxDepth, {});
    if (scan.run())
        return scan.kind();
    DepthLimited<KindReader> reader(maxDepth);
    saxRead(text, reader, maxDepth);
    return reader.builder().kind();
}

JsonCheckedMember jsonCheckMember(QByteArrayView text, std::string_view key, int maxDepth)
{
    FastScan scan(text, maxDepth, key);
    if (scan.run()) {
        return { scan.kind(),
            scan.kind() == Json::value_t::object ? scan.memberText() : std::nullopt };
    }
    const Json value = jsonParse(text, maxDepth);
    JsonCheckedMember out { value.type(), std::nullopt };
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
