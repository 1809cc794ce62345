// The program's Prometheus metrics as tests read them: scraped with curl (inside a namespace when
// given `ip netns exec NS`), checked with promtool, and single samples picked out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/subprocess.h"

// Where a station of a test's LAN serves its metrics inside its host: the setting that asks for
// it, and the URL it serves.
inline constexpr char kHostMetricsSetting[] = "PELLORIN_METRICS=127.0.0.1:9138";
inline constexpr char kHostMetricsUrl[] = "http://127.0.0.1:9138/metrics";

// The body served at url, through curl run after `prefix`; empty when nothing was served.
std::string ScrapeMetrics(const std::string& url, const std::vector<std::string>& prefix = {});

// What `promtool check metrics` says of the text, with its exit status; empty when it accepts it.
std::string PromtoolProblems(const std::string& text);

// The value of the sample of `family` with the label name="value", or nothing.
std::optional<double> SampleValue(const std::string& text, const std::string& family,
                                  const std::string& label, const std::string& value);

// The URL of the program's "serving metrics at URL" line on its standard error, read within
// timeout_ms; every line read goes to *lines. Empty when the program said nothing of the kind.
std::string MetricsUrl(Subprocess& program, int timeout_ms, std::vector<std::string>* lines);
