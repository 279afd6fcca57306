/*
 * Produces the new text of fenwax.cfg from the old one and puts it on disk in place of the old
 * file. Rewriter passes each old line through take, which keeps it, drops it or has emit put the
 * new key line there; finish then adds the keys the old file lacked. The array written makes each
 * key appear once, and stamped does the same for the comment block above the first of them.
 * writeSettingsFile works apart from this on finished text: temporary file, backup, then rename.
 */
#include "calibrate/SettingsFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The keys the calibration writes, in the order the new lines take.
enum Key { kPort, kDelay, kVddvar, kAccess, kKeyCount };
// Indexed by Key, so both orders must match. The names are lower case without spaces because
// readsKey looks for them in normalized text.
constexpr const char* kKeyNames[kKeyCount] = {"port=", "delay=", "vddvar=", "access="};

// tolbrun reads a line in pieces of this many characters, each on its own.
constexpr size_t kPieceLength = 79;
// Stamp lines stay within one piece, so no part of them is read as a key.
constexpr size_t kStampWidth = 76;

// Each line keeps its line break, and a last line without one is kept as it is. No entry is empty,
// which piece[0] in readsKey and line.back() in take rely on.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end + 1 - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Drops spaces and lowers capitals, so that "Port = 378" is found as port=378.
std::string normalized(const std::string& piece) {
    std::string out;
    for (char c : piece)
        if (c != ' ') out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

// Whether tolbrun takes key from this line: in a piece that is no comment.
bool readsKey(const std::string& line, const char* key) {
    // A semicolon counts only at the start of a piece: in a comment line longer than 79
    // characters, a key in the second piece is still read, and so the line is replaced.
    for (size_t at = 0; at < line.size(); at += kPieceLength) {
        const std::string piece = line.substr(at, kPieceLength);
        if (piece[0] != ';' && normalized(piece).find(key) != std::string::npos) return true;
    }
    return false;
}

std::string keyLine(Key key, const CalibratedSettings& s) {
    char text[64];
    switch (key) {
    // Hexadecimal without a prefix, at least three digits: 0x3BC becomes port=3bc.
    case kPort: snprintf(text, sizeof text, "port=%03x", s.port); return text;
    case kDelay: snprintf(text, sizeof text, "delay=%d", s.delay); return text;
    case kVddvar: {
        std::string line = "vddvar=";
        for (int i = 1; i < kVddCount; ++i) line += (i > 1 ? "," : "") + std::to_string(s.vddvar[i]);
        return line;
    }
    default: return "access=" + s.access;
    }
}

std::vector<std::string> stampLines(const CalibratedSettings& s) {
    std::vector<std::string> lines = {std::string(kStampPrefix) + " " + s.date + ": port, delay, vddvar",
                                      std::string(kStampPrefix) + " meter readings (code=volts):"};
    for (const MeterReading& r : s.readings) {
        char reading[48];
        snprintf(reading, sizeof reading, " %d=%.3f", r.code, r.volts);
        // The second line starts with 48 characters and a reading such as " 200=5.100" takes 10,
        // so two fit (68) and a third (78) opens a new line. That line starts with the prefix too,
        // so the next calibration recognises and drops it.
        if (lines.back().size() + strlen(reading) > kStampWidth) lines.push_back(kStampPrefix);
        lines.back() += reading;
    }
    return lines;
}

// Builds the new text line by line: a key line of the old file gives way to the new one
// (the first of each key; later ones, which would win, go).
class Rewriter {
public:
    Rewriter(const std::string& oldText, const CalibratedSettings& settings) : settings(settings) {
        const std::vector<std::string> old = splitLines(oldText);
        // The first old line decides the line ending of all added lines; without a line break to
        // go by, CR LF stays.
        if (!old.empty() && old[0].find('\n') != std::string::npos && old[0].find("\r\n") == std::string::npos)
            eol = "\n";
        // With no access method named, kAccess counts as written from the start, so emit never
        // adds an access line.
        for (int key = kPort; key < kKeyCount; ++key) written[key] = key == kAccess && settings.access.empty();
        for (const std::string& line : old) take(line);
    }

    std::string finish() {
        // Keys already placed by take return at once from emit; the others follow at the end in
        // Key order.
        for (int key = kPort; key < kKeyCount; ++key) emit(static_cast<Key>(key));
        return text;
    }

private:
    void take(const std::string& line) {
        // A notice goes on only while indented comment lines follow it directly; the same indent
        // elsewhere is an ordinary comment and stays.
        inNotice = line.rfind(kNoticePrefix, 0) == 0 || (inNotice && line.rfind(kNoticeIndent, 0) == 0);
        if (inNotice || line.rfind(kStampPrefix, 0) == 0) return;
        bool replaced = false;
        for (int key = kPort; key < kKeyCount; ++key) {
            // Without this the old access line would be marked as replaced and lost, since emit
            // writes nothing for it.
            if (key == kAccess && settings.access.empty()) continue;
            if (!readsKey(line, kKeyNames[key])) continue;
            replaced = true;
            // A line holding several keys gives way to one new line for each. For a key already
            // written emit does nothing, so a repeated line just disappears.
            emit(static_cast<Key>(key));
        }
        if (replaced) return;
        text += line;
        // A last line without a line break gets one, or the next key would be joined to it.
        if (line.back() != '\n') text += eol;
    }

    void emit(Key key) {
        if (written[key]) return;
        written[key] = true;
        if (!stamped) {
            for (const std::string& line : stampLines(settings)) text += line + eol;
            stamped = true;
        }
        text += keyLine(key, settings) + eol;
    }

    const CalibratedSettings& settings;
    std::string eol = "\r\n";
    std::string text;
    bool written[kKeyCount] = {};
    bool stamped = false;
    bool inNotice = false;
};

bool writeWhole(const fs::path& file, const std::string& text) {
    FILE* out = fopen(file.string().c_str(), "wb");
    if (!out) return false;
    const bool wrote = fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose comes first so that the file is closed even after a short write; it can also fail
    // itself when buffered data doesn't reach the disk.
    return fclose(out) == 0 && wrote;
}

}  // namespace

std::string rewrittenSettings(const std::string& oldText, const CalibratedSettings& settings) {
    return Rewriter(oldText, settings).finish();
}

bool writeSettingsFile(const std::string& directory, const std::string& text) {
    const fs::path file = fs::path(directory) / "fenwax.cfg";
    // In the same directory as the target, so the rename doesn't have to cross file systems.
    const fs::path temporary = fs::path(directory) / "fenwax.cfg.new";
    const fs::path backup = fs::path(directory) / "fenwax.cfg.bak";
    std::error_code error;
    if (!writeWhole(temporary, text)) {
        printf("Cannot write %s\n", temporary.string().c_str());
        fs::remove(temporary, error);
        return false;
    }
    // The backup keeps the first file: the one from before any calibration.
    if (fs::exists(file) && !fs::exists(backup) && !fs::copy_file(file, backup, error)) {
        printf("Cannot keep the old file as %s: %s\n", backup.string().c_str(), error.message().c_str());
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, file, error);
    if (error) {
        // The message is printed before the removal below, which overwrites error.
        printf("Cannot rename %s to %s: %s\n", temporary.string().c_str(), file.string().c_str(),
               error.message().c_str());
        fs::remove(temporary, error);
        return false;
    }
    return true;
}
