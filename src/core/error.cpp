/*
 * Builds the fatal error record and turns it into text for the message box or the debugger output.
 * ThrowError fills a record and throws it by value; at the catching end ReportException shows it
 * through ShowMessage, while LogException writes it through DebugLog. Formatting goes into fixed
 * buffers, so long text is cut.
 */
#include "core/error.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/text.h"

// Empty strings and type 0 make a fresh record printable before anything is set.
ExceptionHandle::ExceptionHandle() : line(0), pointer(nullptr), type(0) {
  source[0] = '\0';
  message[0] = '\0';
}

ExceptionHandle& ExceptionHandle::SetSource(const char* source_name, int source_line) {
  platform::CopyCp932(source, sizeof source, source_name ? source_name : "");
  line = source_line;
  return *this;
}

ExceptionHandle& ExceptionHandle::Format(ExceptionHandle& dest, int32_t record_type,
                                         const void* ptr, const char* fmt, ...) {
  type = record_type;
  pointer = ptr;
  va_list args;
  va_start(args, fmt);
  platform::FormatCp932V(message, sizeof message, fmt, args);
  va_end(args);
  // A record may be its own destination, as in ArgReader::Next; then there is nothing to copy.
  if (&dest != this) dest = *this;
  return dest;
}

void ThrowError(const char* source, int line, int32_t type, const char* fmt, ...) {
  ExceptionHandle e;
  e.SetSource(source, line);
  e.type = type;
  e.pointer = nullptr;
  va_list args;
  va_start(args, fmt);
  platform::FormatCp932V(e.message, sizeof e.message, fmt, args);
  va_end(args);
  throw e;
}

void DebugLog(const char* fmt, ...) {
  char line[128];
  va_list args;
  va_start(args, fmt);
  platform::FormatCp932V(line, sizeof line, fmt, args);
  va_end(args);
  platform::DebugWrite(line);
}

void ShowMessage(bool owned, const char* caption, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  platform::FormatCp932V(text, sizeof text, fmt, args);
  va_end(args);
  platform::MessageBoxRequest r;
  r.text = text;
  r.caption = caption ? caption : "";
  r.owned = owned;
  platform::ShowMessageBox(r);
}

void ReportException(const ExceptionHandle& e) {
  // A quit record stays silent here, since its thrower has already shown any message, as
  // ArgReader::Next does.
  if (e.type == 1) return;
  ShowMessage(false, platform::Sjis("Velora。～tessera3 Exception Error"),
              "Type: %d\r\nSource: %s\r\nLine: %d\r\nPtr: %p\r\nMessage: %s", e.type, e.source,
              e.line, e.pointer, e.message);
}

void LogException(const ExceptionHandle& e) {
  if (e.type == 1) return;
  DebugLog("Exception Error:\n");
  DebugLog("    Type: %d\n", e.type);
  DebugLog("  Source: %s\n", e.source);
  DebugLog("    Line: %d\n", e.line);
  DebugLog("     Ptr: %p\n", e.pointer);
  // DebugLog keeps 127 bytes per call, so after the 10-byte label 117 remain for message and line
  // end.
  DebugLog(" Message: %s\n", e.message);
}
