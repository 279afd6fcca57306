#include "image/HexWriter.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "model/Limits.h"
#include "platform/Platform.h"

namespace {

constexpr int kRecordBytes = 16;
constexpr int kReasonLength = 200;

// Collects bytes by file address and writes them as data records: a record ends after 16
// bytes, at a gap and before every multiple of 16.
class RecordWriter {
public:
    RecordWriter(std::FILE* file, bool extended) : file(file), extended(extended) {}

    void put(std::uint32_t address, int byte) {
        if (count > 0 && (address != start + count || address % kRecordBytes == 0)) flush();
        if (count == 0) begin(address);
        // count < 16 here: a record ends before every multiple of 16 (the modulo tells the compiler).
        data[count % kRecordBytes] = static_cast<std::uint8_t>(byte);
        ++count;
    }

    void finish() {
        flush();
        record(1, 0, nullptr, 0);
    }

private:
    void begin(std::uint32_t address) {
        start = address;
        const long upper = static_cast<long>(address >> 16);
        if (!extended || upper == upperAddress) return;
        const std::uint8_t field[] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
        record(4, 0, field, 2);
        upperAddress = upper;
    }

    void flush() {
        if (count > 0) record(0, start & 0xFFFF, data, count);
        count = 0;
    }

    void record(int type, std::uint32_t offset, const std::uint8_t* bytes, int n) {
        int sum = n + static_cast<int>(offset >> 8) + static_cast<int>(offset & 0xFF) + type;
        std::fprintf(file, ":%02X%04X%02X", n, static_cast<unsigned>(offset), type);
        for (int i = 0; i < n; ++i) {
            std::fprintf(file, "%02X", bytes[i]);
            sum += bytes[i];
        }
        std::fprintf(file, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }

    std::FILE* file;
    bool extended;
    long upperAddress = -1;  // none written yet
    std::uint32_t start = 0;
    int count = 0;
    std::uint8_t data[kRecordBytes] = {};
};

void putCell(RecordWriter& out, Core core, const MemoryCell& cell) {
    const auto address = static_cast<std::uint32_t>(cell.address);
    if (core == Core::pic18) {
        out.put(address, cell.value & 0xFF);
        return;
    }
    out.put(2 * address, cell.value & 0xFF);
    out.put(2 * address + 1, (cell.value >> 8) & 0xFF);
}

// A compacted image: its cells up to the first empty one.
void putCompacted(RecordWriter& out, Core core, const MemoryCell* cells, int capacity) {
    for (int i = 0; i < capacity && cells[i].present; ++i) putCell(out, core, cells[i]);
}

void putImages(RecordWriter& out, Core core, const MemoryImages& images) {
    if (core == Core::pic18) {
        for (const MemoryCell& cell : images.program)
            if (cell.present) putCell(out, core, cell);
        putCompacted(out, core, images.id, kIdCells);
    } else {
        putCompacted(out, core, images.program, kProgramCells);
    }
    putCompacted(out, core, images.config, kConfigCells);
    putCompacted(out, core, images.eeprom, kEepromCells);
    out.finish();
}

// Creates a temporary file beside fileName that did not exist before; its name in temp.
std::FILE* createTemporary(const char* fileName, char (&temp)[kPathLength]) {
    constexpr int kAttempts = 10;
    for (int n = 0; n < kAttempts; ++n) {
        const int length = n == 0 ? std::snprintf(temp, sizeof temp, "%s.tmp", fileName)
                                  : std::snprintf(temp, sizeof temp, "%s.%d.tmp", fileName, n);
        if (length < 0 || length >= static_cast<int>(sizeof temp)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        std::FILE* file = platform::createNewFile(temp);
        if (file || errno != EEXIST) return file;
    }
    return nullptr;
}

// Writes everything and closes the file; false with errno set when anything failed.
bool writeAndClose(std::FILE* file, Core core, const MemoryImages& images) {
    RecordWriter out(file, core == Core::pic18);
    putImages(out, core, images);
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) errno = writeError;
    return written && closed;
}

// Where the file goes: through a symbolic link to its target, so that the link stays.
std::string writtenPath(const char* fileName) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(fileName, error))) return fileName;
    const std::filesystem::path target = std::filesystem::weakly_canonical(fileName, error);
    return error ? std::string(fileName) : target.string();
}

}  // namespace

bool writeHexFile(const char* named, Core core, const MemoryImages& images) {
    const std::string path = writtenPath(named);
    const char* fileName = path.c_str();
    // A FIFO, device or socket would be replaced by the rename, or never give the file back.
    const char* kind = platform::notRegularFile(fileName);
    if (kind && !std::filesystem::is_directory(fileName)) {
        std::printf("File \"%s\" cannot be written: it is %s\n", named, kind);
        return false;
    }
    char temp[kPathLength];
    std::FILE* file = createTemporary(fileName, temp);
    if (!file) {
        std::printf("Can not create \"%s\": %s\n", temp, std::strerror(errno));
        return false;
    }
    if (!writeAndClose(file, core, images)) {
        std::printf("Can not write \"%s\": %s\n", temp, std::strerror(errno));
        std::remove(temp);
        return false;
    }
    char reason[kReasonLength];
    if (!platform::replaceFile(temp, fileName, reason, sizeof reason)) {
        std::printf("Can not rename \"%s\" to \"%s\": %s\n", temp, fileName, reason);
        std::remove(temp);
        return false;
    }
    return true;
}
