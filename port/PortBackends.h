// Choosing the port access method named in fenwax.cfg.
#pragma once
#include "port/DirectAccess.h"
#include "port/FtdiAccess.h"
#include "port/InpOutAccess.h"
#include "port/LibraryAccess.h"
#include "port/PortAccess.h"
#include "port/PpdevAccess.h"
#include "port/TraceAccess.h"

// What the configuration says about the port access.
struct PortChoice {
    const char* access;  // access= value; empty = the platform default
    const char* trace;   // trace= value; empty = no trace
    int port;            // configured base address (0 = search)
    bool runningOnNT;    // Windows NT family: the default is the port library
    // Files a trace must never overwrite (the HEX file, the configuration files); unused
    // entries are nullptr.
    const char* keep[3] = {};
    // The lines a trace shows (needed only with a trace).
    const TraceAccess::Layout* traceLayout = nullptr;
    // ftdilib= value: the library of access=ftdi; empty = libftdi1's usual name.
    const char* ftdilib = "";
};

// Holds every backend; one of them serves the run.
class PortBackends {
public:
    // The access method choice names (platform default when empty), wrapped in the VCD trace
    // when a trace is set. nullptr, after printing why, for an unknown or unusable value; a
    // trace onto a kept file is refused with one line and the access goes on without it.
    PortAccess* create(const PortChoice& choice);

private:
    PortAccess* chosenAccess(const PortChoice& choice);
    PortAccess* platformDefault(bool runningOnNT);
    PortAccess* libraryAt(const char* path);
    PortAccess* inpoutAt(const char* path);
    PortAccess* ftdiWith(const char* selector, const char* library);

    PpdevAccess ppdev;
    DirectAccess direct;
    LibraryAccess library;
    InpOutAccess inpout;
    FtdiAccess ftdi;
    TraceAccess trace;
};
