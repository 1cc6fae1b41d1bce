// The argument reader: words of the command text, with double quotes, \" for a literal
// quote, and @file response files whose words (separated also by line ends) stand in for the
// @word.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class ArgReader {
 public:
  explicit ArgReader(const char* text);
  ~ArgReader();
  ArgReader(const ArgReader&) = delete;
  ArgReader& operator=(const ArgReader&) = delete;

  // The next word, from a response file when one is open; null at the end. A response file
  // that cannot be opened (or is no regular file: a device, a named pipe) shows "File not found
  // '%s'" (caption "Error") and ends the program with exit code 1 (thrown as the quit record, so
  // every level cleans up on the way out).
  const char* Next();
  // The next word of the text itself, or null.
  const char* NextToken();

  static constexpr size_t kWordSize = 256;
  // A response file is read up to this size; the rest is left out (with a debug line).
  static constexpr size_t kResponseFileLimit = 64 * 1024;

 private:
  char word_[kWordSize];
  std::string owned_text_;  // the reader's own copy of the text
  const char* text_;
  int state_;                  // 1 reading the text, 2 reading a response file, 0 finished
  std::FILE* file_;            // reads response_text_
  std::string response_text_;  // the open response file's text
};

// The next word of a response file (opened in text mode) into `buffer` (capacity `cap`, cut at
// a character boundary), or null at the end of the file. The rest of a longer word is read
// and dropped, so a word never holds more than the buffer.
const char* ReadArgToken(char* buffer, size_t cap, std::FILE* file);
