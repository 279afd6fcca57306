/*
 * Parses JSON by recursive descent: value looks at the next character, picks the kind and calls
 * itself for array items and object fields. All the methods share the position i, which moves past
 * what they accept. A failure at any depth returns false up to parseJson, with no attempt to
 * recover.
 */
#include "support/Json.h"

#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {

struct Reader {
    const std::string& s;
    size_t i = 0;

    void blanks() {
        while (i < s.size() && strchr(" \t\r\n", s[i])) ++i;
    }
    bool literal(const char* word) {
        const size_t n = strlen(word);
        if (s.compare(i, n, word) != 0) return false;
        i += n;
        return true;
    }
    bool string(std::string& out) {
        if (i >= s.size() || s[i] != '"') return false;
        for (++i; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i >= s.size()) return false;
            const char e = s[i];
            if (e == 'u') {
                if (i + 4 >= s.size()) return false;
                out += static_cast<char>(strtol(s.substr(i + 1, 4).c_str(), nullptr, 16));
                i += 4;
            } else if (strchr("\"\\/bfnrt", e)) {
                out += e;
            } else {
                return false;
            }
        }
        return false;
    }
    bool number(double& out) {
        const size_t start = i;
        if (i < s.size() && s[i] == '-') ++i;
        if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i]))) return false;
        // Refuses a leading zero as in "01", while "0" and "0.5" pass.
        if (s[i] == '0' && i + 1 < s.size() && isdigit(static_cast<unsigned char>(s[i + 1]))) return false;
        while (i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || strchr(".eE+-", s[i]))) ++i;
        char* end = nullptr;
        const std::string text = s.substr(start, i - start);
        out = strtod(text.c_str(), &end);
        // The loop above gathers number characters in any order, and strtod decides whether they
        // form a number. For "1-2" it stops at the minus sign, so the text is refused.
        return *end == '\0';
    }
    bool value(JsonValue& v) {
        blanks();
        if (i >= s.size()) return false;
        const char c = s[i];
        if (c == '{') {
            v.kind = JsonValue::object;
            ++i;
            blanks();
            if (i < s.size() && s[i] == '}') return ++i, true;
            for (;;) {
                blanks();
                std::string key;
                if (!string(key)) return false;
                blanks();
                if (i >= s.size() || s[i++] != ':') return false;
                // A repeated key fails before its value is read. Otherwise the field is created
                // first and parsed in place.
                if (v.fields.count(key) || !value(v.fields[key])) return false;
                blanks();
                // A comma always leads to another key, so {"a":1,} fails when string meets the
                // closing brace.
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                return i < s.size() && s[i++] == '}';
            }
        }
        if (c == '[') {
            v.kind = JsonValue::array;
            ++i;
            blanks();
            if (i < s.size() && s[i] == ']') return ++i, true;
            for (;;) {
                // The item is added before it is parsed, so nested values are built directly in
                // their final place.
                v.items.emplace_back();
                if (!value(v.items.back())) return false;
                blanks();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                return i < s.size() && s[i++] == ']';
            }
        }
        if (c == '"') return v.kind = JsonValue::string, string(v.text);
        if (literal("null")) return v.kind = JsonValue::null, true;
        if (literal("true")) return v.kind = JsonValue::boolean, v.booleanValue = true, true;
        if (literal("false")) return v.kind = JsonValue::boolean, true;
        // Whatever matched nothing above is tried as a number, which also refuses stray words and
        // the bracket after a trailing comma in "[1,]".
        return v.kind = JsonValue::number, number(v.numberValue);
    }
};

}  // namespace

bool parseJson(const std::string& text, JsonValue& out) {
    Reader reader{text};
    // Old content is cleared first. After a failure, out may hold the part parsed so far.
    out = JsonValue{};
    if (!reader.value(out)) return false;
    reader.blanks();
    // Anything but blanks after the value is an error: for "1 2" the position stops at 2 and the
    // size is 3.
    return reader.i == text.size();
}

}  // namespace testing_support
