// A strict reader of one JSON value, for checking the program's JSON Lines.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct JsonValue {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    double numberValue = 0;
    bool booleanValue = false;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;
};

// False when text is not exactly one JSON value (blanks around it allowed).
bool parseJson(const std::string& text, JsonValue& out);

}  // namespace testing_support
