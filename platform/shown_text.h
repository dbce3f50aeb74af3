// How a message shows a text it was given (a path, a key of a file, an
// argument): whole, on the line it is printed on, and never as a command to
// the terminal.
#pragma once
#include <string>

namespace kiv::platform {

// The text with each control character as an escape: C0 and DEL as
// "\u0000" to "\u001f" and "\u007f", the C1 controls (U+0080 to U+009F,
// two bytes each in UTF-8) as "\u0080" to "\u009f", and each byte that is
// no part of a well-formed UTF-8 sequence (a path need not be UTF-8) as
// "\xNN": among them a lone 0x9B, which a terminal of 8-bit controls takes
// for CSI. Printable UTF-8 stays as it is. What it returns is shown the same
// again; the time taken grows with the text's length.
std::string shownWhole(const std::string& text);

// Writes a message on standard error as one line, shown whole.
void printMessage(const std::string& text);

}  // namespace kiv::platform
