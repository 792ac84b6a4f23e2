// Progress of a long-running command that reads well wherever it goes: on a terminal one line
// rewritten in place (at most ten times a second) with a bar; anywhere else (CI logs, a pipe, a
// file) a plain line every few seconds, never a line of carriage returns.
#pragma once

#include <cstdio>
#include <string>

namespace ruvo::tools {

double monotonicSeconds();

class ProgressLine {
 public:
  using Clock = double (*)();

  // `what` names the unit being counted ("frames", "s of audio").
  ProgressLine(std::FILE* out, bool terminal, const char* what, double plainInterval = 5.0,
               Clock clock = monotonicSeconds);
  // A terminal when `out` is one.
  static ProgressLine ForStream(std::FILE* out, const char* what);

  // The rate as units per minute instead of per second (for slow units such as frames).
  void ShowRatePerMinute() { perMinute_ = true; }

  // Reports `done` of `total`; prints only when the line is due.
  void Update(double done, double total);
  // Prints the last state and ends the line.
  void Finish(double done, double total);

  // The text of one report: count, percentage, rate and time left (and a bar on a terminal).
  std::string Describe(double done, double total, double elapsed) const;

 private:
  void Print(double done, double total, bool last);

  std::FILE* out_;
  bool terminal_;
  std::string what_;
  double plainInterval_;
  Clock clock_;
  double start_;
  double lastPrint_ = -1.0;
  size_t lastLength_ = 0;
  bool perMinute_ = false;
};

}  // namespace ruvo::tools
