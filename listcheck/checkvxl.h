#pragma once

#include <cstddef>

// Exit codes of ravlo-listcheck (the BSD sysexits values).
constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;     // wrong arguments or unknown mode
constexpr int kExitDataErr = 65;   // valid signature, but no payload line
constexpr int kExitSoftware = 70;  // signature missing or not valid
constexpr int kExitIoErr = 74;     // the file cannot be opened, examined or read, or the output fails

constexpr size_t kSignatureBytes = 40;

// The checker's command line: a mode word and a file name; returns the exit code. It
// closes standard output: a run whose output fails does not succeed.
int CheckVxlMain(int argc, char** argv);

// Line-based files: payload lines begin with `prefix` ("url=" or "msg="); `what`
// ends the message given when no payload line is found.
int LineListCheckSign(const char* filename, const char* prefix, const char* what);

// URL files: a "[signature]" section followed by the signed text.
int UrlListCheckSign(const char* filename);

// The URL-file check over the file's bytes as UrlListCheckSign maps them. Another process
// may cut the file short meanwhile: bytes that vanish end the check with a read error.
int UrlBufferCheckSign(const char* filename, const char* bytes, size_t size);

// Decodes the hex text after "sign=" (line end included) into at most 40 bytes
// of `out`; a text of zero or odd length decodes nothing.
void HexStringToBuf(const char* hex, size_t length, unsigned char* out);
