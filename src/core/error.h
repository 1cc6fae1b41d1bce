// The engine's two exceptions and its two reporting helpers.
//
// ExceptionHandle is the fatal error record: thrown by value, passed up unchanged by every
// level that cleans up, and shown by the entry point unless its type is 1 (quit without a
// message). ScriptException carries a code that unwinds the running script and the open
// screens (menu actions, screen exits).
#pragma once

#include <cstdint>

struct ExceptionHandle {
  char source[256];
  int32_t line;
  const void* pointer;
  char message[256];
  int32_t type;  // 1 = quit without a message, 0 = error

  ExceptionHandle();
  // Copies the source name (cut at a character boundary) and the line.
  ExceptionHandle& SetSource(const char* source_name, int source_line);
  // Stores type and pointer, formats the message printf-style (cut at a character boundary,
  // never past the buffer), then copies the whole record to `dest` and returns it.
  ExceptionHandle& Format(ExceptionHandle& dest, int32_t record_type, const void* ptr,
                          const char* fmt, ...) __attribute__((format(printf, 5, 6)));
};

// Builds and throws a record in one go: source and line, type, null pointer, message.
[[noreturn]] void ThrowError(const char* source, int line, int32_t type, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

struct ScriptException {
  int32_t code;  // 0 title, 1 load the pending slot, 2 step back a little, 3 font changed
};

// One printf-style diagnostic line (at most 127 characters) to the debugger output.
void DebugLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// printf-style message box (text at most 1023 characters) with an OK button. `owned` selects
// the main window as owner (false: the desktop).
void ShowMessage(bool owned, const char* caption, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// The entry point's report of a record (caption "Velora。～tessera3 Exception Error"); does
// nothing for a quit record.
void ReportException(const ExceptionHandle& e);
// The six "Exception Error:" debug lines; nothing for a quit record.
void LogException(const ExceptionHandle& e);
