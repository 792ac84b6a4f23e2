// ruvo-capture: headless renders of the show's parts (pictures, meshes, frames, soundtrack).
#include <cstdio>

#include "apps/ruvo-capture/commands.h"
#include "runtime/printable_text.h"

namespace ruvo::capture {

// Prints the message, made printable, after the tool's name on stderr and returns the failure exit
// code, so a caller can report and exit in one statement.
int failWith(const std::string& message) {
  std::fprintf(stderr, "ruvo-capture: %s\n", printableText(message).c_str());
  return tools::kExitFailure;
}

int usageFailure(const std::string& message) { return tools::usageError("ruvo-capture", message); }

// With force, the target may replace a read-only file. A failed open is reported here, so callers
// only need to return 1.
bool openOutput(tools::OutputFile& file, const char* path, bool force) {
  tools::OutputOptions options;
  options.replaceReadOnly = force;
  std::string error;
  if (file.Open(path, error, options)) return true;
  failWith(error);
  return false;
}

// Like openOutput, it reports a failed commit itself before returning false.
bool commitOutput(tools::OutputFile& file) {
  std::string error;
  if (file.Commit(error)) return true;
  failWith(error);
  return false;
}

}  // namespace ruvo::capture

int main(int argc, char** argv) { return ruvo::tools::runToolCommand("ruvo-capture", argc, argv); }
