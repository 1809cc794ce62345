#include "tests/support/metrics_scrape.h"

#include <chrono>
#include <sstream>

std::string ScrapeMetrics(const std::string& url, const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {"curl", "-sS", "--max-time", "5", url});
  Subprocess curl(argv);
  // Read to the end first: a body larger than the pipe holds would keep curl from ending.
  std::string body = curl.Rest(Subprocess::Stream::kOut);
  curl.CloseAndWait(10000);
  return body;
}

std::string PromtoolProblems(const std::string& text) {
  Subprocess promtool({"promtool", "check", "metrics"});
  promtool.WriteLine(text);
  const int status = promtool.CloseAndWait(30000);
  if (status == 0) return "";
  return "exit " + std::to_string(status) + ": " + promtool.Rest(Subprocess::Stream::kOut) +
         promtool.Rest(Subprocess::Stream::kErr);
}

std::optional<double> SampleValue(const std::string& text, const std::string& family,
                                  const std::string& label, const std::string& value) {
  std::istringstream lines(text);
  const std::string wanted = label + "=\"" + value + "\"";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(family + "{", 0) != 0) continue;
    const auto close = line.find('}');
    if (close == std::string::npos || line.substr(0, close).find(wanted) == std::string::npos)
      continue;
    return std::stod(line.substr(close + 1));
  }
  return std::nullopt;
}

std::string MetricsUrl(Subprocess& program, int timeout_ms, std::vector<std::string>* lines) {
  const std::string said = "serving metrics at ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto line = program.ReadLine(Subprocess::Stream::kErr, static_cast<int>(left.count()));
    if (!line) return "";
    lines->push_back(*line);
    if (auto at = line->find(said); at != std::string::npos) {
      const std::string url = line->substr(at + said.size());
      return url.substr(0, url.find(' '));  // then how it is protected, in parentheses
    }
  }
  return "";
}
