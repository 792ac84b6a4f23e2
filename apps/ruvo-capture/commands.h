// ruvo-capture's subcommands. Each lives in a file of its own and registers itself with a
// static CaptureCommandRegistration, so adding one needs no change elsewhere.
#pragma once

namespace ruvo::capture {

struct CaptureCommand {
  const char* name;
  const char* usage;    // arguments after the name, for the help text
  const char* summary;  // one line
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

struct CaptureCommandRegistration {
  explicit CaptureCommandRegistration(const CaptureCommand& command);
};

}  // namespace ruvo::capture
