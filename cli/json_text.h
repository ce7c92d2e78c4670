// JSON text for --json: strings escaped as JSON requires, one object per
// line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::cli {

// text as a JSON string, quotes included: quote, backslash and control
// characters escaped, and bytes that are no UTF-8 replaced by U+FFFD, so
// that the output is always valid UTF-8.
std::string JsonString(std::string_view text);

// Builds one JSON object, member by member, in the order given.
class JsonObject {
public:
    JsonObject& Add(std::string_view name, std::string_view text);
    JsonObject& Add(std::string_view name, const char* text) { return Add(name, std::string_view(text)); }
    JsonObject& Add(std::string_view name, std::int64_t number);
    JsonObject& AddSeconds(std::string_view name, double seconds);
    JsonObject& AddNull(std::string_view name);
    // The object's text, without a line end.
    std::string Text() const { return text_ + "}"; }

private:
    void Name(std::string_view name);
    std::string text_ = "{";
};

}  // namespace korvane::cli
