/*
 * Reads typed values out of one JSON object and throws a ParseError naming the full path when a
 * key breaks its rule. Each getter looks its key up through any(), checks the kind, then converts.
 * Nested readers extend the path, so an error deep in a document still says where it is. A reader
 * points into the JSON value it was given and doesn't copy it, so that value must outlive the
 * reader and those made from it.
 */
#include "models/object_reader.h"

#include "models/parse_error.h"

#include <QRegularExpression>

#include <limits>

namespace pantalla {

namespace {

constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

QString toQString(const nlohmann::json& value) {
    const auto& text = value.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An optional sign, digits with an optional fraction, an optional exponent.
std::optional<double> parseDecimalText(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    // Text can match the pattern and still be out of range: "1e999" clears ok and gives no value.
    bool ok = false;
    const double result = trimmed.toDouble(&ok);
    return ok ? std::optional<double>(result) : std::nullopt;
}

}  // namespace

// The parser stores non-negative integers as unsigned, so the upper half of that range must be
// refused: 9223372036854775807 passes, 9223372036854775808 does not. 1.0 is stored as a real and
// fails as well.
bool isInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= kInt64Max;
    }
    return value.is_number_integer();
}

const char* kindName(const nlohmann::json* value) {
    if (value == nullptr) {
        return "nothing";
    }
    switch (value->type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            // An integer too large for 64 signed bits is called a real, so a message never reads
            // "expected an integer, found an integer".
            return isInteger(*value) ? "an integer" : "a real";
        case nlohmann::json::value_t::number_float:
            return "a real";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::object:
            return "an object";
        default:
            return "an unknown value";
    }
}

// An empty path marks the document's root; an error there is reported under "document".
ObjectReader::ObjectReader(const nlohmann::json& value, std::string path)
    : m_object(&value), m_path(std::move(path)) {
    if (!value.is_object()) {
        throw ParseError(ParseError::Kind::Type, m_path.empty() ? "document" : m_path,
                         std::string("expected an object, found ") + kindName(&value));
    }
}

const nlohmann::json* ObjectReader::any(std::string_view key) const {
    const auto found = m_object->find(key);
    return found == m_object->end() ? nullptr : &*found;
}

// At the root the key stands alone; below it, "template" and "sections" give "template.sections".
std::string ObjectReader::pathOf(std::string_view key) const {
    return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

// Never returns, which is why the getters may dereference their pointer right after calling it. An
// absent key is reported as "found nothing".
void ObjectReader::typeError(std::string_view key, const char* expected) const {
    throw ParseError(ParseError::Kind::Type, pathOf(key),
                     std::string("expected ") + expected + ", found " + kindName(any(key)));
}

QString ObjectReader::text(std::string_view key) const {
    const auto* value = any(key);
    if (value == nullptr || !value->is_string()) {
        typeError(key, "a string");
    }
    return toQString(*value);
}

// Null and absence both give no value, but an empty string is returned as a value.
std::optional<QString> ObjectReader::textOrNone(std::string_view key) const {
    const auto* value = any(key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        typeError(key, "a string or null");
    }
    return toQString(*value);
}

std::int64_t ObjectReader::integer(std::string_view key) const {
    const auto* value = any(key);
    if (value == nullptr || !isInteger(*value)) {
        typeError(key, "an integer");
    }
    return value->get<std::int64_t>();
}

bool ObjectReader::flag(std::string_view key, bool absentValue) const {
    const auto* value = any(key);
    if (value == nullptr || value->is_null()) {
        return absentValue;
    }
    if (!value->is_boolean()) {
        typeError(key, "a boolean");
    }
    return value->get<bool>();
}

// Unlike the other getters, this one reports a wrong kind or a missing key as a format error, not
// a type error.
double ObjectReader::decimal(std::string_view key) const {
    const auto* value = any(key);
    if (value != nullptr && value->is_number()) {
        return value->get<double>();
    }
    if (value != nullptr && value->is_string()) {
        if (const auto number = parseDecimalText(toQString(*value))) {
            return *number;
        }
        throw ParseError(
            ParseError::Kind::Format, pathOf(key),
            "expected a number, found the string \"" + value->get<std::string>() + "\"");
    }
    throw ParseError(ParseError::Kind::Format, pathOf(key),
                     std::string("expected a number, found ") + kindName(value));
}

ObjectReader ObjectReader::object(std::string_view key) const {
    const auto* value = any(key);
    if (value == nullptr || !value->is_object()) {
        typeError(key, "an object");
    }
    return ObjectReader(*value, pathOf(key));
}

// Items get indexed paths such as "template.sections[0]". The first item that is not an object
// throws, so no partial list is returned; an empty array gives an empty list.
std::vector<ObjectReader> ObjectReader::objects(std::string_view key) const {
    const auto* value = any(key);
    if (value == nullptr || !value->is_array()) {
        typeError(key, "an array");
    }
    std::vector<ObjectReader> items;
    items.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        items.emplace_back((*value)[i], pathOf(key) + "[" + std::to_string(i) + "]");
    }
    return items;
}

}  // namespace pantalla
