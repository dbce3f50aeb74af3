// Exit statuses of the console program. The core returns them too: the
// firmware engines end with one of these values.
#pragma once

// Exit statuses of a command. A handler may also end with a failing core
// operation's own negative result; on Linux the shell sees 256 - r for -r.
enum CliResult : int {
  CLI_OK = 0,
  CLI_BAD_ARGS = 1,  // main prints the usage
  CLI_NO_JBOD = 2,
  CLI_FRU_ABSENT = 3,
  CLI_NO_FRU = 4,
  CLI_NO_PATH = 5,
  CLI_FILE_OPEN = 6,
  CLI_FILE_READ = 7,
  CLI_FILE_WRITE = 8,
  CLI_DOWNLOAD_FAILED = 9,
  CLI_NOT_SUPPORTED = 10,
  CLI_STATUS_NOT_OK = 11,
  CLI_ALREADY = 12,
  CLI_READ_FAILED = 13,
  CLI_REFUSED = 14,  // the enclosure did not take a control request, or it was not sent
  CLI_METHOD_NOT_SUPPORTED = 15,
  CLI_LENGTH_ERROR = 16,
  CLI_BAD_LOG_FILE = 17,
  CLI_PACKET_SIZE = 18,
  CLI_NO_MEMORY = 19,
  // Discovery could not identify a device, so the JBOD numbers may name other
  // enclosures than when every path answers: a state-changing command is
  // refused before it sends anything.
  CLI_NUMBERING_UNSURE = 21,
  CLI_UNKNOWN_COMMAND = 100,
};
