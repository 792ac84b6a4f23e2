// What the tools write, the same on every platform: whole files through an OutputFile, and the
// check that the standard output got everything.
#include <cerrno>
#include <cstring>

#include "apps/support/output_file.h"
#include "apps/support/process_guard.h"

namespace ruvo::tools {

bool writeWholeFile(const std::string& target, const void* bytes, size_t size, std::string& error,
                    const OutputOptions& options) {
  OutputFile file;
  return file.Open(target, error, options) && file.Write(bytes, size, error) && file.Commit(error);
}

bool finishOutput(const char* tool, std::FILE* out) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  if (flushed && !std::ferror(out)) return true;
  const int reason = errno;
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", tool,
               reason != 0 ? std::strerror(reason) : "an earlier write failed");
  return false;
}

}  // namespace ruvo::tools
