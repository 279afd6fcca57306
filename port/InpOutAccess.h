// Port access through an InpOut library (inpoutx64.dll, inpout32.dll), which brings a signed
// port driver for 64-bit Windows and exports Inp32, Out32 and IsInpOutDriverOpen.
#pragma once
#include <string>

#include "port/PortAccess.h"

// The library's name when access=inpout names none: the one for this build's word size.
#if defined(_WIN64)
constexpr char kInpOutLibrary[] = "inpoutx64.dll";
#else
constexpr char kInpOutLibrary[] = "inpout32.dll";
#endif

class InpOutAccess : public PortAccess {
public:
    // name: the library as configured, for the messages; first: the file tried first;
    // fallback: the name tried on the system's search path after it (empty: none).
    void setFiles(const char* name, const char* first, const char* fallback);
    const char* path() const { return file.c_str(); }
    bool open() override;
    void close() override {}
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override { return detail.c_str(); }

#if defined(_WIN32) && !defined(_WIN64)
    using InpFn = short(__stdcall*)(short);
    using OutFn = void(__stdcall*)(short, short);
    using DriverOpenFn = int(__stdcall*)();
#else
    using InpFn = short (*)(short);
    using OutFn = void (*)(short, short);
    using DriverOpenFn = int (*)();
#endif

private:
    bool fail(const char* format, const char* function = "");

    void* handle = nullptr;
    InpFn inp32 = nullptr;
    OutFn out32 = nullptr;
    std::string label;
    std::string file;
    std::string searched;
    std::string detail;
};
