#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pantalla {

// Reads the keys of one JSON object of the display document by their rules,
// naming the path of the offending value when a rule is broken.
class ObjectReader {
public:
    // Fails with a type error unless `value` is a JSON object.
    ObjectReader(const nlohmann::json& value, std::string path);

    [[nodiscard]] QString text(std::string_view key) const;
    [[nodiscard]] std::optional<QString> textOrNone(std::string_view key) const;
    [[nodiscard]] std::int64_t integer(std::string_view key) const;
    // A boolean; null and absence read as `absentValue`.
    [[nodiscard]] bool flag(std::string_view key, bool absentValue) const;
    // A number, or a string that spells one; anything else is a format error.
    [[nodiscard]] double decimal(std::string_view key) const;
    [[nodiscard]] ObjectReader object(std::string_view key) const;
    // Each item of the array, which must be an object, in array order.
    [[nodiscard]] std::vector<ObjectReader> objects(std::string_view key) const;
    // The value under `key` whatever its kind; nullptr when absent.
    [[nodiscard]] const nlohmann::json* any(std::string_view key) const;

    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    [[nodiscard]] std::string pathOf(std::string_view key) const;
    [[noreturn]] void typeError(std::string_view key, const char* expected) const;

    const nlohmann::json* m_object;
    std::string m_path;
};

// How a JSON value is named in messages: "an integer", "a real", "null", ...
[[nodiscard]] const char* kindName(const nlohmann::json* value);
// A JSON number written without fraction or exponent that fits a signed 64-bit integer.
[[nodiscard]] bool isInteger(const nlohmann::json& value);

}  // namespace pantalla
